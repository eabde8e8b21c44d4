// Memory table: appends 100,000 rows of the list export's five fields,
// builds an index and runs 10,000 key finds, each timed beside a plain C++
// reference in the same run (a vector of the rows, sorted once, binary
// search). Texts are ordered with the same locale comparison as the
// table, numbers as numbers, so the ratios show the table's own cost. Then
// the rows are saved to and loaded from a CSV file through the CSV format,
// beside a plain C++ write and parse of the same file (same bytes; dates
// and sizes converted by the same routines). Both sides run in every
// round, taking turns to go first; each line shows the best round of each,
// their ratio, and the spread of the single rounds' ratios. The short steps
// (appending, the key finds) are timed in slices, each slice's best round
// counting (see PairedSlicedRounds). Each round pair runs on one CPU, the
// next pair on the next (see CpuRotation).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "framework/data/FormatSettings.h"
#include "memtable/mdStreamFormat.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

constexpr int kRows = 100000;
constexpr int kFinds = 10000;
constexpr int kDutch = 1043;

struct Row {
  std::string name;
  double date;
  int size;
  std::string ext;
  std::string path;
};

// The reference's texts come from a heap of their own whose memory is
// committed once. Wine's process heap gives the memory of freed blocks back
// to the system: once the round before had freed its 200,000 texts, each
// round took page faults on all of it again (about 2,000 a round), whose
// cost depends on the heap's history and on how busy the machine is (16 ms
// in this program, 30-50 ms for the same loop in a test program, 10 ms with
// the memory kept), while the table keeps its records' memory between
// rounds. With the memory kept, both sides allocate from what the round
// before freed, through the same kind of heap calls as before.
template <class T>
struct KeptHeapAllocator {
  using value_type = T;
  HANDLE heap;
  explicit KeptHeapAllocator(HANDLE h) : heap(h) {}
  template <class U>
  KeptHeapAllocator(const KeptHeapAllocator<U>& other) : heap(other.heap) {}
  T* allocate(size_t n) {
    void* p = HeapAlloc(heap, 0, n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { HeapFree(heap, 0, p); }
  bool operator==(const KeptHeapAllocator& other) const { return heap == other.heap; }
};
using KeptText = std::basic_string<char, std::char_traits<char>, KeptHeapAllocator<char>>;

// A row as the reference keeps it: a copy of each value.
struct KeptRow {
  KeptRow(const Row& r, HANDLE heap)
      : name(r.name.data(), r.name.size(), KeptHeapAllocator<char>(heap)),
        date(r.date),
        size(r.size),
        ext(r.ext.data(), r.ext.size(), KeptHeapAllocator<char>(heap)),
        path(r.path.data(), r.path.size(), KeptHeapAllocator<char>(heap)) {}
  KeptText name;
  double date;
  int size;
  KeptText ext;
  KeptText path;
};

// Pins the benchmark's thread to one CPU for each round pair, the next
// pair to the next CPU. The virtual CPUs of the machines we measure on are
// uneven, and unevenly so for the two sides: on a slow one the table takes
// 1.65-1.9x its time on a fast one, the reference only 1.3-1.4x, and which
// ones are slow changes from minute to minute. Left to the scheduler, a
// run whose table rounds landed on slow CPUs more often than the
// reference's read a third higher than the next. Pinned, both sides of a
// round run on the same CPU at about the same time, and as the CPU turns
// over the rounds each side's best is taken over the same CPUs: the best
// rounds of both find the fast CPU. Neither side is slowed: it is the CPU
// the scheduler might have given either.
class CpuRotation {
 public:
  CpuRotation() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process) {
      all_ = process;
      for (int i = 0; i < static_cast<int>(sizeof(DWORD_PTR) * 8); ++i)
        if (process & (DWORD_PTR(1) << i)) cpus_.push_back(DWORD_PTR(1) << i);
    }
  }
  ~CpuRotation() {
    if (all_) SetThreadAffinityMask(GetCurrentThread(), all_);
  }
  CpuRotation(const CpuRotation&) = delete;
  CpuRotation& operator=(const CpuRotation&) = delete;
  int Count() const { return std::max<int>(1, static_cast<int>(cpus_.size())); }
  void Next() {
    if (cpus_.empty()) return;
    SetThreadAffinityMask(GetCurrentThread(), cpus_[next_++ % cpus_.size()]);
  }

 private:
  DWORD_PTR all_ = 0;
  std::vector<DWORD_PTR> cpus_;
  size_t next_ = 0;
};

