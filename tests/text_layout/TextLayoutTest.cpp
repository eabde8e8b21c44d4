// Texts whose layout once ended the program under Wine: a run that starts
// with a glyph the fonts' positioning attaches as a mark (a character whose
// code is such a glyph's number, or a combining mark after a character of
// another script). Each text goes into every kind of edit the program
// shows, by every way a user or the program has: set, typed, Ctrl+V,
// Shift+Insert, and the preview of a file. The program must go on, keep
// every letter, and draw the text in the control's own font: the glyphs on
// the screen are as tall as the same text laid out in that font.
//
// KELNOR_TEXT_LAYOUT_COUNT=n adds n random texts of marks, letters of
// every script and controls, set, pasted and previewed.
#include <windows.h>
#include <usp10.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/BackupWindow.h"
#include "skinned_toolbar/SbEditors.h"
#include "skinned_toolbar/SbHstcbo.h"
#include "support/SxDialogs.h"
#include "tests/app_preview/PreviewFixture.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using kelnor::test::SendKey;
using kelnor::test::ShowInFront;

// ---- the fonts' mark glyphs ----------------------------------------------------------------

unsigned Be16(const std::string& t, size_t at) {
  return at + 2 <= t.size() ? unsigned(uint8_t(t[at])) << 8 | uint8_t(t[at + 1]) : 0;
}
size_t Be32(const std::string& t, size_t at) { return size_t(Be16(t, at)) << 16 | Be16(t, at + 2); }

void AddCoverage(const std::string& t, size_t at, std::set<unsigned>& out) {
  const unsigned format = Be16(t, at), count = Be16(t, at + 2);
  for (unsigned i = 0; i < count; ++i) {
    if (format == 1) {
      out.insert(Be16(t, at + 4 + 2 * i));
    } else if (format == 2) {
      const size_t range = at + 4 + 6 * size_t(i);
      if (range + 6 > t.size()) break;
      for (unsigned g = Be16(t, range), last = Be16(t, range + 2); g <= last && g < 65536; ++g) out.insert(g);
    }
  }
}

// The glyph numbers that the positioning table of a font file attaches as
// marks (mark to base, to ligature, to mark; also behind an extension).
std::set<unsigned> MarkGlyphsOfFile(const std::wstring& path) {
  std::set<unsigned> marks;
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return marks;
  std::string file(GetFileSize(f, nullptr), '\0');
  DWORD got = 0;
  ReadFile(f, file.data(), DWORD(file.size()), &got, nullptr);
  CloseHandle(f);
  const unsigned tables = Be16(file, 4);
  size_t gpos = 0;
  for (unsigned i = 0; i < tables; ++i)
    if (file.compare(12 + 16 * i, 4, "GPOS") == 0) gpos = Be32(file, 12 + 16 * i + 8);
  if (!gpos) return marks;
  const std::string t = file.substr(gpos);
  const size_t list = Be16(t, 8);
  for (unsigned i = 0, n = Be16(t, list); i < n; ++i) {
    const size_t lookup = list + Be16(t, list + 2 + 2 * i);
    const unsigned type = Be16(t, lookup);
    for (unsigned k = 0, subs = Be16(t, lookup + 4); k < subs; ++k) {
      size_t sub = lookup + Be16(t, lookup + 6 + 2 * k);
      unsigned subType = type;
      if (type == 9) {
        subType = Be16(t, sub + 2);
        sub += Be32(t, sub + 4);
      }
      // Each starts with the marks' coverage.
      if (subType >= 4 && subType <= 6) AddCoverage(t, sub + Be16(t, sub + 2), marks);
    }
  }
  return marks;
}

