/*
 * Creates output folders, reads the logged-on user's name, recodes cell texts byte by byte or
 * through UTF-16, sends mail through a replaceable function, and stores font settings as text. The
 * folder functions recurse from a path up to its first existing ancestor and create folders on the
 * way back. The wide UTF-8 overload sizes a buffer and leaves the encoding to UnicodeToUtf8, while
 * the byte overload goes through the Windows converter. The only state kept between calls is the
 * mail library name and the mail sender.
 */
#include "DseUtils.h"

#include "framework/base/Alignment.h"
#include "framework/base/Files.h"

namespace kelnor {

bool ForceFolders(AnsiString path) {
  if (path.empty()) return true;
  if (path.back() == '\\' || path.back() == '/') path.pop_back();
  // Paths under three characters, such as "C:", count as present, which also ends the recursion at
  // a drive.
  if (path.size() < 3 || DirectoryExists(path)) return true;
  AnsiString parent = ExtractFileDir(path);
  // A root can be its own parent; without this test the recursion would not end.
  if (parent == path) return true;
  bool ok = ForceFolders(parent);
  // The parent has to be handled first because CreateDirectoryW makes only the last folder of a
  // path. It is tried even when the parent reported failure, but the result is then false.
  return CreateDirectoryW(WidePathOf(path).c_str(), nullptr) != 0 && ok;
}

void EnsureFileFolder(const AnsiString& fileName) {
  AnsiString dir = ExtractFileDir(fileName);
  if (!dir.empty() && !DirectoryExists(dir)) ForceFolders(dir);
}

AnsiString GetCurrentUserName() {
  // A user name is a name too: one the code page lacks stays whole.
  wchar_t buffer[512] = {};
  // The size goes in as wide characters, not bytes, and includes the terminating zero.
  DWORD size = 512;
  if (!GetUserNameW(buffer, &size)) return AnsiString();
  return PathTextOf(buffer);
}

AnsiString OemText(const AnsiString& text) {
  if (text.empty()) return text;
  AnsiString out(text.size(), '\0');
  // The call takes a length, so zero bytes inside the text are converted like others and no
  // terminator is needed.
  CharToOemBuffA(text.data(), out.data(), static_cast<DWORD>(text.size()));
  return out;
}

namespace {

// Indexed by the byte minus 32, so the 95 entries serve bytes 32 to 126 and their order must not
// change.
const uint8_t EbcdicPrintable[95] = {
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x7D, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x6A, 0xD0, 0xA1,
};

}  // namespace

AnsiString EbcdicText(const AnsiString& text) {
  AnsiString out(text);
  for (char& c : out) {
    // Where char is signed, bytes from 128 up would be negative and miss both tests below without
    // this cast.
    auto b = static_cast<uint8_t>(c);
    if (b >= 127)
      c = static_cast<char>(0x4B);
    else if (b >= 32)
      c = static_cast<char>(EbcdicPrintable[b - 32]);
  }
  return out;
}

AnsiString Utf8EncodeText(const AnsiString& text) {
  if (text.empty()) return text;
  WideString w = AnsiToWide(text);
  // The first call only measures. Passing the exact length keeps a terminating zero out of the
  // count; a length of 0 would make the call fail, hence the early return for empty text.
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  AnsiString out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

AnsiString& MailLibraryName() {
  // Callers get a reference to this one string, so an assignment through it holds for later calls.
  static AnsiString name = "MAPI32.DLL";
  return name;
}

TDseMailSender& MailSender() {
  static TDseMailSender send = [](HWND owner, const AnsiString& library, MapiMessage& message,
                                  unsigned long flags) {
    HMODULE mapi = LoadLibraryA(library.c_str());
    if (!mapi) return -1;
    auto call = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(mapi, "MAPISendMail")));
    const int result = call ? static_cast<int>(call(0, reinterpret_cast<ULONG_PTR>(owner), &message, flags, 0)) : 1;
    // The library may be released only after the call has returned, since the called code lives in
    // it.
    FreeLibrary(mapi);
    return result;
  };
  return send;
}

AnsiString Utf8EncodeText(const WideString& text) {
  // Three bytes per UTF-16 unit is the upper limit: a surrogate pair takes four bytes for two
  // units. The extra byte holds the closing zero.
  AnsiString out(text.size() * 3 + 1, '\0');
  const int n = UnicodeToUtf8(out.data(), static_cast<int>(out.size()), text.data(), static_cast<int>(text.size()));
  // The count includes the zero byte, which is dropped here: "é" gets a 4-byte buffer, returns 3
  // and keeps 2 bytes.
  out.resize(n < 1 ? 0 : static_cast<size_t>(n - 1));
  return out;
}

