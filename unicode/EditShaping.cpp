#include "EditShaping.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kelnor {

namespace {

const wchar_t kGuardProp[] = L"KelnorEditShapingGuard";
const wchar_t kWantedFontProp[] = L"KelnorEditWantedFont";

// The table tags as GetFontData takes them (the bytes in file order).
constexpr DWORD kGposTag = 'G' | 'P' << 8 | 'O' << 16 | 'S' << 24;
constexpr DWORD kMaxpTag = 'm' | 'a' << 8 | 'x' << 16 | 'p' << 24;

unsigned Be16(const std::vector<uint8_t>& t, size_t at) { return at + 2 <= t.size() ? t[at] << 8 | t[at + 1] : 0; }
size_t Be32(const std::vector<uint8_t>& t, size_t at) {
  return at + 4 <= t.size() ? size_t(t[at]) << 24 | size_t(t[at + 1]) << 16 | t[at + 2] << 8 | t[at + 3] : 0;
}

// The glyphs of a coverage table (a list or ranges).
void AddCoverage(const std::vector<uint8_t>& t, size_t at, std::vector<bool>& out) {
  const unsigned format = Be16(t, at), count = Be16(t, at + 2);
  for (unsigned i = 0; i < count; ++i) {
    if (format == 1) {
      if (at + 6 + 2 * i > t.size()) break;
      out[Be16(t, at + 4 + 2 * i)] = true;
    } else if (format == 2) {
      const size_t range = at + 4 + 6 * size_t(i);
      if (range + 6 > t.size()) break;
      for (unsigned g = Be16(t, range), last = Be16(t, range + 2); g <= last; ++g) out[g] = true;
    }
  }
}

// The mark glyphs of the mark-to-ligature and mark-to-mark lookups (types
// 5 and 6, also behind an extension, type 9) of a positioning table; every
// such lookup counts, whichever script or feature uses it.
std::vector<bool> MarkGlyphsOfTable(const std::vector<uint8_t>& t) {
  std::vector<bool> marks(65536, false);
  const size_t lookupList = Be16(t, 8);
  if (t.size() < 10 || lookupList == 0) return marks;
  const unsigned lookups = Be16(t, lookupList);
  for (unsigned i = 0; i < lookups; ++i) {
    const size_t lookup = lookupList + Be16(t, lookupList + 2 + 2 * i);
    const unsigned type = Be16(t, lookup), subtables = Be16(t, lookup + 4);
    for (unsigned k = 0; k < subtables; ++k) {
      size_t sub = lookup + Be16(t, lookup + 6 + 2 * k);
      unsigned subType = type;
      if (type == 9 && Be16(t, sub) == 1) {
        subType = Be16(t, sub + 2);
        sub += Be32(t, sub + 4);
      }
      // Format 1 of both starts with the marks' coverage.
      if ((subType == 5 || subType == 6) && Be16(t, sub) == 1) AddCoverage(t, sub + Be16(t, sub + 2), marks);
    }
  }
  return marks;
}

// A memory device context with a font selected, let go at the end.
class TFontDC {
 public:
  explicit TFontDC(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
  }
  ~TFontDC() {
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  TFontDC(const TFontDC&) = delete;
  TFontDC& operator=(const TFontDC&) = delete;
  HDC Handle() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

std::vector<uint8_t> FontTable(HDC dc, DWORD tag) {
  const DWORD size = GetFontData(dc, tag, 0, nullptr, 0);
  if (size == GDI_ERROR || size == 0) return {};
  std::vector<uint8_t> table(size);
  if (GetFontData(dc, tag, 0, table.data(), size) != size) return {};
  return table;
}

// A font as the system picks it: the face asked for, its weight, slant
// and size. Fonts alike have the same tables.
using TFontKey = std::tuple<std::wstring, LONG, BYTE, LONG>;

TFontKey KeyOf(HFONT font) {
  LOGFONTW lf{};
  if (!font || !GetObjectW(font, sizeof lf, &lf)) GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  return {lf.lfFaceName, lf.lfWeight, lf.lfItalic, lf.lfHeight};
}

const std::vector<bool>& CachedMarks(HFONT font) {
  static std::map<TFontKey, std::vector<bool>> cache;
  const TFontKey key = KeyOf(font);
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  TFontDC dc(font);
  return cache.emplace(key, MarkGlyphsOfTable(FontTable(dc.Handle(), kGposTag))).first->second;
}

// The installed TrueType families, once.
const std::vector<std::wstring>& InstalledFamilies() {
  static std::vector<std::wstring> families = [] {
    std::vector<std::wstring> found;
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(
        dc, &lf,
        [](const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) -> int {
          auto* list = reinterpret_cast<std::vector<std::wstring>*>(param);
          const std::wstring face = font->lfFaceName;
          if ((type & TRUETYPE_FONTTYPE) && !face.empty() && face[0] != L'@' &&
              std::find(list->begin(), list->end(), face) == list->end())
            list->push_back(face);
          return 1;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
  }();
  return families;
}

// The wanted font with another face, made once and kept for the process.
HFONT FontWithFace(HFONT wanted, const std::wstring& face) {
  static std::map<std::pair<TFontKey, std::wstring>, HFONT> made;
  const auto key = std::make_pair(KeyOf(wanted), face);
  auto found = made.find(key);
  if (found != made.end()) return found->second;
  LOGFONTW lf{};
  if (!wanted || !GetObjectW(wanted, sizeof lf, &lf)) GetObjectW(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  lf.lfFaceName[std::min<size_t>(face.size(), LF_FACESIZE - 1)] = L'\0';
  return made.emplace(key, CreateFontIndirectW(&lf)).first->second;
}

// Of the installed faces whose marks the text does not meet, the one with
// glyphs for the most of its characters, then the one with the most
// glyphs; null when there is none.
HFONT SubstituteFor(HFONT wanted, std::wstring_view text) {
  HFONT best = nullptr;
  size_t bestMissing = 0;
  unsigned bestGlyphs = 0;
  for (const std::wstring& face : InstalledFamilies()) {
    HFONT font = FontWithFace(wanted, face);
    if (!font || TextMeetsFontMarks(font, text)) continue;
    TFontDC dc(font);
    std::vector<WORD> glyphs(text.size());
    size_t missing = 0;
    if (!text.empty() && GetGlyphIndicesW(dc.Handle(), text.data(), int(text.size()), glyphs.data(),
                                          GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
      continue;
    for (WORD g : glyphs) missing += g == 0xFFFF;
    const std::vector<uint8_t> maxp = FontTable(dc.Handle(), kMaxpTag);
    const unsigned count = Be16(maxp, 4);
    if (!best || missing < bestMissing || (missing == bestMissing && count > bestGlyphs)) {
      best = font;
      bestMissing = missing;
      bestGlyphs = count;
    }
  }
  return best;
}

HFONT WantedFont(HWND edit) { return static_cast<HFONT>(GetPropW(edit, kWantedFontProp)); }

HFONT ShownFont(HWND edit, WNDPROC def) {
  return reinterpret_cast<HFONT>(CallWindowProcW(def, edit, WM_GETFONT, 0, 0));
}

std::wstring WindowText(HWND edit, WNDPROC def) {
  const LRESULT length = CallWindowProcW(def, edit, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(size_t(std::max<LRESULT>(length, 0)) + 1, L'\0');
  const LRESULT got =
      CallWindowProcW(def, edit, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
  text.resize(size_t(std::max<LRESULT>(got, 0)));
  return text;
}

// The font to show text in: the wanted one when the text does not meet its
// marks, else a substitute (the wanted one when there is none).
HFONT FontFor(HFONT wanted, std::wstring_view text) {
  if (!TextMeetsFontMarks(wanted, text)) return wanted;
  HFONT other = SubstituteFor(wanted, text);
  return other ? other : wanted;
}

void ShowIn(HWND edit, WNDPROC def, HFONT font) {
  if (ShownFont(edit, def) != font) CallWindowProcW(def, edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Before characters are added to the text the window holds.
void BeforeAdding(HWND edit, WNDPROC def, std::wstring_view added) {
  if (added.empty() || !TextMeetsFontMarks(ShownFont(edit, def), added)) return;
  const std::wstring all = WindowText(edit, def) + std::wstring(added);
  ShowIn(edit, def, FontFor(WantedFont(edit), all));
}

std::wstring ClipboardText(HWND edit) {
  std::wstring text;
  if (!OpenClipboard(edit)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

}  // namespace

bool EditLayoutNeedsShapingGuard() {
  static const bool needed = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return needed;
}

std::set<unsigned> FontMarkGlyphs(HFONT font) {
  std::set<unsigned> marks;
  const std::vector<bool>& bits = CachedMarks(font);
  for (unsigned g = 0; g < bits.size(); ++g)
    if (bits[g]) marks.insert(g);
  return marks;
}

bool TextMeetsFontMarks(HFONT font, std::wstring_view text) {
  const std::vector<bool>& marks = CachedMarks(font);
  return std::any_of(text.begin(), text.end(), [&](wchar_t c) { return marks[c]; });
}

void GuardEditShaping(HWND edit) {
  if (!edit || EditShapingGuarded(edit)) return;
  SetPropW(edit, kGuardProp, reinterpret_cast<HANDLE>(1));
}

bool EditShapingGuarded(HWND edit) { return GetPropW(edit, kGuardProp) != nullptr; }

void EditShapingBeforeMessage(HWND edit, WNDPROC def, UINT msg, WPARAM& wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETFONT: {
      // The font the control asks for, kept; the window gets the one its
      // text can be shown in.
      const auto wanted = reinterpret_cast<HFONT>(wParam);
      SetPropW(edit, kWantedFontProp, wanted);
      wParam = reinterpret_cast<WPARAM>(FontFor(wanted, WindowText(edit, def)));
      break;
    }
    case WM_SETTEXT: {
      // The old text stays in the window while the font changes: the font
      // must take both.
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      if (!text || !TextMeetsFontMarks(ShownFont(edit, def), text)) break;
      const std::wstring both = WindowText(edit, def) + text;
      ShowIn(edit, def, FontFor(WantedFont(edit), both));
      break;
    }
    case EM_REPLACESEL:
      if (lParam) BeforeAdding(edit, def, reinterpret_cast<const wchar_t*>(lParam));
      break;
    case WM_CHAR: {
      const wchar_t c = static_cast<wchar_t>(wParam);
      if (c >= 32) BeforeAdding(edit, def, std::wstring_view(&c, 1));
      break;
    }
    case WM_PASTE: BeforeAdding(edit, def, ClipboardText(edit)); break;
    case WM_DESTROY:
      RemovePropW(edit, kGuardProp);
      RemovePropW(edit, kWantedFontProp);
      break;
    default: break;
  }
}

void EditShapingAfterMessage(HWND edit, WNDPROC def, UINT msg) {
  // A new text that the wanted font takes is shown in it again.
  if (msg != WM_SETTEXT) return;
  const HFONT wanted = WantedFont(edit);
  if (ShownFont(edit, def) != wanted && !TextMeetsFontMarks(wanted, WindowText(edit, def))) ShowIn(edit, def, wanted);
}

LRESULT CallGuardedEditProc(WNDPROC def, HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool shaping = (msg == WM_SETTEXT || msg == WM_SETFONT || msg == WM_CHAR || msg == EM_REPLACESEL ||
                        msg == WM_PASTE || msg == WM_DESTROY) &&
                       EditShapingGuarded(edit);
  if (shaping) EditShapingBeforeMessage(edit, def, msg, wParam, lParam);
  const LRESULT result = CallWindowProcW(def, edit, msg, wParam, lParam);
  if (shaping) EditShapingAfterMessage(edit, def, msg);
  return result;
}

}  // namespace kelnor
