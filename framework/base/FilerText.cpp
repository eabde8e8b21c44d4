// The readable text form of component streams:
//
//   object Form1: TForm1
//     Caption = 'Hello'#13#10'world'
//     Items.Strings = (
//       'one'
//       'two')
//     Columns = <
//       item
//         Width = 40
//       end>
//     Data = {
//       0A0B0C}
//     object Button1: TButton [2]
//     end
//   end
//
// Text in single quotes; control characters and, in wide strings,
// characters above 127 as #n. A string with a #n above 255 reads back as a
// wide string.
#include <charconv>
#include <cmath>
#include <cstring>

#include "Filer.h"
#include "SysUtils.h"

namespace kelnor {

namespace {

// A thin layer over the output stream. Put writes the bytes as they stand, so the text stays in
// the ANSI code page and no line ends are converted.
class TextOut {
 public:
  explicit TextOut(TStream* s) : s_(s) {}
  void Put(const AnsiString& t) { s_->WriteBuffer(t.data(), static_cast<int64_t>(t.size())); }
  void NewLine() { Put("\r\n"); }
  void Indent(int level) { Put(AnsiString(static_cast<size_t>(level) * 2, ' ')); }

 private:
  TStream* s_;
};

// Uses std::to_chars, which ignores the locale and gives the shortest digits that read back to the
// same value. 40 comes out as "40" and gets ".0", since Parser would take bare digits for an
// integer and the value would change its type. The 'n' in the search set leaves "inf" and "nan" as
// they are.
AnsiString FloatText(long double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  AnsiString s(buf, r.ptr);
  // Keep it recognisable as a float when it reads back.
  if (s.find_first_of(".eEn") == AnsiString::npos) s += ".0";
  return s;
}

// Opens a quote only when a printable byte comes, so text that starts with a control character
// gives #13'a' with no empty quotes before it. A quote in the text is doubled: it's becomes
// 'it''s'. Bytes from 128 up stay in the quotes unchanged.
AnsiString QuoteAnsi(const AnsiString& s) {
  if (s.empty()) return "''";
  AnsiString out;
  bool inQuote = false;
  for (unsigned char c : s) {
    if (c < 32) {
      if (inQuote) out += '\'';
      inQuote = false;
      out += "#" + std::to_string(c);
    } else {
      if (!inQuote) out += '\'';
      inQuote = true;
      out += static_cast<char>(c);
      if (c == '\'') out += '\'';
    }
  }
  if (inQuote) out += '\'';
  return out;
}

// Works like QuoteAnsi but on UTF-16 units, so a character outside the basic plane becomes two
// numbers, such as #55357#56832, and Parser puts the two units back one by one. Text with nothing
// above 127 looks the same as an ANSI string and reads back as one.
AnsiString QuoteWide(const WideString& s) {
  if (s.empty()) return "''";
  AnsiString out;
  bool inQuote = false;
  for (wchar_t c : s) {
    if (c < 32 || c > 127) {
      if (inQuote) out += '\'';
      inQuote = false;
      out += "#" + std::to_string(static_cast<unsigned>(c));
    } else {
      if (!inQuote) out += '\'';
      inQuote = true;
      out += static_cast<char>(c);
      if (c == L'\'') out += '\'';
    }
  }
  if (inQuote) out += '\'';
  return out;
}

// Walks the binary stream with TReader and writes text as it goes. Object, Property and Value call
// each other just as the stream nests, and level is both the indent and the recursion depth.
class BinaryToText {
 public:
  BinaryToText(TStream* in, TStream* out) : r_(in), out_(out) {}

  void Run() {
    r_.ReadSignature();
    Object(0);
  }

