// The walk over a metafile's records that comes before any system call
// sees them: the system's playback trusts every count, offset and size a
// record declares, and a record that lies makes it read (or write) far
// beyond the record.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kelnor {

// What a walk over a metafile found.
struct TMetafileWalk {
  int64_t records = 0;  // walked, the end record included
  // Records that paint (lines, shapes, fills, text, pictures): each can
  // cover the whole picture when played.
  int64_t paints = 0;
};

// Walks an enhanced metafile (data from its header record to the end, past
// an end record too, as the system plays it): every record's size within
// the file and a multiple of four, the first a header, and every count,
// offset, size and object index a record declares within the record (and
// the header's object table). Raises EInvalidGraphic with a Dutch message
// naming the record where one does not hold.
TMetafileWalk WalkEnhMetafile(const uint8_t* data, size_t size);

// The same for a Windows metafile (from its 18-byte header on, without the
// placeable header some files start with), to its end record.
TMetafileWalk WalkWinMetafile(const uint8_t* data, size_t size);

// Walks the bytes of a picture file when they are a metafile (enhanced, or
// Windows with or without its placeable header), for a path that hands a
// picture's bytes to a decoder that plays metafiles as the system does:
// true when they are one (and sound; EInvalidGraphic as the walks raise
// where not), false when they are another kind of picture.
bool WalkIfMetafile(const uint8_t* data, size_t size);

// What a playback did: the records it played and the pixels they painted
// (each record's reach on the target, as its own coordinates, the pen and
// the font place it, within the target's clipping).
struct TMetafilePlay {
  int64_t records = 0;
  int64_t painted = 0;
  // The budget the playback had, and whether it stopped at it.
  int64_t budget = 0;
  bool stopped = false;
};

// The most a playback paints: this many times the target's pixels (real
// drawings cover their picture a few times over: a background, shapes on
// it, their outlines and text), and never less than kMetafileMinBudget.
// A file of a few kilobytes can ask for thousands of fills of the whole
// picture, or as many flood fills.
constexpr int64_t kMetafileOverdraw = 64;
constexpr int64_t kMetafileMinBudget = int64_t(1) << 26;

// Plays an enhanced metafile (walked) into rect of dc record by record,
// until the next record would take the pixels painted beyond the budget.
TMetafilePlay PlayEnhMetafileWithinBudget(HDC dc, HENHMETAFILE metafile, const RECT& rect);

}  // namespace kelnor
