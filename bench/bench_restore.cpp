// A restore of a backup of many small files through the backup page, as
// the user makes it: the archive opened and listed on a shown form, "altijd
// overschrijven" and "Maak een log-bestand" chosen, "Bestanden uitpakken"
// clicked, until the log is shown and every message handled.
//   bench_restore ARCHIVE OUTFOLDER [ROUNDS] [engine|engine-only]
// Each round restores into a fresh folder OUTFOLDER\page_N (kept for the
// script to compare with unzip's result). With "engine" a round is also
// timed with the engine alone (every entry, no page) into
// OUTFOLDER\engine_N, which tells the page's own cost from the engine's.
// scripts/bench times unzip on the same archive and Wine's own making of
// the files unzip made ("make-files"), and works out the ratios and the
// growth from one archive size to the next.
#include <algorithm>
#include <atomic>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/BackupList.h"
#include "app/BackupWindow.h"
#include "bench/BenchUtil.h"
#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/ExtCtrls2.h"
#include "framework/ui/Forms.h"
#include "zip/UnZipKit.h"

using namespace kelnor;
using kelnor::bench::Seconds;
using kelnor::bench::WindowsPath;

namespace {

// The moment the engine has written the last byte, and how often the page
// heard of progress.
double g_complete = 0;
// When the page's progress passed each tenth, from the click.
std::vector<double> g_tenths;
double g_clicked = 0;

class TTimedRestoreWindow : public TBackupWindow {
 public:
  using TBackupWindow::TBackupWindow;
  void Progress(int percent) override {
    TBackupWindow::Progress(percent);
    while (g_clicked > 0 && g_tenths.size() < 10 && percent >= 10 * static_cast<int>(g_tenths.size() + 1))
      g_tenths.push_back(Seconds() - g_clicked);
    if (percent >= 100 && g_complete == 0) g_complete = Seconds();
  }
  void LogMemoChanged() override { Timed("log shown", [&] { TBackupWindow::LogMemoChanged(); }); }
  void ShowLogPage() override { Timed("log page", [&] { TBackupWindow::ShowLogPage(); }); }

 private:
  template <class F>
  void Timed(const char* what, F&& f) {
    const double t0 = Seconds();
    f();
    if (g_complete > 0) std::printf("  %-18s at %6.3f s, took %6.3f s\n", what, t0 - g_complete, Seconds() - t0);
  }
};

// How long the window went without answering: a thread of the bench's own
// sends a message to a window of the page's thread every 10 ms and keeps
// the longest wait for the answer.
HWND g_probe = nullptr;
std::atomic<bool> g_probing{false}, g_proberDone{false};
std::atomic<double> g_longestWait{0};
std::thread g_prober;

LRESULT CALLBACK ProbeProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return m == WM_APP ? 0 : DefWindowProcA(h, m, w, l);
}

void StartProbe() {
  if (!g_probe) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KelnorBenchProbe";
    RegisterClassA(&wc);
    g_probe = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  }
  g_longestWait = 0;
  g_probing = true;
  g_proberDone = false;
  g_prober = std::thread([] {
    while (g_probing) {
      const double t0 = Seconds();
      DWORD_PTR r = 0;
      SendMessageTimeoutA(g_probe, WM_APP, 0, 0, SMTO_NORMAL, 600000, &r);
      const double wait = Seconds() - t0;
      if (wait > g_longestWait) g_longestWait = wait;
      Sleep(10);
    }
    g_proberDone = true;
  });
}

// Ends the probe; its last message is answered here.
void StopProbe() {
  g_probing = false;
  while (!g_proberDone) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_SENDMESSAGE)) DispatchMessageA(&msg);
    Sleep(1);
  }
  g_prober.join();
}

void DrainRestoreMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Files below a folder, counted.
int CountFiles(const AnsiString& dir) {
  int n = 0;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  do {
    if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, "..")) continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      n += CountFiles(dir + "\\" + fd.cFileName);
    else
      ++n;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return n;
}