 private:
  void Object(int level) {
    // The root is level 0. The check comes before anything is read, so a stream made of endless
    // children ends in a read error and not in a stack overflow.
    if (level > kMaxStreamNesting) r_.ReadError("Stream nested too deeply");
    unsigned flags;
    int pos;
    r_.ReadPrefix(flags, pos);
    AnsiString cls = r_.ReadStr();
    AnsiString name = r_.ReadStr();
    out_.Indent(level);
    out_.Put(flags & ffInherited ? "inherited " : flags & ffInline ? "inline " : "object ");
    // A component without a name is written as the class alone. TextToBinary tells the two forms
    // apart by the colon.
    if (!name.empty()) out_.Put(name + ": ");
    out_.Put(cls);
    if (flags & ffChildPos) out_.Put(" [" + std::to_string(pos) + "]");
    out_.NewLine();
    while (!r_.EndOfList()) Property(level + 1);
    // Takes the 0 byte that ends the properties. The children follow up to a second 0 byte, so
    // both ends must be read, in this order, or the next sibling is read from the wrong place.
    r_.ReadListEnd();
    while (!r_.EndOfList()) Object(level + 1);
    r_.ReadListEnd();
    out_.Indent(level);
    out_.Put("end");
    out_.NewLine();
  }

  void Property(int level) {
    out_.Indent(level);
    out_.Put(r_.ReadStr() + " = ");
    Value(level);
    out_.NewLine();
  }

  void Value(int level) {
    // Levels add up over objects and values. The deepest object is at level 128 and its property
    // values start at 129; 128 more levels below that give 257, which is 2 * 128 + 1. A collection
    // uses two levels for each step, because its items' properties are indented twice.
    if (level > 2 * kMaxStreamNesting + 1) r_.ReadError("Stream nested too deeply");
    switch (r_.NextValue()) {
      case vaList:
        // NextValue only looks at the type byte. The branches that take a value apart by hand must
        // consume it first; the typed Read calls in the other branches do so themselves.
        r_.ReadValue();
        out_.Put("(");
        // Each item goes on its own line one level deeper, and the bracket closes right behind the
        // last one. An empty list gives "()".
        while (!r_.EndOfList()) {
          out_.NewLine();
          out_.Indent(level + 1);
          Value(level + 1);
        }
        r_.ReadListEnd();
        out_.Put(")");
        break;
      case vaInt8:
      case vaInt16:
      case vaInt32:
      case vaInt64:
        // The stored width is not kept in the text. On the way back WriteInteger picks the
        // smallest type that holds the number.
        out_.Put(std::to_string(r_.ReadInt64()));
        break;
      case vaExtended:
        out_.Put(FloatText(r_.ReadFloat()));
        break;
      case vaSingle:
        // The suffix carries the type: without the "s" the number would read back as vaExtended.
        // "c" and "d" below do the same for currency and date.
        out_.Put(FloatText(r_.ReadSingle()) + "s");
        break;
      case vaCurrency: {
        // Currency is an integer scaled by 10000, so 123456 is written as 12.3456c. TextToBinary
        // multiplies and rounds to get 123456 again.
        long double c = static_cast<long double>(r_.ReadCurrency()) / 10000;
        out_.Put(FloatText(c) + "c");
        break;
      }
      case vaDate:
        out_.Put(FloatText(r_.ReadDate()) + "d");
        break;
      case vaString:
      case vaLString:
        out_.Put(QuoteAnsi(r_.ReadString()));
        break;
      case vaWString:
      case vaUTF8String:
        // Wide and UTF-8 strings share one text form, so the text no longer tells which of the two
        // types the stream had.
        out_.Put(QuoteWide(r_.ReadWideString()));
        break;
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
      case vaNull:
        out_.Put(r_.ReadIdent());
        break;
      case vaSet: {
        r_.ReadValue();
        out_.Put("[");
        bool first = true;
        // The names of a set are short strings ended by an empty one, not by a list end. The loop
        // condition reads the next name and stops on the empty one; first keeps the comma away
        // from the first name.
        for (AnsiString id; !(id = r_.ReadStr()).empty(); first = false) out_.Put((first ? "" : ", ") + id);
        out_.Put("]");
        break;
      }
      case vaBinary: {
        std::string data = r_.ReadBinary();
        out_.Put("{");
        static const char hex[] = "0123456789ABCDEF";
        // Starts a new line before byte 0 and then after every 32 bytes. Empty data gives "{}" on
        // the same line.
        for (size_t i = 0; i < data.size(); ++i) {
          if (i % 32 == 0) {
            out_.NewLine();
            out_.Indent(level + 1);
          }
          // The cast to unsigned matters: a plain char from 0x80 up may be negative, and the shift
          // would then give an index outside hex. 0x0A gives hex[0] and hex[10], "0A".
          unsigned char b = static_cast<unsigned char>(data[i]);
          out_.Put(AnsiString{hex[b >> 4], hex[b & 15]});
        }
        out_.Put("}");
        break;
      }
      case vaCollection:
        r_.ReadValue();
        out_.Put("<");
        while (!r_.EndOfList()) {
          out_.NewLine();
          out_.Indent(level + 1);
          out_.Put("item");
          // An item may have an integer in front of its property list. It is recognised by its
          // value type and written as "item [n]".
          if (r_.NextValue() == vaInt8 || r_.NextValue() == vaInt16 || r_.NextValue() == vaInt32)
            out_.Put(" [" + std::to_string(r_.ReadInteger()) + "]");
          out_.NewLine();
          // The properties of each item stand in a list of their own, inside the list of items.
          // This pair of begin and end belongs to the item; the ReadListEnd after the loop ends
          // the collection.
          r_.ReadListBegin();
          while (!r_.EndOfList()) Property(level + 2);
          r_.ReadListEnd();
          out_.Indent(level + 1);
          out_.Put("end");
        }
        r_.ReadListEnd();
        out_.Put(">");
        break;
    }
  }

