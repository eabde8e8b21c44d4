/*
 * Converts shortcuts between a packed WORD, key plus shift bits, and text, and finds the character
 * a key or message stands for. KeyText is the one source of key names: ShortCutToText prints its
 * result and TextToShortCut tries it on one key code after another until a name fits, so both
 * directions agree. IsAccelChar compares a character with the one AccelCharOf finds in a caption.
 */
#include "framework/ui/ShortCut.h"

#include <cstdlib>
#include <cstring>

namespace kelnor {

namespace {
struct KeyName {
  WORD key;
  const char* name;
};
const KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},   {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"},  {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},   {VK_LEFT, "Left"},   {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},   {VK_INSERT, "Ins"},  {VK_DELETE, "Del"},
};

// Tries the fixed table first and the layout's character last; an empty result means that the key
// has no name.
AnsiString KeyText(WORD key) {
  for (const auto& k : kKeyNames)
    if (k.key == key) return k.name;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return AnsiString(1, static_cast<char>(key));
  if (key >= VK_F1 && key <= VK_F24) return "F" + std::to_string(key - VK_F1 + 1);
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) return "Num " + std::to_string(key - VK_NUMPAD0);
  switch (key) {
    case VK_MULTIPLY: return "Num *";
    case VK_ADD: return "Num +";
    case VK_SUBTRACT: return "Num -";
    case VK_DIVIDE: return "Num /";
    case VK_DECIMAL: return "Num .";
    default: break;
  }
  // Punctuation keys: the character the layout gives them.
  UINT ch = MapVirtualKeyA(key, MAPVK_VK_TO_CHAR) & 0x7FFF;
  if (ch >= 0x20 && ch < 0x7F) return AnsiString(1, static_cast<char>(ch));
  return "";
}

bool StartsWithText(const AnsiString& s, size_t pos, const char* word) {
  size_t n = std::strlen(word);
  // pos never exceeds the size, so the unsigned difference cannot wrap.
  if (s.size() - pos < n) return false;
  return _strnicmp(s.c_str() + pos, word, n) == 0;
}
}  // namespace

TShortCut ShortCut(WORD key, unsigned shift) {
  // Bits in the top four would later be read as shift flags, so such a key gives no shortcut. The
  // key "F" (0x46) with shift 4 gives 0x4046.
  if (key & 0xF000) return 0;
  TShortCut sc = key;
  if (shift & 1) sc |= scShift;
  if (shift & 4) sc |= scCtrl;
  if (shift & 2) sc |= scAlt;
  return sc;
}

void ShortCutToKey(TShortCut sc, WORD& key, unsigned& shift) {
  key = sc & 0x0FFF;
  shift = 0;
  if (sc & scShift) shift |= 1;
  if (sc & scCtrl) shift |= 4;
  if (sc & scAlt) shift |= 2;
}

AnsiString ShortCutToText(TShortCut sc) {
  AnsiString name = KeyText(sc & 0x0FFF);
  if (name.empty()) return "";
  AnsiString prefix;
  if (sc & scShift) prefix += "Shift+";
  if (sc & scCtrl) prefix += "Ctrl+";
  if (sc & scAlt) prefix += "Alt+";
  return prefix + name;
}

TShortCut TextToShortCut(const AnsiString& text) {
  TShortCut shift = 0;
  size_t pos = 0;
  for (;;) {
    if (StartsWithText(text, pos, "Shift+")) {
      shift |= scShift;
      pos += 6;
    } else if (StartsWithText(text, pos, "Ctrl+")) {
      shift |= scCtrl;
      pos += 5;
    } else if (StartsWithText(text, pos, "Alt+")) {
      shift |= scAlt;
      pos += 4;
    } else {
      break;
    }
  }
  AnsiString rest = text.substr(pos);
  if (rest.empty()) return 0;
  // The first code with the name wins. "ctrl+f" leaves "f" after the prefix, which matches "F" at
  // 0x46.
  for (WORD key = 8; key <= 255; ++key) {
    AnsiString name = KeyText(key);
    if (!name.empty() && _stricmp(name.c_str(), rest.c_str()) == 0) return static_cast<TShortCut>(key | shift);
  }
  return 0;
}

UINT KeyboardCodePage() {
  char buf[16] = {};
  // The low word of a layout handle is its language identifier.
  const LCID lcid = LOWORD(reinterpret_cast<UINT_PTR>(GetKeyboardLayout(0)));
  if (GetLocaleInfoA(lcid, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf) <= 0) return 0;
  const UINT cp = static_cast<UINT>(std::strtoul(buf, nullptr, 10));
  return IsValidCodePage(cp) ? cp : 0;
}

wchar_t CharOfCharMessage(WPARAM ch, bool wide) {
  if (wide) return static_cast<wchar_t>(ch & 0xFFFF);
  const char byte = static_cast<char>(ch & 0xFF);
  wchar_t out = 0;
  const UINT cp = KeyboardCodePage();
  // Without a known code page the system's own is used; a failed conversion gives 0.
  if (MultiByteToWideChar(cp ? cp : CP_ACP, 0, &byte, 1, &out, 1) != 1) return 0;
  return out;
}

wchar_t CharOfKey(WORD key) {
  if (key >= VK_F1 && key <= VK_F24) return 0;
  if (key >= VK_NUMPAD0 && key <= VK_DIVIDE) {
    if (GetKeyState(VK_MENU) < 0) return 0;
    if (key <= VK_NUMPAD9) return static_cast<wchar_t>(L'0' + (key - VK_NUMPAD0));
  }
  // The mask drops the dead-key flag in the top bit, so an accent key gives its accent.
  const UINT ch = MapVirtualKeyExW(key, MAPVK_VK_TO_CHAR, GetKeyboardLayout(0)) & 0xFFFF;
  if (ch < 0x20) return 0;
  // CharUpperW takes a single character in place of a pointer when the high part is zero.
  return static_cast<wchar_t>(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(ch)))));
}

wchar_t AccelCharOf(const WideString& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') return caption[i + 1];
    // Steps over the second half of "&&": "A && &B" gives "B".
    ++i;
  }
  return 0;
}

bool SameCharIgnoringCase(wchar_t a, wchar_t b) {
  const auto upper = [](wchar_t c) {
    return reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c))));
  };
  return upper(a) == upper(b);
}

bool IsAccelChar(wchar_t ch, const WideString& caption) {
  const wchar_t accel = AccelCharOf(caption);
  return accel && ch && SameCharIgnoringCase(accel, ch);
}

}  // namespace kelnor