// The engine alone; tenths receives the time each tenth of the files took,
// which shows work that grows with the files already made.
double EngineAlone(const AnsiString& archive, const AnsiString& dest, std::vector<double>& tenths) {
  const double t0 = Seconds();
  TUnZipKit kit;
  int total = 0, done = 0;
  double last = t0;
  kit.OnStartUnZipInfo = [&](TObject*, int count, int64_t, bool&) { total = count; };
  kit.OnEndUnZip = [&](TObject*, int, const AnsiString&) {
    ++done;
    if (total >= 10 && done % (total / 10) == 0 && tenths.size() < 10) {
      const double now = Seconds();
      tenths.push_back(now - last);
      last = now;
    }
  };
  kit.SetDoProcessMessages(false);
  kit.SetZipName(archive);
  kit.SetDestDir(dest);
  kit.SetRecreateDirs(true);
  kit.SetDoAll(true);
  kit.SetOverwriteMode(Always);
  kit.ExtractFiles();
  return Seconds() - t0;
}

// A log of many lines shown on the page's log tab without a restore: the
// time from handing the lines over until the page is painted, the longest
// the window went without answering meanwhile, and scrolling to the end
// and copying all of it.
int ShowLongLog(int lines) {
  TKelnorState s;
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 1200, 800);
  auto* results = new TPanel(form);
  results->SetParent(form);
  results->SetBounds(0, 0, 1180, 760);
  TBackupParents parents;
  parents.Results = results;
  auto* window = new TBackupWindow(form, s, parents, TBackupLinks{});
  window->Connect();
  form->Show();
  DrainRestoreMessages();
  TBackupPage& page = window->Page();
  // The page's first showing (its windows made and painted the first time)
  // is timed apart from the log's.
  double t0 = Seconds();
  StartProbe();
  window->ShowLogPage();
  form->Update();
  DrainRestoreMessages();
  StopProbe();
  std::printf("empty log page first shown in %.3f s, longest without answering %.3f s\n", Seconds() - t0,
              g_longestWait.load());
  page.LogMemo->Clear();
  for (int i = 0; i < lines; ++i)
    page.LogMemo->Add(IntToStr(i + 1) + " > teruggezet: C:\\Terug\\Materiaal\\map_" + IntToStr(i / 100) +
                      "\\bestand_" + IntToStr(i) + ".txt");
  StartProbe();
  t0 = Seconds();
  window->LogMemoChanged();
  const double handed = Seconds();
  window->ShowLogPage();
  const double paged = Seconds();
  form->Update();
  DrainRestoreMessages();
  const double shown = Seconds();
  std::printf("lines handed over %.3f s, log page brought up %.3f s, painted %.3f s\n", handed - t0, paged - handed,
              shown - paged);
  const TBackupControls& c = window->Controls();
  c.SxMemo->SetFocus();
  c.SxMemo->SelectAll();
  c.SxMemo->SetTopLine(lines);
  form->Update();
  DrainRestoreMessages();
  const double scrolled = Seconds();
  c.SxMemo->CopyToClipboard();
  const double copied = Seconds();
  StopProbe();
  std::printf("log of %d lines: shown in %.3f s (memo lines %d), scrolled to the end %.3f s, copied %.3f s\n",
              lines, shown - t0, c.SxMemo->Lines()->Count(), scrolled - shown, copied - scrolled);
  std::printf("longest the window went without answering: %.3f s\n", g_longestWait.load());
  delete form;
  return 0;
}

// Wine's own cost of making the files of a restore: the tree below
// `source` (unzip's extraction of the same archive) read into memory
// first, then made below `dest` folder by folder and file by file with
// the plain Windows calls, as a restore must make them. The figure the
// page's restore is held against: both wait on Wine's server for every
// file made, and unzip on Linux does not.
struct TMadeFile {
  std::wstring path;  // below the tree's top, with backslashes
  std::string bytes;
  bool folder;
};

