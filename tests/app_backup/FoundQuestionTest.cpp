// The question for files found past a break in a backup file that would
// replace existing files, as the user meets it: a backup whose directory
// is lost (every entry found by the scan) restored over a folder that
// holds some of its files. One question for the run, per file only when
// asked for, and a stop that ends the restore with an honest account; the
// real box, answered with the keyboard and the mouse through its message
// loop, shows the names by their real letters.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "BackupWindowHarness.h"
#include "app/BusyRun.h"
#include "framework/base/ChoiceBox.h"
#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootShot.h"
#include "tests/common/TempTree.h"
#include "tests/common/WindowTexts.h"

namespace kelnor::test {

namespace {

const WideString kLodz = L"\u0141\u00f3d\u017a.txt";

class FoundQuestionTest : public BackupWindowHarness {
 protected:
  void SetUp() override {
    BackupWindowHarness::SetUp();
    material = AnsiToWide(IncludeTrailingPathDelimiter(f.MaterialFolder));
    HANDLE h = CreateFileW((material + kLodz).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, "uit de backup", 13, &put, nullptr);
    CloseHandle(h);
  }
  void TearDown() override {
    BackupWindowHarness::TearDown();
    RemoveTreeWide(AnsiToWide(f.Tree.Root() + "Terug"));
  }

