// The pieces of the reading of a damaged archive: the file read through
// one buffer, the state one scan shares between its steps (the work done,
// the ends of stored streamed entries, the archives that stand inside the
// bytes walked), and the rules that take an entry found by its local
// header, tell where a directory or an archive stored in an entry stands,
// and read the names found. TUnZipKit's directory read and recovery scan
// are made of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/base/Stream.h"
#include "zip/ZipFormat.h"
#include "zip/ZipMeter.h"

namespace kelnor::zipscan {

inline uint32_t Get32Le(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t Get16Le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint64_t Get64Le(const uint8_t* p) { return Get32Le(p) | static_cast<uint64_t>(Get32Le(p + 4)) << 32; }

constexpr uint32_t kDescriptorSignature = 0x08074B50;

// True for the methods the zip format names.
bool KnownMethod(uint16_t m);

// Reads the archive for the recovery scan through one buffer, made once
// per scan: the scan moves forward and only steps back a little where a
// candidate header did not hold.
class TScanReader {
 public:
  static constexpr size_t kBuffer = 1 << 18;
  static constexpr size_t kWindow = kBuffer / 2;
  static constexpr size_t kLook = 4096;

  // A smaller buffer suits looks that leap (one header per entry).
  explicit TScanReader(TStream* s, size_t buffer = kBuffer) : s_(s), size_(s->Size()), buf_(buffer) {}
  int64_t Size() const { return size_; }
  TStream* Stream() const { return s_; }

  // n (at most kWindow) bytes at `at`, or null where the archive ends first.
  const uint8_t* At(int64_t at, size_t n) {
    // Every look counts on the reading's meter: a loop that looks at the
    // file is never left out of it.
    ChargeCurrent(4);
    if (at < 0 || at + static_cast<int64_t>(n) > size_) return nullptr;
    if (at < start_ || at + static_cast<int64_t>(n) > start_ + len_) {
      // A walk, or a look near the place read before, refills the whole
      // buffer (a window that covers both); a look far away reads a
      // little, doubling while a walk goes on from there, so that looks
      // to and fro between far places cost what they look at, not a
      // buffer each.
      const int64_t reach = static_cast<int64_t>(buf_.size());
      const bool nearBy = start_ >= 0 && at > start_ - reach && at < start_ + reach;
      const bool walking = start_ >= 0 && at >= start_ && at <= start_ + 2 * len_ + static_cast<int64_t>(kLook);
      const size_t want =
          nearBy && !walking
              ? buf_.size()
              : std::min(buf_.size(),
                         std::max(n, walking ? 2 * static_cast<size_t>(std::max<int64_t>(len_, 1)) : kLook));
      s_->Seek(at, soBeginning);
      const int64_t got = s_->Read(buf_.data(), static_cast<int64_t>(want));
      start_ = at;
      len_ = std::max<int64_t>(got, 0);
      if (at + static_cast<int64_t>(n) > start_ + len_) return nullptr;
    }
    return buf_.data() + (at - start_);
  }

  // The next local signature at or after `from` whose 30-byte header ends
  // before `limit` and whose version needed has a high byte below 10, as
  // every real header's has; -1 when none. Where a record of a central
  // directory or an end record comes first, its place, with directory set
  // (names, fields and comments follow, no local headers).
  int64_t FindLocal(int64_t from, int64_t limit, bool* directory = nullptr) {
    if (directory) *directory = false;
    limit = std::min(limit, size_);
    for (int64_t at = std::max<int64_t>(from, 0); at + 30 <= limit;) {
      const size_t span = static_cast<size_t>(std::min<int64_t>(kWindow, limit - at));
      const uint8_t* p = At(at, span);
      if (!p) return -1;
      const uint8_t* end = p + (span - 29);
      for (const uint8_t* q = p; q < end; ++q) {
        q = static_cast<const uint8_t*>(std::memchr(q, 'P', static_cast<size_t>(end - q)));
        if (!q) break;
        if (q[1] != 'K') continue;
        if (q[2] == 3 && q[3] == 4 && q[5] < 10) return at + (q - p);
        if (directory && ((q[2] == 1 && q[3] == 2) || (q[2] == 5 && q[3] == 6) || (q[2] == 6 && q[3] == 6))) {
          *directory = true;
          return at + (q - p);
        }
      }
      at += static_cast<int64_t>(span) - 29;
    }
    return -1;
  }

 private:
  TStream* s_;
  int64_t size_;
  std::vector<uint8_t> buf_;
  int64_t start_ = -1, len_ = 0;
};


// Where a local header found by the scan and its data end, when the scan
// takes it for an entry.
struct TScanned {
  std::unique_ptr<TZipHeaderInfo> header;
  int64_t end = 0;  // the first byte after its data (and data descriptor)
};


// A structure of the zip format found in the file by its signature, with
// the extent its own lengths give it: a local header (whose version needed
// has a high byte below 10, as every real header's has) to the end of its
// name and extra field, a directory record to the end of its comment, an
// end record to the end of its comment, a zip64 end record to the end its
// size gives. Where the file ends first, it ends there.
struct TStructure {
  enum TKind : uint8_t { Local, Record, EndRecord, Zip64End };
  int64_t at;
  uint32_t length;
  TKind kind;
};

// Every such structure in the parts of the file passed over, in file
// order: shared by every look of one reading, each part passed over once,
// where a look first asks for it (the bytes in front of an archive, those
// behind its end record, those scanned for entries). A local header or
// record stands in it where its 30 bytes fit in the file, an end record
// where its 22 do.
struct TStructures {
  std::vector<std::pair<int64_t, int64_t>> covered;  // the parts passed over (start, end), sorted, apart
  std::vector<TStructure> list;
  // Parts never passed over (start, end), sorted, apart: the data of the
  // entries the directory lists, which no look of the reading goes into.
  std::vector<std::pair<int64_t, int64_t>> skip;
  // A real archive's structures stand apart, a header and a record for
  // each entry: this many (64 MB of them) is two million entries in the
  // parts passed over, beyond any backup of a material folder. A file
  // that holds more is packed with signatures (one every four bytes would
  // take four times its size) and is refused as no archive rather than
  // mapped.
  static constexpr size_t kMaxStructures = static_cast<size_t>(kMaxStructuresShown);
};

// The shared state of one scan between two places: the work it did (for
// the pump and for tests), what it learnt of streamed entries once, so
// that no byte is searched again for the same reason, and the archives
// that stand inside the bytes it walks.
class TScanState {
 public:
  // pump(true) lets the window answer now, pump(false) when it is due.
  // `structures` is the reading's map of the file, where it has one.
  TScanState(TScanReader& r, int64_t from, int64_t limit, std::function<void(bool)> pump,
             std::shared_ptr<TStructures> structures = nullptr)
      : r_(r),
        look_(r.Stream(), 16384),
        from_(std::max<int64_t>(from, 0)),
        limit_(std::min(limit, r.Size())),
        pump_(std::move(pump)),
        structures_(structures ? std::move(structures) : std::make_shared<TStructures>()) {}

  ~TScanState() {
    if (TMeter* m = kept_ ? CurrentMeter() : nullptr) m->Forget(kept_);
  }
  TScanState(const TScanState&) = delete;
  TScanState& operator=(const TScanState&) = delete;

  TScanReader& Reader() { return r_; }
  // A reader for looks away from the bytes walked, with a small buffer.
  TScanReader& Look() { return look_; }
  int64_t From() const { return from_; }
  int64_t Limit() const { return limit_; }

  // n bytes of work done (0 for a step that reads little, such as a
  // header taken): the window answers every 4 MB of it, and whenever the
  // clock says it is due, however little the bytes.
  void Work(int64_t n);
  // n bytes a decoder made, on the meter's credit until the stream is
  // judged (Judged): where no meter runs, work as any other.
  void Made(int64_t n);
  // The stream decoded since the last judgement verified (its descriptor
  // gives its length and CRC) or not: the bytes it made are then forgiven
  // or charged.
  static void Judged(bool verified);
  // n steps of work (a candidate, record or block looked at).
  void Step(int64_t n = 1) { Work(0), ChargeCurrent(TMeter::kStep * (n - 1)); }
  // Bytes this state keeps (given back when it goes), on the meter.
  void Keep(int64_t bytes) {
    if (TMeter* m = CurrentMeter()) m->Remember(bytes), kept_ += bytes;
  }

  // The places after the data of a stored streamed entry starting at
  // dataStart where a descriptor stands that gives the data's length, with
  // the descriptor's length and whether it gives their CRC too: every such
  // place, in order.
  struct TStoredEnd {
    int64_t at;
    int64_t len;
    bool crcRight;
    bool Signed() const { return len == 16 || len == 24; }
  };
  std::vector<TStoredEnd> StoredEnds(int64_t dataStart);

  // The structures found so far, in file order, those in [from, to)
  // among them (the scan's own bytes where not given); and the index of
  // the first of them at or behind `from`. The list grows only by the
  // parts a later call asks for that no call asked for before.
  const std::vector<TStructure>& Structures(int64_t from, int64_t to);
  const std::vector<TStructure>& Structures() { return Structures(from_, limit_); }
  size_t FirstStructureFrom(int64_t from);
  // FindLocal's answer looked up there: the first local header at or
  // behind `from` whose 30 bytes end by `limit`, or, with directory
  // given, the first directory, end or zip64 end record, if that comes
  // first; -1 when none.
  int64_t NextStructure(int64_t from, int64_t limit, bool* directory = nullptr);

  // The reader's FindLocal, searched a megabyte at a time with the work
  // told between, so that the window answers during a long search.
  int64_t FindLocal(int64_t from, int64_t limit, bool* directory = nullptr) {
    for (int64_t seg = std::max<int64_t>(from, 0);;) {
      const int64_t segEnd = std::min(limit, seg + (1 << 20));
      const int64_t pos = r_.FindLocal(seg, segEnd, directory);
      Work((pos < 0 ? segEnd : pos) - seg);
      if (pos >= 0 || segEnd >= std::min(limit, r_.Size())) return pos;
      seg = std::max(seg + 1, segEnd - 29);
    }
  }

  // Where an archive stands whose end record and directory lie inside the
  // walked bytes, the end of its bytes; else -1. Its entries are another
  // archive's (a zip stored in an entry of the backup, or an archive in
  // front of it), never the backup's.
  int64_t InnerArchiveEnd(int64_t at);
  // The same without moving on: the end of an inner archive that starts
  // right at `at`, else -1 (a look at a place behind the one scanned).
  int64_t InnerArchiveFrom(int64_t at);

  // The end of a deflate stream starting at bit `bit`, as decoded before
  // from there: its input end, the bytes it makes from there, and whether
  // it decoded at all.
  struct TBlockMemo {
    int64_t end;
    uint64_t made;
    bool ok;
  };
  std::unordered_map<int64_t, TBlockMemo> Blocks;
  // With this set, the deflate stream of a header is not decoded (it is
  // taken for one that cannot be) where kDecodesOver decodes this state
  // ran before, each started in front of it, ran on past its start: a
  // walk over the headers in file order (the scan's, the looks at those in
  // front of an archive) decodes no byte more than that often, whatever
  // the streams' block boundaries (streams that never meet, one header
  // inside each of the others' blocks, that end nowhere or where no
  // descriptor follows). The data of whole entries stand where no such
  // decode runs: behind the end of the entry before, at most behind a cut
  // entry's.
  bool FewDecodesPerByte = false;
  static constexpr size_t kDecodesOver = 4;
  // Where the decodes that may still run past a later start got to.
  std::priority_queue<int64_t, std::vector<int64_t>, std::greater<int64_t>> DecodesReached;

 private:
  void IndexStored();
  void FindInnerArchives();
  // The least local header offset the directory records from a record
  // give, those that start 46 bytes or more before an end, and the last
  // of them.
  struct TChainLeast {
    uint64_t least;
    int64_t lastStart;
  };
  // The records chained from dir added to the forest of chains: the
  // index of dir's record, -1 where none stands there.
  int32_t WalkChain(int64_t dir);
  std::vector<TChainLeast> LeastOnChains(const std::vector<std::pair<int32_t, int64_t>>& asks);
  struct TChainNode {
    int64_t at;
    uint64_t local;
    int32_t next;  // the record behind it on its chain, -1 where the chain ends
  };
  std::vector<TChainNode> nodes_;
  std::unordered_map<int64_t, int32_t> nodeAt_;
  uint64_t RecordLocalOffset(int64_t c, const uint8_t* h);
  // Runs fn(p, at, n) over the bytes [from_, limit_) in windows that
  // overlap by `look` bytes, so that fn may look that far past each of
  // its n places.
  template <typename F>
  void Walk(size_t look, F fn);

  TScanReader& r_;
  // For looks away from the bytes walked (a directory's records, the
  // local header they lead to): the walk's window stays where it is.
  TScanReader look_;
  int64_t from_, limit_;
  std::function<void(bool)> pump_;
  int64_t sincePump_ = 0;
  int64_t kept_ = 0;
  bool indexed_ = false;
  std::unordered_map<int64_t, std::vector<std::pair<int64_t, int64_t>>> ends_;
  std::unordered_map<int64_t, uint32_t> prefixCrc_;
  bool innerFound_ = false;
  std::vector<std::pair<int64_t, int64_t>> inner_;
  std::vector<int64_t> innerReach_;  // the furthest end of inner_[0..k]
  // Adds the structures that start in [from, to) to out.
  void FindStructures(int64_t from, int64_t to, std::vector<TStructure>& out);
  std::shared_ptr<TStructures> structures_;
};


// A directory record read by its lengths alone, its signature not looked
// at: where its entry's local header is and how many bytes its data take.
struct TChainedRecord {
  int64_t offset;
  uint64_t packed;
  bool descriptor;
  AnsiString name;
};


// Where the directory records met say their archive was made: by each
// record's name, and how many records say each.
struct TMakers {
  std::unordered_map<AnsiString, uint8_t> byName;
  std::unordered_map<int, int> votes;
  std::unordered_set<int64_t> walked;  // the records noted
};


// The data descriptor that follows an entry's data at `at`, when it holds
// the CRC and sizes the data really have: its length, else 0. With and
// without its signature, with 32-bit and with 64-bit sizes. With checkCrc
// false the sizes alone decide.
int64_t DescriptorAt(TScanReader& r, int64_t at, int64_t limit, uint32_t crc, uint64_t packed, uint64_t size,
                     bool checkCrc = true);
// The records of a directory chained by their lengths from `from`, where
// that chain ends exactly at `end`; else none.
std::vector<TChainedRecord> ChainedRecords(TScanState& st, int64_t from, int64_t end);
// Where a local header whose signature alone is damaged stands at `at` and
// holds together, the end of its data; else -1.
int64_t DamagedHeaderEnd(TScanState& st, int64_t at, int64_t limit);
// That entry, named by its name field and listed as damaged.
std::unique_ptr<TZipHeaderInfo> DamagedHeaderEntry(TScanReader& r, int64_t at, TOEMConvert mode);
// Where the directory stands at `at`, its record signatures damaged, behind
// the entries taken: the end of its records; else -1.
int64_t DamagedDirectoryEnd(TScanState& st, int64_t at, int64_t limit,
                            const std::vector<std::pair<int64_t, const TZipHeaderInfo*>>& taken);
// True where what stands at `at` is a directory (or an end record).
bool DirectoryRunAt(TScanReader& r, int64_t at, int64_t limit);
// True when a signature that can follow an entry stands at `at` (another
// local header, the directory, an end record, a descriptor), or `at` is at
// or past limit or the file's end.
bool BoundaryAt(TScanReader& r, int64_t at, int64_t limit);
// True where the archive goes on at `at` in whole structures: a local
// header that holds together (its data followed in turn by `depth` - 1
// more), a directory or end record, or the file's end; as the last of
// them also a directory record whose signature alone is damaged. Looked
// at through r for the first, through away for the rest.
bool GoesOnAt(TScanReader& r, TScanReader& away, int64_t at, int depth);
// Where the archive goes on in whole structures within the name's and
// extra field's lengths the header at `at` gives, in front of `end` (the
// end of its data as it gives them, where nothing that can follow an
// entry stands): the last such place; else end.
int64_t EndInFront(TScanState& st, int64_t at, int64_t end);
// Takes the entry whose local header stands at `at`, where the scan can.
bool TakeScanned(TScanState& st, int64_t at, TOEMConvert mode, TScanned& out, int64_t& skip);
// The local header in front of an archive at [start, end) whose data hold
// the whole of it: its place and the end of its data, else -1.
std::pair<int64_t, int64_t> HolderOf(TScanState& st, int64_t start, int64_t end, TOEMConvert mode);
// True where an entry stands whole in front of `start` and no archive ends
// there.
bool EntryInFront(TScanReader& r, int64_t start, TOEMConvert mode, const std::function<void(bool)>& pump,
                  std::shared_ptr<TStructures> structures);
// True where a local header whose signature alone is damaged ends right at
// `start`.
bool DamagedHeaderRightInFront(TStream* s, int64_t start);
// True where the local header at `at` is stored or deflated, gives its
// sizes, and its data, which start with a local header (a zip stored
// there) or whose output does (a zip packed there), run past the file's
// end: the file is cut short inside that entry, and every header behind
// it is that zip's, none of the backup's own.
bool HoldsZipCutShort(TScanReader& r, int64_t at);
// True where the last entry whose header stands in front of `start` has its
// data start in front of it and ends, as its header gives it, inside the
// archive at [start, end), where nothing that follows an entry stands, or
// past the file's end (its sizes given in its header): that entry was cut short by
// the archive put behind it (a backup written after an older one cut
// short), which no entry of it holds. `runsIn`, where given, is set where
// that entry's data as its header gives them run past `start` (an older
// backup cut short inside it, not one whose last entry ends in front).
bool CutByArchiveAt(TScanState& st, int64_t start, int64_t end, bool* runsIn = nullptr);
// True where the bytes right in front of `start` are the first of the
// data descriptor (in any of its forms) of the stored data from `data` up
// to them, cut short after two or more of its bytes (six without its
// signature): an entry written to a stream, the file cut inside its
// descriptor and another archive put behind it. The data's CRC is worked
// out only where the descriptor's other bytes fit, and charged.
bool DescriptorCutInFront(TScanState& st, int64_t data, int64_t start);
// True where a local header or a directory or end record stands at or
// behind `from`.
bool StructuresBehind(TScanState& st, int64_t from);
// Notes where the directory records chained from `at` say their archive
// was made.
void NoteMakers(TScanState& st, int64_t at, int64_t limit, TMakers& makers);
// Tests only: where set, called at every structure the scan for entries
// looks at (a test plants a loop here that the meter must see).
extern std::function<void(TScanState&, int64_t)> ScanStepForTests;

// Reads the names found by their local headers as their directory would.
void JudgeNames(TScanState& st, std::vector<std::unique_ptr<TZipHeaderInfo>>& found, const TMakers& makers);

}  // namespace kelnor::zipscan