// Paired rounds (see bench::PairedSlicedRounds) with each round pair pinned
// to the next CPU. The rounds visit every CPU at least twice, so that a
// CPU slow during one visit may be fast during the other.
template <class Subject, class Reference>
bench::PairedTimes PinnedSlicedRounds(Subject&& subject, Reference&& reference, int minRounds = 9,
                                      int maxRounds = 40, double minSeconds = 0) {
  CpuRotation cpus;
  minRounds = std::max(minRounds, 2 * cpus.Count());
  maxRounds = std::max(maxRounds, minRounds);
  int calls = 0;
  auto pin = [&] {
    if (calls++ % 2 == 0) cpus.Next();
  };
  return bench::PairedSlicedRounds(
      [&] {
        pin();
        return subject();
      },
      [&] {
        pin();
        return reference();
      },
      minRounds, maxRounds, minSeconds);
}

// The same for steps timed whole.
template <class Subject, class Reference>
bench::PairedTimes PinnedRounds(Subject&& subject, Reference&& reference, int minRounds = 9, int maxRounds = 30) {
  return PinnedSlicedRounds([&] { return std::vector<double>{subject()}; },
                            [&] { return std::vector<double>{reference()}; }, minRounds, maxRounds);
}

bool TextLess(const std::string& a, const std::string& b) {
  return CompareStringA(kDutch, 0, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) ==
         CSTR_LESS_THAN;
}

// The best round of each side, their ratio, and the spread of the ratio
// over single rounds.
void Line(const char* what, const bench::PairedTimes& p) {
  std::printf("%-34s %10.1f %10.1f %8.2f %6.2f-%-6.2f %6d\n", what, p.subject * 1000, p.reference * 1000, p.Ratio(),
              p.lowest, p.highest, p.rounds);
}

std::string ReadWhole(const std::string& file) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string s(static_cast<size_t>(GetFileSize(h, nullptr)), '\0');
  DWORD got = 0;
  ReadFile(h, s.data(), static_cast<DWORD>(s.size()), &got, nullptr);
  CloseHandle(h);
  s.resize(got);
  return s;
}

void WriteWhole(const std::string& file, const std::string& s) {
  HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD put = 0;
  WriteFile(h, s.data(), static_cast<DWORD>(s.size()), &put, nullptr);
  CloseHandle(h);
}