  TReader r_;
  TextOut out_;
};

// ---- Text to binary ------------------------------------------------------------------

enum class Tok { End, Symbol, Integer, Float, String, Char };

// Splits the text into tokens with one token of look-ahead: token and the value fields describe
// the current token, and Next replaces them. Fields that do not belong to the current kind of
// token may still hold old values, so check token before using them.
class Parser {
 public:
  explicit Parser(TStream* in) {
    int64_t n = in->Size() - in->Position();
    text_.resize(static_cast<size_t>(n));
    if (n) in->ReadBuffer(text_.data(), n);
    // Loads the first token, so that TextToBinary can test the current token from the start.
    Next();
  }

  Tok token = Tok::End;
  AnsiString symbol;      // identifier, or the character for Tok::Char
  int64_t integer = 0;
  long double real = 0;
  char floatKind = 0;     // 0, 's', 'c', 'd'
  WideString wide;        // Tok::String
  AnsiString ansi;        // Tok::String, when isWide is false
  bool isWide = false;

  // line_ is the line the scan has reached, which is where the current token ends.
  [[noreturn]] void Error(const AnsiString& msg) const {
    throw EParserError(msg + " on line " + std::to_string(line_));
  }
  bool IsChar(char c) const { return token == Tok::Char && symbol.size() == 1 && symbol[0] == c; }
  void Expect(char c) {
    if (!IsChar(c)) Error(AnsiString("'") + c + "' expected");
    Next();
  }
  bool IsSymbol(const char* s) const { return token == Tok::Symbol && SameText(symbol, s); }
  AnsiString TakeSymbol() {
    if (token != Tok::Symbol) Error("Identifier expected");
    // The copy must be made before Next, which may overwrite symbol.
    AnsiString s = symbol;
    Next();
    return s;
  }
  // Reads binary {hex} content; the current token is '{'.
  std::string TakeBinary() {
    // Works on the raw characters, because hex such as 0A0B would be split into numbers and names
    // by Next. This relies on pos_ standing just behind the '{', where Next leaves it after a Char
    // token.
    std::string data;
    int nibble = -1;
    for (;;) {
      if (pos_ >= text_.size()) Error("'}' expected");
      char c = text_[pos_++];
      if (c == '}') break;
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
      int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (v < 0) Error("Invalid binary value");
      // nibble holds the first digit of a byte, or -1 when none is waiting. "0A" gives 0 and then
      // 0 * 16 + 10. White space may even stand between the two digits.
      if (nibble < 0) {
        nibble = v;
      } else {
        data += static_cast<char>(nibble * 16 + v);
        nibble = -1;
      }
    }
    // A digit left over means an odd number of digits.
    if (nibble >= 0) Error("Invalid binary value");
    // Moves past the '}', so the caller must not call Next again.
    Next();
    return data;
  }

