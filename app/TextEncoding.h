// How the preview tells the encoding of a text file: by its byte-order
// mark, and without one by the shape of its bytes. Plain byte work, no
// window and no system call, so that every judgement can be checked on its
// own; only the decoding of a judged text asks the system for the code
// page's and UTF-8's characters.
#pragma once

#include <cstddef>
#include <string_view>

#include "framework/base/Object.h"

namespace kelnor {

enum class TTextEncoding { CodePage, Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// True when bytes are well-formed UTF-8 (no stray continuation bytes, no
// longer forms than needed, no surrogate halves); beyondAscii then says
// whether any character needed more than one byte.
bool IsStrictUtf8(std::string_view bytes, bool& beyondAscii);

// Where a text cut after count bytes (counted from from) ends on a whole
// character: no UTF-8 sequence, UTF-16 or UTF-32 unit or surrogate pair is
// split. A code page text is taken for UTF-8 here: only where a UTF-8
// sequence could be cut does the count move.
size_t WholeCharacters(std::string_view bytes, size_t from, size_t count, TTextEncoding encoding);

// The encoding of a text and the part of its bytes that holds characters.
struct TTextJudgement {
  TTextEncoding encoding = TTextEncoding::CodePage;
  size_t from = 0;   // after the byte-order mark
  size_t count = 0;  // bytes of whole characters from there
};

// Judges the first kept bytes of a text; cut: the file goes on after them,
// and bytes holds up to three more, which finish a character the cut
// splits. The byte-order mark names the encoding. Without one:
// - UTF-8 when the bytes are UTF-8 with characters beyond ASCII; a
//   character cut by the limit or by the end of the file is left out, and
//   the text stays UTF-8 when characters beyond ASCII stand before it, or
//   when the limit cut it and it has more than its first byte (at the
//   file's end, a character cut alone beyond ASCII is a code page letter
//   before a dash or a quote).
// - UTF-32 or UTF-16 of either byte order when the whole text has their
//   shape: NULs at its end are padding (each one still a character); in
//   the rest every unit is a character (no NUL, no unpaired surrogate,
//   hardly a control or private character), the zero bytes stand where
//   the encoding puts them (high bytes of the letters below U+0100; low
//   bytes of the ideographic space and of the ideograph one), the high
//   bytes gather in few values (one script's block, or CJK's) far more
//   than the low bytes do, and the units are not mostly two printable
//   ASCII characters side by side (which a text in the code page read as
//   UTF-16 is). A text without a zero byte only where chance cannot give
//   the shape: all its units of one script and bytes no code page text
//   holds (control characters); where every high byte is a tab, a line
//   feed or a CR, the bytes are a list of single characters of the code
//   page on lines (also ended by CR alone) or between tabs. Single
//   characters each on a line or between tabs, and names of ideographs,
//   kana or Hangul with blanks, tabs or line ends, are UTF-16, also where
//   their bytes are well-formed UTF-8 too.
// - the code page otherwise, stray NULs and all.
TTextJudgement JudgeTextEncoding(std::string_view bytes, size_t kept, bool cut);

// The characters of the judged part of bytes in the judged encoding:
// UTF-32 values that are no character as the replacement mark, UTF-16
// units as they stand, UTF-8 and the code page as the system reads them.
WideString DecodeJudgedText(std::string_view bytes, const TTextJudgement& judgement);

}  // namespace kelnor