// The fields of one line, quotes removed (a doubled quote inside stands for one).
void SplitLine(const char* p, const char* end, std::vector<std::string>& out) {
  out.clear();
  std::string w;
  bool quoted = false;
  for (; p < end; ++p) {
    char c = *p;
    if (quoted) {
      if (c == '"') {
        if (p + 1 < end && p[1] == '"') {
          w += '"';
          ++p;
        } else {
          quoted = false;
        }
      } else {
        w += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
}

bool CsvRun(TmdMemTable& t, const std::vector<Row>& rows) {
  char tempDir[MAX_PATH];
  GetTempPathA(MAX_PATH, tempDir);
  const std::string tableFile = std::string(tempDir) + "kelnor_bench_table.csv";
  const std::string refFile = std::string(tempDir) + "kelnor_bench_ref.csv";
  TmdCSVStreamFormat f;
  f.sfDef = 0;
  f.sfLocalFormat = sfSaveLocalFormat | sfLoadLocalFormat;
  int loaded = 0;
  size_t parsed = 0;
  auto tableSave = [&] {
    double t0 = Seconds();
    t.SaveFileWithFormat(tableFile, &f);
    return Seconds() - t0;
  };
  auto refSave = [&] {
    double t0 = Seconds();
    std::string out = "\"Bestandsnaam\",\"Datum\",\"Grootte\",\"Extensie\",\"Pad\",\r\n";
    for (const Row& r : rows) {
      out += r.name;
      out += ',';
      out += DateTimeToStr(r.date);
      out += ',';
      out += std::to_string(r.size);
      out += ',';
      out += r.ext;
      out += ',';
      out += r.path;
      out += "\r\n\r\n";
    }
    WriteWhole(refFile, out);
    return Seconds() - t0;
  };
  Line("CSV save 100,000 rows", bench::PairedRounds(tableSave, refSave, 5, 12));

  auto tableLoad = [&] {
    TmdMemTable u;
    u.FieldDefs()->Assign(t.FieldDefs());
    u.Open();
    double t0 = Seconds();
    u.LoadFileWithFormat(tableFile, &f);
    double t1 = Seconds();
    loaded = u.RecordCount();
    return t1 - t0;
  };
  auto refLoad = [&] {
    double t0 = Seconds();
    std::string text = ReadWhole(refFile);
    std::vector<Row> back;
    back.reserve(rows.size());
    std::vector<std::string> words;
    const char* p = text.data();
    const char* end = p + text.size();
    bool header = true;
    while (p < end) {
      const char* e = p;
      while (e < end && *e != '\r' && *e != '\n') ++e;
      if (e > p) {
        if (header) {
          header = false;
        } else {
          SplitLine(p, e, words);
          Row r{words[0], static_cast<double>(StrToDateTime(words[1])), std::atoi(words[2].c_str()), words[3],
                words[4]};
          back.push_back(std::move(r));
        }
      }
      p = e;
      while (p < end && (*p == '\r' || *p == '\n')) ++p;
    }
    double t1 = Seconds();
    parsed = back.size();
    return t1 - t0;
  };
  Line("CSV load 100,000 rows", bench::PairedRounds(tableLoad, refLoad, 5, 12));
  const bool same = ReadWhole(tableFile) == ReadWhole(refFile);
  if (!same) std::printf("the table's CSV file differs from the reference's\n");
  if (loaded != kRows || parsed != rows.size()) std::printf("loaded %d and %d rows\n", loaded, static_cast<int>(parsed));
  DeleteFileA(tableFile.c_str());
  DeleteFileA(refFile.c_str());
  return same && loaded == kRows;
}

}  // namespace

int main() {
  std::mt19937 rng(113);
  std::vector<Row> rows;
  rows.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    int n = static_cast<int>(rng() % 1000000);
    rows.push_back({"bestand_" + std::to_string(n) + "_" + std::to_string(i) + ".jpg", 45000.0 + (rng() % 3650),
                    static_cast<int>(rng() % 100000000), ".jpg", "C:\\Foto's\\map" + std::to_string(i % 500) + "\\"});
  }
  std::vector<int> sizeProbes, nameProbes;
  for (int i = 0; i < kFinds; ++i) {
    sizeProbes.push_back(static_cast<int>(rng() % kRows));
    nameProbes.push_back(static_cast<int>(rng() % kRows));
  }

  std::printf("%-34s %10s %10s %8s %13s %6s\n", "", "table ms", "ref ms", "ratio", "spread", "rounds");

  // Appending.
  TmdMemTable t;
  t.SetLocaleID(kDutch);
  t.FieldDefs()->Add("Bestandsnaam", ftString, 80);
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Grootte", ftInteger);
  t.FieldDefs()->Add("Extensie", ftString, 10);
  t.FieldDefs()->Add("Pad", ftString, 80);
  t.Open();
  TField* fName = t.FieldByName("Bestandsnaam");
  TField* fDate = t.FieldByName("Datum");
  TField* fSize = t.FieldByName("Grootte");
  TField* fExt = t.FieldByName("Extensie");
  TField* fPath = t.FieldByName("Pad");
  // Room for the reference's texts of a round several times over.
  const HANDLE textHeap = HeapCreate(0, 32 << 20, 0);
  std::vector<KeptRow> copy;
  // Both sides are timed in slices of a tenth of the rows.
  constexpr int kSlice = kRows / 10;
  auto tableAppend = [&] {
    t.ClearRecords();
    bench::SliceClock clock;
    t.DisableControls();
    int n = 0;
    for (const Row& r : rows) {
      t.Append();
      fName->SetAsString(r.name);
      fDate->SetAsDateTime(r.date);
      fSize->SetAsInteger(r.size);
      fExt->SetAsString(r.ext);
      fPath->SetAsString(r.path);
      t.Post();
      if (++n % kSlice == 0) clock.Lap();
    }
    t.EnableControls();
    return std::move(clock).Laps();
  };
  auto refAppend = [&] {
    // Like the table's records (emptied before its clock starts), the
    // reference reuses the memory of the round before (see KeptRow).
    copy.clear();
    bench::SliceClock clock;
    copy.reserve(kRows);
    int n = 0;
    for (const Row& r : rows) {
      copy.emplace_back(r, textHeap);
      if (++n % kSlice == 0) clock.Lap();
    }
    return std::move(clock).Laps();
  };
  Line("append 100,000 rows", PinnedSlicedRounds(tableAppend, refAppend));
  if (t.RecordCount() != kRows) std::printf("table holds %d rows\n", t.RecordCount());

  // Integer key: Grootte.
  std::vector<const Row*> bySize;
  bool sizeIndexBuilt = false;
  auto tableSizeBuild = [&] {
    if (sizeIndexBuilt) t.RemoveIndex("opGrootte");
    double t0 = Seconds();
    t.AddIndex("opGrootte", "Grootte", 0);
    sizeIndexBuilt = true;
    return Seconds() - t0;
  };
  auto refSizeBuild = [&] {
    double t0 = Seconds();
    bySize.clear();
    bySize.reserve(kRows);
    for (const Row& r : rows) bySize.push_back(&r);
    std::stable_sort(bySize.begin(), bySize.end(), [](const Row* a, const Row* b) { return a->size < b->size; });
    return Seconds() - t0;
  };
  Line("index build, integer key", PinnedRounds(tableSizeBuild, refSizeBuild));

  TmdIndex* sizeIndex = t.Indexes()->GetByName("opGrootte");
  TmdCommon* store = t.Store();
  PmdRecord key = store->AllocRecord();
  uint8_t* keySize = store->FieldPtrByNo(key, 3);
  keySize[0] = 2;
  int hits = 0, refHits = 0;
  // The finds are timed in slices of a tenth of the probes.
  constexpr int kFindSlice = kFinds / 10;
  auto tableSizeFind = [&] {
    hits = 0;
    bench::SliceClock clock;
    int n = 0;
    for (int p : sizeProbes) {
      int32_t v = rows[static_cast<size_t>(p)].size;
      std::memcpy(keySize + 1, &v, 4);
      bool found = false;
      int pos = -1;
      sizeIndex->FindKey(nullptr, key, false, false, found, pos);
      hits += found;
      if (++n % kFindSlice == 0) clock.Lap();
    }
    return std::move(clock).Laps();
  };
  auto refSizeFind = [&] {
    refHits = 0;
    bench::SliceClock clock;
    int n = 0;
    for (int p : sizeProbes) {
      int v = rows[static_cast<size_t>(p)].size;
      auto it = std::lower_bound(bySize.begin(), bySize.end(), v, [](const Row* r, int x) { return r->size < x; });
      refHits += it != bySize.end() && (*it)->size == v;
      if (++n % kFindSlice == 0) clock.Lap();
    }
    return std::move(clock).Laps();
  };
  Line("10,000 index FindKey, integer key", PinnedSlicedRounds(tableSizeFind, refSizeFind));
  if (hits != kFinds || refHits != kFinds) std::printf("found %d and %d of %d\n", hits, refHits, kFinds);

  // The dataset's FindKey: key buffer, search, cursor and record fetch.
  t.SetIndexName("opGrootte");
  auto datasetFind = [&] {
    hits = 0;
    bench::SliceClock clock;
    int n = 0;
    for (int p : sizeProbes) {
      hits += t.FindKey({Variant(rows[static_cast<size_t>(p)].size)});
      if (++n % kFindSlice == 0) clock.Lap();
    }
    return std::move(clock).Laps();
  };
  Line("10,000 dataset FindKey, integer key", PinnedSlicedRounds(datasetFind, refSizeFind));
  if (hits != kFinds) std::printf("dataset found %d of %d\n", hits, kFinds);

  // Text key: Bestandsnaam, in the locale's order.
  std::vector<const Row*> byName;
  bool nameIndexBuilt = false;
  auto tableNameBuild = [&] {
    if (nameIndexBuilt) t.RemoveIndex("opNaam");
    double t0 = Seconds();
    t.AddIndex("opNaam", "Bestandsnaam", 0);
    nameIndexBuilt = true;
    return Seconds() - t0;
  };
  auto refNameBuild = [&] {
    double t0 = Seconds();
    byName.clear();
    byName.reserve(kRows);
    for (const Row& r : rows) byName.push_back(&r);
    std::stable_sort(byName.begin(), byName.end(),
                     [](const Row* a, const Row* b) { return TextLess(a->name, b->name); });
    return Seconds() - t0;
  };
  // Seconds a round: fewer rounds.
  Line("index build, text key", bench::PairedRounds(tableNameBuild, refNameBuild, 3, 7));

  TmdIndex* nameIndex = t.Indexes()->GetByName("opNaam");
  uint8_t* keyName = store->FieldPtrByNo(key, 1);
  keyName[0] = 2;
  auto tableNameFind = [&] {
    hits = 0;
    bench::SliceClock clock;
    int n = 0;
    for (int p : nameProbes) {
      const std::string& v = rows[static_cast<size_t>(p)].name;
      std::memcpy(keyName + 1, v.c_str(), v.size() + 1);
      bool found = false;
      int pos = -1;
      nameIndex->FindKey(nullptr, key, false, false, found, pos);
      hits += found;
      if (++n % kFindSlice == 0) clock.Lap();
    }
    return std::move(clock).Laps();
  };
  auto refNameFind = [&] {
    refHits = 0;
    bench::SliceClock clock;
    int n = 0;
    for (int p : nameProbes) {
      const std::string& v = rows[static_cast<size_t>(p)].name;
      auto it = std::lower_bound(byName.begin(), byName.end(), v, [](const Row* r, const std::string& x) {
        return TextLess(r->name, x);
      });
      refHits += it != byName.end() && (*it)->name == v;
      if (++n % kFindSlice == 0) clock.Lap();
    }
    return std::move(clock).Laps();
  };
  Line("10,000 index FindKey, text key", bench::PairedSlicedRounds(tableNameFind, refNameFind, 5, 15));
  if (hits != kFinds || refHits != kFinds) std::printf("found %d and %d of %d\n", hits, refHits, kFinds);
  store->FreeRecord(key, true, false);
  t.SetIndexName("");
  return CsvRun(t, rows) ? 0 : 1;
}