  void Next() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                    text_[pos_] == '\n')) {
      if (text_[pos_] == '\n') ++line_;
      ++pos_;
    }
    // The position stays at the end, so further calls keep giving Tok::End. Loops that wait for a
    // closing word or bracket have to test for it.
    if (pos_ >= text_.size()) {
      token = Tok::End;
      return;
    }
    char c = text_[pos_];
    auto isAlpha = [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_'; };
    auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
    if (isAlpha(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && (isAlpha(text_[pos_]) || isDigit(text_[pos_]) || text_[pos_] == '.')) ++pos_;
      // Dots belong to the name, so "Items.Strings" is a single symbol and goes into the stream as
      // one property name.
      symbol = text_.substr(start, pos_ - start);
      token = Tok::Symbol;
    } else if (c == '\'' || c == '#') {
      ReadStringToken();
    } else if (isDigit(c) || ((c == '-' || c == '+') && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]))) {
      // A sign starts a number only when a digit follows; otherwise it becomes a Char token, which
      // Value refuses. Stepping over the first character here also lets the loop look at pos_ - 1.
      size_t start = pos_++;
      bool isFloat = false;
      // Accepts a sign only straight after an 'e', so 1e-5 is one number. The loop is generous
      // about the rest and leaves the real check to from_chars.
      while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == '.' || text_[pos_] == 'e' ||
                                      text_[pos_] == 'E' ||
                                      ((text_[pos_] == '-' || text_[pos_] == '+') &&
                                       (text_[pos_ - 1] == 'e' || text_[pos_ - 1] == 'E')))) {
        if (!isDigit(text_[pos_])) isFloat = true;
        ++pos_;
      }
      AnsiString num = text_.substr(start, pos_ - start);
      // std::from_chars accepts a leading minus but no plus.
      if (num[0] == '+') num.erase(0, 1);
      floatKind = 0;
      if (pos_ < text_.size() && (text_[pos_] == 's' || text_[pos_] == 'c' || text_[pos_] == 'd' ||
                                  text_[pos_] == 'S' || text_[pos_] == 'C' || text_[pos_] == 'D')) {
        // Setting bit 0x20 turns the letter into lower case. The suffix makes even whole digits a
        // float, so 40c is a currency value and not an integer.
        floatKind = static_cast<char>(text_[pos_] | 0x20);
        isFloat = true;
        ++pos_;
      }
      if (isFloat) {
        auto r = std::from_chars(num.data(), num.data() + num.size(), real);
        // The end pointer must be checked as well as the error code: for "1.2.3" from_chars
        // succeeds with 1.2 and stops at the second dot. A number out of range fails through the
        // error code.
        if (r.ec != std::errc() || r.ptr != num.data() + num.size()) Error("Invalid number " + num);
        token = Tok::Float;
      } else {
        auto r = std::from_chars(num.data(), num.data() + num.size(), integer);
        if (r.ec != std::errc() || r.ptr != num.data() + num.size()) Error("Invalid number " + num);
        token = Tok::Integer;
      }
    } else {
      symbol = AnsiString(1, c);
      token = Tok::Char;
      ++pos_;
    }
  }

 private:
  // 'text'#13'more' + 'next line': one string token.
  void ReadStringToken() {
    wide.clear();
    ansi.clear();
    isWide = false;
    for (;;) {
      if (pos_ < text_.size() && text_[pos_] == '\'') {
        ++pos_;
        for (;;) {
          // Quoted text may not run over the end of a line. Longer strings are continued with '+'
          // between closed pieces.
          if (pos_ >= text_.size() || text_[pos_] == '\n') Error("Unterminated string");
          char ch = text_[pos_++];
          if (ch == '\'') {
            // Two quotes in a row stand for one quote in the text; a single one closes the piece.
            if (pos_ < text_.size() && text_[pos_] == '\'') {
              ++pos_;
            } else {
              break;
            }
          }
          // Both forms are built side by side, because a #n further on can still turn the whole
          // token wide.
          ansi += ch;
          if (static_cast<unsigned char>(ch) < 128)
            wide += static_cast<wchar_t>(ch);
          else
            wide += AnsiToWide(AnsiString(1, ch));
        }
      } else if (pos_ < text_.size() && text_[pos_] == '#') {
        ++pos_;
        size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        if (start == pos_) Error("Invalid character");
        // Takes at most 8 digits, so std::stoul cannot overflow: 99999999 fits in 32 bits and is
        // then refused by the range check.
        unsigned long v = std::stoul(text_.substr(start, std::min<size_t>(pos_ - start, 8)));
        if (v > 0xFFFF) Error("Invalid character");
        // QuoteWide writes units above 127 as numbers, so such a number makes the token wide. The
        // ansi copy keeps just the low byte of it, but then TextToBinary uses wide.
        if (v > 127) isWide = true;
        ansi += static_cast<char>(v);
        wide += static_cast<wchar_t>(v);
      } else {
        // A '+' continues the string on the next line.
        size_t save = pos_;
        // The '+' can only be found by looking past the white space, so position and line are kept
        // to go back to.
        int saveLine = line_;
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\r' || text_[pos_] == '\n' ||
                                        text_[pos_] == '\t')) {
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        if (pos_ < text_.size() && text_[pos_] == '+') {
          ++pos_;
          while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\r' || text_[pos_] == '\n' ||
                                          text_[pos_] == '\t')) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
          }
          if (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) continue;
          Error("String expected");
        }
        // No '+' follows, so the string is complete. The line count goes back with the position,
        // or Next would count the same line ends twice.
        pos_ = save;
        line_ = saveLine;
        break;
      }
    }
    token = Tok::String;
  }

  std::string text_;
  size_t pos_ = 0;
  int line_ = 1;
};

