// A backup of a material folder of 5,000 files, made as the window makes it:
// the backup pages on a shown form, "Maak backup" clicked, the new archive
// listed in the list view. It times the zip's own part (from the click to
// the engine's 100 %) and what follows until the window answers again (the
// log, the listing of the new archive, the list view shown and painted,
// every message handled), and prints their ratio and its spread (the
// lowest and highest ratio of a single round).
//   bench_backup [FILES] [ROUNDS]
// ROUNDS (5 when not given) is the least number of rounds: they go on,
// up to three times as many, until neither part's best round has dropped
// by more than 2% for four rounds.
// The folder is made once under the temporary folder and kept.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/BackupList.h"
#include "app/BackupWindow.h"
#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"

using namespace kelnor;
using kelnor::bench::Seconds;

namespace {

// The moment the engine reports the archive complete.
double g_written = 0;

class TTimedBackupWindow : public TBackupWindow {
 public:
  using TBackupWindow::TBackupWindow;
  void Progress(int percent) override {
    TBackupWindow::Progress(percent);
    if (percent >= 100 && g_written == 0) g_written = Seconds();
  }
  // Where the time after the archive goes, step by step.
  void LogMemoChanged() override { Timed("log shown", [&] { TBackupWindow::LogMemoChanged(); }); }
  void ShowLogPage() override { Timed("log page", [&] { TBackupWindow::ShowLogPage(); }); }
  void ListingChanged(int count) override { Timed("list view filled", [&] { TBackupWindow::ListingChanged(count); }); }
  void ShowListPage() override { Timed("list page", [&] { TBackupWindow::ShowListPage(); }); }

 private:
  template <class F>
  void Timed(const char* what, F&& f) {
    const double t0 = Seconds();
    f();
    if (g_written > 0)
      std::printf("  %-18s at %6.3f s, took %6.3f s\n", what, t0 - g_written, Seconds() - t0);
  }
};

// Files of a few kilobytes of text each, in folders of 100.
AnsiString MakeMaterial(const AnsiString& root, int files) {
  const AnsiString material = root + "Materiaal";
  const AnsiString done = root + "complete_" + IntToStr(files);
  if (FileExists(done)) return material;
  std::printf("building %d files...\n", files);
  AnsiString text;
  for (int i = 0; i < 200; ++i) text += "regel " + IntToStr(i) + " van een document in de materiaalmap\r\n";
  for (int i = 0; i < files; ++i) {
    const AnsiString dir = material + "\\map" + IntToStr(i / 100) + "\\";
    if (i % 100 == 0) ForceDirectories(dir);
    TFileStream f(dir + "document_" + IntToStr(i) + (i % 4 ? ".txt" : ".jpg"), fmCreate);
    f.WriteString(text.substr(0, 1000 + static_cast<size_t>(i % 7) * 500));
  }
  TFileStream(done, fmCreate);
  return material;
}

// Handles every message that is waiting, paints included.
void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
  const int minRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const AnsiString root = IncludeTrailingPathDelimiter(AnsiString(temp) + "kelnor_bench_backup");
  ForceDirectories(root + "backups");
  const AnsiString material = MakeMaterial(root, files);
  const AnsiString archive = root + "backups\\bench.tvx";

  InitForms();
  Application->Initialize();
  TSeamGuard seams;
  Seams().FileDialog = [&](TDialogRequest& r) {
    r.FileName = archive;
    return true;
  };
  Seams().MessageBox = [](HWND, const AnsiString& t, const AnsiString&, UINT) {
    std::printf("message: %s\n", t.c_str());
    return IDOK;
  };
  // The old archive is deleted outright, not sent to the Recycle Bin.
  Seams().RecycleFiles = [](HWND, const std::vector<AnsiString>& names, unsigned) {
    for (const AnsiString& n : names) DeleteFileA(n.c_str());
    return 0;
  };

