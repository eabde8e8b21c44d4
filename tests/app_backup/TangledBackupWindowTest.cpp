// A backup too tangled to search whole, opened on the backup page as the
// user does (dropped on it): the reading spends its budget, the page lists
// the files found before it stopped and says why the list may not be all,
// and the window answers while it reads.
#include <windows.h>

#include "BackupWindowHarness.h"
#include "framework/base/Guards.h"
#include "zip/UnZipKit.h"
#include "zip/ZipMeter.h"

namespace kelnor::test {

namespace {

// The meter's count each time the probe window handled its posted message.
std::vector<int64_t>& TangledProbeHandled() {
  static std::vector<int64_t> handled;
  return handled;
}
constexpr UINT kTangledProbeMessage = WM_APP + 133;

LRESULT CALLBACK TangledProbeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kTangledProbeMessage) {
    TangledProbeHandled().push_back(zipscan::MeterUnitsDone());
    return 0;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

// A window of the test's own that counts what it was posted.
HWND TangledProbeWindow(HWND parent) {
  static const ATOM atom = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = TangledProbeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"KelnorTangledProbe";
    return RegisterClassW(&wc);
  }();
  return atom ? CreateWindowW(L"KelnorTangledProbe", L"", WS_CHILD, 0, 0, 1, 1, parent, nullptr,
                              GetModuleHandleW(nullptr), nullptr)
              : nullptr;
}

// The work of reading `path` as the page does, on an unlimited budget.
int64_t ReadingWorkOf(const AnsiString& path) {
  TUnZipKit kit;
  kit.SetZipName(path);
  kit.SetIncompleteZipMode(izAssumeBad);
  kit.SetDoProcessMessages(false);
  kit.ReadDirectory();
  return kit.ReadingWork();
}

class TangledBackupWindowTest : public BackupWindowHarness {};

// Kelnor's backup of 300 files, its directory lost, behind which stand
// thousands of local header signatures that lead nowhere; the budget
// (the test seam, so that the file stays small) lets the search find the
// backup's first files and no more.
TEST_F(TangledBackupWindowTest, TheListShowsWhatWasFoundTheMessageSaysWhyAndTheWindowAnswers) {
  f.Prepare(s);
  window->Connect();
  for (int i = 0; i < 300; ++i) {
    const std::string text = "regel " + std::to_string(i) + std::string(static_cast<size_t>(200 + i), 'x');
    f.Tree.Write("Materiaal\\veel\\b" + IntToStr(1000 + i) + ".txt", text);
  }
  c.rgZipWhat->SetItemIndex(1);
  c.cbIncDatabase->SetChecked(false);
  c.edBackupPath->SetText(AnsiToWide(f.BackupFolder));
  c.edBackupFileName->SetText(L"alles.tvx");
  sc.DialogAnswer = f.BackupFolder + "alles.tvx";
  c.BtnMaakBackup->OnClick(c.BtnMaakBackup);
  ASSERT_TRUE(sc.Messages.empty()) << sc.Last();
  const int all = c.ListViewBackup->Items()->Count();
  ASSERT_GE(all, 300);
  std::vector<AnsiString> names;
  for (int i = 0; i < all; ++i) names.push_back(c.ListViewBackup->Items()->Item(i)->Caption());
  c.BtnCloseBackup->OnClick(c.BtnCloseBackup);

  const std::string whole = ReadBytes(f.BackupFolder + "alles.tvx");
  auto get16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<uint8_t>(whole[at]) | static_cast<uint8_t>(whole[at + 1]) << 8);
  };
  size_t end = whole.size() - 22;
  while (end > 0 && whole.compare(end, 4, "PK\x05\x06", 4) != 0) --end;
  const size_t directory = get16(end + 16) | get16(end + 18) << 16;
  // The directory's 150th record damaged, so that the search for what it
  // lists runs; thousands of local header signatures that lead nowhere
  // between the entries and the directory, where it searches.
  std::string records = whole.substr(directory, end - directory);
  size_t damaged = 0;
  for (int k = 0; k < 150; ++k)
    damaged += 46 + get16(directory + damaged + 28) + get16(directory + damaged + 30) + get16(directory + damaged + 32);
  const std::string lost = whole.substr(directory + damaged + 46, get16(directory + damaged + 28));
  records[damaged + 1] = 'X';
  std::string tangle;
  for (int i = 0; i < 20000; ++i)
    tangle += std::string("PK\x03\x04", 4) + std::string(26, static_cast<char>('a' + i % 26));
  const std::string entries = whole.substr(0, directory), tail = whole.substr(end);
  const AnsiString untangled = f.Tree.Write("beschadigd.tvx", entries + records + tail);
  const AnsiString path = f.Tree.Write("verward.tvx", entries + tangle + records + tail);
  const int64_t untangledWork = ReadingWorkOf(untangled), wholeWork = ReadingWorkOf(path);
  ASSERT_GT(wholeWork, 3 * untangledWork);
  zipscan::TMeter::BudgetForTests = (untangledWork + wholeWork) / 2;
  auto reset = ScopeExit([] { zipscan::TMeter::BudgetForTests = 0; });

  // A message for a window of the program, waiting when the reading starts.
  HWND probe = TangledProbeWindow(form->Handle());
  ASSERT_NE(probe, nullptr);
  auto destroy = ScopeExit([&] { DestroyWindow(probe); });
  TangledProbeHandled().clear();
  ASSERT_TRUE(PostMessageW(probe, kTangledProbeMessage, 0, 0));
  const int64_t before = zipscan::MeterUnitsDone();
  sc.Messages.clear();
  TStringList one;
  one.Add(path);
  window->SxDragDrop1Drop(nullptr, POINT{0, 0}, &one);
  const int64_t after = zipscan::MeterUnitsDone();

  // Handled by the pump the meter runs, before the reading was over.
  ASSERT_EQ(TangledProbeHandled().size(), 1u);
  EXPECT_GT(TangledProbeHandled()[0], before);
  EXPECT_LT(TangledProbeHandled()[0], after);
  // The message names the stop; the list holds the backup's first files.
  ASSERT_EQ(sc.Messages.size(), 1u);
  EXPECT_EQ(sc.Messages[0].substr(0, std::string(zipscan::kTooTangled).size()), zipscan::kTooTangled) << sc.Messages[0];
  EXPECT_EQ(s.OpenedArchivePath, path);
  // Every file the directory still lists, the damaged record's perhaps
  // found by its header before the search stopped.
  std::vector<AnsiString> listed, withoutLost;
  for (int i = 0; i < c.ListViewBackup->Items()->Count(); ++i)
    listed.push_back(c.ListViewBackup->Items()->Item(i)->Caption());
  for (const AnsiString& name : names)
    if (!(lost.ends_with("/" + name) || lost.ends_with("\\" + name))) withoutLost.push_back(name);
  ASSERT_EQ(withoutLost.size(), names.size() - 1);
  EXPECT_TRUE(listed == names || listed == withoutLost) << listed.size();
}

}  // namespace

}  // namespace kelnor::test
