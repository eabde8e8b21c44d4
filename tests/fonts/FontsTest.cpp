// The fonts Wine sees, judged on the screen: names and texts of the
// scripts a genealogist meets show as letters in the material list and the
// preview, never as the missing-glyph box; a mark that starts a text in the
// dialogs' face leaves the program running; and the caption buttons of the
// dialogs Wine draws itself show their glyphs (Marlett), not a box.
//
// The box is not assumed: a file named with unassigned characters is
// listed and previewed beside the others, and the shape its row and its
// preview line show on the screen is the box each other row and line must
// not contain.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/PreviewPane.h"
#include "framework/base/Files.h"
#include "tests/app_mainform/MainFormFixture.h"
#include "tests/common/InkMask.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"
#include "tests/common/TempTree.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using kelnor::test::PumpUntil;
using kelnor::test::ShowInFront;

// ---- the screen ----------------------------------------------------------------------------

// The root window's picture, read back as pixels.
class TScreen {
 public:
  explicit TScreen(const std::string& name) : picture_(("fonts_" + name + ".png").c_str()) {}
  bool Ok() const { return picture_.Ok(); }
  COLORREF Pixel(int x, int y) { return picture_.AtScreen(POINT{x, y}); }

 private:
  kelnor::test::TRootPicture picture_;
};

// A rectangle of the screen as ink and background: ink is what differs
// clearly from the rectangle's most common colour (the text's own colour on
// a row of either stripe, or on the selection).
using TInkMask = kelnor::test::TInkRect;
using kelnor::test::FirstGlyphOf;
using kelnor::test::GlyphCount;

TInkMask MaskOf(TScreen& s, RECT r) {
  return kelnor::test::InkRectOf([&](int x, int y) { return s.Pixel(x, y); }, r, 120);
}

// ---- the scripts ---------------------------------------------------------------------------

struct TScript {
  const char* name;
  std::wstring text;
};

// Names as a genealogist's archive holds them, one file per script.
const std::vector<TScript>& Scripts() {
  static const std::vector<TScript> scripts = {
      {"Latin", L"\u0132sbrand \u0160im\u016Fnek"},
      {"Greek", L"\u0396\u03C9\u03AE \u03A0\u03B1\u03C0\u03B1\u03B4\u03BF\u03C0\u03BF\u03CD\u03BB\u03BF\u03C5"},
      {"Cyrillic", L"\u0415\u0432\u0434\u043E\u043A\u0438\u044F \u0421\u043C\u0438\u0440\u043D\u043E\u0432\u0430"},
      {"Hebrew", L"\u05E8\u05D1\u05E7\u05D4 \u05DB\u05D4\u05DF"},
      {"Arabic", L"\u0641\u0627\u0637\u0645\u0629 \u0627\u0644\u0632\u0647\u0631\u0627\u0621"},
      // Latin beyond Latin Extended-B: the IPA's schwa of Azerbaijani names.
      {"Azerbaijani", L"\u018Fliyev H\u0259s\u0259n"},
  };
  return scripts;
}
// The scripts the faces the program names lack: the copy of the face they
// resolve to (DejaVu Sans) takes their letters from other fonts of the set
// (Droid Sans Fallback, Lexi Gulim, Loma), which also stand in where an
// edit's layout falls back to the faces the scripts name in the prefix.
const std::vector<TScript>& FallbackScripts() {
  static const std::vector<TScript> scripts = {
      {"Chinese", L"\u738B\u79C0\u82F1 \u5BB6\u8C31"},
      {"Japanese", L"\u4F50\u85E4 \u306F\u308B\u304B"},
      {"Korean", L"\uAE40\uBBFC\uC900 \uC871\uBCF4"},
      {"Thai", L"\u0E2A\u0E21\u0E0A\u0E32\u0E22 \u0E43\u0E08\u0E14\u0E35"},
  };
  return scripts;
}
// Characters no font has (unassigned): what the fonts draw for a missing glyph.
const wchar_t kMissing[] = L"\u0378\u0379\u0380\u0381";

std::string Utf8(const std::wstring& s) {
  std::string b(size_t(WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), b.data(), int(b.size()), nullptr, nullptr);
  return b;
}

std::wstring WindowTextOf(HWND w) {
  std::wstring s(size_t(GetWindowTextLengthW(w)) + 1, L'\0');
  s.resize(size_t(GetWindowTextW(w, s.data(), int(s.size()))));
  return s;
}

// A message box Wine draws, shown from a thread of its own while this one
// pumps; closed (and its thread joined) when this object goes.
class TShownMessageBox {
 public:
  TShownMessageBox(const std::wstring& text, const wchar_t* caption)
      : box_([text, caption] { MessageBoxW(nullptr, text.c_str(), caption, MB_OK); }) {
    shown_ = PumpUntil([&] {
      dlg_ = FindWindowW(L"#32770", caption);
      return dlg_ && IsWindowVisible(dlg_);
    });
  }
  ~TShownMessageBox() { Close(); }
  void Close() {
    if (!box_.joinable()) return;
    if (dlg_) PostMessageW(dlg_, WM_COMMAND, IDOK, 0);
    box_.join();
  }
  bool Shown() const { return shown_; }
  HWND Dialog() const { return dlg_; }

 private:
  std::thread box_;
  HWND dlg_ = nullptr;
  bool shown_ = false;
};

// ---- the fixture ---------------------------------------------------------------------------

class FontsTest : public MainFormTest {
 protected:
  // Where the names and texts are judged.
  enum TWhere { kList = 1, kPreview = 2, kBoth = 3 };
  void ExpectLettersInTheListAndThePreview(const std::vector<TScript>& scripts, TWhere where = kBoth);
  // Lets what the window has in hand reach the screen.
  static void Settle() {
    for (int i = 0; i < 20; ++i) {
      Application->ProcessMessages();
      Sleep(5);
    }
    GdiFlush();
  }
};