// The font files below a folder and its subfolders.
void FontFilesBelow(const std::wstring& dir, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW((dir + L"*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = fd.cFileName;
    if (name == L"." || name == L"..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      FontFilesBelow(dir + name + L"\\", out);
    } else if (name.size() > 4) {
      std::wstring ext = name.substr(name.size() - 4);
      for (wchar_t& c : ext) c = towlower(c);
      if (ext == L".ttf" || ext == L".otf") out.push_back(dir + name);
    }
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

// The marks of the machine's fonts that the fonts Wine sees are made from
// (and of Wine's own): the codes that once ended the layout.
std::vector<wchar_t> MarkCodes() {
  std::set<unsigned> all;
  std::vector<std::wstring> files;
  for (const wchar_t* dir : {L"Z:\\usr\\share\\fonts\\", L"Z:\\usr\\share\\wine\\fonts\\"}) FontFilesBelow(dir, files);
  for (const std::wstring& file : files) {
    const std::set<unsigned> marks = MarkGlyphsOfFile(file);
    all.insert(marks.begin(), marks.end());
  }
  std::vector<wchar_t> codes;
  for (unsigned g : all)
    if (g >= 0x20 && (g < 0xD800 || g > 0xDFFF)) codes.push_back(wchar_t(g));
  return codes;
}

// ---- the texts -----------------------------------------------------------------------------

struct TText {
  const char* name;
  std::wstring text;
  bool typed;  // short enough to type key by key
};

std::wstring EveryCharacter() {
  std::wstring s;
  for (wchar_t c = 0x20; c <= 0x2FFF; ++c) s += c;
  return s;
}

std::vector<TText> RealTexts() {
  return {
      {"half ring", L"\u02BEAbd al-Ra\u1E25m\u0101n", true},
      {"tilde", L"\u02DCx", true},
      {"cyrillic", L"\u0418\u0432\u0430\u043d", true},
      {"half ring first", L"\u02BEAli", true},
      {"combining acute", L"Cafe\u0301", true},
      {"arabic mark after latin", L"Ali\u064D", true},
      {"arabic mark after latin 2", L"abc\u064E\u0651 def", true},
      {"thai", L"\u0E01\u0E34\u0E19\u0E02\u0E49\u0E32\u0E27", true},
      {"thai mark first", L"\u0E34\u0E48x", true},
      {"hebrew", L"\u05E9\u05C1\u05B8\u05DC\u05D5\u05B9\u05DD", true},
      {"hebrew mark after latin", L"Dov\u05B8\u05BC", true},
      {"mixed scripts", L"\u045B\u04E2\u0804\u064D\u05FF\u0301\u0E31\u05B8a\u064D\u0300\u093F\u0BC6\u0F71\u1D00"
                        L"\u0627\u0652\u05D0\u05B0A\u0308",
       true},
      {"every character", EveryCharacter(), false},
  };
}

// ---- the screen ----------------------------------------------------------------------------

// The rows of a rectangle of a picture (top-left origin, 32-bit) whose
// pixels differ from the rectangle's most common colour: top and bottom,
// or -1 when there are none.
struct TInk {
  int top = -1, bottom = -1;
  int Height() const { return top < 0 ? 0 : bottom - top + 1; }
};

TInk InkRows(const std::function<COLORREF(int, int)>& pixel, int w, int h) {
  std::vector<std::pair<COLORREF, int>> counts;
  for (int y = 0; y < h; y += 2)
    for (int x = 0; x < w; x += 2) {
      const COLORREF c = pixel(x, y);
      auto it = std::find_if(counts.begin(), counts.end(), [&](auto& p) { return p.first == c; });
      if (it == counts.end()) counts.push_back({c, 1});
      else ++it->second;
    }
  if (counts.empty()) return {};
  const COLORREF back =
      std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
  auto isInk = [&](COLORREF c) {
    return std::abs(int(GetRValue(c)) - GetRValue(back)) + std::abs(int(GetGValue(c)) - GetGValue(back)) +
               std::abs(int(GetBValue(c)) - GetBValue(back)) >
           120;
  };
  TInk ink;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (isInk(pixel(x, y))) {
        if (ink.top < 0) ink.top = y;
        ink.bottom = y;
        break;
      }
  return ink;
}

// The text's ink laid out in the font as an edit lays out its lines.
TInk ReferenceInk(HFONT font, const std::wstring& text) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  const int w = 1400, h = 120;
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  SCRIPT_STRING_ANALYSIS ssa = nullptr;
  if (SUCCEEDED(ScriptStringAnalyse(dc, text.c_str(), int(text.size()), int(text.size() * 3 / 2 + 16), -1,
                                    SSA_LINK | SSA_FALLBACK | SSA_GLYPHS, -1, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &ssa))) {
    // Clipped where the text starts, as an edit clips at its margin: a
    // mark with no letter before it (Thai from the fallback font) hangs
    // to the left of the start and is not on the screen.
    const RECT from{4, 0, w, h};
    ScriptStringOut(ssa, 4, 30, ETO_CLIPPED, &from, 0, 0, FALSE);
    ScriptStringFree(&ssa);
  }
  GdiFlush();
  const auto* px = static_cast<const DWORD*>(bits);
  const TInk ink = InkRows(
      [&](int x, int y) {
        const DWORD v = px[y * w + x];
        return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
      },
      w, h);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return ink;
}

// The root window's picture, read as 32-bit pixels. The file is
// named after the test, since the program's entries run side by side in
// one folder.
class TScreenPicture {
 public:
  TScreenPicture()
      : picture_(
            (std::string("text_layout_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png")
                .c_str()) {}
  bool Ok() const { return picture_.Ok(); }
  // The ink of a window's first line (of the given height) in its client area.
  TInk FirstLineInk(HWND w, int lineHeight) {
    RECT r;
    GetClientRect(w, &r);
    POINT at{0, 0};
    ClientToScreen(w, &at);
    // The edit's border and margins are of the background; the line starts at
    // the top of a memo (and of a view of lines that is no edit) and sits in
    // the middle of a single line.
    const int height = std::min<int>(r.bottom, lineHeight + 4);
    // (An edit always has a limit to its text; a window of another kind answers 0.)
    const bool lines = (GetWindowLongW(w, GWL_STYLE) & ES_MULTILINE) || SendMessageW(w, EM_GETLIMITTEXT, 0, 0) == 0;
    const int top = lines ? 0 : std::max<int>(0, (r.bottom - height) / 2);
    return InkRows([&](int x, int y) { return picture_.AtScreen(POINT{at.x + 1 + x, at.y + top + y}); },
                   std::max<int>(0, r.right - 2), height);
  }

 private:
  kelnor::test::TRootPicture picture_;
};

// ---- the kinds of edit ---------------------------------------------------------------------

struct TEditUnderTest {
  const char* name;
  HWND window;       // the edit window itself
  HFONT font;        // the font its control asked for
  bool takesInput;   // not read-only
  bool setWide;      // set, it keeps letters beyond the code page
  bool typedWide;    // typed, it takes them
  bool pastedWide;   // pasted, it takes them
  bool readsWide;    // its text reads back whole (else through the code page)
  std::function<void(const std::wstring&)> set;
};

// A text through the code page and back, as a window that is not wide
// takes it.
std::wstring ThroughCodePage(const std::wstring& s) {
  if (s.empty()) return s;
  std::string bytes(s.size() * 4, '\0');
  bytes.resize(size_t(WideCharToMultiByte(CP_ACP, 0, s.c_str(), int(s.size()), bytes.data(), int(bytes.size()),
                                          nullptr, nullptr)));
  std::wstring back(bytes.size(), L'\0');
  back.resize(size_t(MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), int(bytes.size()), back.data(), int(back.size()))));
  return back;
}

HFONT FontOf(HWND w) { return reinterpret_cast<HFONT>(SendMessageW(w, WM_GETFONT, 0, 0)); }

std::wstring WindowTextOf(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::wstring s(size_t(n) + 1, L'\0');
  GetWindowTextW(w, s.data(), n + 1);
  s.resize(wcslen(s.c_str()));
  return s;
}

void PutOnClipboard(HWND owner, const std::wstring& text) {
  for (int i = 0; i < 50 && !OpenClipboard(owner); ++i) Sleep(10);
  EmptyClipboard();
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(data);
  SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
}

enum class TWay { Set, Typed, CtrlV, ShiftInsert };
const char* NameOf(TWay w) {
  switch (w) {
    case TWay::Set: return "set";
    case TWay::Typed: return "typed";
    case TWay::CtrlV: return "Ctrl+V";
    case TWay::ShiftInsert: return "Shift+Insert";
  }
  return "?";
}

// Lets what is in hand reach its windows: pumps until no message waits.
void Settle() {
  for (int i = 0; i < 400; ++i) {
    kelnor::Application->ProcessMessages();
    if (!HIWORD(GetQueueStatus(QS_ALLINPUT))) return;
    Sleep(1);
  }
}

// What an edit's window is to hold once a text it shows has arrived.
std::wstring ToHold(const TEditUnderTest& e, const std::wstring& drawn) {
  return e.readsWide ? drawn : ThroughCodePage(drawn);
}

// Pumps until the window holds the text (a single line: its first line),
// or until no input waits any more and it still does not: the checks then
// tell what it took.
void AwaitText(const TEditUnderTest& e, const std::wstring& drawn) {
  const std::wstring want = ToHold(e, drawn), firstLine = want.substr(0, want.find_first_of(L"\r\n"));
  for (int i = 0; i < 2000; ++i) {
    kelnor::Application->ProcessMessages();
    const std::wstring shown = WindowTextOf(e.window);
    if (shown == want || shown == firstLine) return;
    if (i >= 40 && !HIWORD(GetQueueStatus(QS_INPUT))) return;
    Sleep(5);
  }
}

// The keyboard's focus on an edit, its top window in front.
void Focus(HWND w) {
  const HWND top = GetAncestor(w, GA_ROOT);
  if (GetForegroundWindow() != top) {
    SetForegroundWindow(top);
    kelnor::test::PumpUntil([&] { return GetForegroundWindow() == top; });
  }
  SetFocus(w);
  kelnor::test::PumpUntil([&] { return GetFocus() == w; });
}

// Puts a text into the edit the given way (the window first holds
// nothing) and gives back what the window is to show, once it shows it.
std::wstring Enter(const TEditUnderTest& e, TWay way, const std::wstring& text, HWND clipboardOwner) {
  if (way == TWay::Set || !e.takesInput) {
    e.set(text);
    return e.setWide ? text : ThroughCodePage(text);
  }
  e.set(L"");
  Focus(e.window);
  switch (way) {
    case TWay::Typed: {
      // Characters as the keyboard gives them, one Unicode key each, so that
      // a window that is not wide turns a letter beyond its code page into "?".
      std::vector<INPUT> keys;
      for (wchar_t c : text)
        for (DWORD up : {DWORD(0), DWORD(KEYEVENTF_KEYUP)}) {
          INPUT in{};
          in.type = INPUT_KEYBOARD;
          in.ki.wScan = c;
          in.ki.dwFlags = KEYEVENTF_UNICODE | up;
          keys.push_back(in);
        }
      SendInput(UINT(keys.size()), keys.data(), sizeof(INPUT));
      break;
    }
    case TWay::CtrlV:
      PutOnClipboard(clipboardOwner, text);
      SendKey(VK_CONTROL, false);
      SendKey('V', false);
      SendKey('V', true);
      SendKey(VK_CONTROL, true);
      break;
    case TWay::ShiftInsert:
      PutOnClipboard(clipboardOwner, text);
      SendKey(VK_SHIFT, false);
      SendKey(VK_INSERT, false);
      SendKey(VK_INSERT, true);
      SendKey(VK_SHIFT, true);
      break;
    case TWay::Set: break;
  }
  const std::wstring held = (way == TWay::Typed ? e.typedWide : e.pastedWide) ? text : ThroughCodePage(text);
  AwaitText(e, held);
  return held;
}

// The first characters of a text as hex codes, for a message.
std::string Hex(const std::wstring& s) {
  std::string out;
  char buf[8];
  for (size_t i = 0; i < s.size() && i < 40; ++i) {
    std::snprintf(buf, sizeof buf, "%04X ", unsigned(s[i]));
    out += buf;
  }
  return out + (s.size() > 40 ? "... (" + std::to_string(s.size()) + ")" : "");
}

// The checks of one edit that shows a text: every letter (a window that is
// not wide keeps what the code page has), the control's own font, and on
// the screen glyphs as tall as the text laid out in that font.
void CheckShown(const TEditUnderTest& e, const std::wstring& drawn, TScreenPicture* shot, bool measure) {
  SCOPED_TRACE(e.name);
  const std::wstring shown = WindowTextOf(e.window), text = ToHold(e, drawn);
  // A single line ends at the first line break.
  const std::wstring firstLine = text.substr(0, text.find_first_of(L"\r\n"));
  const size_t differ = std::mismatch(shown.begin(), shown.end(), text.begin(), text.end()).first - shown.begin();
  EXPECT_TRUE(shown == text || shown == firstLine) << "the window holds " << Hex(shown) << "\nnot " << Hex(text)
                                                   << "\nfrom character " << differ << ": "
                                                   << Hex(shown.substr(std::min(differ, shown.size())));
  EXPECT_EQ(FontOf(e.window), e.font) << "the edit shows another font than its control's";
  if (!shot || !measure || !IsWindowVisible(e.window)) return;
  TEXTMETRICW tm{};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, e.font);
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const TInk want = ReferenceInk(e.font, drawn.substr(0, drawn.find_first_of(L"\r\n"))), got = shot->FirstLineInk(e.window, tm.tmHeight);
  EXPECT_GT(want.Height(), 0);
  EXPECT_NEAR(got.Height(), want.Height(), 2) << "glyph height on the screen " << got.Height() << " px, in the font "
                                              << want.Height() << " px (line " << tm.tmHeight << " px)";
}

