// The map of an archive file around the end record read, and the steps
// that read it: which archive is the backup, where the entries its
// directory lists stand, what the records it lost still claim, the
// entries found by their local headers where the directory could not give
// them, and the bytes no entry holds. TUnZipKit's directory read is made
// of these steps, in that order; each reads what the steps before it
// decided from the map, and adds to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/base/Stream.h"
#include "zip/ZipFormat.h"
#include "zip/ZipScan.h"

namespace kelnor {
class TSortedZip;
}

namespace kelnor::zipscan {

// Places in the file and lengths, or starts and ends, by use.
using TStretches = std::vector<std::pair<int64_t, int64_t>>;
using TRecords = std::vector<std::unique_ptr<TZipHeaderInfo>>;

// What every step of one reading shares: the file, how names are read,
// whether a program stands in front (a self-extractor), and the pump:
// pump(true) lets the window answer now, pump(false) when it is due.
struct TMapReading {
  TStream* s = nullptr;
  TOEMConvert mode = oemAlways;
  bool selfExtractor = false;
  std::function<void(bool)> pump;
  // The structures of the file, found by one pass where a step first
  // needs more than the directory, then looked up by every step.
  std::shared_ptr<TStructures> structures = std::make_shared<TStructures>();
  // Where a self-extractor's archive can start at the earliest.
  int64_t ProgramEnd() const { return selfExtractor ? 14000 : 0; }
};

// What the reading knows of the file, filled in step by step.
struct TArchiveMap {
  // ---- The end record read
  uint64_t count = 0;          // the entries it counts
  int64_t offset = 0;          // where it says the directory starts
  int64_t expected = 0;        // where the directory must start to end at it
  int64_t directoryEnd = 0;    // where the directory ends (the zip64 or the end record)
  uint64_t directorySize = 0;  // the directory's size it gives
  int64_t recordEnd = 0;       // behind the end record and its comment

  // ---- The directory
  int64_t directoryAt = -1;  // where its records were read from, else -1
  TRecords records;          // the records read (local header offsets moved by shift)
  bool whole = false;        // every record read, none damaged
  bool fewer = false;        // read whole, but fewer records than the count
  int64_t shift = 0;         // the bytes in front every local header offset is short by

  // ---- Which archive is the backup
  // The local header whose data hold the whole archive of the end record
  // read, and the end of those data: that archive is a zip stored in one
  // of the backup's entries.
  int64_t holder = -1, held = -1;
  // The same shown without a header that holds it: entries in front that
  // end no archive, or an end record of nothing behind a local header.
  bool nestedWithoutHolder = false;
  // The archive read is the backup, put behind an older one cut short
  // inside an entry: the bytes in front hold that older backup, which the
  // other reading would have taken for the backup.
  bool olderCutInFront = false;
  bool EndRecordInner() const { return holder >= 0 || nestedWithoutHolder; }
};

// The local header a record points at, moved by shift, carries its name.
bool LocalHeaderFits(TStream* s, const TZipHeaderInfo& h, int64_t shift);

// The bytes in front of the archive that every local header offset is
// short by, judged by where the first records' local headers stand
// (directoryShift: what the directory's own place shows); headers looked
// for up to limit.
int64_t ChooseShift(TMapReading& rd, const TRecords& records, int64_t directoryShift, int64_t limit);

// Decides whether the archive whose end record was read is the backup or
// an archive stored in one of the backup's entries (holder,
// nestedWithoutHolder). Where it is an inner one, its records are
// dropped: the backup is read as one whose directory is lost.
void JudgeTheBackup(TMapReading& rd, TArchiveMap& m);

// Where the scan for entries the directory could not give looks, and how
// far the bytes entries may take reach.
struct TScanBounds {
  int64_t start = 0;      // where the archive starts
  int64_t limit = 0;      // where the entries' bytes end (the directory, or the file's end)
  int64_t accountTo = 0;  // where the account of loose bytes ends
};
TScanBounds ScanBoundsOf(const TMapReading& rd, const TArchiveMap& m);

// The extents (start, end) of the entries the directory lists, where their
// local headers stand, sorted by start.
TStretches ListedExtents(TMapReading& rd, const TRecords& records);
// Extents that overlap made one.
TStretches Merged(const TStretches& sorted);

// The extents the records the directory could not give still claim
// (sorted by start): their entries' bytes, where their local headers stand
// and their sizes hold, and the directory's own bytes. Where it finds the
// directory's records chained, bounds.accountTo ends at their start.
TStretches LostRecordClaims(TMapReading& rd, const TArchiveMap& m, const TStretches& listed, TScanBounds& bounds);

// The entries the directory could not give (its records damaged or lost,
// or those of an archive stored in an entry), found by their local headers
// inside the bounds, outside the listed entries' extents and the lost
// records' claims, and added to the records unless a record carries their
// name; how many were added. Where the directory's records are found
// chained, bounds.accountTo ends at their start.
size_t FindLostEntries(TMapReading& rd, TArchiveMap& m, TScanBounds& bounds);

// The entries found by their local headers between from and limit,
// outside the extents in `taken` (sorted, apart), which hold entries the
// directory lists. The scan steps over the data of every entry it takes,
// and over the bytes behind the start of every extent in `claimed`
// (sorted by start): the entries of damaged directory records, whose own
// header may still be taken, but nothing inside their data.
TRecords ScanEntries(TMapReading& rd, int64_t from, int64_t limit, const TStretches& taken = {},
                     const TStretches& claimed = {});

// The stretches (place, length) between from and to that no listed
// entry's header and data take (entries in archive order), and, where
// trailFrom is 0 or more, the bytes from there to the file's end.
TStretches LooseStretchesOf(TMapReading& rd, const TSortedZip& entries, int64_t from, int64_t to, int64_t trailFrom);

// The bytes from trailFrom (where it is 0 or more) to the file's end, as
// one stretch, unless they are zeros a writer padded the file with.
TStretches TrailingStretches(TMapReading& rd, int64_t trailFrom);
TStretches TrailingStretches(TScanReader& r, int64_t trailFrom);

// The first directory record signature in [from, end), else -1: read a
// slice at a time through buf, which the caller keeps for its next search.
int64_t NextRecordSignature(TMapReading& rd, int64_t from, int64_t end, std::vector<uint8_t>& buf);

}  // namespace kelnor::zipscan
