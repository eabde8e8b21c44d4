/*
 * Converts text between UTF-16 and UTF-8, UTF-7 or a Windows code page, loads resource strings,
 * and chooses the default code page at startup. CodePageToWide and WideToCodePage are the common
 * entry points: they send UTF-7 and UTF-8 to the converters written here and leave other code
 * pages to Windows. Malformed input ends differently by route: strict UTF-8 yields an empty
 * string, lenient UTF-8 falls back byte by byte to the ANSI code page, and UTF-7 raises
 * EUniGeneralError. RegisterUnicodeUnits hands the start and stop functions of the Unicode units
 * to the framework.
 */
#include "UniSystem.h"

#include <cstdlib>

#include "framework/base/Startup.h"
#include "UniControls.h"
#include "UniForms.h"
#include "UniSysUtils.h"
#include "UniWindows.h"

namespace kelnor {

UINT DefaultUserCodePage = CP_THREAD_ACP;

void StartUniSystem() {
  OSVERSIONINFOEXA v = UniPlatformVersion();
  // CP_THREAD_ACP exists from Windows 2000 (NT 5.0) on and follows the thread's locale at each
  // conversion. Other systems get a fixed number, taken from the locale once at startup.
  if (v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion > 4)
    DefaultUserCodePage = CP_THREAD_ACP;
  else
    DefaultUserCodePage = CodePageOfLocale(GetThreadLocale());
}

void RegisterUnicodeUnits() {
  // The first two units have no stop function because their start functions only set plain globals
  // and hold nothing to release.
  RegisterUnit("UniSysUtils", urFormats + 10, &StartUniSysUtils, nullptr);
  RegisterUnit("UniSystem", urFormats + 11, &StartUniSystem, nullptr);
  RegisterUnit("UniControls", urFormats + 12, &StartUniControls, &StopUniControls);
  // After the application object: the companion hooks its window.
  RegisterUnit("UniForms", urApplication + 10, &StartUniForms, &StopUniForms);
}

UINT CodePageOfLocale(LCID locale) {
  // Room for five digits and the null. "1252" becomes 1252; a failed query leaves the buffer
  // empty, and that or any trailing non-digit falls back to the system's ANSI code page.
  char buffer[6] = {};
  GetLocaleInfoA(locale, LOCALE_IDEFAULTANSICODEPAGE, buffer, 6);
  buffer[5] = 0;
  char* end = nullptr;
  long value = std::strtol(buffer, &end, 10);
  if (end == buffer || *end != 0) return GetACP();
  return static_cast<UINT>(value);
}

WideString WideLoadResString(const TResStringRec* rec) {
  if (!rec || rec->Identifier == 0) return {};
  // A value of 65536 or more is not a resource number but the address of a null-terminated byte
  // string: UTF-8 when it starts with EF BB BF and has text after it, ANSI otherwise.
  if (rec->Identifier >= 65536) {
    std::string bytes(reinterpret_cast<const char*>(rec->Identifier));
    if (bytes.size() > 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return UTF8ToWide(bytes.substr(3));
    return CodePageToWide(bytes, CP_ACP);
  }
  HMODULE module = rec->Module ? *rec->Module : nullptr;
  // Room for 4096 units and the null; a failed load leaves an empty string.
  std::wstring buffer(4097, L'\0');
  int n = WideLoadString(module, static_cast<UINT>(rec->Identifier), buffer.data(), 4097);
  buffer.resize(n > 0 ? n : 0);
  return buffer;
}

// ---- UTF-8 --------------------------------------------------------------------

std::string WideToUTF8(const WideString& s) {
  std::string out;
  // Three bytes per unit is the worst case, since a surrogate pair needs four bytes for two units.
  out.reserve(s.size() * 3);
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    // A pair becomes one code point, and ++i consumes its low half: D83D DE00 gives 1F600, written
    // F0 9F 98 80. A surrogate without its partner takes the three-byte branch below, and
    // DecodeUTF8 reads that form back as the same unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// Decodes UTF-8; false on the first malformed sequence unless lenient, in
// which case such a byte is taken as one character of the ANSI code page.
bool DecodeUTF8(const std::string& s, WideString& out, bool lenient) {
  out.clear();
  out.reserve(s.size());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<wchar_t>(b);
      ++i;
      continue;
    }
    // Stays -1 for bytes that cannot start a sequence: 80 to BF and F5 to FF.
    int follow = -1;
    uint32_t c = 0;
    if (b >= 0xC0 && b <= 0xDF) {
      follow = 1;
      c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      follow = 2;
      c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      follow = 3;
      c = b & 0x07;
    }
    // The whole sequence must lie inside the string, so one cut off at the end is malformed and
    // the loop never reads past it.
    bool ok = follow > 0 && i + static_cast<size_t>(follow) < n;
    for (int k = 1; ok && k <= follow; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if (t < 0x80 || t > 0xBF) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    // Four bytes can also spell values outside the supplementary range: F4 90 80 80 would be
    // 110000.
    if (ok && follow == 3 && (c < 0x10000 || c > 0x10FFFF)) ok = false;
    // An overlong form (C1 81 for "A", E0 80 AF for "/", C0 80 for a null
    // that would end the text early) is no valid sequence.
    if (ok && ((follow == 1 && c < 0x80) || (follow == 2 && c < 0x800))) ok = false;
    if (ok) {
      if (c >= 0x10000) {
        c -= 0x10000;
        out += static_cast<wchar_t>(0xD800 + (c >> 10));
        out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      } else {
        out += static_cast<wchar_t>(c);
      }
      i += follow + 1;
      continue;
    }
    // Text already decoded is dropped as well, so a strict caller gets all or nothing.
    if (!lenient) {
      out.clear();
      return false;
    }
    // Only the first byte is consumed and decoding resumes at the next: in E9 41 42 the E9 goes
    // through the ANSI code page, then "A" and "B" are read normally.
    char byte = static_cast<char>(b);
    wchar_t w = 0;
    if (MultiByteToWideChar(CP_ACP, 0, &byte, 1, &w, 1) != 1) w = 0xFFFD;
    out += w;
    ++i;
  }
  return true;
}

}  // namespace

WideString UTF8ToWide(const std::string& s) {
  WideString out;
  DecodeUTF8(s, out, false);
  return out;
}

WideString UTF8ToWideLenient(const std::string& s) {
  WideString out;
  DecodeUTF8(s, out, true);
  return out;
}

// ---- UTF-7 --------------------------------------------------------------------

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const char kDirect[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789'(),-./:?";
const char kOptionalDirect[] = "!\"#$%&*;<=>@[]^_`{|}";
const char kSpaces[] = "\t\r\n ";

struct TUtf7Tables {
  // True means the character may not stand for itself and has to go into a base64 run. In
  // optionalMustShift the printable ones left true are the plus sign, the backslash and the tilde.
  bool safeMustShift[128];
  bool optionalMustShift[128];
  int base64Value[128];
  TUtf7Tables() {
    for (int i = 0; i < 128; ++i) {
      safeMustShift[i] = optionalMustShift[i] = true;
      base64Value[i] = -1;
    }
    for (const char* p = kDirect; *p; ++p) safeMustShift[int(*p)] = optionalMustShift[int(*p)] = false;
    for (const char* p = kSpaces; *p; ++p) safeMustShift[int(*p)] = optionalMustShift[int(*p)] = false;
    for (const char* p = kOptionalDirect; *p; ++p) optionalMustShift[int(*p)] = false;
    for (int i = 0; i < 64; ++i) base64Value[int(kBase64[i])] = i;
  }
};

const TUtf7Tables& Utf7Tables() {
  static const TUtf7Tables tables;
  return tables;
}

// Bits are appended below those already held and taken from the top.
struct TBitBuffer {
  uint32_t bits = 0;
  int held = 0;
  // held + n must stay within 32. Both converters drain the buffer after each append, so at most
  // 21 bits are held.
  void Append(uint32_t value, int n) {
    bits = (bits << n) | (value & ((1u << n) - 1));
    held += n;
  }
  uint32_t Take(int n) {
    held -= n;
    uint32_t v = (bits >> held) & ((1u << n) - 1);
    // Clears the bits just taken, so that what remains in bits is exactly the unread rest;
    // UTF7ToWide tests that rest for zero padding.
    bits &= held ? (1u << held) - 1 : 0;
    return v;
  }
};

}  // namespace

std::string WideToUTF7(const WideString& s) {
  if (s.empty()) return {};
  const TUtf7Tables& t = Utf7Tables();
  const size_t room = s.size() * 7;
  std::string out;
  out.reserve(room);
  auto put = [&](char c) {
    if (out.size() >= room) throw EUniInternalError("Buffer overflow");
    out += c;
  };
  bool inRun = false;
  TBitBuffer buf;
  // The extra pass at i == s.size() closes a run still open at the end of the text.
  for (size_t i = 0; i <= s.size(); ++i) {
    bool atEnd = i == s.size();
    wchar_t r = atEnd ? 0 : s[i];
    bool shift = !atEnd && (r > 127 || t.optionalMustShift[r]);
    if (shift && !inRun) {
      put('+');
      // Outside a run a plus sign is written as "+-"; inside one it is encoded like any other
      // unit.
      if (r == L'+') {
        put('-');
        continue;
      }
      inRun = true;
    }
    if (inRun) {
      // Closing pads with zero bits to a full digit. For U+00E9 the 16 bits give A and O, the last
      // four are padded to six and give k: "+AOk".
      if (shift)
        buf.Append(r, 16);
      else
        buf.Append(0, (6 - buf.held % 6) % 6);
      while (buf.held >= 6) put(kBase64[buf.Take(6)]);
      if (!shift) {
        // The "-" is needed only where the next character would be read as another digit or as the
        // terminator itself: U+00E9 then "a" gives "+AOk-a", but before a space the run just ends.
        if (!atEnd && (t.base64Value[r] >= 0 || r == L'-')) put('-');
        inRun = false;
      }
    }
    if (!atEnd && !shift) put(static_cast<char>(r));
  }
  return out;
}

WideString UTF7ToWide(const std::string& s) {
  if (s.empty()) return {};
  const TUtf7Tables& t = Utf7Tables();
  // No output unit takes less than one input byte, so the input length bounds the result.
  const size_t room = s.size();
  WideString out;
  out.reserve(room);
  bool malformed = false;
  auto put = [&](wchar_t c) {
    if (out.size() >= room) throw EUniInternalError("Buffer overflow");
    out += c;
  };
  bool inRun = false, justOpened = false, wroteUnit = false;
  TBitBuffer buf;
  for (size_t i = 0; i <= s.size();) {
    bool atEnd = i == s.size();
    unsigned char c = atEnd ? 0 : static_cast<unsigned char>(s[i]);
    if (inRun) {
      int v = (atEnd || c >= 128) ? -1 : t.base64Value[c];
      if (v >= 0) {
        buf.Append(static_cast<uint32_t>(v), 6);
        justOpened = false;
        while (buf.held >= 16) {
          put(static_cast<wchar_t>(buf.Take(16)));
          wroteUnit = true;
        }
        ++i;
        continue;
      }
      // The run closes here.
      if (justOpened && !atEnd && c == '-')
        put(L'+');
      else if (!wroteUnit)
        malformed = true;
      // Leftover bits may only be zero padding: "+AOk" leaves 00 and is accepted, "+AOl" leaves 01
      // and is malformed.
      if (buf.held > 0 && buf.bits != 0) malformed = true;
      inRun = false;
      buf = TBitBuffer();
      if (atEnd) break;
      if (c == '-' || c == '+') {
        ++i;
        continue;
      }
    }
    if (atEnd) break;
    if (c == '+') {
      inRun = true;
      justOpened = true;
      wroteUnit = false;
    } else {
      put(static_cast<wchar_t>(c));
      if (c >= 128) malformed = true;
    }
    ++i;
  }
  // Raised after the loop, so a caller never receives partly decoded text.
  if (malformed) throw EUniGeneralError("Invalid UTF7");
  return out;
}

// ---- Code pages -----------------------------------------------------------------

WideString CodePageToWide(const std::string& s, UINT codePage) {
  if (codePage == CP_UTF7) return UTF7ToWide(s);
  if (codePage == CP_UTF8) return UTF8ToWide(s);
  if (s.empty()) return {};
  // The first call measures and the second fills. The explicit length carries embedded nulls
  // through and adds no terminator to the result.
  int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return {};
  WideString out(static_cast<size_t>(n), L'\0');
  n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
  out.resize(n > 0 ? n : 0);
  return out;
}

std::string WideToCodePage(const WideString& s, UINT codePage) {
  if (codePage == CP_UTF7) return WideToUTF7(s);
  if (codePage == CP_UTF8) return WideToUTF8(s);
  if (s.empty()) return {};
  // Flags of 0 permit look-alike replacements, which IsWideCharMappable rules out; callers that
  // need an exact round trip should test their characters with it first.
  int n = WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  n = WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
  out.resize(n > 0 ? n : 0);
  return out;
}

// Works in place and stops at the first zero unit, so the buffer must be null-terminated. 0x4100
// becomes 0x0041; the cast drops the bits shifted above 16.
void SwapUTF16Bytes(wchar_t* buffer) {
  for (; *buffer; ++buffer) *buffer = static_cast<wchar_t>((*buffer >> 8) | (*buffer << 8));
}

}  // namespace kelnor
