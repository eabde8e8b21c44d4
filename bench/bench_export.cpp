// Spreadsheet export: 60,000 rows of the list export's five fields from a
// memory table written as a native .xls file, beside the same rows written
// as CSV the way the list writers write it (each field quoted, the lines
// saved through a string list), in the same run. Both run in every round,
// taking turns going first; prints the best round of each, their ratio, the
// spread of the single rounds' ratios and the file sizes.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/ListExport.h"
#include "bench/BenchUtil.h"
#include "export/DsExportToXLS.h"
#include "framework/base/Files.h"
#include "memtable/mdMemTable.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

constexpr int kRows = 60000;

int64_t SizeOf(const AnsiString& path) {
  WIN32_FILE_ATTRIBUTE_DATA a;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return -1;
  return (static_cast<int64_t>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
}

}  // namespace

int main() {
  GetFormatSettings();
  TmdMemTable t;
  t.FieldDefs()->Add("Bestandsnaam", ftString, 80);
  t.FieldDefs()->Add("Datum", ftDateTime);
  t.FieldDefs()->Add("Grootte", ftInteger);
  t.FieldDefs()->Add("Extensie", ftString, 10);
  t.FieldDefs()->Add("Pad", ftString, 80);
  t.Open();
  t.DisableControls();
  for (int i = 0; i < kRows; ++i) {
    t.Append();
    t.FieldByName("Bestandsnaam")->SetAsString("bestand_" + std::to_string(i * 7919 % 100000) + ".jpg");
    t.FieldByName("Datum")->SetAsDateTime(45000.0 + i % 3650 + (i % 86400) / 86400.0);
    t.FieldByName("Grootte")->SetAsInteger(i * 1237 % 100000000);
    t.FieldByName("Extensie")->SetAsString(".jpg");
    t.FieldByName("Pad")->SetAsString("C:\\Foto's\\map" + std::to_string(i % 500) + "\\");
    t.Post();
  }
  t.EnableControls();

  const AnsiString dir = GetTempDir() + "kelnor_bench_export\\";
  ForceDirectories(dir);
  const AnsiString xlsName = dir + "lijst.xls";
  const AnsiString csvName = dir + "lijst.csv";

  TDsExportToXLS x;
  x.SetDataSet(&t);
  x.SetColumnSource(csDataSet);
  x.SetAddTitle(true);
  x.SetAnimatedStatus(false);
  x.SetOptions(x.Options() & ~soShowMessage & ~soWaitCursor);
  x.SetFileName(xlsName);
  auto timeXls = [&] {
    const double t0 = Seconds();
    x.RunExport();
    return Seconds() - t0;
  };
  // The CSV write: titles, then one quoted line per row.
  auto timeCsv = [&] {
    const double t0 = Seconds();
    TStringList lines;
    AnsiString line;
    const AnsiString sep = ",";
    for (int f = 0; f < t.FieldCount(); ++f) line += (f ? sep : "") + QuoteCsvField(t.Fields()->Fields(f)->FieldName(), sep);
    lines.Add(line);
    for (t.First(); !t.Eof(); t.Next()) {
      line.clear();
      for (int f = 0; f < t.FieldCount(); ++f) line += (f ? sep : "") + QuoteCsvField(t.Fields()->Fields(f)->AsString(), sep);
      lines.Add(line);
    }
    lines.SaveToFile(csvName);
    return Seconds() - t0;
  };
  const bench::PairedTimes p = bench::PairedRounds(timeXls, timeCsv, 5, 15);

  std::printf("%-34s %10s %10s %8s %13s %6s\n", "", "xls ms", "csv ms", "ratio", "spread", "rounds");
  std::printf("%-34s %10.1f %10.1f %8.2f %6.2f-%-6.2f %6d\n", "export 60,000 rows", p.subject * 1000,
              p.reference * 1000, p.Ratio(), p.lowest, p.highest, p.rounds);
  std::printf("result %s, .xls %lld bytes, .csv %lld bytes\n",
              x.Statistic()->Result == erCompleted ? "completed" : "NOT completed",
              static_cast<long long>(SizeOf(xlsName)), static_cast<long long>(SizeOf(csvName)));
  DeleteFile(xlsName);
  DeleteFile(csvName);
  RemoveDirectoryA(dir.c_str());
  return x.Statistic()->Result == erCompleted ? 0 : 1;
}
