// Memory table: appends 100,000 rows of the list export's five fields,
// builds an index and runs 10,000 key finds, each timed beside a plain C++
// reference in the same run (a vector of the rows, sorted once, binary
// search). Texts are ordered with the same locale comparison as the table,
// numbers as numbers, so the ratios show the table's own cost.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "memtable/mdMemTable.h"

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

bool TextLess(const std::string& a, const std::string& b) {
  return CompareStringA(kDutch, 0, a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size())) ==
         CSTR_LESS_THAN;
}

void Line(const char* what, double table, double reference) {
  std::printf("%-34s %10.1f %10.1f %8.2f\n", what, table * 1000, reference * 1000, table / reference);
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
  double t0 = Seconds();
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
  double t1 = Seconds();
  std::vector<Row> copy;
  copy.reserve(kRows);
  for (const Row& r : rows) copy.push_back(r);
  double t2 = Seconds();
  Line("append 100,000 rows", t1 - t0, t2 - t1);
  if (t.RecordCount() != kRows) std::printf("table holds %d rows\n", t.RecordCount());

  // Integer key: Grootte.
  t0 = Seconds();
  t.AddIndex("opGrootte", "Grootte", 0);
  t1 = Seconds();
  std::vector<const Row*> bySize;
  bySize.reserve(kRows);
  for (const Row& r : copy) bySize.push_back(&r);
  std::stable_sort(bySize.begin(), bySize.end(), [](const Row* a, const Row* b) { return a->size < b->size; });
  t2 = Seconds();
  Line("index build, integer key", t1 - t0, t2 - t1);

  TmdIndex* sizeIndex = t.Indexes()->GetByName("opGrootte");
  TmdCommon* store = t.Store();
  PmdRecord key = store->AllocRecord();
  uint8_t* keySize = store->FieldPtrByNo(key, 3);
  keySize[0] = 2;
  // Each search loop runs twice and the better time counts, for the table
  // and the reference alike, so neither pays alone for a cold cache.
  int hits = 0, refHits = 0;
  double tableFind = 1e9, refFind = 1e9;
  for (int round = 0; round < 2; ++round) {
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
  t0 = Seconds();
  t.AddIndex("opNaam", "Bestandsnaam", 0);
  t1 = Seconds();
  std::vector<const Row*> byName;
  byName.reserve(kRows);
  for (const Row& r : copy) byName.push_back(&r);
  std::stable_sort(byName.begin(), byName.end(), [](const Row* a, const Row* b) { return TextLess(a->name, b->name); });
  t2 = Seconds();
  Line("index build, text key", t1 - t0, t2 - t1);

  TmdIndex* nameIndex = t.Indexes()->GetByName("opNaam");
  uint8_t* keyName = store->FieldPtrByNo(key, 1);
  keyName[0] = 2;
  tableFind = refFind = 1e9;
  for (int round = 0; round < 2; ++round) {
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
  return 0;
}
