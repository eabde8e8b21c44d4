// The walk over a metafile's records that comes before any system call
// sees them: the system's playback trusts every count, offset and size a
// record declares, and a record that lies makes it read (or write) far
// beyond the record.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kelnor {

// The kinds of records left out of a playback, each with how many: the
// record type of an enhanced metafile, the function of a Windows one.
// Holds at most kMetafileKindsKept kinds (the first met).
using TMetafileKinds = std::vector<std::pair<uint32_t, int64_t>>;
constexpr size_t kMetafileKindsKept = 16;
void NoteMetafileKind(TMetafileKinds& kinds, uint32_t kind);
// A record's kind as the caption names it: the type's name without its
// prefix ("MASKBLT", "ESCAPE"), or its number where it has no known name.
std::string MetafileKindName(uint32_t kind, bool windows);

// What a walk over a metafile found.
struct TMetafileWalk {
  int64_t records = 0;  // walked, the end record included
  // Records that paint (lines, shapes, fills, text, pictures): each can
  // cover the whole picture when played.
  int64_t paints = 0;
  // Records left out of what the system plays (WalkWinMetafile's copy).
  int64_t skipped = 0;
  TMetafileKinds skippedKinds;  // of a Windows metafile's records left out
  // Enhanced records the playback does not hand to the system (kinds off
  // its list, values it would misread), and the first of them.
  int64_t notPlayed = 0, firstNotPlayed = 0;
};

// Walks an enhanced metafile (data from its header record to the end, past
// an end record too, as the system plays it): every record's size within
// the file and a multiple of four, the first a header, and every count,
// offset, size and object index a record declares within the record (and
// the header's object table). Raises EInvalidGraphic with a Dutch message
// naming the record where one does not hold.
TMetafileWalk WalkEnhMetafile(const uint8_t* data, size_t size);

// The same for a Windows metafile (from its 18-byte header on, without the
// placeable header some files start with), to its end record. Where
// `playable` is given it receives the metafile the system may convert:
// the records of the kinds on the play list whose values the conversion
// reads as the file means them, objects not played replaced by hollow
// brushes (so that later objects keep their numbers), run-length pixels
// padded to the four-byte multiple the conversion's records need.
TMetafileWalk WalkWinMetafile(const uint8_t* data, size_t size, std::vector<uint8_t>* playable = nullptr);

// Walks the bytes of a picture file when they are a metafile (enhanced, or
// Windows with or without its placeable header), for a path that hands a
// picture's bytes to a decoder that plays metafiles as the system does:
// true when they are one (and sound; EInvalidGraphic as the walks raise
// where not, and where a record is one the playback here would not hand
// to the system: that decoder plays every record), false when they are
// another kind of picture.
bool WalkIfMetafile(const uint8_t* data, size_t size);

// What a playback did: the records it played and the work they priced.
struct TMetafilePlay {
  int64_t records = 0;
  // Records not handed to the system: kinds off the play list, and ones
  // whose values it would misread (a restore of a state never saved).
  int64_t skipped = 0;
  TMetafileKinds skippedKinds;
  int64_t painted = 0;
  // The budget the playback had, and whether it stopped at it.
  int64_t budget = 0;
  bool stopped = false;
};

// The most work a playback does, priced in nanoseconds of the system's
// work (a plain fill writes about a pixel a nanosecond): as long as this
// many fills of the target's pixels (real drawings cover their picture a
// few times over: a background, shapes on it, their outlines and text),
// and never less than kMetafileMinBudget (some two seconds; a drawing of
// 200,000 records takes a tenth of it). A file of a few kilobytes can ask
// for thousands of fills of the whole picture, or as many flood fills.
constexpr int64_t kMetafileOverdraw = 64;
constexpr int64_t kMetafileMinBudget = int64_t(1) << 31;

// The most states a metafile may save without restoring them: each is a
// copy of the device context (some 1.5 KB) the system keeps; drawing
// programs nest a few.
constexpr int64_t kMetafileMaxSavedStates = 1024;

// The states saved after a restore of `level` (negative: so many back;
// positive: to the one saved as that number) with `saved` saved: -1 where
// the level names no state the metafile saved.
int64_t SavedStatesAfterRestore(int64_t saved, int32_t level);

// Plays an enhanced metafile (walked) into rect of dc record by record,
// until the next record would take the work priced beyond the budget (in
// the pixels of a plain fill that take as long as the system's work on
// it). Only the kinds of records on the play list are handed to the
// system; an object made again at a number in use deletes the one it
// replaces.
TMetafilePlay PlayEnhMetafileWithinBudget(HDC dc, HENHMETAFILE metafile, const RECT& rect);

}  // namespace kelnor