void ReadTreeInto(const std::wstring& top, const std::wstring& below, std::vector<TMadeFile>& files) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((top + below + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      files.push_back({below + name, {}, true});
      ReadTreeInto(top, below + name + L"\\", files);
      continue;
    }
    TMadeFile f{below + name, {}, false};
    HANDLE in = CreateFileW((top + below + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    if (in != INVALID_HANDLE_VALUE) {
      f.bytes.resize(fd.nFileSizeLow);
      DWORD got = 0;
      if (!f.bytes.empty()) ReadFile(in, f.bytes.data(), static_cast<DWORD>(f.bytes.size()), &got, nullptr);
      f.bytes.resize(got);
      CloseHandle(in);
    }
    files.push_back(std::move(f));
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

int MakeFilesAsWineMakesThem(const AnsiString& source, const AnsiString& dest) {
  std::vector<TMadeFile> files;
  const std::wstring top = AnsiToWide(source) + L"\\";
  ReadTreeInto(top, L"", files);
  const std::wstring to = AnsiToWide(dest) + L"\\";
  const double t0 = Seconds();
  CreateDirectoryW(AnsiToWide(dest).c_str(), nullptr);
  int made = 0;
  for (const TMadeFile& f : files) {
    if (f.folder) {
      CreateDirectoryW((to + f.path).c_str(), nullptr);
      continue;
    }
    HANDLE out = CreateFileW((to + f.path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (out == INVALID_HANDLE_VALUE) continue;
    DWORD written = 0;
    if (!f.bytes.empty()) WriteFile(out, f.bytes.data(), static_cast<DWORD>(f.bytes.size()), &written, nullptr);
    CloseHandle(out);
    ++made;
  }
  std::printf("round 1: %.3f s (Wine made %d files)\n", Seconds() - t0, made);
  return 0;
}

}  // namespace

// The processor time this thread has taken, in seconds: steadier than the
// clock on a machine that other work keeps busy.
double ThreadSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
  auto s = [](const FILETIME& f) {
    return static_cast<double>((static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime) * 1e-7;
  };
  return s(kernel) + s(user);
}

// The engine's listing of an intact archive: its end record and directory
// read, the entries listed. The figure held against `unzip -l`. With a
// count of rounds, each is a fresh listing in the same process, its clock
// and processor time printed (the first round reads the file cold from
// the process's side).
int ListOnly(const AnsiString& archive, int rounds) {
  for (int r = 1; r <= rounds; ++r) {
    const double t0 = Seconds(), c0 = ThreadSeconds();
    TUnZipKit kit;
    kit.SetDoProcessMessages(false);
    kit.SetZipName(archive);
    kit.ReadDirectory();
    const double t1 = Seconds(), c1 = ThreadSeconds();
    std::printf("round %d: %.3f s (%d entries listed; processor %.3f s)\n", r, t1 - t0, kit.EntryCount(), c1 - c0);
  }
  return 0;
}

int main(int argc, char** argv) {
  // "list ARCHIVE [ROUNDS]": the engine's listing alone.
  if ((argc == 3 || argc == 4) && !std::strcmp(argv[1], "list"))
    return ListOnly(WindowsPath(argv[2]), argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
  // "make-files SOURCE DEST": Wine's own cost of making the same files.
  if (argc == 4 && !std::strcmp(argv[1], "make-files"))
    return MakeFilesAsWineMakesThem(WindowsPath(argv[2]), WindowsPath(argv[3]));
  const bool logOnly = argc >= 3 && !std::strcmp(argv[1], "log");
  const int lines = logOnly ? std::atoi(argv[2]) : 0;
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_restore ARCHIVE OUTFOLDER [ROUNDS] [engine|engine-only]\n"
                         "       bench_restore log LINES\n"
                         "       bench_restore make-files SOURCE DEST\n"
                         "       bench_restore list ARCHIVE [ROUNDS]\n");
    return 2;
  }
  if (logOnly) {
    InitForms();
    Application->Initialize();
    return ShowLongLog(lines);
  }
  const AnsiString archive = WindowsPath(argv[1]);
  const AnsiString out = WindowsPath(argv[2]);
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  const bool engineToo = argc > 4 && !std::strcmp(argv[4], "engine");
  ForceDirectories(out);
  // "engine-only": the engine's rounds alone, for a quick look at its
  // growth.
  if (argc > 4 && !std::strcmp(argv[4], "engine-only")) {
    for (int r = 1; r <= rounds; ++r) {
      std::vector<double> tenths;
      const double e = EngineAlone(archive, out + "\\engine_" + IntToStr(r), tenths);
      std::printf("engine alone %d: %.3f s; tenths of the files:", r, e);
      for (double t : tenths) std::printf(" %.2f", t);
      std::printf("\n");
    }
    return 0;
  }

  InitForms();
  Application->Initialize();
  TSeamGuard seams;
  Seams().FileDialog = [&](TDialogRequest& r) {
    r.FileName = archive;
    return true;
  };
  int messages = 0;
  Seams().MessageBox = [&](HWND, const AnsiString& t, const AnsiString&, UINT) {
    std::printf("message: %s\n", t.c_str());
    ++messages;
    return IDOK;
  };

  TKelnorState s;
  s.SettingsFilePath = out + "\\Kelnor2.ini";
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
  auto* window = new TTimedRestoreWindow(form, s, parents, TBackupLinks{});
  window->Connect();
  const TBackupControls& c = window->Controls();
  form->Show();
  DrainRestoreMessages();

  double t0 = Seconds();
  c.btnOpenBackup->OnClick(c.btnOpenBackup);
  DrainRestoreMessages();
  const int listed = c.ListViewBackup->Items()->Count();
  std::printf("archive opened and listed: %d rows in %.3f s\n", listed, Seconds() - t0);

  c.rgOptions->SetItemIndex(0);  // altijd
  c.cbMaakLog->SetChecked(true);
  c.cbUsePaths->SetChecked(true);
  c.cbInclusiefDatabase->SetChecked(true);
  c.cbSelectedFiles->SetChecked(false);
  c.cbToMatMap->SetChecked(false);
  int status = 0;
  for (int r = 1; r <= rounds; ++r) {
    const AnsiString dest = out + "\\page_" + IntToStr(r);
    c.edExtractTo->SetText(AnsiToWide(dest));
    g_complete = 0;
    g_tenths.clear();
    StartProbe();
    t0 = g_clicked = Seconds();
    c.btnExtractFiles->OnClick(c.btnExtractFiles);
    const double clicked = Seconds();
    // The log page is painted after the click: that belongs to the wait.
    DrainRestoreMessages();
    form->Update();
    DrainRestoreMessages();
    StopProbe();
    const double t1 = Seconds();
    std::printf("round %d: %.3f s (engine's 100%% at %.3f s, click returned at %.3f s)\n", r, t1 - t0,
                g_complete > 0 ? g_complete - t0 : -1.0, clicked - t0);
    std::printf("longest the window went without answering during the click: %.3f s\n", g_longestWait.load());
    // The time each tenth of the bytes took on the page.
    std::printf("page's tenths:");
    for (size_t j = 0; j < g_tenths.size(); ++j) std::printf(" %.2f", g_tenths[j] - (j ? g_tenths[j - 1] : 0.0));
    std::printf("\n");
    const int made = CountFiles(dest);
    // The rows count the folders too; scripts/bench compares the files
    // with unzip's.
    std::printf("files restored %d, rows %d, log lines %d, memo lines %d\n", made, listed, s.ZipLogLines->Count(),
                c.SxMemo->Lines()->Count());
    if (messages) status = 1;
    if (engineToo) {
      std::vector<double> tenths;
      const double e = EngineAlone(archive, out + "\\engine_" + IntToStr(r), tenths);
      std::printf("engine alone %d: %.3f s; tenths of the files:", r, e);
      for (double t : tenths) std::printf(" %.2f", t);
      std::printf("\n");
    }
  }
  delete form;
  return status;
}