  TKelnorState s;
  s.SettingsFilePath = root + "Kelnor2.ini";
  s.MaterialFolder = material;
  s.BackupFolder = root + "backups\\";
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 1200, 800);
  auto* pages = new TPanel(form);
  pages->SetParent(form);
  pages->SetBounds(0, 0, 390, 760);
  auto* results = new TPanel(form);
  results->SetParent(form);
  results->SetBounds(400, 0, 780, 760);
  TBackupParents parents;
  parents.Pages = pages;
  parents.Progress = form;
  parents.Results = results;
  auto* window = new TTimedBackupWindow(form, s, parents, TBackupLinks{});
  window->Connect();
  const TBackupControls& c = window->Controls();
  c.rgZipWhat->SetItemIndex(IndexOf(TZipWhat::MaterialFolder));
  c.rgZipExtensie->SetItemIndex(0);
  c.rgBackupPath->SetItemIndex(0);
  c.tbZipCompression->SetPosition(6);
  c.cbMaakLog1->SetChecked(true);
  c.edBackupPath->SetText(AnsiToWide(s.BackupFolder));
  form->Show();
  Drain();

  double bestZip = 1e9, bestAfter = 1e9, lowest = 1e9, highest = 0;
  int listed = 0, rounds = 0, steady = 0;
  for (int r = 0; r < 3 * minRounds && (r < minRounds || steady < 4); ++r) {
    c.edBackupFileName->SetText(L"bench.tvx");
    g_written = 0;
    const double t0 = Seconds();
    c.BtnMaakBackup->OnClick(c.BtnMaakBackup);
    std::printf("  %-18s at %6.3f s\n", "click returned", Seconds() - g_written);
    Drain();
    std::printf("  %-18s at %6.3f s\n", "messages handled", Seconds() - g_written);
    form->Update();
    Drain();
    const double t1 = Seconds();
    if (g_written == 0) {
      std::printf("the engine never reported the archive complete\n");
      return 1;
    }
    const double zip = g_written - t0, after = t1 - g_written;
    std::printf("round %d: zip %.3f s, archive written to window answering %.3f s, ratio %.2f\n", r + 1, zip, after,
                after / zip);
    steady = zip < bestZip * 0.98 || after < bestAfter * 0.98 ? 0 : steady + 1;
    bestZip = std::min(bestZip, zip);
    bestAfter = std::min(bestAfter, after);
    lowest = std::min(lowest, after / zip);
    highest = std::max(highest, after / zip);
    rounds = r + 1;
    listed = c.ListViewBackup->Items()->Count();
  }
  // The listing's own parts, once more on the archive just written.
  {
    const double t0 = Seconds();
    TZipKit kit;
    kit.SetZipName(archive);
    kit.ReadDirectory();
    const double t1 = Seconds();
    TStringList rows;
    for (int i = 0; i < kit.EntryCount(); ++i) {
      const TZipHeaderInfo* h = kit.GetEntry(i);
      TFileData d;
      d.FileName = h->FileName();
      d.Date = static_cast<int32_t>(h->DosDateTime);
      d.Size = static_cast<int64_t>(h->GetUncompressedSize());
      d.Extension = ExtractFileExt(d.FileName);
      d.Folder = h->Directory();
      rows.Add(BackupRowText(d, "dd-mm-yyyy"));
    }
    const double t2 = Seconds();
    std::printf("listing alone: directory read %.3f s, %d rows made %.3f s\n", t1 - t0, rows.Count(), t2 - t1);
  }
  std::printf("files %d, rows listed %d, log lines %d\n", files, listed, s.ZipLogLines->Count());
  std::printf("zip's own time:                        %8.3f s (best of %d rounds)\n", bestZip, rounds);
  std::printf("archive written to the window answering: %8.3f s (best of %d rounds)\n", bestAfter, rounds);
  std::printf("ratio after/zip: %.2f; single rounds %.2f-%.2f\n", bestAfter / std::max(bestZip, 1e-9), lowest, highest);
  delete form;
  return listed == files ? 0 : 1;
}
