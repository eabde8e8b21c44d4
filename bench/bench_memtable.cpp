// Memory table: appends 100,000 rows of the list export's five fields,
// builds an index and runs 10,000 key finds, each timed beside a plain C++
// reference in the same run (a vector of the rows, sorted once, binary
// search). Texts are ordered with the same locale comparison as the table,
// numbers as numbers, so the ratios show the table's own cost. Then the
// rows are saved to and loaded from a CSV file through the CSV format,
// beside a plain C++ write and parse of the same file (same bytes; dates
// and sizes converted by the same routines).
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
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
// Each step runs this often and the best time counts, for the table and
// the reference alike, so that neither pays alone for a busy machine.
constexpr int kRounds = 3;

struct Row {
  std::string name;
  double date;
  int size;
  std::string ext;
  std::string path;
};

bool TextLess(const std::string& a, const std::string& b) {
  return CompareStringA(kDutch, 0, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) ==
         CSTR_LESS_THAN;
}

void Line(const char* what, double table, double reference) {
  std::printf("%-34s %10.1f %10.1f %8.2f\n", what, table * 1000, reference * 1000, table / reference);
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
  double tableSave = 1e9, refSave = 1e9, tableLoad = 1e9, refLoad = 1e9;
  int loaded = 0;
  size_t parsed = 0;
  for (int round = 0; round < kRounds; ++round) {
    double t0 = Seconds();
    t.SaveFileWithFormat(tableFile, &f);
    double t1 = Seconds();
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
    double t2 = Seconds();
    tableSave = std::min(tableSave, t1 - t0);
    refSave = std::min(refSave, t2 - t1);

    TmdMemTable u;
    u.FieldDefs()->Assign(t.FieldDefs());
    u.Open();
    t0 = Seconds();
    u.LoadFileWithFormat(tableFile, &f);
    t1 = Seconds();
    loaded = u.RecordCount();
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
    t2 = Seconds();
    parsed = back.size();
    tableLoad = std::min(tableLoad, t1 - t0);
    refLoad = std::min(refLoad, t2 - t1);
  }
  Line("CSV save 100,000 rows", tableSave, refSave);
  Line("CSV load 100,000 rows", tableLoad, refLoad);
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

  std::printf("%-34s %10s %10s %8s\n", "", "table ms", "ref ms", "ratio");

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
  std::vector<Row> copy;
  double tableAppend = 1e9, refAppend = 1e9;
  double t0, t1, t2;
  for (int round = 0; round < kRounds; ++round) {
    t.ClearRecords();
    t0 = Seconds();
    t.DisableControls();
    for (const Row& r : rows) {
      t.Append();
      fName->SetAsString(r.name);
      fDate->SetAsDateTime(r.date);
      fSize->SetAsInteger(r.size);
      fExt->SetAsString(r.ext);
      fPath->SetAsString(r.path);
      t.Post();
    }
    t.EnableControls();
    t1 = Seconds();
    copy.clear();  // like the table's records, the reference reuses the memory of the round before
    copy.reserve(kRows);
    for (const Row& r : rows) copy.push_back(r);
    t2 = Seconds();
    tableAppend = std::min(tableAppend, t1 - t0);
    refAppend = std::min(refAppend, t2 - t1);
  }
  Line("append 100,000 rows", tableAppend, refAppend);
  if (t.RecordCount() != kRows) std::printf("table holds %d rows\n", t.RecordCount());

  // Integer key: Grootte.
  std::vector<const Row*> bySize;
  double tableBuild = 1e9, refBuild = 1e9;
  for (int round = 0; round < 2 * kRounds; ++round) {  // short steps: more rounds
    if (round > 0) t.RemoveIndex("opGrootte");
    t0 = Seconds();
    t.AddIndex("opGrootte", "Grootte", 0);
    t1 = Seconds();
    bySize.clear();
    bySize.reserve(kRows);
    for (const Row& r : copy) bySize.push_back(&r);
    std::stable_sort(bySize.begin(), bySize.end(), [](const Row* a, const Row* b) { return a->size < b->size; });
    t2 = Seconds();
    tableBuild = std::min(tableBuild, t1 - t0);
    refBuild = std::min(refBuild, t2 - t1);
  }
  Line("index build, integer key", tableBuild, refBuild);

  TmdIndex* sizeIndex = t.Indexes()->GetByName("opGrootte");
  TmdCommon* store = t.Store();
  PmdRecord key = store->AllocRecord();
  uint8_t* keySize = store->FieldPtrByNo(key, 3);
  keySize[0] = 2;
  // Each search loop runs twice and the better time counts, for the table
  // and the reference alike, so neither pays alone for a cold cache.
  int hits = 0, refHits = 0;
  double tableFind = 1e9, refFind = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    hits = refHits = 0;
    t0 = Seconds();
    for (int p : sizeProbes) {
      int32_t v = rows[static_cast<size_t>(p)].size;
      std::memcpy(keySize + 1, &v, 4);
      bool found = false;
      int pos = -1;
      sizeIndex->FindKey(nullptr, key, false, false, found, pos);
      hits += found;
    }
    t1 = Seconds();
    for (int p : sizeProbes) {
      int v = rows[static_cast<size_t>(p)].size;
      auto it = std::lower_bound(bySize.begin(), bySize.end(), v, [](const Row* r, int x) { return r->size < x; });
      refHits += it != bySize.end() && (*it)->size == v;
    }
    t2 = Seconds();
    tableFind = std::min(tableFind, t1 - t0);
    refFind = std::min(refFind, t2 - t1);
  }
  Line("10,000 index FindKey, integer key", tableFind, refFind);
  if (hits != kFinds || refHits != kFinds) std::printf("found %d and %d of %d\n", hits, refHits, kFinds);

  // The dataset's FindKey: key buffer, search, cursor and record fetch.
  t.SetIndexName("opGrootte");
  double datasetFind = 1e9;
  for (int round = 0; round < 2; ++round) {
    hits = 0;
    t0 = Seconds();
    for (int p : sizeProbes) hits += t.FindKey({Variant(rows[static_cast<size_t>(p)].size)});
    datasetFind = std::min(datasetFind, Seconds() - t0);
  }
  Line("10,000 dataset FindKey, integer key", datasetFind, refFind);
  if (hits != kFinds) std::printf("dataset found %d of %d\n", hits, kFinds);

  // Text key: Bestandsnaam, in the locale's order.
  std::vector<const Row*> byName;
  tableBuild = refBuild = 1e9;
  for (int round = 0; round < 2; ++round) {
    if (round > 0) t.RemoveIndex("opNaam");
    t0 = Seconds();
    t.AddIndex("opNaam", "Bestandsnaam", 0);
    t1 = Seconds();
    byName.clear();
    byName.reserve(kRows);
    for (const Row& r : copy) byName.push_back(&r);
    std::stable_sort(byName.begin(), byName.end(),
                     [](const Row* a, const Row* b) { return TextLess(a->name, b->name); });
    t2 = Seconds();
    tableBuild = std::min(tableBuild, t1 - t0);
    refBuild = std::min(refBuild, t2 - t1);
  }
  Line("index build, text key", tableBuild, refBuild);

  TmdIndex* nameIndex = t.Indexes()->GetByName("opNaam");
  uint8_t* keyName = store->FieldPtrByNo(key, 1);
  keyName[0] = 2;
  tableFind = refFind = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    hits = refHits = 0;
    t0 = Seconds();
    for (int p : nameProbes) {
      const std::string& v = rows[static_cast<size_t>(p)].name;
      std::memcpy(keyName + 1, v.c_str(), v.size() + 1);
      bool found = false;
      int pos = -1;
      nameIndex->FindKey(nullptr, key, false, false, found, pos);
      hits += found;
    }
    t1 = Seconds();
    for (int p : nameProbes) {
      const std::string& v = rows[static_cast<size_t>(p)].name;
      auto it = std::lower_bound(byName.begin(), byName.end(), v, [](const Row* r, const std::string& x) {
        return TextLess(r->name, x);
      });
      refHits += it != byName.end() && (*it)->name == v;
    }
    t2 = Seconds();
    tableFind = std::min(tableFind, t1 - t0);
    refFind = std::min(refFind, t2 - t1);
  }
  Line("10,000 index FindKey, text key", tableFind, refFind);
  if (hits != kFinds || refHits != kFinds) std::printf("found %d and %d of %d\n", hits, refHits, kFinds);
  store->FreeRecord(key, true, false);
  t.SetIndexName("");
  return CsvRun(t, rows) ? 0 : 1;
}