// Each script's name in the material list and its text in the preview:
// letters, not the box the unassigned characters show.
void FontsTest::ExpectLettersInTheListAndThePreview(const std::vector<TScript>& scripts, TWhere where) {
  MakeInstallation({"gewoon.txt"});
  struct TFile {
    const char* name;
    std::wstring file, text;
  };
  std::vector<TFile> files{{"missing", std::wstring(kMissing) + L".txt", kMissing}};
  for (const TScript& s : scripts) files.push_back({s.name, s.text + L".txt", s.text + L" " + s.text});
  for (const TFile& f : files)
    ASSERT_TRUE(kelnor::test::WriteWideBelow(MaterialFolder, f.file, "\xEF\xBB\xBF" + Utf8(f.text))) << f.name;

  TMainForm& f = Open();
  ASSERT_TRUE(Messages.empty()) << Messages[0].Text;
  f.SetBounds(0, 0, 1000, 650);
  ShowInFront(&f);
  ASSERT_TRUE(f.Act_VindBestanden->Execute());
  ASSERT_TRUE(f.Act_OpenDocsFile->Execute());
  auto rowOf = [&](const std::wstring& file) {
    for (int i = 0; i < f.State().ShownPathList->Count(); ++i)
      if (WidePathOf(f.State().ShownPathList->Get(i)) == AnsiToWide(MaterialFolder) + file) return i;
    return -1;
  };
  std::vector<int> rows;
  for (const TFile& file : files) {
    rows.push_back(rowOf(file.file));
    ASSERT_GE(rows.back(), 0) << file.name << ": not listed";
  }
  TListBox* list = f.ListBoxDocs;
  ASSERT_GE(list->ClientHeight() / list->ItemHeight(), list->Count()) << "every row on the screen";

  // The list, no row selected: every row in the list's own colours.
  list->ClearSelection();
  list->SetTopIndex(0);
  RedrawWindow(list->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Settle();
  auto rowRect = [&](int row) {
    RECT r{};
    SendMessageW(list->Handle(), LB_GETITEMRECT, WPARAM(row), LPARAM(&r));
    MapWindowPoints(list->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  {
    // Painted once the box row shows its ink.
    std::unique_ptr<TScreen> shot;
    PumpUntil([&] {
      shot = std::make_unique<TScreen>("list");
      return shot->Ok() && MaskOf(*shot, rowRect(rows[0])).InkCount() > 0;
    });
    ASSERT_TRUE(shot->Ok());
    const TInkMask boxRow = MaskOf(*shot, rowRect(rows[0]));
    const TInkMask box = FirstGlyphOf(boxRow);
    ASSERT_GE(box.w, 3) << "the missing glyph's box shows in the list";
    ASSERT_EQ(GlyphCount(boxRow, box), 4) << "each unassigned character shows the box";
    for (size_t i = 1; i < files.size() && (where & kList); ++i) {
      SCOPED_TRACE(files[i].name);
      const TInkMask row = MaskOf(*shot, rowRect(rows[i]));
      EXPECT_GT(row.InkCount(), 20) << "the name shows";
      EXPECT_EQ(GlyphCount(row, box), 0) << "the name shows boxes in the list (see fonts_list.png)";
    }
  }

  // The preview of each file: the memo's first line.
  HWND memo = f.Preview->Memo()->Handle();
  auto firstLine = [&] {
    RECT r;
    GetClientRect(memo, &r);
    HDC dc = GetDC(memo);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(memo, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(memo, dc);
    RECT line{0, 0, r.right, std::min<LONG>(r.bottom, tm.tmHeight + 4)};
    MapWindowPoints(memo, nullptr, reinterpret_cast<POINT*>(&line), 2);
    return line;
  };
  TInkMask box;
  for (size_t i = 0; i < files.size() && (where & kPreview); ++i) {
    SCOPED_TRACE(files[i].name);
    ClickRow(list, rows[i]);
    ASSERT_TRUE(PumpUntil([&] {
      return f.Preview->Kind() == TPreviewKind::Text && IsWindowVisible(memo) && WindowTextOf(memo) == files[i].text;
    })) << "the preview shows the file's text";
    RedrawWindow(memo, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Settle();
    const std::string name = std::string("preview_") + files[i].name;
    std::unique_ptr<TScreen> shot;
    PumpUntil([&] {
      shot = std::make_unique<TScreen>(name);
      return shot->Ok() && MaskOf(*shot, firstLine()).InkCount() > 0;
    });
    ASSERT_TRUE(shot->Ok());
    const TInkMask line = MaskOf(*shot, firstLine());
    if (i == 0) {
      box = FirstGlyphOf(line);
      ASSERT_GE(box.w, 3) << "the missing glyph's box shows in the preview";
      ASSERT_EQ(GlyphCount(line, box), 4) << "each unassigned character shows the box";
      continue;
    }
    EXPECT_GT(line.InkCount(), 20) << "the text shows";
    EXPECT_EQ(GlyphCount(line, box), 0) << "the text shows boxes in the preview (see fonts_" << name << ".png)";
  }
  f.Hide();
}

TEST_F(FontsTest, EveryScriptShowsLettersInTheListAndThePreview) { ExpectLettersInTheListAndThePreview(Scripts()); }

// A file named with characters beyond the basic plane, "opa \U0001F600
// \U00020000.txt": the list shows the face's glyph of the first (DejaVu's
// has it) and one box for the second (no font of the set has it), not a
// box for each half of either.
TEST_F(FontsTest, ACharacterBeyondTheBasicPlaneShowsAsOneGlyphOrOneBoxInTheList) {
  MakeInstallation({"gewoon.txt"});
  const std::wstring missing = std::wstring(kMissing) + L".txt", beyond = L"opa \U0001F600 \U00020000.txt";
  for (const std::wstring& file : {missing, beyond})
    ASSERT_TRUE(kelnor::test::WriteWideBelow(MaterialFolder, file, "tekst"));
  TMainForm& f = Open();
  f.SetBounds(0, 0, 1000, 650);
  ShowInFront(&f);
  ASSERT_TRUE(f.Act_VindBestanden->Execute());
  auto rowOf = [&](const std::wstring& file) {
    for (int i = 0; i < f.State().ShownPathList->Count(); ++i)
      if (WidePathOf(f.State().ShownPathList->Get(i)) == AnsiToWide(MaterialFolder) + file) return i;
    return -1;
  };
  const int missingRow = rowOf(missing), beyondRow = rowOf(beyond);
  ASSERT_GE(missingRow, 0);
  ASSERT_GE(beyondRow, 0) << "the name beyond the basic plane is listed";
  TListBox* list = f.ListBoxDocs;
  list->ClearSelection();
  list->SetTopIndex(0);
  RedrawWindow(list->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Settle();
  auto rowRect = [&](int row) {
    RECT r{};
    SendMessageW(list->Handle(), LB_GETITEMRECT, WPARAM(row), LPARAM(&r));
    MapWindowPoints(list->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  std::unique_ptr<TScreen> shot;
  PumpUntil([&] {
    shot = std::make_unique<TScreen>("list_beyond");
    return shot->Ok() && MaskOf(*shot, rowRect(missingRow)).InkCount() > 0;
  });
  ASSERT_TRUE(shot->Ok());
  const TInkMask boxRow = MaskOf(*shot, rowRect(missingRow));
  const TInkMask box = FirstGlyphOf(boxRow);
  ASSERT_GE(box.w, 3) << "the missing glyph's box shows in the list (see fonts_list_beyond.png)";
  ASSERT_EQ(GlyphCount(boxRow, box), 4) << "each unassigned character shows the box";
  const TInkMask row = MaskOf(*shot, rowRect(beyondRow));
  EXPECT_GT(row.InkCount(), 20) << "the name shows";
  EXPECT_EQ(GlyphCount(row, box), 1) << "one box, for the character no font has (see fonts_list_beyond.png)";
  f.Hide();
}

// The family tree of an export named "\u018Fliyev": the status bar names it
// in letters, as another of its items shows the box for characters no
// font has.
TEST_F(FontsTest, TheStatusBarShowsAnAzerbaijaniName) {
  MakeInstallation({"a.txt"}, {"a.txt"}, true);
  const std::wstring tree = L"\u018Fliyev H\u0259s\u0259n";
  kelnor::test::WriteBytes(ExportPath, "/* alle gekoppelde bestanden\r\n/* " + Utf8(tree) + "\r\n/* C:\\Stamboom\\" +
                                           Utf8(tree) + ".tvrf\r\n/* " + ExcludeTrailingPathDelimiter(MaterialFolder) +
                                           "\r\n" + MaterialFolder + "a.txt\r\n");
  TMainForm& f = Open();
  TSbCustomItem* database = f.StatusItem(sbActDatabase);
  ASSERT_EQ(database->WideCaption(), L" Actuele database: " + tree + L".tvrf [Profiel]");
  TSbCustomItem* mode = f.StatusItem(sbMode);
  mode->SetCaption(WideString(kMissing));
  f.SetBounds(0, 0, 1000, 650);
  ShowInFront(&f);
  auto rectOf = [&](TSbCustomItem* item) {
    RECT r{};
    TSbToolbar* bar = f.StatusBar->StatusToolbar();
    if (TTBItemViewer* v = bar->View()->Find(item)) r = v->Bounds;
    MapWindowPoints(bar->Handle(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    InflateRect(&r, -1, -2);
    return r;
  };
  // Ink: the dark of the status texts (the bar's background runs from one
  // grey to another).
  const auto inkOf = [](TScreen& s, const RECT& r) {
    return kelnor::test::InkRectOf(
        [&](int x, int y) {
          const COLORREF c = s.Pixel(x, y);
          return GetRValue(c) + GetGValue(c) + GetBValue(c) < 240 ? RGB(0, 0, 0) : RGB(255, 255, 255);
        },
        r, 96);
  };
  std::unique_ptr<TScreen> shot;
  PumpUntil([&] {
    shot = std::make_unique<TScreen>("status_bar");
    return shot->Ok() && inkOf(*shot, rectOf(mode)).InkCount() > 0 && inkOf(*shot, rectOf(database)).InkCount() > 0;
  });
  ASSERT_TRUE(shot && shot->Ok());
  const TInkMask boxes = inkOf(*shot, rectOf(mode));
  const TInkMask box = FirstGlyphOf(boxes);
  ASSERT_GE(box.w, 3) << "the missing glyph shows (see fonts_status_bar.png)";
  ASSERT_EQ(GlyphCount(boxes, box), 4) << "each missing character shows the box (see fonts_status_bar.png)";
  const TInkMask name = inkOf(*shot, rectOf(database));
  EXPECT_GT(name.InkCount(), 40) << "the name shows (see fonts_status_bar.png)";
  EXPECT_EQ(GlyphCount(name, box), 0) << "the name shows boxes (see fonts_status_bar.png)";
  f.Hide();
}

TEST_F(FontsTest, ChineseJapaneseKoreanAndThaiShowLettersInThePreview) {
  ExpectLettersInTheListAndThePreview(FallbackScripts(), kPreview);
}

// GDI draws a list's rows in one face, with no fallback to another font:
// the letters must be in the face itself.
TEST_F(FontsTest, ChineseJapaneseKoreanAndThaiShowLettersInTheList) {
  ExpectLettersInTheListAndThePreview(FallbackScripts(), kList);
}

// An Arabic mark that starts the text, then a Syriac letter, in a plain edit
// in "MS Shell Dlg", the dialogs' face: where a font Wine sees for them
// (Wine's own Tahoma among them) attaches marks, the layout ends the
// process here.
TEST_F(FontsTest, APlainEditInTheDialogFaceShowsAMarkThatStartsTheText) {
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
  ASSERT_NE(font, nullptr);
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 50, 50, 300, 24, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  SendMessageW(edit, WM_SETFONT, WPARAM(font), TRUE);
  const std::wstring text = L"\u0657\u0726";
  SetWindowTextW(edit, text.c_str());
  RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Settle();
  EXPECT_EQ(WindowTextOf(edit), text);
  DestroyWindow(edit);
  DeleteObject(font);
}

// The fixed-pitch names programs ask for (a memo in "Courier New"), without
// asking for fixed pitch as well: a face whose letters are all as wide, not
// the proportional face Wine falls back to for a name it lacks.
TEST_F(FontsTest, FixedPitchNamesGiveAFixedPitchFace) {
  HDC dc = GetDC(nullptr);
  for (const wchar_t* name : {L"Courier New", L"Courier", L"Lucida Console", L"Consolas"}) {
    SCOPED_TRACE(Utf8(name));
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SIZE narrow{}, wide{};
    GetTextExtentPoint32W(dc, L"iiiiiiiiii", 10, &narrow);
    GetTextExtentPoint32W(dc, L"WWWWWWWWWW", 10, &wide);
    SelectObject(dc, old);
    DeleteObject(font);
    // The flag named fixed pitch means the opposite: set for a proportional face.
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "a proportional face";
    EXPECT_EQ(narrow.cx, wide.cx) << "ten i's and ten W's differ in width";
  }
  ReleaseDC(nullptr, dc);
}

// A message box, which Wine draws itself, caption and all: its close
// button shows a cross (Marlett's glyph), not the narrow box of a missing
// font. A cross has ink in its middle and none in the middle of its sides;
// a box is the other way round.
TEST_F(FontsTest, TheCloseButtonOfAWineDrawnDialogShowsItsCross) {
  TShownMessageBox box(L"Een bericht met een sluitknop.", L"Kelnor lettertypen");
  if (!box.Shown()) FAIL() << "the message box did not show";
  HWND dlg = box.Dialog();
  auto close = [&] { box.Close(); };
  SetWindowPos(dlg, HWND_TOPMOST, 100, 100, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  RedrawWindow(dlg, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  // The button: the face-coloured part of the caption's right end; its
  // glyph: the dark pixels inside it.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  struct TBox {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    void Add(int x, int y) {
      left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
    bool Empty() const { return right < 0; }
  };
  TBox button, glyph;
  std::unique_ptr<TScreen> shot;
  auto isDark = [&](int x, int y) {
    const COLORREF c = shot->Pixel(x, y);
    return GetRValue(c) + GetGValue(c) + GetBValue(c) < 150;
  };
  // Painted once the caption's button shows a glyph.
  PumpUntil([&] {
    RECT w;
    GetWindowRect(dlg, &w);
    shot = std::make_unique<TScreen>("close_button");
    if (!shot->Ok()) return false;
    const int captionBottom = w.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) - 1;
    const int from = w.right - 2 * GetSystemMetrics(SM_CXSIZE) - 2 * GetSystemMetrics(SM_CXFRAME);
    button = {};
    for (int y = w.top; y < captionBottom; ++y)
      for (int x = from; x < w.right; ++x)
        if (shot->Pixel(x, y) == face) button.Add(x, y);
    glyph = {};
    if (button.Empty()) return false;
    for (int y = button.top + 2; y < button.bottom - 1; ++y)
      for (int x = button.left + 2; x < button.right - 1; ++x)
        if (isDark(x, y)) glyph.Add(x, y);
    return !glyph.Empty();
  });
  ASSERT_TRUE(shot && shot->Ok());
  const bool found = !button.Empty() && !glyph.Empty();
  const int w = glyph.right - glyph.left, h = glyph.bottom - glyph.top;
  const int cx = (glyph.left + glyph.right) / 2, cy = (glyph.top + glyph.bottom) / 2;
  auto inkNear = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (isDark(x + dx, y + dy)) return true;
    return false;
  };
  const bool middle = found && inkNear(cx, cy);
  const bool sides =
      found && (isDark(cx, glyph.top) || isDark(cx, glyph.bottom) || isDark(glyph.left, cy) || isDark(glyph.right, cy));
  close();
  ASSERT_TRUE(found) << "no button with a glyph at the caption's right end (see fonts_close_button.png)";
  EXPECT_GE(w, 4);
  EXPECT_GE(h, 4);
  EXPECT_TRUE(middle && !sides) << "the close button shows no cross (see fonts_close_button.png): glyph " << w + 1
                                << "x" << h + 1 << " at " << glyph.left << "," << glyph.top;
}

// ---- every face, every script ----------------------------------------------------------------

// Every script a genealogist's names come in, a decomposed accent among
// them (the letter, then the combining mark).
std::vector<TScript> AllScripts() {
  std::vector<TScript> all = {
      {"Polish", L"\u0141\u00F3d\u017A \u017B\u00F3\u0142\u0107"},
      {"Decomposed", L"Ele\u0301na Mu\u0308ller"},
      {"Line below", L"Ba\u0331ba Ka\u0332t"},
  };
  for (const auto* list : {&Scripts(), &FallbackScripts()}) all.insert(all.end(), list->begin(), list->end());
  return all;
}
// Characters of the private use area, which no font of the set has and no
// script's fallback reaches: each face draws its own missing glyph for them.
const wchar_t kPrivate[] = L"\uE800\uE801\uE802\uE803";

// The faces the program's windows name and the ones Wine draws its dialogs,
// message boxes and title bars in.
struct TFace {
  const wchar_t* name;
  int weight;
};
const TFace kFaces[] = {{L"MS Shell Dlg", FW_NORMAL},  {L"Tahoma", FW_NORMAL},      {L"Tahoma", FW_BOLD},
                        {L"MS Sans Serif", FW_NORMAL}, {L"Verdana", FW_NORMAL},     {L"Arial", FW_NORMAL},
                        {L"Segoe UI", FW_NORMAL},      {L"Courier New", FW_NORMAL}, {L"Times New Roman", FW_NORMAL}};

std::string FaceName(const TFace& f) { return Utf8(f.name) + (f.weight == FW_BOLD ? " bold" : ""); }

// A rectangle of the screen where ink is what lies close to one colour
// (the text's), for backgrounds of more than one colour (a caption's
// gradient).
TInkMask MaskOfColour(TScreen& s, RECT r, COLORREF text) {
  TInkMask m;
  m.w = std::max<int>(0, r.right - r.left);
  m.h = std::max<int>(0, r.bottom - r.top);
  m.ink.resize(size_t(m.w) * m.h);
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      const COLORREF c = s.Pixel(r.left + x, r.top + y);
      m.ink[size_t(y) * m.w + x] = std::abs(int(GetRValue(c)) - GetRValue(text)) +
                                       std::abs(int(GetGValue(c)) - GetGValue(text)) +
                                       std::abs(int(GetBValue(c)) - GetBValue(text)) <
                                   120;
    }
  return m;
}

// The lines of one place (a face's column, a list, a message): the first
// shows the missing glyph, which no other line may contain.
struct TLines {
  std::string where;
  TInkMask missing;
  std::vector<std::pair<std::string, TInkMask>> lines;
};

void ExpectNoMissingGlyph(const TLines& place, const std::string& picture) {
  SCOPED_TRACE(place.where);
  const TInkMask box = FirstGlyphOf(place.missing);
  ASSERT_GE(box.w, 3) << "the missing glyph shows (see " << picture << ")";
  ASSERT_EQ(GlyphCount(place.missing, box), 4) << "each missing character shows the box (see " << picture << ")";
  for (const auto& [script, line] : place.lines) {
    EXPECT_GT(line.InkCount(), 20) << script << ": the text shows (see " << picture << ")";
    EXPECT_EQ(GlyphCount(line, box), 0) << script << " shows boxes (see " << picture << ")";
  }
}

RECT ScreenRectOf(HWND w) {
  RECT r;
  GetWindowRect(w, &r);
  return r;
}

// Plain text (a static control, drawn as GDI draws any text) and an edit
// of each face, one line per script: letters, never the face's box.
TEST_F(FontsTest, EveryFaceShowsEveryScriptInPlainTextAndInEdits) {
  const std::vector<TScript> scripts = AllScripts();
  HWND host = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1600, 1000, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  struct TColumn {
    HFONT font;
    std::vector<HWND> statics, edits;
  };
  std::vector<TColumn> columns;
  const int rowHeight = 22, editTop = 480;
  for (size_t c = 0; c < std::size(kFaces); ++c) {
    TColumn col;
    col.font = CreateFontW(-13, 0, 0, 0, kFaces[c].weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, kFaces[c].name);
    const int x = 4 + int(c) * 177;
    for (size_t r = 0; r <= scripts.size(); ++r) {
      const std::wstring text = r == 0 ? std::wstring(kPrivate) : scripts[r - 1].text;
      const int y = 4 + int(r) * rowHeight;
      HWND st = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, 170,
                                rowHeight, host, nullptr, GetModuleHandleW(nullptr), nullptr);
      HWND ed = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL, x, editTop + y, 170,
                                rowHeight, host, nullptr, GetModuleHandleW(nullptr), nullptr);
      SendMessageW(st, WM_SETFONT, WPARAM(col.font), FALSE);
      SendMessageW(ed, WM_SETFONT, WPARAM(col.font), FALSE);
      SetWindowTextW(ed, text.c_str());
      col.statics.push_back(st);
      col.edits.push_back(ed);
    }
    columns.push_back(col);
  }
  RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Settle();
  std::unique_ptr<TScreen> shot;
  PumpUntil([&] {
    shot = std::make_unique<TScreen>("faces");
    return shot->Ok() && MaskOf(*shot, ScreenRectOf(columns.back().edits.back())).InkCount() > 0;
  });
  ASSERT_TRUE(shot && shot->Ok());
  for (size_t c = 0; c < columns.size(); ++c) {
    for (bool edits : {false, true}) {
      const std::vector<HWND>& row = edits ? columns[c].edits : columns[c].statics;
      TLines place{
          FaceName(kFaces[c]) + (edits ? " in an edit" : " as plain text"), MaskOf(*shot, ScreenRectOf(row[0])), {}};
      for (size_t r = 0; r < scripts.size(); ++r)
        place.lines.push_back({scripts[r].name, MaskOf(*shot, ScreenRectOf(row[r + 1]))});
      ExpectNoMissingGlyph(place, "fonts_faces.png");
    }
  }
  DestroyWindow(host);
  for (auto& col : columns) DeleteObject(col.font);
}

// A message box, which Wine draws in its own dialog face: its text, a line
// per script, and its title bar, a caption per script (Wine draws every
// title bar the same way: the delete question's, the rename dialog's).
TEST_F(FontsTest, AMessageBoxAndTitleBarsShowEveryScript) {
  const std::vector<TScript> scripts = AllScripts();
  std::wstring text = kPrivate;
  for (const TScript& s : scripts) text += L"\n" + s.text;
  TShownMessageBox box(text, L"Kelnor schriften");
  if (!box.Shown()) FAIL() << "the message box did not show";
  HWND dlg = box.Dialog();
  auto close = [&] { box.Close(); };
  SetWindowPos(dlg, HWND_TOPMOST, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  // The message's text: the static control that holds it.
  HWND label = nullptr;
  for (HWND c = GetWindow(dlg, GW_CHILD); c && !label; c = GetWindow(c, GW_HWNDNEXT))
    if (WindowTextOf(c) == text) label = c;
  if (!label) {
    close();
    FAIL() << "no control holds the message's text";
  }
  TEXTMETRICW tm{};
  {
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, HFONT(SendMessageW(label, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
  }
  auto lineRect = [&](size_t i) {
    RECT r = ScreenRectOf(label);
    r.top += LONG(i) * tm.tmHeight;
    r.bottom = r.top + tm.tmHeight;
    return r;
  };
  std::unique_ptr<TScreen> shot;
  PumpUntil([&] {
    shot = std::make_unique<TScreen>("message_box");
    return shot->Ok() && MaskOf(*shot, lineRect(scripts.size())).InkCount() > 0;
  });
  const bool ok = shot && shot->Ok();
  const RECT whole = ScreenRectOf(label);
  TLines place{"the message box's text", ok ? MaskOf(*shot, lineRect(0)) : TInkMask{}, {}};
  for (size_t i = 0; ok && i < scripts.size(); ++i)
    place.lines.push_back({scripts[i].name, MaskOf(*shot, lineRect(i + 1))});
  close();
  ASSERT_TRUE(ok);
  ASSERT_LE(LONG(scripts.size() + 1) * tm.tmHeight, whole.bottom - whole.top) << "a line per script";
  ExpectNoMissingGlyph(place, "fonts_message_box.png");

  // Title bars: a window of its own for each caption, judged while it is
  // the active one (its text in the active caption's colour).
  TLines titles{"title bars", {}, {}};
  for (size_t i = 0; i <= scripts.size(); ++i) {
    const std::wstring title = i == 0 ? std::wstring(kPrivate) : scripts[i - 1].text;
    HWND w = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", title.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, 100, 100, 420,
                             120, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(w, nullptr);
    SetForegroundWindow(w);
    PumpUntil([&] { return GetForegroundWindow() == w; });
    RedrawWindow(w, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    RECT bar = ScreenRectOf(w);
    POINT client{0, 0};
    ClientToScreen(w, &client);
    bar.left += 2, bar.right -= 2, bar.top += 1, bar.bottom = client.y - 1;
    const std::string name = "title_" + std::string(i == 0 ? "missing" : scripts[i - 1].name);
    TInkMask mask;
    PumpUntil([&] {
      shot = std::make_unique<TScreen>(name);
      if (!shot->Ok()) return false;
      mask = MaskOfColour(*shot, bar, GetSysColor(COLOR_CAPTIONTEXT));
      return mask.InkCount() > 0;
    });
    if (i == 0)
      titles.missing = mask;
    else
      titles.lines.push_back({scripts[i - 1].name, mask});
    DestroyWindow(w);
  }
  ExpectNoMissingGlyph(titles, "fonts_title_<script>.png");
}

// The file list of the save dialog Wine draws (comdlg32), in the dialogs'
// face: a file named in each script shows its name in letters.
TEST_F(FontsTest, TheSaveDialogListsAFileNamedInEachScriptInLetters) {
  const std::vector<TScript> scripts = AllScripts();
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"kelnor_save_scripts_" + std::to_wstring(GetCurrentProcessId());
  kelnor::test::RemoveTreeWide(folder.c_str());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  std::vector<std::wstring> names{kPrivate};
  for (const TScript& s : scripts) names.push_back(s.text);
  for (const std::wstring& n : names) {
    HANDLE h = CreateFileW((folder + L"\\" + n).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << Utf8(n);
    CloseHandle(h);
  }
  // The dialog makes the folder it lists the current one, where the
  // pictures of the screen would go.
  wchar_t here[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, here), 0u);
  const wchar_t* title = L"Kelnor opslaan";
  wchar_t file[MAX_PATH] = L"";
  std::thread dialog([&] {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = folder.c_str();
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    GetSaveFileNameW(&ofn);
  });
  HWND dlg = nullptr, list = nullptr;
  const bool shown = PumpUntil([&] {
    dlg = FindWindowW(L"#32770", title);
    HWND view = dlg ? FindWindowExW(dlg, nullptr, L"SHELLDLL_DefView", nullptr) : nullptr;
    list = view ? FindWindowExW(view, nullptr, L"SysListView32", nullptr) : nullptr;
    return list && IsWindowVisible(list) && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == LPARAM(names.size());
  });
  auto close = [&] {
    if (dlg) PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    dialog.join();
    SetCurrentDirectoryW(here);
    kelnor::test::RemoveTreeWide(folder.c_str());
  };
  if (!shown) {
    close();
    FAIL() << "the save dialog did not list the folder's files";
  }
  SetWindowPos(dlg, HWND_TOPMOST, 20, 20, 900, 600, SWP_SHOWWINDOW);
  // Each file's row: its label, found by the name the list shows.
  std::vector<int> rows(names.size(), -1);
  PumpUntil([&] {
    for (int i = 0; i < int(names.size()); ++i) {
      wchar_t shownName[MAX_PATH] = L"";
      LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = shownName;
      item.cchTextMax = MAX_PATH;
      SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), LPARAM(&item));
      for (size_t n = 0; n < names.size(); ++n)
        if (names[n] == shownName) rows[n] = i;
    }
    return std::find(rows.begin(), rows.end(), -1) == rows.end();
  });
  auto labelRect = [&](int row) {
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETITEMRECT, WPARAM(row), LPARAM(&r));
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  bool listed = std::find(rows.begin(), rows.end(), -1) == rows.end();
  std::unique_ptr<TScreen> shot;
  if (listed)
    PumpUntil([&] {
      SetCurrentDirectoryW(here);
      shot = std::make_unique<TScreen>("save_dialog");
      return shot->Ok() && MaskOf(*shot, labelRect(rows[0])).InkCount() > 0;
    });
  const bool ok = listed && shot && shot->Ok();
  TLines place{"the save dialog's file list", ok ? MaskOf(*shot, labelRect(rows[0])) : TInkMask{}, {}};
  for (size_t n = 1; ok && n < names.size(); ++n)
    place.lines.push_back({scripts[n - 1].name, MaskOf(*shot, labelRect(rows[n]))});
  close();
  ASSERT_TRUE(listed) << "every file listed under its own name";
  ASSERT_TRUE(ok);
  ExpectNoMissingGlyph(place, "fonts_save_dialog.png");
}

// Every combining mark: the blocks of marks for any script and each
// script's own (Hebrew points, Arabic vowels, Thai vowels and tone marks,
// Cyrillic titlos and more), each after a letter of its script, in one text.
std::wstring EveryMark() {
  static const struct {
    wchar_t base, first, last;
  } blocks[] = {{L'x', 0x0300, 0x036F},   {L'x', 0x1AB0, 0x1AFF},   {L'x', 0x1DC0, 0x1DFF},
                {L'x', 0x20D0, 0x20FF},   {L'x', 0xFE20, 0xFE2F},   {0x0416, 0x0483, 0x0489},
                {0x05D0, 0x0591, 0x05C7}, {0x0628, 0x0610, 0x061A}, {0x0628, 0x064B, 0x065F},
                {0x0628, 0x0670, 0x0670}, {0x0628, 0x06D6, 0x06ED}, {0x0E01, 0x0E31, 0x0E4E}};
  std::wstring text;
  for (const auto& b : blocks)
    for (wchar_t c = b.first; c <= b.last; ++c) {
      WORD type = 0;
      GetStringTypeW(CT_CTYPE3, &c, 1, &type);
      if (!(type & C3_NONSPACING)) continue;
      text += b.base;
      text += c;
      text += L' ';
    }
  return text;
}

// Marks that start the text, every Thai tone mark and vowel above or below
// a letter, and every combining mark, in an edit and as plain text in each
// face at every size a window uses and some beyond: where a mark drawn in
// a face ends up out of the face's line (FreeType hints Tahoma itself and
// lifted the Thai tone marks above it; DejaVu Sans Mono's own hinting takes
// its breve below five pixels under its descent at 6 to 9 pixels), Wine
// corrupts its heap and the process ends or spins here.
// Each face by itself, so that the faces are judged side by side (each
// takes several seconds at every size).
class FontsMarksTest : public FontsTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(FontsMarksTest, EveryFaceAtEverySizeShowsMarksAboveAndBelowItsLetters) {
  const TFace& face = kFaces[GetParam()];
  const std::wstring marks = EveryMark();
  ASSERT_GT(marks.size(), 3u * 300) << "every block of marks";
  const std::wstring texts[] = {
      marks,
      L"\u0E34\u0E48x", L"\u05B8\u05BCx", L"\u0301\u0308x", L"\u064E\u0651x",
      L"\u0E2A\u0E48\u0E2A\u0E49\u0E2A\u0E4A\u0E2A\u0E4B\u0E2A\u0E4C\u0E2A\u0E4E\u0E2A\u0E47\u0E2A\u0E31\u0E48"
      L"\u0E1B\u0E34\u0E49\u0E1D\u0E35\u0E4A\u0E1F\u0E36\u0E4B\u0E2C\u0E37\u0E4C\u0E2A\u0E4D\u0E19\u0E33"
      L"\u0E0E\u0E38\u0E48\u0E0F\u0E39\u0E10\u0E3A\u0E0D\u0E24\u0E26\u0E42\u0E43\u0E44 x"};
  // A line for the short texts; a page for every mark, scrolled through so
  // that each of its lines is drawn.
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, 50, 50, 500, 60, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  HWND page = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 0, 0, 1200, 900,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(page, nullptr);
  std::vector<int> sizes;
  for (int size = 6; size <= 20; ++size) sizes.push_back(size);
  for (int size : {22, 24, 28, 32, 40, 48, 64, 96}) sizes.push_back(size);
  for (int size : sizes) {
    HFONT font = CreateFontW(-size, 0, 0, 0, face.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face.name);
    for (const std::wstring& text : texts) {
      const bool long_text = &text == &texts[0];
      HWND w = long_text ? page : edit;
      SendMessageW(w, WM_SETFONT, WPARAM(font), FALSE);
      SetWindowTextW(w, text.c_str());
      RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      EXPECT_EQ(WindowTextOf(w), text) << FaceName(face) << " " << size;
      HDC dc = GetDC(w);
      HGDIOBJ old = SelectObject(dc, font);
      if (long_text) {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        const int shown = std::max<int>(1, 880 / std::max<int>(1, tm.tmHeight));
        const int lines = int(SendMessageW(w, EM_GETLINECOUNT, 0, 0));
        for (int first = shown; first < lines; first += shown) {
          SendMessageW(w, EM_LINESCROLL, 0, shown);
          RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        // As plain text, a few marks at a time, each piece on one line.
        for (size_t at = 0; at < text.size(); at += 30) {
          RECT r = {0, 0, 1200, 900};
          const std::wstring piece = text.substr(at, 30);
          DrawTextW(dc, piece.c_str(), int(piece.size()), &r, DT_SINGLELINE | DT_NOPREFIX);
        }
      } else {
        RECT r = {0, 0, 500, 60};
        DrawTextW(dc, text.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX);
      }
      SelectObject(dc, old);
      ReleaseDC(w, dc);
      // Emptied before it lets go of the font: an edit lays its whole text
      // out again at every change of font, and the text is set anew in the
      // next font, so that each face and size lays it out once (the page's
      // every mark took most of the run laid out three times).
      SetWindowTextW(w, L"");
      SendMessageW(w, WM_SETFONT, 0, FALSE);
    }
    DeleteObject(font);
  }
  DestroyWindow(page);
  DestroyWindow(edit);
}

INSTANTIATE_TEST_SUITE_P(Faces, FontsMarksTest, ::testing::Range<size_t>(0, std::size(kFaces)));

// The client area of a window, on the screen.
RECT ClientOnScreen(HWND w) {
  RECT r;
  GetClientRect(w, &r);
  MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A decomposed accent (the letter, then a combining mark, as names copied
// from a Mac hold them) stands over its letter in every face, as plain text
// and in an edit, at the information page's size and the lists': the line
// with the mark is the line without it but for ink over the letter's own
// cell. A mark in a cell of its own after the letter moves the rest of the
// line; a missing mark adds no ink.
TEST_F(FontsTest, ADecomposedAccentStandsOverItsLetterInEveryFace) {
  const struct {
    const char* name;
    const wchar_t* mark;
  } marks[] = {{"acute", L"\u0301"},       {"diaeresis", L"\u0308"}, {"ring", L"\u030A"},
               {"cedilla", L"\u0327"},     {"dot below", L"\u0323"}, {"breve below", L"\u032E"}};
  const int sizes[] = {11, 13};
  HWND host = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1600, 1000, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  const int rowHeight = 26, columnWidth = 176;
  struct TCase {
    std::string where;
    HWND marked, plain;
    bool edit;
    int letter, next;  // the letter's cell, in the control's client area
  };
  std::vector<TCase> cases;
  std::vector<HFONT> fonts;
  int row = 0;
  for (int size : sizes)
    for (bool edit : {false, true}) {
      for (size_t c = 0; c < std::size(kFaces); ++c) {
        HFONT font = CreateFontW(-size, 0, 0, 0, kFaces[c].weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, kFaces[c].name);
        fonts.push_back(font);
        auto make = [&](const std::wstring& text, int r) {
          HWND w = CreateWindowExW(0, edit ? L"EDIT" : L"STATIC", text.c_str(),
                                   WS_CHILD | WS_VISIBLE | (edit ? ES_LEFT : SS_LEFT | SS_NOPREFIX), 4 + int(c) * columnWidth,
                                   4 + r * rowHeight, columnWidth - 8, rowHeight - 4, host, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
          SendMessageW(w, WM_SETFONT, WPARAM(font), FALSE);
          if (edit) SetWindowTextW(w, text.c_str());
          return w;
        };
        HWND plain = make(L"Elena", row);
        int letter = 0, next = 0;
        if (edit) {
          letter = short(LOWORD(SendMessageW(plain, EM_POSFROMCHAR, 2, 0)));
          next = short(LOWORD(SendMessageW(plain, EM_POSFROMCHAR, 3, 0)));
        } else {
          HDC dc = GetDC(plain);
          HGDIOBJ old = SelectObject(dc, font);
          SIZE before{}, with{};
          GetTextExtentPoint32W(dc, L"El", 2, &before);
          GetTextExtentPoint32W(dc, L"Ele", 3, &with);
          SelectObject(dc, old);
          ReleaseDC(plain, dc);
          letter = before.cx, next = with.cx;
        }
        for (size_t m = 0; m < std::size(marks); ++m)
          cases.push_back({FaceName(kFaces[c]) + " " + std::to_string(size) + " px " +
                               (edit ? "in an edit" : "as plain text") + ": " + marks[m].name,
                           make(std::wstring(L"Ele") + marks[m].mark + L"na", row + 1 + int(m)), plain, edit, letter,
                           next});
      }
      row += 1 + int(std::size(marks));
    }
  RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Settle();
  std::unique_ptr<TScreen> shot;
  PumpUntil([&] {
    shot = std::make_unique<TScreen>("accents");
    return shot->Ok() && MaskOf(*shot, ClientOnScreen(cases.back().marked)).InkCount() > 0;
  });
  ASSERT_TRUE(shot && shot->Ok());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.where);
    const TInkMask with = MaskOf(*shot, ClientOnScreen(c.marked)), without = MaskOf(*shot, ClientOnScreen(c.plain));
    ASSERT_EQ(with.w, without.w);
    ASSERT_GT(without.InkCount(), 20) << "the name shows (see fonts_accents.png)";
    int added = 0, left = INT_MAX, right = -1;
    for (int y = 0; y < with.h; ++y)
      for (int x = 0; x < with.w; ++x)
        if (with.At(x, y) != without.At(x, y)) {
          ++added;
          left = std::min(left, x), right = std::max(right, x);
        }
    EXPECT_GT(added, 0) << "the mark does not show (see fonts_accents.png)";
    // A pixel or two of the mark may reach past the letter's cell, as the
    // precomposed letters' accents do.
    EXPECT_GE(left, c.letter - 2) << "the mark stands before its letter (see fonts_accents.png)";
    EXPECT_LE(right, c.next + 2) << "the mark stands beside its letter (see fonts_accents.png): cell " << c.letter
                                 << "-" << c.next << ", ink to " << right;
  }
  DestroyWindow(host);
  for (HFONT f : fonts) DeleteObject(f);
}

// Thai in a title bar (Wine draws captions in bold 8 pt), in the dialogs'
// face and in the windows' proportional face at 8 pt keeps its letters
// apart: the look-alikes U+0E2A and U+0E25, U+0E43 and U+0E44 drawn at that
// size differ where the same letters drawn large differ (the flag of one,
// the loop of the other), not only by a stray pixel.
TEST_F(FontsTest, ThaiAtEightPointKeepsItsLookAlikesApart) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  const wchar_t letters[] = {0x0E2A, 0x0E25, 0x0E43, 0x0E44};
  const char* names[] = {"U+0E2A", "U+0E25", "U+0E43", "U+0E44"};
  auto face = [&](const wchar_t* name) {
    LOGFONTW f = metrics.lfCaptionFont;
    f.lfWeight = FW_NORMAL;
    f.lfHeight = -11;
    wcsncpy(f.lfFaceName, name, LF_FACESIZE - 1);
    return f;
  };
  const struct {
    std::string name;
    LOGFONTW small;
  } places[] = {{"the title bar's face", metrics.lfCaptionFont},
                {"the dialogs' face", face(L"MS Shell Dlg")},
                {"the windows' proportional face", face(L"Arial")}};
  HWND host = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1600, 400, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(host, nullptr);
  // A letter as drawn: its control and the font's ascent and em in pixels.
  struct TDrawn {
    HWND control;
    int ascent, em;
  };
  std::vector<HFONT> fonts;
  std::vector<std::vector<std::pair<TDrawn, TDrawn>>> shown;  // per place, per letter: small, large
  for (size_t p = 0; p < std::size(places); ++p) {
    LOGFONTW large = places[p].small;
    large.lfHeight = -72;
    const HFONT small = CreateFontIndirectW(&places[p].small), big = CreateFontIndirectW(&large);
    fonts.push_back(small);
    fonts.push_back(big);
    shown.emplace_back();
    for (size_t l = 0; l < std::size(letters); ++l) {
      const std::wstring text(1, letters[l]);
      auto make = [&](HFONT f, int x, int y, int w, int h) {
        HWND s = CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y, w, h,
                                 host, nullptr, GetModuleHandleW(nullptr), nullptr);
        SendMessageW(s, WM_SETFONT, WPARAM(f), FALSE);
        HDC dc = GetDC(s);
        HGDIOBJ old = SelectObject(dc, f);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(s, dc);
        return TDrawn{s, int(tm.tmAscent), int(tm.tmHeight - tm.tmInternalLeading)};
      };
      const int x = int(p * std::size(letters) + l) * 110 + 10;
      shown.back().push_back({make(small, x, 10, 30, 24), make(big, x, 60, 100, 120)});
    }
  }
  RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  Settle();
  std::unique_ptr<TScreen> shot;
  PumpUntil([&] {
    shot = std::make_unique<TScreen>("thai_look_alikes");
    return shot->Ok() && MaskOf(*shot, ClientOnScreen(shown.back().back().second.control)).InkCount() > 0;
  });
  ASSERT_TRUE(shot && shot->Ok());
  // A letter drawn large, brought down to the small one's pixels, both set
  // on their baseline and pen position (a pixel is ink where a third of its
  // area is).
  auto broughtDown = [&](const TDrawn& small, const TDrawn& large) {
    const TInkMask s = MaskOf(*shot, ClientOnScreen(small.control)), l = MaskOf(*shot, ClientOnScreen(large.control));
    const double r = double(large.em) / small.em;
    TInkMask down;
    down.w = s.w, down.h = s.h;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        const int lx0 = int(x * r), lx1 = std::max(lx0 + 1, int((x + 1) * r));
        const int ly0 = large.ascent + int(std::floor((y - small.ascent) * r));
        const int ly1 = std::max(ly0 + 1, large.ascent + int(std::floor((y + 1 - small.ascent) * r)));
        int ink = 0, area = 0;
        for (int ly = std::max(0, ly0); ly < std::min(l.h, ly1); ++ly)
          for (int lx = std::max(0, lx0); lx < std::min(l.w, lx1); ++lx) ink += l.At(lx, ly), ++area;
        down.ink.push_back(area > 0 && ink * 3 >= area);
      }
    return down;
  };
  for (size_t p = 0; p < std::size(places); ++p) {
    SCOPED_TRACE(places[p].name);
    for (size_t l = 0; l < std::size(letters); l += 2) {
      SCOPED_TRACE(std::string(names[l]) + " and " + names[l + 1]);
      const TDrawn &a = shown[p][l].first, &b = shown[p][l + 1].first;
      const TInkMask smallA = MaskOf(*shot, ClientOnScreen(a.control)), smallB = MaskOf(*shot, ClientOnScreen(b.control));
      ASSERT_GT(smallA.InkCount(), 5) << "the letter shows (see fonts_thai_look_alikes.png)";
      ASSERT_GT(smallB.InkCount(), 5) << "the letter shows (see fonts_thai_look_alikes.png)";
      // Where the two differ drawn large (the flag of U+0E2A, the loop of
      // U+0E43), the small ones differ too, by more than a stray pixel
      // (within a pixel of it: hinting moves an edge by one).
      const TInkMask largeA = broughtDown(a, shown[p][l].second), largeB = broughtDown(b, shown[p][l + 1].second);
      auto tells = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < largeA.w && y < largeA.h && largeA.At(x, y) != largeB.At(x, y);
      };
      int telling = 0, apart = 0;
      for (int y = 0; y < smallA.h; ++y)
        for (int x = 0; x < smallA.w; ++x) {
          telling += tells(x, y);
          bool beside = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) beside = beside || tells(x + dx, y + dy);
          apart += beside && smallA.At(x, y) != smallB.At(x, y);
        }
      ASSERT_GT(telling, 2) << "the letters drawn large differ (see fonts_thai_look_alikes.png)";
      EXPECT_GE(apart, 2) << "drawn alike where the letters differ (see fonts_thai_look_alikes.png): " << telling
                          << " pixels tell them apart drawn large";
    }
  }
  DestroyWindow(host);
  for (HFONT f : fonts) DeleteObject(f);
}

// A Thai name with tone marks that reaches an edit the ways a user gives it:
// pasted with Ctrl+V and with Shift+Insert, and typed, in the dialogs' face
// and Tahoma at the sizes where a mark lifted above the face's line ended
// the process, and in MS Sans Serif where it did from 22 pixels; the edit
// shows it in its own face (no other face stands in: Tahoma has the letters).
TEST_F(FontsTest, AThaiNamePastedOrTypedIntoAnEditShowsInItsFace) {
  const std::wstring thai = L"\u0E2A\u0E34\u0E48\u0E07\u0E02\u0E2D\u0E07 \u0E1B\u0E39\u0E48\u0E22\u0E48\u0E32";
  HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 50, 50, 400, 40,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  const struct {
    const wchar_t* face;
    int size;
  } cases[] = {{L"MS Shell Dlg", 11}, {L"Tahoma", 11}, {L"Tahoma", 16}, {L"MS Sans Serif", 22}};
  for (const auto& c : cases) {
    HFONT font = CreateFontW(-c.size, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, c.face);
    SendMessageW(edit, WM_SETFONT, WPARAM(font), TRUE);
    const std::string where = WideToUtf8(c.face) + " " + std::to_string(c.size);
    for (int way = 0; way < 3; ++way) {
      SetWindowTextW(edit, L"");
      kelnor::test::FocusWindow(edit);
      if (way < 2) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, (thai.size() + 1) * sizeof(wchar_t));
        std::memcpy(GlobalLock(g), thai.c_str(), (thai.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(g);
        SetClipboardData(CF_UNICODETEXT, g);
        CloseClipboard();
      }
      if (way == 0) {
        kelnor::test::CtrlKey('V');
      } else if (way == 1) {
        kelnor::test::SendKey(VK_SHIFT, false);
        kelnor::test::SendKey(VK_INSERT, false);
        kelnor::test::SendKey(VK_INSERT, true);
        kelnor::test::SendKey(VK_SHIFT, true);
        kelnor::test::PumpInput();
      } else {
        kelnor::test::TypeWide(thai);
      }
      EXPECT_TRUE(kelnor::test::PumpUntil([&] { return WindowTextOf(edit) == thai; }))
          << where << " way " << way << ": " << WideToUtf8(WindowTextOf(edit));
      RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    // Drawn in the edit's own face: the face the edit's text is laid out in
    // has the letters, so no other face's glyph stands in for one.
    HDC dc = GetDC(edit);
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(thai.size());
    GetGlyphIndicesW(dc, thai.c_str(), static_cast<int>(thai.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    ReleaseDC(edit, dc);
    for (size_t i = 0; i < thai.size(); ++i) {
      if (thai[i] != L' ') {
        EXPECT_NE(glyphs[i], 0xFFFF) << where << ": U+" << std::hex << int(thai[i]);
      }
    }
    SendMessageW(edit, WM_SETFONT, 0, FALSE);
    DeleteObject(font);
  }
  kelnor::test::WaitForScreenToSettle();
  EXPECT_TRUE(kelnor::test::SaveFrameBufferPng(L"fonts_thai_pasted.png"));
  DestroyWindow(edit);
}

}  // namespace
}  // namespace kelnor_test