// ---- the fixture ---------------------------------------------------------------------------

class TextLayoutTest : public PreviewTest {
 protected:
  static constexpr TWay kWays[] = {TWay::Set, TWay::Typed, TWay::CtrlV, TWay::ShiftInsert};

  void SetUp() override {
    PreviewTest::SetUp();
    Form->SetBounds(0, 0, 1500, 770);
    Pane->Memo()->HandleNeeded();
    auto place = [&](TWinControl* c, int y, int h) {
      c->SetParent(Form.get());
      c->SetBounds(920, y, 560, h);
    };
    auto comboEdit = [](TsbHstcbo* c) {
      COMBOBOXINFO info{};
      info.cbSize = sizeof info;
      GetComboBoxInfo(c->Handle(), &info);
      return info.hwndItem;
    };
    auto wideSetter = [](TControl* c) { return [c](const std::wstring& t) { c->SetText(WideString(t)); }; };
    // A column of every kind of edit for each way in, one below the other,
    // so that a text goes in by every way before one picture of the screen
    // measures them all. The preview memo takes no input: it is set, once.
    for (TWay way : kWays) {
      const int top = 174 * int(way);
      auto* log = new TBackupLogMemo(Form.get());
      place(log, top + 6, 56);
      auto* rename = new TSbUnicodeAdaptEdit(Form.get());
      place(rename, top + 66, 24);
      auto* filter = new TsbHstcbo(Form.get());
      place(filter, top + 92, 24);
      filter->Items()->Add(L"\u0396\u03c9\u03ae*");
      auto* search = new TsbHstcbo(Form.get());
      place(search, top + 118, 24);
      auto* plain = new TEdit(Form.get());
      place(plain, top + 144, 24);
      std::vector<TEditUnderTest>& edits = EditsOf[int(way)];
      if (way == TWay::Set)
        edits.push_back(
            {"preview memo", Pane->Memo()->Handle(), nullptr, false, true, true, true, true, wideSetter(Pane->Memo())});
      edits.insert(edits.end(), {
          // The log is a read-only view: it is set, never typed into.
          {"log memo", log->Handle(), nullptr, false, true, true, true, true, wideSetter(log)},
          {"rename field", rename->Handle(), nullptr, true, true, true, true, true, wideSetter(rename)},
          {"filter combo", comboEdit(filter), nullptr, true, true, true, true, true, wideSetter(filter)},
          {"search combo", comboEdit(search), nullptr, true, true, true, true, true, wideSetter(search)},
          // The framework's edit, set by an ANSI caller: set letters come
          // through the code page; typed and pasted ones its Unicode window
          // takes whole.
          {"plain edit", plain->Handle(), nullptr, true, false, true, true, true,
           [plain](const std::wstring& t) { plain->SetText(WideToAnsi(WideString(t))); }},
      });
      for (auto& e : edits) e.font = FontOf(e.window);
    }
    Away = new TButton(Form.get());
    place(Away, 4 * 174 + 4, 24);
    ShowInFront(Form.get());
    Pane->Memo()->Show();
  }