int UnicodeToUtf8(char* dest, int size, const wchar_t* source, int count) {
  if (!source) return 0;
  auto isHigh = [](unsigned c) { return c >= 0xD800 && c < 0xDC00; };
  auto isLow = [](unsigned c) { return c >= 0xDC00 && c < 0xE000; };
  // The code point at i and the units it takes.
  auto codeAt = [&](int i, int& units) -> unsigned {
    const unsigned c = static_cast<uint16_t>(source[i]);
    units = 1;
    if (isHigh(c) && i + 1 < count && isLow(static_cast<uint16_t>(source[i + 1]))) {
      units = 2;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      return 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(source[i + 1]) - 0xDC00);
    }
    return c;
  };
  auto lengthOf = [](unsigned cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; };
  if (!dest) {
    int bytes = 0;
    for (int i = 0; i < count;) {
      int units;
      bytes += lengthOf(codeAt(i, units));
      i += units;
    }
    // Both passes use codeAt and lengthOf, so a buffer of this size holds the whole text and its
    // zero.
    return bytes + 1;
  }
  if (size <= 0) return 0;
  int at = 0;
  for (int i = 0; i < count;) {
    int units;
    const unsigned cp = codeAt(i, units);
    const int n = lengthOf(cp);
    // Ends the loop instead of skipping, so a shorter character further on is not written after a
    // gap.
    if (at + n > size) break;
    if (n == 1) {
      dest[at++] = static_cast<char>(cp);
    } else if (n == 2) {
      dest[at++] = static_cast<char>(0xC0 | (cp >> 6));
      dest[at++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (n == 3) {
      dest[at++] = static_cast<char>(0xE0 | (cp >> 12));
      dest[at++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      dest[at++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // 0x1F600 becomes F0 9F 98 80.
      dest[at++] = static_cast<char>(0xF0 | (cp >> 18));
      dest[at++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      dest[at++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      dest[at++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    i += units;
  }
  if (at >= size) at = size - 1;  // the zero byte replaces the last byte of a full buffer
  dest[at] = '\0';
  return at + 1;
}

AnsiString HexText(const AnsiString& text, bool encode) {
  static const char* digits = "0123456789ABCDEF";
  AnsiString out;
  if (encode) {
    for (char c : text) {
      const auto b = static_cast<uint8_t>(c);
      out += digits[b >> 4];
      out += digits[b & 15];
    }
    return out;
  }
  // Written as i + 1 < size because size() - 1 would wrap around on an empty text.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const AnsiString pair = text.substr(i, 2);
    auto digit = [&](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      throw EConvertError("'" + pair + "' is not a valid hexadecimal value");
    };
    out += static_cast<char>(digit(pair[0]) * 16 + digit(pair[1]));
  }
  return out;
}

AnsiString FontToText(int alignment, TColor color, TFont* font) {
  // The order of the items must match the case numbers in TextToFont. Colours go out as signed
  // numbers, so one with its top bit set still reads back into an int.
  return IntToStr(alignment) + "," + IntToStr(static_cast<int32_t>(color)) + "," + font->Name() + "," +
         IntToStr(font->Charset()) + "," + IntToStr(static_cast<int32_t>(font->Color())) + "," +
         IntToStr(font->Size()) + "," + IntToStr(static_cast<int>(font->Style()));
}

void TextToFont(int& alignment, TColor& color, TFont* font, const AnsiString& text) {
  try {
    AnsiString rest = text;
    for (int item = 0; item < 7; ++item) {
      const size_t comma = rest.find(',');
      const bool last = item == 6;
      if (comma == AnsiString::npos && !last) {
        // Without its ",", the item is the last one read.
        if (Trim(rest).empty()) return;
      }
      const AnsiString piece = Trim(comma == AnsiString::npos ? rest : rest.substr(0, comma));
      rest = comma == AnsiString::npos ? AnsiString() : rest.substr(comma + 1);
      int n = 0;
      const bool number = TryStrToInt(piece, n);
      // An empty item still uses up its position: ",255" keeps the alignment and sets the colour
      // to 255.
      if (!piece.empty()) {
        switch (item) {
          // The range is checked before the value is stored, so a number outside it leaves the
          // alignment unchanged.
          case 0: if (number && n >= taLeftJustify && n <= taCenter) alignment = n; break;
          case 1: if (number) color = static_cast<TColor>(n); break;
          case 2: font->SetName(piece); break;
          case 3: if (number) font->SetCharset(static_cast<uint8_t>(n)); break;
          case 4: if (number) font->SetColor(static_cast<TColor>(n)); break;
          case 5: if (number) font->SetSize(n); break;
          case 6: if (number) font->SetStyle(static_cast<TFontStyles>(n)); break;
        }
      }
      if (comma == AnsiString::npos) return;
    }
  } catch (const Exception&) {
    // A damaged font text leaves the column as it was.
  }
}

}  // namespace kelnor