// Reads tokens and writes the matching binary records in a single pass, with one method for each
// grammar rule. Each method starts on the first token of its part and leaves the current token
// just behind it. Output is written before the whole text is checked, so after an error the stream
// may hold the beginning of a component.
class TextToBinary {
 public:
  TextToBinary(TStream* in, TStream* out) : p_(in), w_(out) {}

  void Run() {
    w_.WriteSignature();
    Object();
  }

 private:
  // One level deeper for the rest of the block; beyond kMaxStreamNesting a
  // parser error.
  auto Nest() {
    if (++depth_ > kMaxStreamNesting) {
      // The guard that lowers the count does not exist yet at this point, so the count is put back
      // by hand before the error is thrown.
      --depth_;
      p_.Error("Nested too deeply");
    }
    // The caller must hold the result in a variable; a dropped guard would lower the count at
    // once.
    return ScopeExit([this] { --depth_; });
  }

  void Object() {
    // Objects and values share this one count, so a value deep inside nested objects starts with
    // their depth already used up.
    auto nest = Nest();
    unsigned flags = 0;
    if (p_.IsSymbol("inherited"))
      flags = ffInherited;
    else if (p_.IsSymbol("inline"))
      flags = ffInline;
    else if (!p_.IsSymbol("object"))
      p_.Error("'object' expected");
    p_.Next();
    // The text has the name first and the class second, the stream the other way round. The first
    // symbol is therefore taken as the class until a colon shows that it was the name. Without a
    // colon the name is written as an empty string.
    AnsiString name, cls = p_.TakeSymbol();
    if (p_.IsChar(':')) {
      p_.Next();
      name = cls;
      cls = p_.TakeSymbol();
    }
    int pos = 0;
    if (p_.IsChar('[')) {
      p_.Next();
      if (p_.token != Tok::Integer) p_.Error("Integer expected");
      pos = static_cast<int>(p_.integer);
      flags |= ffChildPos;
      p_.Next();
      p_.Expect(']');
    }
    w_.WritePrefix(flags, pos);
    w_.WriteStr(cls);
    w_.WriteStr(name);
    while (!p_.IsSymbol("end") && !p_.IsSymbol("object") && !p_.IsSymbol("inherited") && !p_.IsSymbol("inline")) {
      if (p_.token == Tok::End) p_.Error("'end' expected");
      Property();
    }
    w_.WriteListEnd();
    while (!p_.IsSymbol("end")) {
      if (p_.token == Tok::End) p_.Error("'end' expected");
      // Once a child has been read, just children may follow. A property after a child fails in
      // Object with "'object' expected", as the stream has no place for it.
      Object();
    }
    w_.WriteListEnd();
    p_.Next();
  }