  // Shows a text by each of the given ways in that way's edits, then checks
  // them all; with one picture of the screen when measure.
  void ShowEverywhere(const TText& t, std::initializer_list<TWay> ways, bool measure) {
    SCOPED_TRACE(t.name);
    std::vector<std::pair<const TEditUnderTest*, std::wstring>> held;
    for (TWay way : ways)
      for (const auto& e : EditsOf[int(way)]) held.push_back({&e, Enter(e, way, t.text, Form->Handle())});
    Away->SetFocus();
    RedrawWindow(Form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Settle();
    std::unique_ptr<TScreenPicture> shot;
    if (measure) {
      shot = std::make_unique<TScreenPicture>();
      ASSERT_TRUE(shot->Ok());
    }
    // What a way of input cannot bring into a read-only window was set.
    size_t i = 0;
    for (TWay way : ways) {
      SCOPED_TRACE(NameOf(way));
      for (size_t k = 0; k < EditsOf[int(way)].size(); ++k, ++i)
        CheckShown(*held[i].first, held[i].second, shot.get(), measure);
    }
  }

  TButton* Away = nullptr;
  // The edits of each way in, by the way's number; the preview memo is
  // among those that are set.
  std::vector<TEditUnderTest> EditsOf[4];
  std::vector<TEditUnderTest>& Edits = EditsOf[0];
};

// The real texts by every way into every kind of edit, measured on the
// screen.
TEST_F(TextLayoutTest, RealTextsByEveryWayKeepTheirLettersAndTheControlsFont) {
  for (const TText& t : RealTexts()) {
    if (!t.typed) continue;
    ShowEverywhere(t, {TWay::Set, TWay::Typed, TWay::CtrlV, TWay::ShiftInsert}, true);
    if (HasFatalFailure()) return;
  }
}

// The text of nearly every character, set and pasted into every kind of
// edit (typing it would take long); its line runs beyond the windows, so
// its height is not measured.
TEST_F(TextLayoutTest, EveryCharacterSetAndPastedKeepsItsLettersAndTheControlsFont) {
  const TText every = RealTexts().back();
  ASSERT_FALSE(every.typed);
  ShowEverywhere(every, {TWay::Set, TWay::CtrlV, TWay::ShiftInsert}, false);
}

// Every code that is a mark glyph's number in one of the fonts: each starts
// a text set into every edit, and a memo holds them all as line starts.
TEST_F(TextLayoutTest, EveryMarkGlyphNumberStartsATextInEveryEdit) {
  const std::vector<wchar_t> codes = MarkCodes();
  ASSERT_GT(codes.size(), 100u) << "the fonts' mark glyphs were not found";
  std::printf("%zu codes of mark glyphs\n", codes.size());
  for (wchar_t c : codes) {
    const std::wstring text = std::wstring(1, c) + L"x";
    for (size_t i = 1; i < Edits.size(); ++i) {
      Edits[i].set(text);
      UpdateWindow(Edits[i].window);
    }
  }
  std::wstring lines;
  for (wchar_t c : codes) lines += std::wstring(1, c) + L"x\r\n";
  ShowEverywhere({"every mark code as line starts", lines, false}, {TWay::Set}, false);
}

// A sample of the codes of mark glyphs, each starting a text that is typed
// and pasted both ways into every edit, measured on the screen.
TEST_F(TextLayoutTest, MarkGlyphNumbersStartTypedAndPastedTexts) {
  const std::vector<wchar_t> codes = MarkCodes();
  ASSERT_GT(codes.size(), 100u) << "the fonts' mark glyphs were not found";
  for (size_t i = 0; i < codes.size(); i += codes.size() / 12) {
    char name[32];
    std::snprintf(name, sizeof name, "a mark code, %04X", unsigned(codes[i]));
    ShowEverywhere({name, std::wstring(1, codes[i]) + L"Ali", true}, {TWay::Typed, TWay::CtrlV, TWay::ShiftInsert},
                   true);
    if (HasFatalFailure()) return;
  }
}

// UTF-16 in both byte orders, UTF-8 and the code page: the preview of each
// file shows its letters in the memo's own font, measured on the screen.
TEST_F(TextLayoutTest, PreviewsOfFilesKeepTheMemosFont) {
  auto utf16 = [](const std::wstring& s, bool be) {
    std::string b = be ? "\xFE\xFF" : "\xFF\xFE";
    for (wchar_t c : s) {
      b += be ? char(c >> 8) : char(c & 0xFF);
      b += be ? char(c & 0xFF) : char(c >> 8);
    }
    return b;
  };
  auto utf8 = [](const std::wstring& s) {
    std::string b(size_t(WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0, nullptr, nullptr)),
                  '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.c_str(), int(s.size()), b.data(), int(b.size()), nullptr, nullptr);
    return b;
  };
  std::wstring codeLines;
  for (wchar_t c : MarkCodes()) codeLines += std::wstring(1, c) + L"x\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring shown;
    bool measure;
  };
  std::wstring mixed;
  for (const TText& t : RealTexts())
    if (std::string(t.name) == "mixed scripts") mixed = t.text;
  ASSERT_FALSE(mixed.empty());
  // The preview shows a control character (here the C1 controls
  // U+007F..U+009F) as the replacement mark.
  std::wstring everyShown = EveryCharacter();
  for (wchar_t& c : everyShown)
    if (c >= 0x7F && c < 0xA0) c = L'\uFFFD';
  std::vector<Case> cases = {
      {"tilde.txt", "\x98", L"\u02DC", true},
      {"half-ring.txt", "\xCA\xBE" "Ali", L"\u02BE" "Ali", true},
      {"mixed.txt", utf16(mixed, false), mixed, true},
      {"mixed-be.txt", utf16(mixed, true), mixed, true},
      {"every.txt", utf16(EveryCharacter(), false), everyShown, false},
      {"codes.txt", utf8(codeLines), codeLines, false},
  };
  for (const TText& t : RealTexts())
    if (t.typed) cases.push_back({t.name, utf8(t.text), t.text, true});
  std::vector<std::string> files;
  for (size_t i = 0; i < cases.size(); ++i) {
    files.push_back("t" + std::to_string(i) + ".txt");
    TempFolder::WriteBytes(Temp.File(files.back()), cases[i].bytes);
  }
  MaterialRows(files);
  const TEditUnderTest& memo = Edits[0];
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    SelectMaterial(int(i));
    Pane->ShowImage();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Text);
    RedrawWindow(memo.window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Settle();
    if (Pane->NaamLabel()->WideCaption().find(L"[alleen het begin getoond") != std::wstring::npos) {
      // A line too long to lay out at once shows its beginning.
      const std::wstring shown = WindowTextOf(memo.window);
      EXPECT_GT(shown.size(), 1000u);
      EXPECT_EQ(cases[i].shown.compare(0, shown.size(), shown), 0);
      EXPECT_EQ(FontOf(memo.window), memo.font);
      continue;
    }
    std::unique_ptr<TScreenPicture> shot;
    if (cases[i].measure) shot = std::make_unique<TScreenPicture>();
    CheckShown(memo, cases[i].shown, shot.get(), cases[i].measure);
  }
}

