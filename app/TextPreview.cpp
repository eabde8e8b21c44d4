#include "app/TextPreview.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "app/TextEncoding.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "unicode/UniStdCtrls.h"

namespace kelnor {

KELNOR_IMPLEMENT(ETextUnreadable, Exception)

TPreviewMemo::TPreviewMemo(TComponent* owner) : TSxMemo(owner) {}

void TPreviewMemo::CreateWindowHandle(const TCreateParams& params) { WideEditCreateWindowHandle(this, params); }

namespace {

// Marks beyond the first 65,536 characters, which the system's character
// types (of UTF-16 units) cannot tell.
bool IsSupplementaryMark(uint32_t c) {
  static const uint32_t ranges[][2] = {
      {0x101FD, 0x101FD}, {0x102E0, 0x102E0}, {0x10376, 0x1037A}, {0x10A01, 0x10A0F}, {0x10A38, 0x10A3F},
      {0x10AE5, 0x10AE6}, {0x10D24, 0x10D27}, {0x10EAB, 0x10EAC}, {0x10F46, 0x10F50}, {0x10F82, 0x10F85},
      {0x11000, 0x11002}, {0x11038, 0x11046}, {0x11070, 0x11082}, {0x110B0, 0x110BA}, {0x110C2, 0x110C2},
      {0x11100, 0x11102}, {0x11127, 0x11134}, {0x11145, 0x11146}, {0x11173, 0x11173}, {0x11180, 0x11182},
      {0x111B3, 0x111C0}, {0x111C9, 0x111CF}, {0x1122C, 0x1123E}, {0x112DF, 0x112EA}, {0x11300, 0x11303},
      {0x1133B, 0x1134D}, {0x11357, 0x11357}, {0x11362, 0x11374}, {0x11435, 0x11446}, {0x1145E, 0x1145E},
      {0x114B0, 0x114C3}, {0x115AF, 0x115C0}, {0x115DC, 0x115DD}, {0x11630, 0x11640}, {0x116AB, 0x116B7},
      {0x1171D, 0x1172B}, {0x1182C, 0x1183A}, {0x11930, 0x11943}, {0x119D1, 0x119E4}, {0x11A01, 0x11A0A},
      {0x11A33, 0x11A47}, {0x11A51, 0x11A5B}, {0x11A8A, 0x11A99}, {0x11C2F, 0x11C3F}, {0x11C92, 0x11CB6},
      {0x11D31, 0x11D47}, {0x11D8A, 0x11D97}, {0x11EF3, 0x11EF6}, {0x16AF0, 0x16AF4}, {0x16B30, 0x16B36},
      {0x16F4F, 0x16F92}, {0x16FE4, 0x16FF1}, {0x1BC9D, 0x1BC9E}, {0x1CF00, 0x1CF46}, {0x1D165, 0x1D1AD},
      {0x1D242, 0x1D244}, {0x1DA00, 0x1DAAF}, {0x1E000, 0x1E02A}, {0x1E130, 0x1E136}, {0x1E2AE, 0x1E2AE},
      {0x1E2EC, 0x1E2EF}, {0x1E8D0, 0x1E8D6}, {0x1E944, 0x1E94A}, {0xE0100, 0xE01EF}};
  for (const auto& r : ranges)
    if (c >= r[0] && c <= r[1]) return true;
  return false;
}

// The text with a zero-width space before each tab that follows a
// combining mark (format characters between them left aside), and the
// window's positions of those spaces.
std::wstring WithSpacesBeforeTabs(const wchar_t* text, size_t n, std::vector<size_t>& added) {
  added.clear();
  std::wstring out;
  std::vector<WORD> types(n);
  if (n) GetStringTypeW(CT_CTYPE3, text, static_cast<int>(n), types.data());
  auto isFormat = [](wchar_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
           c == 0xFEFF || c == 0x061C;
  };
  for (size_t i = 0; i < n; ++i) {
    if (text[i] == L'\t' && i > 0) {
      size_t k = i;
      while (k > 0 && isFormat(text[k - 1])) --k;
      bool mark = false;
      if (k > 0) {
        const wchar_t c = text[k - 1];
        if (c >= 0xDC00 && c <= 0xDFFF && k > 1 && text[k - 2] >= 0xD800 && text[k - 2] <= 0xDBFF)
          mark = IsSupplementaryMark(0x10000 + ((uint32_t(text[k - 2]) - 0xD800) << 10) + (c - 0xDC00));
        else
          mark = c >= 0x0300 && (types[k - 1] & C3_NONSPACING);
      }
      if (mark) {
        added.push_back(out.size());
        out += L'\u200B';
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

size_t TPreviewMemo::ToText(size_t window) const {
  return window - size_t(std::lower_bound(added_.begin(), added_.end(), window) - added_.begin());
}

size_t TPreviewMemo::ToWindow(size_t text) const {
  size_t window = text;
  for (size_t j = 0; j < added_.size() && added_[j] - j < text; ++j) ++window;
  return window;
}

std::wstring TPreviewMemo::TextPart(size_t from, size_t to) {
  const std::wstring all = WideText();
  from = std::min(from, all.size());
  return all.substr(from, std::min(to, all.size()) - from);
}

void TPreviewMemo::CopySelection() {
  DWORD from = 0, to = 0;
  SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  if (to <= from) return;
  const std::wstring part = TextPart(from, to);
  if (!OpenClipboard(Handle())) return;
  EmptyClipboard();
  if (HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (part.size() + 1) * sizeof(wchar_t))) {
    std::memcpy(GlobalLock(data), part.c_str(), (part.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(data);
    if (!SetClipboardData(CF_UNICODETEXT, data)) GlobalFree(data);
  }
  CloseClipboard();
}

void TPreviewMemo::WndProc(TMessage& m) {
  // The system's multi-line edit leaves Ctrl+A to its owner (and answers
  // its character with a beep).
  const bool ctrlOnly = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
  if (m.Msg == WM_KEYDOWN && m.WParam == 'A' && ctrlOnly) {
    if (HandleAllocated()) SendMessageW(Handle(), EM_SETSEL, 0, -1);
    m.Result = 0;
    return;
  }
  if (m.Msg == WM_CHAR && m.WParam == 1 && ctrlOnly) {
    m.Result = 0;
    return;
  }
  switch (m.Msg) {
    case WM_SETTEXT: {
      const auto* text = reinterpret_cast<const wchar_t*>(m.LParam);
      const std::wstring shown = WithSpacesBeforeTabs(text ? text : L"", text ? wcslen(text) : 0, added_);
      m.LParam = reinterpret_cast<LPARAM>(shown.c_str());
      TSxMemo::WndProc(m);
      m.LParam = reinterpret_cast<LPARAM>(text);
      return;
    }
    case WM_GETTEXTLENGTH:
      TSxMemo::WndProc(m);
      if (size_t(m.Result) >= added_.size()) m.Result -= LRESULT(added_.size());
      return;
    case WM_GETTEXT: {
      if (added_.empty()) break;
      const WPARAM room = m.WParam;
      auto* buffer = reinterpret_cast<wchar_t*>(m.LParam);
      TMessage length = m;
      length.Msg = WM_GETTEXTLENGTH;
      length.WParam = 0;
      length.LParam = 0;
      TSxMemo::WndProc(length);
      std::wstring window(size_t(length.Result) + 1, L'\0');
      TMessage get = m;
      get.WParam = window.size();
      get.LParam = reinterpret_cast<LPARAM>(window.data());
      TSxMemo::WndProc(get);
      window.resize(size_t(get.Result));
      std::wstring text;
      text.reserve(window.size());
      for (size_t i = 0, j = 0; i < window.size(); ++i) {
        if (j < added_.size() && added_[j] == i) {
          ++j;
          continue;
        }
        text += window[i];
      }
      if (!buffer || room == 0) {
        m.Result = 0;
        return;
      }
      const size_t n = std::min<size_t>(text.size(), room - 1);
      std::memcpy(buffer, text.data(), n * sizeof(wchar_t));
      buffer[n] = L'\0';
      m.Result = LRESULT(n);
      return;
    }
    case EM_GETSEL: {
      DWORD from = 0, to = 0;
      TMessage get = m;
      get.WParam = reinterpret_cast<WPARAM>(&from);
      get.LParam = reinterpret_cast<LPARAM>(&to);
      TSxMemo::WndProc(get);
      from = DWORD(ToText(from));
      to = DWORD(ToText(to));
      if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = from;
      if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = to;
      m.Result = LRESULT(from > 0xFFFF || to > 0xFFFF ? -1 : MAKELONG(from, to));
      return;
    }
    case EM_SETSEL: {
      auto map = [&](WPARAM v) { return int(v) < 0 ? v : WPARAM(ToWindow(size_t(v))); };
      m.WParam = map(m.WParam);
      m.LParam = LPARAM(map(WPARAM(m.LParam)));
      break;
    }
    case WM_COPY:
      if (!added_.empty()) {
        CopySelection();
        m.Result = 0;
        return;
      }
      break;
    case WM_CUT:
      // A read-only memo cuts nothing; an editable one would copy the
      // file's characters and then lose its own spaces' places.
      if (!added_.empty() && ReadOnly()) {
        m.Result = 0;
        return;
      }
      break;
    case WM_CONTEXTMENU: {
      // The menu's copy goes to the clipboard inside the system's edit:
      // what it put there is replaced by the file's characters.
      const DWORD before = GetClipboardSequenceNumber();
      TSxMemo::WndProc(m);
      if (!added_.empty() && GetClipboardSequenceNumber() != before) CopySelection();
      return;
    }
    default: break;
  }
  TSxMemo::WndProc(m);
}

namespace {

// The shown text of the decoded characters: each CR LF, lone CR and lone
// LF a CR LF (the edit control breaks lines at CR LF only), each NUL a
// blank (the window's text would end at it), and each other control
// character but the tab the replacement mark: the edit control gives each
// run of them a layout of its own, which took it seconds for a text strewn
// with them. Nothing is added: what the memo holds, and what the user
// selects and copies out of it, are the file's own characters (the space
// its window needs between a mark and a tab stays inside the window).
void AppendShown(WideString& text, const wchar_t* chars, size_t count, bool& pendingCR) {
  for (size_t i = 0; i < count; ++i) {
    const wchar_t c = chars[i];
    if (pendingCR) {
      pendingCR = false;
      if (c == L'\n') continue;
    }
    if (c == L'\r' || c == L'\n') {
      text += L"\r\n";
      pendingCR = c == L'\r';
    } else if (c == L'\0') {
      text += L' ';
    } else if ((c < 0x20 && c != L'\t') || (c >= 0x7F && c < 0xA0)) {
      text += L'\uFFFD';
    } else {
      text += c;
    }
  }
}

// The scripts the edit control shapes or reorders (Hebrew, Arabic and
// their kin, the Indic scripts and Sinhala, Thai, Lao, Tibetan, Myanmar,
// Khmer, Mongolian, Arabic presentation forms): a change to or from one
// of them starts a run of the shaper.
bool IsShapedScript(wchar_t c) {
  return (c >= 0x0590 && c <= 0x109F) || (c >= 0x1780 && c <= 0x18AF) || (c >= 0xA800 && c <= 0xABFF) ||
         (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// What a letter costs the edit control by its script, in the units of
// PreviewLayoutBudget, as fitted together with the other prices to the
// times of the whole benchmark's corpus (bench_text_preview): Latin,
// Cyrillic, Greek, Hebrew, Georgian, Armenian 700; Arabic 850; Hangul
// 1,000; CJK 1,800; the Indic scripts of the north 2,100; those of the
// south, Sinhala and Ethiopic 2,150; Thai 550; Khmer 1,200; Tibetan 1,850;
// Lao and Myanmar 2,900 (their fonts come from the system's fallback,
// cluster by cluster).
uint64_t LetterPrice(wchar_t c) {
  if (c < 0x0600) return 700;
  if (c <= 0x08FF || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return 850;
  if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF)) return 1000;
  if (c <= 0x0B7F) return 2100;
  if (c <= 0x0DFF || (c >= 0x1200 && c <= 0x139F)) return 2150;
  if (c <= 0x0E7F) return 550;
  if (c >= 0x1780 && c <= 0x17FF) return 1200;
  if (c >= 0x0F00 && c <= 0x0FFF) return 1850;
  if (c <= 0x0EFF || (c >= 0x1000 && c <= 0x109F)) return 2900;
  if (IsShapedScript(c)) return 2100;
  if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return 1800;
  return 700;
}

// A Thai or Lao vowel or mark above or below, or the vowel SARA AM, with
// no letter to stand on: not after a consonant, nor after a consonant's
// mark where it is a tone mark or SARA AM (SARA AM and a vowel, over and
// over, is nothing but such characters). The shaper lays each out as a
// cluster of its own.
bool IsOrphanThaiMark(const WideString& text, size_t i, const std::vector<WORD>& types) {
  const wchar_t c = text[i];
  const bool thai = c >= 0x0E00 && c <= 0x0EFF;
  const bool saraAm = c == 0x0E33 || c == 0x0EB3;
  if (!thai || !(saraAm || (types[i] & C3_NONSPACING))) return false;
  auto consonant = [](wchar_t p) {
    return (p >= 0x0E01 && p <= 0x0E2E) || (p >= 0x0E81 && p <= 0x0EAE) || (p >= 0x0EDC && p <= 0x0EDF);
  };
  if (i == 0) return true;
  if (consonant(text[i - 1])) return false;
  const bool tone = (c >= 0x0E47 && c <= 0x0E4E) || (c >= 0x0EC8 && c <= 0x0ECD);
  const bool onMark = (types[i - 1] & C3_NONSPACING) && text[i - 1] >= 0x0E00 && text[i - 1] <= 0x0EFF;
  return !(onMark && (tone || saraAm) && i >= 2 && consonant(text[i - 2]));
}

// A Tibetan vowel sign (and the other signs over and under a letter) or a
// subjoined letter: a part of the stack its letter carries.
bool IsTibetanStacked(wchar_t c) { return (c >= 0x0F71 && c <= 0x0F84) || (c >= 0x0F8D && c <= 0x0FBC); }

// A character after which the edit control may wrap a line though no blank
// follows: the zero-width space between Khmer or Thai words, Tibetan's
// tsheg and its kin, hyphens.
bool BreaksAfter(wchar_t c) {
  return c == 0x200B || c == 0x0F0B || c == 0x0F0C || c == 0x2010 || c == 0x2012 || c == 0x2013 || c == L'-' ||
         c == 0x1361;
}

// The script of a letter, coarsely: Latin with its extensions and IPA,
// Greek with its accented letters, Cyrillic, Armenian, Hebrew, Arabic with
// its supplements, each Indic block, Thai, Lao, Tibetan, Myanmar,
// Georgian, Hangul with its letters, Ethiopic, Khmer, CJK with its
// symbols, kana and full widths; the rest by its block of 256.
unsigned ScriptGroupOf(wchar_t c) {
  if (c < 0x0370 || (c >= 0x1E00 && c <= 0x1EFF)) return 0;
  if (c < 0x0400 || (c >= 0x1F00 && c <= 0x1FFF)) return 0x370;
  if (c < 0x0530) return 0x400;
  if (c < 0x0590) return 0x530;
  if (c < 0x0600) return 0x590;
  if (c < 0x0900 || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return 0x600;
  if (c < 0x0E00) return c & ~0x7Fu;
  if (c < 0x1000) return c < 0x0F00 ? c & ~0x7Fu : 0xF00;
  if (c < 0x10A0) return 0x1000;
  if (c < 0x1100) return 0x10A0;
  if (c < 0x1200 || (c >= 0xAC00 && c <= 0xD7AF)) return 0xAC00;
  if (c < 0x13A0) return 0x1200;
  if (c >= 0x1780 && c <= 0x17FF) return 0x1780;
  if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) return 1;
  return 0x10000 + (c >> 8);
}

// A combining mark of no script of its own (accents, marks over and under
// any letter): the edit control's wrap of a long word grows with the cube
// of its length where its letters carry such marks.
bool IsGenericMark(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Hebrew's points and accents: its wrap of a long word of pointed letters
// grows as fast as that of accented Latin ones (a line of words of 318
// pointed letters showed a part that took half a minute).
bool IsHebrewPoint(wchar_t c) { return c >= 0x0591 && c <= 0x05C7; }

// The characters of the first 65,536 that a face has glyphs for, by its
// character map; false when the system has no face of that name (it would
// hand over another face, whose map says nothing of this one).
bool AddFaceMap(HDC dc, const std::wstring& face, std::vector<bool>& map) {
  if (face.empty() || face.size() >= LF_FACESIZE) return false;
  HFONT font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face.c_str());
  if (!font) return false;
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t got[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, got);
  bool ok = _wcsicmp(got, face.c_str()) == 0;
  const DWORD size = ok ? GetFontUnicodeRanges(dc, nullptr) : 0;
  ok = size >= sizeof(GLYPHSET);
  if (ok) {
    std::vector<unsigned char> buffer(size);
    auto* set = reinterpret_cast<GLYPHSET*>(buffer.data());
    ok = GetFontUnicodeRanges(dc, set) == size;
    if (ok)
      for (DWORD r = 0; r < set->cRanges; ++r)
        for (unsigned k = 0; k < set->ranges[r].cGlyphs && set->ranges[r].wcLow + k < 0x10000u; ++k)
          map[set->ranges[r].wcLow + k] = true;
  }
  SelectObject(dc, old);
  DeleteObject(font);
  return ok;
}

}  // namespace

std::vector<std::wstring> LinkedFaces(const std::wstring& face) {
  std::vector<std::wstring> faces;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return faces;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, face.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_MULTI_SZ &&
      bytes > 0 && bytes < (1u << 20)) {
    std::wstring value(bytes / sizeof(wchar_t) + 2, L'\0');
    if (RegQueryValueExW(key, face.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &bytes) ==
        ERROR_SUCCESS) {
      // Each entry "FILE.TTC,Face Name[,scaling]": the face is the second
      // field (an entry of a file alone names no face to ask for).
      for (size_t at = 0; at < value.size() && value[at];) {
        const std::wstring entry(value.c_str() + at);
        at += entry.size() + 1;
        const size_t comma = entry.find(L',');
        if (comma == std::wstring::npos) continue;
        std::wstring name = entry.substr(comma + 1);
        name = name.substr(0, name.find(L','));
        while (!name.empty() && name.front() == L' ') name.erase(0, 1);
        while (!name.empty() && name.back() == L' ') name.pop_back();
        if (!name.empty()) faces.push_back(name);
      }
    }
  }
  RegCloseKey(key);
  return faces;
}

std::vector<bool> PreviewGlyphMap(const std::wstring& face) {
  std::vector<bool> map(0x10000, false);
  HDC dc = GetDC(nullptr);
  // Without the face's own map nothing is priced as missing.
  if (!AddFaceMap(dc, face, map)) {
    map.assign(0x10000, true);
  } else {
    for (const std::wstring& linked : LinkedFaces(face)) AddFaceMap(dc, linked, map);
    // The face the system's layout falls back to for the ideographs'
    // script when the font and its links lack a letter.
    std::vector<bool> fallback(0x10000, false);
    if (AddFaceMap(dc, L"SimSun", fallback))
      for (unsigned c = 0; c < 0x10000; ++c)
        if (fallback[c] && ScriptGroupOf(wchar_t(c)) == 1) map[c] = true;
  }
  ReleaseDC(nullptr, dc);
  return map;
}

namespace {

// Whether the preview memo's face (Verdana) draws c without a fruitless
// search: the face itself, a face its font links name, or the face of the
// system's fallback for the ideographs has it. A character none has is
// looked for through the whole font fallback each time it comes and then
// drawn as a box: mojibake of UTF-16 read a byte off is full of such
// symbols (U+3004, U+3304, U+3300 among ideographs) and took twice the
// time of the same text with ideographs in their place. Where the face
// itself lacks the ideographs (Verdana on Windows), its links bring them
// at the ordinary price.
bool FaceDraws(wchar_t c) {
  static const std::vector<bool> has = PreviewGlyphMap(L"Verdana");
  return has[c];
}

}  // namespace

// The price of each character in the units of PreviewLayoutBudget, by what
// the edit control took to lay out and paint whole texts of the
// benchmark's corpus wrapped (processor time under Wine). The prices are
// fitted together, by least squares over every text of the corpus (the
// whole texts and the timed beginnings of the slow ones), so that a unit
// costs each text about the same time: 250 to 330 units a microsecond for
// most texts on the loaded machine they were measured on, 180 to 380 for
// all (bench_text_preview prints the figure beside each text):
// - every character 700, a letter by its script (LetterPrice: up to 2,900
//   for Lao and Myanmar), the replacement mark (which the memo's font
//   lacks) 2,950;
// - each line's length times twice that length (one more character adds
//   four times the length so far; the replacement mark eight times);
// - each character of a word (a run without a blank or a character after
//   which a line may wrap, such as the zero-width space or the tsheg)
//   seven times its place, scaled by its place up to the 400th (a word too
//   long for a line is wrapped letter by letter: a line of paths without
//   blanks; a short word's letters cost next to nothing, and no length of
//   word starts a price at once);
// - each change, between blanks, from letters to ASCII digits or
//   punctuation and back, 1,350 (it lays each such run out on its own; the
//   replacement mark's runs cost no more than its own price); each change
//   of script 160, and 16,000 where one side is a shaped script, CJK,
//   Hangul or a block of no script named in ScriptGroupOf (a run of the
//   shaper or of a font of the system's fallback: a word-by-word mix of
//   scripts cost a second);
// - a tab 5,000 for each tab of its line so far, up to sixty (the edit
//   control measures the line's tabs anew for each: a row of a
//   tab-separated export of ten columns costs as much as 300 letters, a
//   line of 100 tabs a tenth of a second);
// - a combining mark of no script of its own (an accent) or a Hebrew point 825 times its
//   place in the word and a quarter of the square of that place, scaled
//   by the cube of its place up to the 320th (the wrap of such a word grows faster
//   than its square: 1,000 letters and accents took 0.85 s, 2,700 seven to
//   nine seconds), and the cube of that place times the column where its
//   word starts, a ten-thousandth (words of 100 to 159 letters with an
//   accent each in one line took seconds); the marks of a script's own (Thai's, Khmer's) cost no more
//   in long words than their letters do;
// - a Tibetan vowel sign or subjoined letter eight times its column more
//   (a line of 16,000 characters of stacks, parted only by the tsheg, took
//   twice the time of one of bare letters), and 24,000 where its stack ends
//   a word before a blank, a tab or a line end (exports of Tibetan names
//   took one and a half times their price without it; prose of the same
//   stacks parted by the tsheg and the shad no more than its price).
uint64_t PreviewLayoutCost(const WideString& text, size_t* budgetEnd) {
  return PreviewLayoutCost(text, budgetEnd, nullptr);
}

uint64_t PreviewLayoutCost(const WideString& text, size_t* budgetEnd, const std::vector<bool>* glyphs) {
  std::vector<WORD> types(text.size());
  if (!text.empty())
    GetStringTypeW(CT_CTYPE3, text.data(), static_cast<int>(text.size()), types.data());
  // 0 blanks and line ends, 1 letters and the rest, 2 ASCII digits and
  // punctuation, 3 the replacement mark.
  auto kindOf = [](wchar_t c) {
    if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') return 0;
    if (c == L'\uFFFD') return 3;
    if (c > L' ' && c < 0x7F && !((c | 0x20) >= L'a' && (c | 0x20) <= L'z')) return 2;
    return 1;
  };
  constexpr unsigned kNoScript = ~0u;
  constexpr uint64_t kNoGlyphPrice = 25000;
  constexpr uint64_t kPairColumnPrice = 2000;
  constexpr uint64_t kTibetanStackEndPrice = 24000, kTibetanStackColumnPrice = 8;
  uint64_t spent = 0;
  size_t lineStart = 0, wordStart = 0;
  uint64_t tabs = 0;
  int kindBefore = 0;
  unsigned scriptBefore = kNoScript;
  bool heavyBefore = false;
  if (budgetEnd) *budgetEnd = text.size();
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\n') {
      lineStart = wordStart = i + 1;
      tabs = 0;
      kindBefore = 0;
      scriptBefore = kNoScript;
      continue;
    }
    const uint64_t column = i - lineStart;
    const int kind = kindOf(c);
    const bool mark = (types[i] & C3_NONSPACING) != 0 && c >= 0x0300;
    spent += (kind == 1 ? LetterPrice(c) : 700) + 4 * column;
    if (kind == 3) spent += 2250 + 4 * column;
    if (kind != 0 && kindBefore != 0 && kind != kindBefore && kind != 3 && kindBefore != 3) spent += 1350;
    kindBefore = kind;
    // (A character after which a line may wrap still belongs to its word.)
    const uint64_t place = i - wordStart;
    if (kind == 0 || BreaksAfter(c)) wordStart = i + 1;
    // (Not the scripts written without blanks, which it wraps between
    // clusters as a matter of course.)
    const bool unspaced = (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
    if (kind != 0 && !unspaced) spent += 7 * place * std::min<uint64_t>(place, 400) / 400;
    if (c == L'\t') spent += 5000 * std::min<uint64_t>(++tabs, 60);
    // (Only among the ideographs' blocks: the letters of other scripts come
    // through the system's font links, which the face's map does not show,
    // at no such price.)
    if (kind == 1 && ScriptGroupOf(c) == 1 && !(glyphs ? (*glyphs)[c] : FaceDraws(c))) spent += kNoGlyphPrice;
    if (IsOrphanThaiMark(text, i, types)) spent += place * 825 + place * place / 4;
    // The second half of a character beyond the first 65,536: the edit
    // control lays the line out anew around each (ideographs of the later
    // extensions and private use that no font has: a line of 3,000 took
    // over a minute).
    if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF)
      spent += kPairColumnPrice * column;
    // A Tibetan vowel sign or subjoined letter: a part of the stack its
    // letter carries, which the shaper lays out again with every wrap of a
    // long line, and once more where the stack ends a word before a blank,
    // a tab or a line end (a name in a column of an export).
    if (IsTibetanStacked(c)) {
      spent += kTibetanStackColumnPrice * column;
      const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\n';
      if (next == L' ' || next == L'\t' || next == L'\r' || next == L'\n') spent += kTibetanStackEndPrice;
    }
    if (mark) {
      if (IsGenericMark(c) || IsHebrewPoint(c)) {
        const uint64_t upTo = std::min<uint64_t>(place, 320);
        spent += (place * 825 + place * place / 4) * upTo * upTo * upTo / (320 * 320 * 320);
        // A marked word further on in a long line costs by the cube of the
        // mark's place in it and by where the word starts (a line of words
        // of 100 letters with an accent each took 3 s for its first 5,500
        // characters, of 159 such letters 4.7 s for 2,700; the same words
        // each on a line of its own cost next to nothing).
        const uint64_t in = std::min<uint64_t>(place, 4096), wordColumn = wordStart - lineStart;
        spent += in * in * in * wordColumn / 10000;
      }
    } else if (kind == 1 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0xDC00 && c <= 0xDFFF)) {
      const unsigned script = ScriptGroupOf(c);
      // Shaped scripts, CJK and Hangul come from a shaper's run or a font
      // of the system's fallback of their own; so do the letters of the
      // blocks of no script named here (a text of random blocks, UTF-16
      // read a byte off, was priced at half its time).
      const bool heavy = IsShapedScript(c) || script == 1 || script == 0xAC00 ||
                         (script >= 0x10000 && !(c >= 0xD800 && c <= 0xDBFF));
      if (scriptBefore != kNoScript && script != scriptBefore) spent += heavy || heavyBefore ? 16000 : 160;
      scriptBefore = script;
      heavyBefore = heavy;
    }
    if (budgetEnd && spent > PreviewLayoutBudget) {
      // Not between a surrogate pair's halves, nor between CR and LF.
      size_t end = i;
      if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
      if (end > 0 && text[end - 1] == L'\r') --end;
      *budgetEnd = end;
      return spent;
    }
  }
  return spent;
}

AnsiString TextUnreadableReason(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return "bestand niet gevonden";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return "map niet gevonden";
    case ERROR_SHARING_VIOLATION: return "bestand in gebruik door een ander programma";
    case ERROR_LOCK_VIOLATION: return "bestand vergrendeld door een ander programma";
    case ERROR_ACCESS_DENIED: return "geen toegang tot het bestand";
    case ERROR_NOT_READY: return "station niet gereed";
    default: return "lezen mislukt (fout " + std::to_string(error) + ")";
  }
}

WideString ReadPreviewText(const AnsiString& path, int64_t maxBytes, bool& cut) {
  // Only the part that is shown is read, and the few bytes after it that
  // finish a character the limit cuts: they still tell the encoding. A
  // text another program keeps open, even for writing (a log), is read as
  // it stands; what cannot be read is refused with the reason.
  std::string bytes;
  cut = false;
  size_t kept = 0;
  {
    const WideString wide = WidePathOf(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      throw ETextUnreadable("is een map");
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw ETextUnreadable(TextUnreadableReason(GetLastError()));
    auto closed = ScopeExit([&] { CloseHandle(file); });
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) throw ETextUnreadable(TextUnreadableReason(GetLastError()));
    const int64_t keep = maxBytes > 0 ? std::min<int64_t>(size.QuadPart, maxBytes) : size.QuadPart;
    cut = keep < size.QuadPart;
    const int64_t take = cut ? std::min<int64_t>(size.QuadPart, keep + 3) : keep;
    bytes.resize(static_cast<size_t>(take));
    // A file that shrinks meanwhile shows what it still holds.
    size_t got = 0;
    while (got < bytes.size()) {
      DWORD read = 0;
      const DWORD want = DWORD(std::min<size_t>(bytes.size() - got, 1u << 20));
      if (!ReadFile(file, bytes.data() + got, want, &read, nullptr))
        throw ETextUnreadable(TextUnreadableReason(GetLastError()));
      if (read == 0) break;
      got += read;
    }
    bytes.resize(got);
    kept = std::min(static_cast<size_t>(keep), got);
    cut = cut && got > kept;
  }
  // The encoding by the byte-order mark or by the shape of the bytes.
  const TTextJudgement judgement = JudgeTextEncoding(bytes, kept, cut);
  WideString decoded = DecodeJudgedText(bytes, judgement);
  // The bytes are let go before the shown text is built, so the text is
  // never held more than twice (decoded and shown) besides the window's own.
  std::string().swap(bytes);
  WideString text;
  text.reserve(decoded.size() + decoded.size() / 16);
  bool pendingCR = false;
  AppendShown(text, decoded.data(), decoded.size(), pendingCR);
  return text;
}

TTextCut LoadPreviewText(const AnsiString& path, TCustomMemo* memo, int64_t maxBytes) {
  bool cutBySize = false;
  WideString text = ReadPreviewText(path, maxBytes, cutBySize);
  size_t end = text.size();
  PreviewLayoutCost(text, &end);
  const bool cutByLayout = end < text.size();
  if (cutByLayout) text.resize(end);
  memo->SetText(text);
  return cutByLayout ? TTextCut::Layout : cutBySize ? TTextCut::Size : TTextCut::None;
}

}  // namespace kelnor