  void Property() {
    w_.WriteStr(p_.TakeSymbol());
    p_.Expect('=');
    Value();
  }

  // Plain values are written and left inside the switch. Brackets arrive as Char tokens, break out
  // of it and are handled below.
  void Value() {
    auto nest = Nest();
    switch (p_.token) {
      case Tok::Integer:
        w_.WriteInteger(p_.integer);
        p_.Next();
        return;
      case Tok::Float:
        // The suffix selects the stream type. For currency the product is rounded, not cut, since
        // 12.3456 has no exact binary form and the product may fall just below 123456.
        if (p_.floatKind == 's')
          w_.WriteSingle(static_cast<float>(p_.real));
        else if (p_.floatKind == 'c')
          w_.WriteCurrency(static_cast<int64_t>(std::llround(p_.real * 10000)));
        else if (p_.floatKind == 'd')
          w_.WriteDate(static_cast<double>(p_.real));
        else
          w_.WriteFloat(p_.real);
        p_.Next();
        return;
      case Tok::String:
        if (p_.isWide)
          w_.WriteWideString(p_.wide);
        else
          w_.WriteString(p_.ansi);
        p_.Next();
        return;
      case Tok::Symbol:
        w_.WriteIdent(p_.symbol);
        p_.Next();
        return;
      case Tok::End:
        p_.Error("Value expected");
      case Tok::Char:
        break;
    }
    if (p_.IsChar('-') || p_.IsChar('+')) p_.Error("Invalid number");
    if (p_.IsChar('[')) {
      p_.Next();
      w_.WriteValue(vaSet);
      // Commas separate the names, and one before the closing bracket is accepted too. At the end
      // of the text TakeSymbol raises the error, so the loop needs no test of its own.
      while (!p_.IsChar(']')) {
        w_.WriteStr(p_.TakeSymbol());
        if (p_.IsChar(',')) p_.Next();
        else if (!p_.IsChar(']')) p_.Error("']' expected");
      }
      // The empty name ends the set; BinaryToText stops on it.
      w_.WriteStr("");
      p_.Next();
    } else if (p_.IsChar('(')) {
      p_.Next();
      w_.WriteListBegin();
      while (!p_.IsChar(')')) {
        if (p_.token == Tok::End) p_.Error("')' expected");
        Value();
      }
      w_.WriteListEnd();
      p_.Next();
    } else if (p_.IsChar('{')) {
      // TakeBinary has already moved past the '}', so this branch has no call to Next, unlike the
      // others.
      std::string data = p_.TakeBinary();
      w_.WriteBinary(data.data(), static_cast<int64_t>(data.size()));
    } else if (p_.IsChar('<')) {
      p_.Next();
      w_.WriteValue(vaCollection);
      while (!p_.IsChar('>')) {
        if (!p_.IsSymbol("item")) p_.Error("'item' expected");
        p_.Next();
        if (p_.IsChar('[')) {
          p_.Next();
          if (p_.token != Tok::Integer) p_.Error("Integer expected");
          w_.WriteInteger(p_.integer);
          p_.Next();
          p_.Expect(']');
        }
        // The item's properties get their own list, even when there are none, because the reader
        // expects a list begin after each item.
        w_.WriteListBegin();
        while (!p_.IsSymbol("end")) {
          if (p_.token == Tok::End) p_.Error("'end' expected");
          Property();
        }
        w_.WriteListEnd();
        p_.Next();
      }
      w_.WriteListEnd();
      p_.Next();
    } else {
      p_.Error("Invalid property value");
    }
  }

  Parser p_;
  TWriter w_;
  int depth_ = 0;
};

}  // namespace

void ObjectBinaryToText(TStream* input, TStream* output) { BinaryToText(input, output).Run(); }

void ObjectTextToBinary(TStream* input, TStream* output) { TextToBinary(input, output).Run(); }

}  // namespace kelnor