  // A backup of the material folder whose directory is lost, listed:
  // every entry is found past the break.
  void MakeBackupWithoutDirectory() {
    f.Prepare(s);
    window->Connect();
    c.rgZipWhat->SetItemIndex(1);
    c.cbIncDatabase->SetChecked(false);
    c.edBackupPath->SetText(AnsiToWide(f.BackupFolder));
    c.edBackupFileName->SetText(L"alles.tvx");
    sc.DialogAnswer = f.BackupFolder + "alles.tvx";
    c.BtnMaakBackup->OnClick(c.BtnMaakBackup);
    ASSERT_TRUE(sc.Messages.empty()) << sc.Last();
    const AnsiString path = f.BackupFolder + "alles.tvx";
    std::string bytes = ReadBytes(path);
    ASSERT_GT(bytes.size(), 22u);
    size_t end = bytes.size() - 22;
    while (end > 0 && bytes.compare(end, 4, "PK\x05\x06") != 0) --end;
    ASSERT_GT(end, 0u);
    uint32_t directory = 0;
    for (int i = 3; i >= 0; --i) directory = directory << 8 | static_cast<uint8_t>(bytes[end + 16 + i]);
    ASSERT_LT(directory, end);
    // Every record's signature damaged: none of them can be read.
    for (size_t at = directory; at + 4 <= end; ++at)
      if (bytes.compare(at, 4, "PK\x01\x02") == 0) bytes[at] = 'X';
    {
      TFileStream out(path, fmCreate);
      out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    ASSERT_TRUE(window->OpenArchive(path)) << sc.Last();
    listed = c.ListViewBackup->Items()->Count();
    ASSERT_GE(listed, 6);
    sc.Messages.clear();
  }

  // The target folder with the user's own versions of three of the files.
  void PrepareTarget() {
    target = AnsiToWide(f.Tree.Root() + "Terug");
    stored = target + L"\\" + material.substr(3);
    for (const WideString& name : Existing()) {
      const WideString path = stored + name;
      const WideString dir = path.substr(0, path.rfind(L'\\'));
      ForceDirectories(PathTextOf(dir));
      HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      DWORD put = 0;
      WriteFile(h, "eigen", 5, &put, nullptr);
      CloseHandle(h);
    }
    c.edExtractTo->SetText(target);
    c.cbSelectedFiles->SetChecked(false);
    c.rgOptions->SetItemIndex(0);  // "altijd"
  }
  static std::vector<WideString> Existing() { return {kLodz, L"notes.txt", L"sub\\brief.txt"}; }
  // The files restored below the stored folder, folders not counted.
  size_t FilesThere() {
    size_t n = 0;
    for (const auto& [name, bytes] : WideTreeContents(stored)) n += name.back() != L'/';
    return n;
  }
  std::string Content(const WideString& name) {
    const auto all = WideTreeContents(stored);
    WideString key = name;
    for (wchar_t& ch : key)
      if (ch == L'\\') ch = L'/';
    const auto it = all.find(key);
    return it == all.end() ? "<geen>" : it->second;
  }
  WideString LogText() {
    WideString text;
    for (int i = 0; i < c.SxMemo->Lines()->Count(); ++i) text += WidePathOf(c.SxMemo->Lines()->Get(i)) + L"\n";
    return text;
  }

  WideString material, target, stored;
  int listed = 0;
};

// The user at the screen, on a thread of its own: waits for each question
// box the test's thread shows, reads it, and answers it with real keys or
// clicks, as the steps say; then waits for the box to go.
class TQuestionUser {
 public:
  enum TKind { kKey, kClick };
  struct TStep {
    TKind kind;
    WORD key;    // kKey: the key pressed
    int button;  // kClick: the button clicked
  };
  // picture: the file of a picture of the screen with the first box that
  // names the file called kLodz (with the first box when anyBox).
  TQuestionUser(std::vector<TStep> steps, const char* picture, bool anyBox = false)
      : steps_(std::move(steps)), picture_(picture), anyBox_(anyBox), owner_(GetCurrentThreadId()) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TQuestionUser() {
    over_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The run is over: the texts and labels are complete.
  void Finish() {
    over_ = true;
    thread_.join();
  }
  std::vector<WideString> Texts;
  std::vector<std::vector<WideString>> Buttons;
  std::string Failure;
  bool Pictured = false;
  std::vector<WideString> Cut;  // labels their buttons cut off

 private:
  static bool Poll(const std::function<bool()>& done) {
    for (int i = 0; i < 4000; ++i) {
      if (done()) return true;
      Sleep(5);
    }
    return done();
  }
  // A question box of the test's thread (shown or not).
  HWND FindBox() const {
    HWND found = nullptr;
    EnumThreadWindows(
        owner_,
        [](HWND w, LPARAM lp) {
          if (GetDlgItem(w, kChoiceBoxTextId)) {
            *reinterpret_cast<HWND*>(lp) = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  static WideString TextOf(HWND w) {
    wchar_t buffer[2048] = {};
    GetWindowTextW(w, buffer, 2048);
    return buffer;
  }
  static void Send(INPUT in) { SendInput(1, &in, sizeof in); }
  // Whether a button's label fits inside it, with room for its frame.
  static bool LabelFits(HWND button) {
    WideString label = TextOf(button);
    label.erase(std::remove(label.begin(), label.end(), L'&'), label.end());
    const SIZE size = TextExtentInFontOf(button, label);
    RECT r{};
    GetClientRect(button, &r);
    return size.cx + 8 <= r.right && size.cy + 4 <= r.bottom;
  }
  void Run() {
    Answer();
    // A question more than the steps answer, or one left after a failure,
    // is closed (as by Escape), so that the run ends.
    while (!over_) {
      if (HWND box = FindBox()) {
        if (Failure.empty()) Failure = "a question more: " + WideToUtf8(TextOf(GetDlgItem(box, kChoiceBoxTextId)));
        PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        Poll([&] { return !IsWindow(box) || over_; });
      }
      Sleep(5);
    }
  }
  void Answer() {
    for (const TStep& step : steps_) {
      HWND box = nullptr;
      if (!Poll([&] { return (box = FindBox()) != nullptr && IsWindowVisible(box); })) {
        Failure = "no question came";
        return;
      }
      Texts.push_back(TextOf(GetDlgItem(box, kChoiceBoxTextId)));
      Buttons.emplace_back();
      for (int i = 0; HWND b = GetDlgItem(box, kChoiceBoxFirstButtonId + i); ++i) {
        Buttons.back().push_back(TextOf(b));
        if (!LabelFits(b)) Cut.push_back(TextOf(b));
      }
      // The box in front with the focus on a button, as the user finds it.
      GUITHREADINFO gui{};
      gui.cbSize = sizeof gui;
      if (!Poll([&] {
            return GetForegroundWindow() == box && GetGUIThreadInfo(owner_, &gui) && gui.hwndFocus &&
                   GetParent(gui.hwndFocus) == box;
          })) {
        Failure = "the question did not get the focus";
        return;
      }
      if (picture_ && !Pictured && (anyBox_ || Texts.back().find(kLodz) != WideString::npos)) Pictured = TakePicture();
      if (step.kind == kKey) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = step.key;
        in.ki.wScan = static_cast<WORD>(MapVirtualKeyW(step.key, MAPVK_VK_TO_VSC));
        Send(in);
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        Send(in);
      } else {
        RECT r{};
        GetWindowRect(GetDlgItem(box, kChoiceBoxFirstButtonId + step.button), &r);
        const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        INPUT in{};
        in.type = INPUT_MOUSE;
        const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
        in.mi.dx = static_cast<LONG>((at.x * 65535 + w / 2) / (w - 1));
        in.mi.dy = static_cast<LONG>((at.y * 65535 + h / 2) / (h - 1));
        in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        Send(in);
        Poll([&] {
          POINT p;
          GetCursorPos(&p);
          return p.x == at.x && p.y == at.y;
        });
        in.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        Send(in);
        in.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        Send(in);
      }
      if (!Poll([&] { return !IsWindow(box); })) {
        Failure = "the question stayed";
        return;
      }
    }
  }
  // The display as the user sees it, once it has stopped changing.
  bool TakePicture() {
    std::vector<uint8_t> last;
    for (int settled = 0, i = 0; i < 400 && settled < 50; ++i) {
      std::vector<uint8_t> now = ReadFrameBufferFile();
      settled = now == last ? settled + 1 : 0;
      last.swap(now);
      Sleep(5);
    }
    wchar_t dir[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, dir);
    return SaveFrameBufferPng(std::wstring(dir) + L"\\" + std::wstring(picture_, picture_ + strlen(picture_)));
  }

  std::vector<TStep> steps_;
  const char* picture_;
  bool anyBox_;
  DWORD owner_;
  std::atomic<bool> over_{false};
  std::thread thread_;
};

// Three existing files in the way, one answer for them all: the key of
// "Alle vervangen" replaces the three and asks nothing more.
TEST_F(FoundQuestionTest, OneQuestionDecidesForEveryFileFoundPastABreak) {
  MakeBackupWithoutDirectory();
  PrepareTarget();
  ShowInFront(form);
  Seams().ChoiceBoxW = DefaultSeams().ChoiceBoxW;
  TQuestionUser user({{TQuestionUser::kKey, 'V', 0}}, "found_question_run.png", true);
  c.btnExtractFiles->OnClick(c.btnExtractFiles);
  user.Finish();
  ASSERT_EQ(user.Failure, "");
  ASSERT_EQ(user.Texts.size(), 1u);
  EXPECT_TRUE(user.Pictured);
  EXPECT_TRUE(user.Cut.empty()) << WideToUtf8(user.Cut[0]);
  EXPECT_NE(user.Texts[0].find(L" bestaat al.\r\nHet bestand uit de backup is alleen gevonden door voorbij een "
                               L"beschadiging"),
            WideString::npos)
      << WideToUtf8(user.Texts[0]);
  EXPECT_EQ(user.Buttons[0],
            (std::vector<WideString>{L"Alle &vervangen", L"Alle &behouden", L"&Per bestand vragen", L"&Stoppen"}));
  EXPECT_EQ(Content(kLodz), "uit de backup");
  EXPECT_EQ(Content(L"notes.txt"), std::string(5000, 'n'));
  EXPECT_EQ(Content(L"sub\\brief.txt"), "Beste familie,\r\n");
  // Every entry restored; the end message says only how they were found.
  EXPECT_EQ(FilesThere(), static_cast<size_t>(listed));
  ASSERT_EQ(sc.Messages.size(), 1u);
  EXPECT_EQ(sc.Last().find(" niet teruggezet"), AnsiString::npos) << sc.Last();
  EXPECT_NE(sc.Last().find(IntToStr(listed) + " bestand(en) zijn alleen gevonden"), AnsiString::npos) << sc.Last();
  EXPECT_TRUE(c.btnExtractFiles->Enabled());
  ParkPointer();
}

// Asked per file (a click), the user keeps the first two files (Enter: the
// default button) and stops at the third with a click on "Stoppen": the
// three stay as they were, nothing after the stop is made, and the end
// message and the log say what was restored and what was not. The box
// names each file by its real letters.
TEST_F(FoundQuestionTest, AskedPerFileTheUserKeepsOneAndStopsTheRestore) {
  MakeBackupWithoutDirectory();
  PrepareTarget();
  ShowInFront(form);
  Seams().ChoiceBoxW = DefaultSeams().ChoiceBoxW;
  TQuestionUser user({{TQuestionUser::kClick, 0, 2},
                      {TQuestionUser::kKey, VK_RETURN, 0},
                      {TQuestionUser::kKey, VK_RETURN, 0},
                      {TQuestionUser::kClick, 0, 4}},
                     "found_question.png");
  c.btnExtractFiles->OnClick(c.btnExtractFiles);
  user.Finish();
  ASSERT_EQ(user.Failure, "");
  ASSERT_EQ(user.Texts.size(), 4u);
  EXPECT_TRUE(user.Cut.empty()) << WideToUtf8(user.Cut[0]);
  // The run question, then the per-file question for the same file and for
  // the next two.
  EXPECT_EQ(user.Texts[0].substr(0, user.Texts[0].find(L"\r\n")), user.Texts[1].substr(0, user.Texts[1].find(L"\r\n")));
  EXPECT_EQ(user.Buttons[1],
            (std::vector<WideString>{L"&Vervangen", L"&Behouden", L"Alle v&ervangen", L"&Alle behouden", L"&Stoppen"}));
  std::vector<WideString> asked;
  for (size_t i = 1; i < user.Texts.size(); ++i) {
    EXPECT_NE(user.Texts[i].find(L"Wilt u het bestaande bestand vervangen?"), WideString::npos);
    EXPECT_EQ(user.Texts[i].find(L"<U+"), WideString::npos) << WideToUtf8(user.Texts[i]);
    for (const WideString& name : Existing())
      if (user.Texts[i].find(L"Het bestand " + stored + name + L" bestaat al.") == 0) asked.push_back(name);
  }
  // All three asked, by their real names (the last one where it stopped).
  std::sort(asked.begin(), asked.end());
  std::vector<WideString> all = Existing();
  std::sort(all.begin(), all.end());
  EXPECT_EQ(asked, all);
  EXPECT_TRUE(user.Pictured);
  for (const WideString& name : Existing()) EXPECT_EQ(Content(name), "eigen") << WideToUtf8(name);

  // What the log names as restored is there; nothing else was made.
  const WideString log = LogText();
  int restored = 0;
  for (size_t at = 0; (at = log.find(L" > teruggezet: ", at)) != WideString::npos; ++at) ++restored;
  EXPECT_EQ(FilesThere(), static_cast<size_t>(restored) + Existing().size()) << WideToUtf8(log);
  EXPECT_NE(log.find(L"> terugzetten gestopt: u koos \"Stoppen\". (bij " + stored), WideString::npos)
      << WideToUtf8(log);
  ASSERT_EQ(sc.Messages.size(), 1u);
  const AnsiString& end = sc.Last();
  // Two kept by the user's answers (no failure), the stop's file and the
  // rest not reached.
  const int notReached = listed - restored - 2;
  EXPECT_NE(end.find(IntToStr(notReached) + " bestand(en) uit het backup-bestand zijn niet teruggezet."),
            AnsiString::npos)
      << end;
  EXPECT_NE(end.find("Het terugzetten is gestopt: u koos \"Stoppen\"."), AnsiString::npos) << end;
  EXPECT_NE(end.find(IntToStr(notReached) + " bestand(en) kwamen daardoor niet aan de beurt."), AnsiString::npos)
      << end;
  EXPECT_NE(end.find(IntToStr(restored) + " bestand(en) zijn wel teruggezet."), AnsiString::npos) << end;
  EXPECT_FALSE(TBusyRun::Running());
  EXPECT_TRUE(c.btnExtractFiles->Enabled());
  ParkPointer();
}

// An Enter pressed while the restore ran, before the question came up,
// waits in the queue (the run takes no input): it is no answer to the
// question, which waits for the user's own.
TEST_F(FoundQuestionTest, AKeyGivenBeforeTheQuestionCameUpIsNoAnswer) {
  MakeBackupWithoutDirectory();
  PrepareTarget();
  ShowInFront(form);
  bool queued = false;
  Seams().ChoiceBoxW = [&](HWND owner, const WideString& text, const WideString& caption,
                           const std::vector<WideString>& buttons, int defaultButton) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_RETURN;
    SendInput(1, &in, sizeof in);
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(1, &in, sizeof in);
    for (int i = 0; i < 2000 && !queued; ++i) {
      queued = (HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY) != 0;
      if (!queued) Sleep(5);
    }
    // The box comes up on a later tick of the clock than the key.
    const DWORD pressed = ::GetTickCount();
    while (::GetTickCount() == pressed) Sleep(1);
    return DefaultSeams().ChoiceBoxW(owner, text, caption, buttons, defaultButton);
  };
  TQuestionUser user({{TQuestionUser::kKey, 'V', 0}}, nullptr);
  c.btnExtractFiles->OnClick(c.btnExtractFiles);
  user.Finish();
  ASSERT_TRUE(queued);
  ASSERT_EQ(user.Failure, "");
  ASSERT_EQ(user.Texts.size(), 1u);
  for (const WideString& name : Existing()) EXPECT_NE(Content(name), "eigen") << WideToUtf8(name);
  ParkPointer();
}

// The answers, as the seam gives them: one for the run, or per file with
// a "for all" later on; the mode's own rules come first ("vragen" asks
// this question in place of its own, "nooit" asks nothing).
TEST_F(FoundQuestionTest, TheAnswersDecideForTheFilesTheyCover) {
  MakeBackupWithoutDirectory();
  const struct {
    const char* what;
    int mode;  // rgOptions
    std::vector<int> choices;
    size_t asked;
    // The three files in the way, in the order they come up: R replaced,
    // K kept.
    const char* outcome;
  } cases[] = {
      {"keep all", 0, {1}, 1, "KKK"},
      {"replace all", 0, {0}, 1, "RRR"},
      {"per file: replace, then keep all", 0, {2, 0, 3}, 3, "RKK"},
      {"per file: keep, then replace all", 0, {2, 1, 2}, 3, "KRR"},
      {"per file: keep each", 0, {2, 1, 1, 1}, 4, "KKK"},
      {"\"vragen\" asks this question only", 1, {0}, 1, "RRR"},
      {"\"nooit\" asks nothing", 4, {}, 0, "KKK"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    RemoveTreeWide(AnsiToWide(f.Tree.Root() + "Terug"));
    PrepareTarget();
    c.rgOptions->SetItemIndex(k.mode);
    sc.Questions.clear();
    sc.Messages.clear();
    sc.Choices = k.choices;
    sc.Choice = -1;  // a question more stops the run
    c.btnExtractFiles->OnClick(c.btnExtractFiles);
    ASSERT_EQ(sc.Questions.size(), k.asked);
    // Which file each question named, in the order asked; the files not
    // asked come after them.
    std::vector<WideString> order;
    for (const AnsiString& q : sc.Questions)
      for (const WideString& name : Existing())
        if (WidePathOf(q).find(L"Het bestand " + stored + name + L" bestaat al.") == 0 &&
            std::find(order.begin(), order.end(), name) == order.end())
          order.push_back(name);
    for (const WideString& name : Existing())
      if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    std::string got;
    for (const WideString& name : order) got += Content(name) == "eigen" ? 'K' : 'R';
    EXPECT_EQ(got, k.outcome);
    // Nothing stopped: every other file is there.
    EXPECT_EQ(FilesThere(), static_cast<size_t>(listed));
    for (const AnsiString& m : sc.Messages) EXPECT_EQ(m.find("gestopt"), AnsiString::npos) << m;
  }
}

// Escape (or the close box) is "Stoppen": the run ends at the first file
// in the way, which stays as it was.
TEST_F(FoundQuestionTest, EscapeAtTheQuestionStopsTheRestore) {
  MakeBackupWithoutDirectory();
  PrepareTarget();
  ShowInFront(form);
  Seams().ChoiceBoxW = DefaultSeams().ChoiceBoxW;
  TQuestionUser user({{TQuestionUser::kKey, VK_ESCAPE, 0}}, nullptr);
  c.btnExtractFiles->OnClick(c.btnExtractFiles);
  user.Finish();
  ASSERT_EQ(user.Failure, "");
  ASSERT_EQ(user.Texts.size(), 1u);
  for (const WideString& name : Existing()) EXPECT_EQ(Content(name), "eigen") << WideToUtf8(name);
  ASSERT_EQ(sc.Messages.size(), 1u);
  EXPECT_NE(sc.Last().find("Het terugzetten is gestopt: u koos \"Stoppen\"."), AnsiString::npos) << sc.Last();
  EXPECT_LT(FilesThere(), static_cast<size_t>(listed));
  ParkPointer();
}

}  // namespace
}  // namespace kelnor::test