// The file name box of the system's open dialog that the program opens
// (the backup's "Open backup-bestand"), by every way.
TEST_F(TextLayoutTest, TheOpenDialogsFileNameBoxTakesEveryText) {
  TSxOpenDialog d(Form.get());
  d.SetActiveStyle(asReport);
  d.SetTitle("Open backup-bestand (zip of tvx)");
  d.SetFilter("alle bestanden [*.*]|*.*");
  static bool done = false;
  done = false;
  d.OnFolderChange = [&](TObject*) {
    if (done) return;
    done = true;
    // Worked from the dialog's own loop, once this notice is over.
    SetTimer(d.DialogWindow(), 77, 50, [](HWND dlg, UINT, UINT_PTR id, DWORD) {
      KillTimer(dlg, id);
      // With a hook the notices come from the dialog's child; the file
      // name combo box is its parent's.
      if (!GetDlgItem(dlg, IDOK) && GetParent(dlg)) dlg = GetParent(dlg);
      // The file name box: the edit inside the file name combo box.
      HWND edit = nullptr;
      EnumChildWindows(
          dlg,
          [](HWND w, LPARAM found) -> BOOL {
            wchar_t cls[16] = {};
            GetClassNameW(w, cls, 16);
            if (_wcsicmp(cls, L"Edit") != 0 || (GetDlgCtrlID(w) != 0x47C && GetDlgCtrlID(w) != 0x480)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
          },
          reinterpret_cast<LPARAM>(&edit));
      EXPECT_NE(edit, nullptr) << "no file name box";
      if (edit) {
        TEditUnderTest e{"open dialog's file name box", edit, FontOf(edit), true, true, true, true, true,
                         [edit](const std::wstring& t) { SetWindowTextW(edit, t.c_str()); }};
        for (const TText& t : RealTexts())
          for (TWay way : {TWay::Set, TWay::Typed, TWay::CtrlV, TWay::ShiftInsert}) {
            if (way == TWay::Typed && !t.typed) continue;
            SCOPED_TRACE(std::string(t.name) + ", " + NameOf(way));
            const std::wstring held = Enter(e, way, t.text, dlg);
            SetFocus(GetDlgItem(dlg, IDCANCEL));
            RedrawWindow(dlg, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            Settle();
            // Measured once for each text: the dialog's pictures take long.
            std::unique_ptr<TScreenPicture> shot;
            if (way == TWay::CtrlV && t.typed) shot = std::make_unique<TScreenPicture>();
            CheckShown(e, held, shot.get(), shot != nullptr);
          }
      }
      PostMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    });
  };
  EXPECT_FALSE(d.Execute());
  EXPECT_TRUE(done) << "the dialog did not show";
}

// A long pass over random texts, by KELNOR_TEXT_LAYOUT_COUNT.
TEST_F(TextLayoutTest, RandomTexts) {
  const char* count = std::getenv("KELNOR_TEXT_LAYOUT_COUNT");
  if (!count || std::atoi(count) <= 0) GTEST_SKIP() << "KELNOR_TEXT_LAYOUT_COUNT not set";
  const std::vector<wchar_t> codes = MarkCodes();
  // Marks of many scripts, letters of many scripts, blanks and the codes
  // of the fonts' marks.
  const std::vector<std::pair<wchar_t, wchar_t>> ranges = {
      {0x20, 0x7E},     {0xA0, 0x24F},   {0x250, 0x36F},  {0x370, 0x52F},  {0x591, 0x5F4}, {0x600, 0x6FF},
      {0x900, 0x97F},   {0xE00, 0xE7F},  {0x1E00, 0x1EFF}, {0x2000, 0x206F}, {0x20D0, 0x20FF}, {0xFB1D, 0xFB4F},
      {0xFE20, 0xFE2F}, {0x3000, 0x30FF}};
  std::mt19937 rng(unsigned(std::atoi(count)) * 7919u);
  const int n = std::atoi(count);
  for (int i = 0; i < n; ++i) {
    std::wstring s;
    const int length = 1 + int(rng() % 40);
    for (int k = 0; k < length; ++k) {
      if (rng() % 4 == 0) {
        s += codes[rng() % codes.size()];
      } else {
        const auto& r = ranges[rng() % ranges.size()];
        s += wchar_t(r.first + rng() % (r.second - r.first + 1));
      }
    }
    const TText t{"random", s, false};
    std::printf("random %d:", i);
    for (wchar_t c : s) std::printf(" %04X", unsigned(c));
    std::printf("\n");
    std::fflush(stdout);
    ShowEverywhere(t, {TWay::Set, TWay::CtrlV}, false);
  }
}

}  // namespace
}  // namespace kelnor_test
