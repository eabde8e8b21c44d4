/*
 * Turns a filter text into an expression tree and evaluates that tree against a record. Lexer
 * splits the text into tokens, Parser builds the nodes by recursive descent, and Evaluator walks
 * them to a Variant, which IsTrue reduces to accept or refuse. Text constants take the type of the
 * field they are compared with during parsing, so evaluation need not convert them again.
 * ParseFilter keeps the tree for the table, and EvaluateFilter selects the record for one
 * evaluation and then puts the previous one back. Parser and evaluator share the limit on list
 * length.
 */
#include "mdExpr.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>

#include "framework/data/FormatSettings.h"

namespace kelnor {

namespace {

using PNode = std::unique_ptr<TmdExprNode>;

[[noreturn]] void FilterError(const char* message, int code) {
  throw EMemTableFilterError(Format(message, {code}));
}

[[noreturn]] void TooDeep() { DatabaseError(mdmsg::FilterTooDeep); }

// Counts one level of the parser's recursion for a block.
class DepthGuard {
 public:
  // The check comes before the increment: when TooDeep throws from here the destructor does not
  // run, so the count must not have been raised yet.
  explicit DepthGuard(int& depth) : depth_(depth) {
    if (depth_ >= kMaxFilterDepth) TooDeep();
    ++depth_;
  }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

// Makes child an operand of n; the tree may grow no deeper than the
// evaluation's recursion can take.
void AddArg(TmdExprNode* n, std::unique_ptr<TmdExprNode> child) {
  // The parser's own guard does not see every deep tree. A chain such as a OR b OR c is built in a
  // loop, without recursion, yet each step puts the tree so far one level lower. Tracking the
  // depth here catches such chains before Eval has to recurse through them.
  n->Depth = std::max(n->Depth, child->Depth + 1);
  if (n->Depth > kMaxFilterDepth) TooDeep();
  n->Args.push_back(std::move(child));
}

// Types not listed count as text, so TypeConstant leaves a constant compared with such a field as
// it was written. A field type that needs typed constants must be listed here and also have a case
// in TypeConstant, whose default branch reads the text as a date.
bool IsTextField(const TField* f) {
  switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftBoolean:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: return false;
    default: return true;
  }
}

// A text constant compared with a field of another kind becomes a value of
// the field's type (read with the user's settings, as the field reads
// text); a text that is no such value is refused.
void TypeConstant(TmdExprNode* c, const TField* f) {
  // Computed operands and constants that are no longer text pass through unchanged, so callers may
  // hand over whatever node they parsed.
  if (c->Class != nodeCONST || !c->Value.IsStr() || IsTextField(f)) return;
  const AnsiString text = c->Value.AsString();
  const AnsiString trimmed = Trim(text);
  const TFieldType t = f->DataType();
  switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
      int64_t v;
      if (!TryStrToInt64(trimmed, v)) DatabaseErrorFmt(dbmsg::InvalidIntegerValue, {text, f->FieldName()});
      // Whole numbers beyond 32 bits are held as a double: '2147483647' stays an integer,
      // '3000000000' becomes a float constant.
      if (v >= INT32_MIN && v <= INT32_MAX) {
        c->ConstType = fldINT32;
        c->Value = Variant(static_cast<int>(v));
      } else {
        c->ConstType = fldFLOAT;
        c->Value = Variant(static_cast<double>(v));
      }
      return;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
      double v;
      if (!TryStrToFloat(trimmed, v)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, {text, f->FieldName()});
      c->ConstType = fldFLOAT;
      c->Value = Variant(v);
      return;
    }
    case ftBoolean: {
      bool v;
      if (SameText(trimmed, "True")) v = true;
      else if (SameText(trimmed, "False")) v = false;
      else DatabaseErrorFmt(dbmsg::InvalidBoolValue, {text, f->FieldName()});
      c->ConstType = fldBOOL;
      c->Value = Variant(v);
      return;
    }
    case ftTime: {
      TDateTime v;
      if (!TryStrToTime(trimmed, v)) DatabaseErrorFmt(dbmsg::InvalidTimeValue, {text, f->FieldName()});
      c->ConstType = fldTIME;
      c->Value = Variant::FromDate(v);
      return;
    }
    default: {  // dates, date-times and time stamps
      TDateTime v;
      if (t == ftDate) {
        if (!TryStrToDate(trimmed, v)) DatabaseErrorFmt(dbmsg::InvalidDateValue, {text, f->FieldName()});
      } else {
        // StrToDateTime reports a bad text by throwing, unlike the Try functions used for the
        // other types. The catch turns that into the same kind of error, naming the text and the
        // field.
        try {
          v = StrToDateTime(trimmed);
        } catch (const EConvertError&) {
          DatabaseErrorFmt(dbmsg::InvalidDateValue, {text, f->FieldName()});
        }
      }
      c->ConstType = t == ftDate ? fldDATE : fldDATETIME;
      c->Value = Variant::FromDate(v);
      return;
    }
  }
}

// ---- Tokens --------------------------------------------------------------------------------

enum TokenKind { tkEnd, tkName, tkField, tkText, tkNumber, tkSymbol };

// For a quoted text or a bracketed field, text holds the content without its delimiters. Keywords
// have no kind of their own: they arrive as tkName and the parser tells them apart by position.
struct Token {
  TokenKind kind = tkEnd;
  AnsiString text;
  AnsiString value;  // a number's digits with a point for its separator
};

// Keeps exactly one token of lookahead. The constructor reads the first token, so Current is valid
// at once and a bad first token already throws there. The source string is held by reference and
// must outlive the lexer.
class Lexer {
 public:
  explicit Lexer(const AnsiString& s) : s_(s) { Next(); }
  const Token& Current() const { return tok_; }

  void Next() {
    SkipBlanks();
    tok_ = Token();
    if (p_ >= s_.size()) return;
    char c = s_[p_];
    if (c == '\'') {
      tok_.kind = tkText;
      ++p_;
      for (;;) {
        if (p_ >= s_.size()) DatabaseError("Unterminated string in filter expression");
        if (s_[p_] == '\'') {
          // A doubled quote stands for one quote inside the text, so 'it''s' yields it's. It has
          // to be tested before the closing quote, or the text would end at the first of the pair.
          if (p_ + 1 < s_.size() && s_[p_ + 1] == '\'') {
            tok_.text += '\'';
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        tok_.text += s_[p_++];
      }
      return;
    }
    if (c == '[') {
      // The name runs to the first ']' and has no escape for that character. Because the result is
      // tkField and not tkName, a field called AND or NULL can be reached by writing it in
      // brackets.
      size_t e = s_.find(']', p_ + 1);
      if (e == AnsiString::npos) DatabaseError("Missing ']' in filter expression");
      tok_.kind = tkField;
      tok_.text = s_.substr(p_ + 1, e - p_ - 1);
      p_ = e + 1;
      return;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      // Digits with the user's decimal separator (or a point, which reads
      // the same everywhere). Only a separator between two digits belongs
      // to the number: under a decimal comma 1,5 is one number and a list
      // of numbers is written with a blank after each comma, as in (1, 5).
      // The text keeps the number as written; the value is read with a
      // point.
      const char dec = FormatSettings().DecimalSeparator;
      tok_.kind = tkNumber;
      bool point = false;
      while (p_ < s_.size()) {
        char d = s_[p_];
        if (std::isdigit(static_cast<unsigned char>(d))) {
          tok_.text += d;
          tok_.value += d;
        } else if (!point && (d == '.' || d == dec) && p_ + 1 < s_.size() &&
                   std::isdigit(static_cast<unsigned char>(s_[p_ + 1]))) {
          tok_.text += d;
          tok_.value += '.';
          point = true;
        } else {
          break;
        }
        ++p_;
      }
      return;
    }
    // Bytes from 128 up count as letters, which keeps names with non-ASCII characters in one
    // token. The casts to unsigned char matter, since isalpha and isalnum are undefined for
    // negative values.
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 128) {
      tok_.kind = tkName;
      while (p_ < s_.size()) {
        unsigned char d = static_cast<unsigned char>(s_[p_]);
        if (!(std::isalnum(d) || d == '_' || d >= 128)) break;
        tok_.text += s_[p_++];
      }
      return;
    }
    tok_.kind = tkSymbol;
    // The two-character symbols are tried first; otherwise <= would come out as < followed by =
    // and the comparison would fail to parse.
    static const char* const twoChar[] = {"<=", ">=", "<>"};
    for (const char* t : twoChar)
      if (s_.compare(p_, 2, t) == 0) {
        tok_.text = t;
        p_ += 2;
        return;
      }
    if (AnsiString("()*+,-/<=>").find(c) == AnsiString::npos)
      DatabaseError(Format("Invalid character '%s' in filter expression", {AnsiString(1, c)}));
    tok_.text = AnsiString(1, c);
    ++p_;
  }

  bool IsWord(const char* w) const { return tok_.kind == tkName && SameText(tok_.text, w); }
  bool IsSymbol(const char* s) const { return tok_.kind == tkSymbol && tok_.text == s; }

 private:
  // Blanks and comments may alternate, hence the loop. A comment without its end mark swallows the
  // rest of the text. At the end of the text p_ equals the size, which compare still accepts as a
  // position.
  void SkipBlanks() {
    for (;;) {
      while (p_ < s_.size() && static_cast<unsigned char>(s_[p_]) <= ' ') ++p_;
      if (s_.compare(p_, 2, "/*") == 0) {
        size_t e = s_.find("*/", p_ + 2);
        p_ = e == AnsiString::npos ? s_.size() : e + 2;
        continue;
      }
      break;
    }
  }

  const AnsiString& s_;
  size_t p_ = 0;
  Token tok_;
};

// ---- Parser ----------------------------------------------------------------------------------

class Parser {
 public:
  Parser(TmdCustomMemTable* table, const AnsiString& text, TFilterOptions options)
      : table_(table), lex_(text), options_(options) {}

  // Checks that the whole text was used. ParseOr stops at the first token it cannot continue with,
  // so without this test the tail of A = 1 B = 2 would be dropped silently.
  PNode Parse() {
    PNode n = ParseOr();
    if (lex_.Current().kind != tkEnd) DatabaseError("Filter expression incorrectly terminated");
    return n;
  }

 private:
  static PNode Make(TmdNodeClass cls, TmdCanOperator op) {
    auto n = std::make_unique<TmdExprNode>();
    n->Class = cls;
    n->Operator = op;
    return n;
  }
  static PNode Binary(TmdCanOperator op, PNode a, PNode b) {
    PNode n = Make(nodeBINARY, op);
    AddArg(n.get(), std::move(a));
    AddArg(n.get(), std::move(b));
    return n;
  }

  // The Parse methods call each other from the loosest operator to the tightest: OR, AND, NOT,
  // comparison, + and -, * and /, unary minus, primary. Parentheses and function arguments come
  // back in through this method, so guarding the depth here covers them. ParseNot and ParseUnary
  // call themselves directly and need guards of their own.
  PNode ParseOr() {
    DepthGuard level(depth_);
    PNode n = ParseAnd();
    while (lex_.IsWord("OR")) {
      lex_.Next();
      n = Binary(coOR, std::move(n), ParseAnd());
    }
    return n;
  }
  PNode ParseAnd() {
    PNode n = ParseNot();
    while (lex_.IsWord("AND")) {
      lex_.Next();
      n = Binary(coAND, std::move(n), ParseNot());
    }
    return n;
  }
  // NOT takes the whole comparison after it, so NOT A = 1 means NOT (A = 1). It is accepted only
  // in front of a comparison: A NOT IN (1) is refused, while NOT A IN (1) parses.
  PNode ParseNot() {
    if (lex_.IsWord("NOT")) {
      DepthGuard level(depth_);
      lex_.Next();
      PNode n = Make(nodeUNARY, coNOT);
      AddArg(n.get(), ParseNot());
      return n;
    }
    return ParseCompare();
  }

  // Reads at most one comparison. In A < B < C the second < stays unread and the caller reports
  // it. With no operator the operand itself is returned, which lets a boolean field or a function
  // stand alone as a condition.
  PNode ParseCompare() {
    PNode left = ParseAdd();
    static const struct {
      const char* sym;
      TmdCanOperator op;
    } ops[] = {{"=", coEQ}, {"<>", coNE}, {"<", coLT}, {">", coGT}, {"<=", coLE}, {">=", coGE}};
    for (const auto& o : ops)
      if (lex_.IsSymbol(o.sym)) {
        lex_.Next();
        // NULL has to be caught before the right operand is parsed, because ParsePrimary refuses
        // it. A = NULL becomes the same blank test as A IS NULL, and A <> NULL the same as A IS
        // NOT NULL; an ordinary comparison with a null would be false for every record.
        if (lex_.IsWord("NULL")) {
          if (o.op != coEQ && o.op != coNE) DatabaseError("Operation not applicable to NULL");
          lex_.Next();
          PNode n = Make(nodeUNARY, o.op == coEQ ? coISBLANK : coNOTBLANK);
          AddArg(n.get(), std::move(left));
          return n;
        }
        return MakeComparison(o.op, std::move(left), ParseAdd());
      }
    if (lex_.IsWord("LIKE")) {
      lex_.Next();
      return MakeComparison(coLIKE, std::move(left), ParseAdd());
    }
    if (lex_.IsWord("IN")) {
      lex_.Next();
      if (!lex_.IsSymbol("(")) DatabaseError("'(' expected after IN");
      lex_.Next();
      PNode list = Make(nodeLISTELEM, coLISTELEM2);
      for (;;) {
        PNode element = ParseAdd();
        // Elements are typed one by one, as the right side of = would be. For an integer field, IN
        // ('1', '2') therefore holds the numbers 1 and 2.
        if (left->Class == nodeFIELD) TypeConstant(element.get(), left->Field);
        AddArg(list.get(), std::move(element));
        if (static_cast<int>(list->Args.size()) > kMaxFilterListValues)
          throw EMemTableFilterError(Format(mdmsg::TooManyListValues, {kMaxFilterListValues}));
        if (lex_.IsSymbol(",")) {
          lex_.Next();
          continue;
        }
        break;
      }
      if (!lex_.IsSymbol(")")) DatabaseError("')' expected");
      lex_.Next();
      return Binary(coIN, std::move(left), std::move(list));
    }
    if (lex_.IsWord("IS")) {
      lex_.Next();
      bool negated = false;
      if (lex_.IsWord("NOT")) {
        negated = true;
        lex_.Next();
      }
      if (!lex_.IsWord("NULL")) DatabaseError("NULL expected after IS");
      lex_.Next();
      PNode n = Make(nodeUNARY, negated ? coNOTBLANK : coISBLANK);
      AddArg(n.get(), std::move(left));
      return n;
    }
    return left;
  }

  // A text field compared with a text constant becomes a text comparison
  // with options when the filter is case-insensitive or the text asks for a
  // partial match ("abc*"). A text constant compared with a field of
  // another kind takes that field's type.
  PNode MakeComparison(TmdCanOperator op, PNode left, PNode right) {
    // The mask of a LIKE must stay text even when the field is a number or a date, so it is not
    // typed.
    if (op != coLIKE) {
      if (left->Class == nodeFIELD) TypeConstant(right.get(), left->Field);
      if (right->Class == nodeFIELD) TypeConstant(left.get(), right->Field);
    }
    if ((op == coEQ || op == coNE || op == coLIKE) && left->Class == nodeFIELD && right->Class == nodeCONST &&
        right->Value.IsStr()) {
      AnsiString text = right->Value.AsString();
      bool caseIns = (options_ & foCaseInsensitive) != 0;
      // Only a star at the very end asks for a partial match, and a lone '*' is an ordinary text.
      // For 'abc*' the star is removed and PartialLength becomes 3, the number of leading
      // characters that Compare looks at.
      bool partial = op != coLIKE && text.size() > 1 && text.back() == '*' && !(options_ & foNoPartialCompare);
      // An empty text goes to the plain comparison below.
      if (!text.empty() && (caseIns || partial)) {
        PNode n = Make(nodeCOMPARE, op);
        n->CaseInsensitive = caseIns;
        if (partial) {
          text.pop_back();
          n->PartialLength = static_cast<int>(text.size());
          right->Value = Variant(text);
        }
        AddArg(n.get(), std::move(left));
        AddArg(n.get(), std::move(right));
        return n;
      }
    }
    return Binary(op, std::move(left), std::move(right));
  }

  // The loop makes the operators group from the left: 10 - 4 - 3 becomes (10 - 4) - 3, which is 3.
  // Recursing for the right side would give 9. ParseMul works the same way.
  PNode ParseAdd() {
    PNode n = ParseMul();
    for (;;) {
      if (lex_.IsSymbol("+")) {
        lex_.Next();
        n = Binary(coADD, std::move(n), ParseMul());
      } else if (lex_.IsSymbol("-")) {
        lex_.Next();
        n = Binary(coSUB, std::move(n), ParseMul());
      } else {
        return n;
      }
    }
  }
  PNode ParseMul() {
    PNode n = ParseUnary();
    for (;;) {
      if (lex_.IsSymbol("*")) {
        lex_.Next();
        n = Binary(coMUL, std::move(n), ParseUnary());
      } else if (lex_.IsSymbol("/")) {
        lex_.Next();
        n = Binary(coDIV, std::move(n), ParseUnary());
      } else {
        return n;
      }
    }
  }
  // The lexer has no signed numbers, so -5 is a minus node over the constant 5. TypeConstant does
  // not see such a node as a constant and leaves it alone.
  PNode ParseUnary() {
    if (lex_.IsSymbol("-")) {
      DepthGuard level(depth_);
      lex_.Next();
      PNode n = Make(nodeUNARY, coMINUS);
      AddArg(n.get(), ParseUnary());
      return n;
    }
    return ParsePrimary();
  }

  PNode FieldNode(const AnsiString& name) {
    TField* f = table_->FieldByName(name);  // "Field 'x' not found"
    PNode n = Make(nodeFIELD, coFIELD2);
    n->Name = name;
    // The node keeps a plain pointer to the field and does not own it, so the tree may be
    // evaluated only while that field exists.
    n->Field = f;
    return n;
  }

  PNode ParsePrimary() {
    // A copy is needed, since Next overwrites the lexer's current token while its text is still in
    // use here.
    Token t = lex_.Current();
    switch (t.kind) {
      case tkEnd: DatabaseError("Filter expression incorrectly terminated");
      case tkText: {
        lex_.Next();
        PNode n = Make(nodeCONST, coCONST2);
        n->ConstType = fldZSTRING;
        n->Value = Variant(t.text);
        return n;
      }
      case tkNumber: {
        lex_.Next();
        PNode n = Make(nodeCONST, coCONST2);
        // The number as written, for SUBSTRING's start argument.
        n->Name = t.text;
        // Up to nine digits, at most 999999999, always fit an int. Ten digits or more become a
        // double even where an int would hold them, as with 1234567890.
        if (t.value.find('.') == AnsiString::npos && t.value.size() < 10) {
          n->ConstType = fldINT32;
          n->Value = Variant(static_cast<int>(std::stol(t.value)));
        } else {
          // Hundreds of digits make no double: a parse error, not a
          // conversion failure escaping the parser.
          double v = 0;
          // from_chars ignores the locale and expects a point, which is why it reads value and not
          // text.
          const auto r = std::from_chars(t.value.data(), t.value.data() + t.value.size(), v);
          if (r.ec != std::errc() || !std::isfinite(v))
            DatabaseError(Format("Number out of range in filter expression: %s", {t.text.substr(0, 40)}));
          n->ConstType = fldFLOAT;
          n->Value = Variant(v);
        }
        return n;
      }
      case tkField: lex_.Next(); return FieldNode(t.text);
      case tkName: {
        lex_.Next();
        // The next token decides what a name is: with '(' it is a function call, otherwise a
        // field. The function name is not checked here, so an unknown one parses and fails at its
        // first evaluation.
        if (lex_.IsSymbol("(")) {
          lex_.Next();
          PNode n = Make(nodeFUNC, coFUNC2);
          // Function compares names exactly, in upper case.
          n->Name = UpperCase(t.text);
          if (!lex_.IsSymbol(")")) {
            PNode list = Make(nodeLISTELEM, coLISTELEM2);
            for (;;) {
              AddArg(list.get(), ParseOr());
              if (static_cast<int>(list->Args.size()) > kMaxFilterListValues)
                throw EMemTableFilterError(Format(mdmsg::TooManyListValues, {kMaxFilterListValues}));
              if (!lex_.IsSymbol(",")) break;
              lex_.Next();
            }
            // One argument hangs directly under the function node, while several share a list
            // node. ParseOr does not return a bare list, so Arguments can tell the two shapes
            // apart by the class of the first child. A call with empty parentheses has no child at
            // all.
            if (list->Args.size() == 1) AddArg(n.get(), std::move(list->Args[0]));
            else AddArg(n.get(), std::move(list));
          }
          if (!lex_.IsSymbol(")")) DatabaseError("')' expected");
          lex_.Next();
          return n;
        }
        if (SameText(t.text, "NULL")) DatabaseError("Operation not applicable to NULL");
        return FieldNode(t.text);
      }
      case tkSymbol:
        if (t.text == "(") {
          lex_.Next();
          // Parentheses leave no node behind; they only decide how the tree is grouped.
          PNode n = ParseOr();
          if (!lex_.IsSymbol(")")) DatabaseError("')' expected");
          lex_.Next();
          return n;
        }
        DatabaseError(Format("Unexpected '%s' in filter expression", {t.text}));
    }
    DatabaseError("Filter expression incorrectly terminated");
  }

  TmdCustomMemTable* table_;
  Lexer lex_;
  TFilterOptions options_;
  int depth_ = 0;
};

// ---- Evaluation --------------------------------------------------------------------------------

bool IsNullish(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// Changes the letters a to z only and leaves other bytes as they are. Case-insensitive comparisons
// use AnsiUpperCase instead.
AnsiString AsciiCase(AnsiString s, bool upper) {
  for (char& c : s) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return s;
}

// A null, an empty value and a value that does not convert to a boolean all count as false. Only
// the conversion is covered: errors raised while the tree is evaluated happen earlier and reach
// the caller.
bool Truth(const Variant& v) {
  if (IsNullish(v)) return false;
  try {
    return v.AsBoolean();
  } catch (const Exception&) {
    return false;
  }
}

class Evaluator {
 public:
  Variant Eval(const TmdExprNode* n) {
    switch (n->Class) {
      case nodeFIELD:
        if (n->Operator != coFIELD2) FilterError(mdmsg::UnknownOperator, n->Operator);
        return n->Field->AsVariant();
      case nodeCONST: return Constant(n);
      case nodeUNARY: return Unary(n);
      case nodeBINARY: return BinaryOp(n);
      case nodeCOMPARE: return Compare(n);
      case nodeFUNC: return Function(n);
      case nodeLISTELEM: {
        std::vector<Variant> values;
        CollectList(n, values);
        // A list with one element yields that element as text instead of an array, which is why
        // coIN in BinaryOp also handles an operand that is not an array.
        if (values.size() == 1) return IsNullish(values[0]) ? Variant::Null() : Variant(VarToStr(values[0]));
        return Variant::Array(TVariantArray(values.begin(), values.end()));
      }
      default: FilterError(mdmsg::ClassOutOfRange, n->Class);
    }
  }

 private:
  Variant Constant(const TmdExprNode* n) {
    switch (n->ConstType) {
      case fldZSTRING:
      case fldWIDESTRING:
      case fldINT16:
      case fldINT32:
      case fldUINT16:
      case fldFLOAT:
      case fldBOOL:
      case fldDATE:
      case fldTIME:
      case fldDATETIME:
      case fldTIMESTAMP:
      case fldBCD: return n->Value;
      default: FilterError(mdmsg::UnknownFieldTypeCode, n->ConstType);
    }
  }

  void CollectList(const TmdExprNode* n, std::vector<Variant>& out) {
    for (const auto& a : n->Args) {
      if (a->Class == nodeLISTELEM) {
        CollectList(a.get(), out);
        continue;
      }
      // The list ends at its first empty element.
      Variant v = Eval(a.get());
      if (v.IsEmpty()) return;
      if (static_cast<int>(out.size()) >= kMaxFilterListValues)
        throw EMemTableFilterError(Format(mdmsg::TooManyListValues, {kMaxFilterListValues}));
      out.push_back(v);
    }
  }

  Variant Unary(const TmdExprNode* n) {
    Variant v = Eval(n->Args[0].get());
    // The blank tests come before the null check below, because they must answer true or false for
    // a null operand, where the other operators return null.
    switch (n->Operator) {
      case coISBLANK: return Variant(IsNullish(v));
      case coNOTBLANK: return Variant(!IsNullish(v));
      default: break;
    }
    if (IsNullish(v)) return Variant::Null();
    switch (n->Operator) {
      case coNOT: return !v;
      case coMINUS: return Arithmetic([&] { return -v; });
      case coUPPER: return Variant(AsciiCase(VarToStr(v), true));
      case coLOWER: return Variant(AsciiCase(VarToStr(v), false));
      default: return Variant::Null();
    }
  }

  // The values' own arithmetic fails on a division by zero, an overflow or
  // a text that is no number; in a filter that is the filter's error, which
  // abandons the operation that was filtering, never another kind.
  template <typename Op>
  static Variant Arithmetic(Op op) {
    try {
      return op();
    } catch (const EMemTableFilterError&) {
      throw;
    } catch (const Exception& e) {
      throw EMemTableFilterError(Format(mdmsg::ArithmeticFailed, {e.Message()}));
    }
  }

  // Both operands are evaluated before the operator is looked at, so AND and OR do not stop early:
  // in B <> 0 AND A / B > 1 the division still runs when B is 0. A null operand makes comparisons,
  // LIKE, IN, AND and OR false, and arithmetic null. It follows that for a null A both A = 1 and A
  // <> 1 are false, while NOT A = 1 is true.
  Variant BinaryOp(const TmdExprNode* n) {
    Variant a = Eval(n->Args[0].get());
    Variant b = Eval(n->Args[1].get());
    bool anyNull = IsNullish(a) || IsNullish(b);
    switch (n->Operator) {
      case coEQ: return Variant(!anyNull && a == b);
      case coNE: return Variant(!anyNull && a != b);
      case coGT: return Variant(!anyNull && a > b);
      case coLT: return Variant(!anyNull && a < b);
      case coGE: return Variant(!anyNull && a >= b);
      case coLE: return Variant(!anyNull && a <= b);
      case coAND: return anyNull ? Variant(false) : (a & b);
      case coOR: return anyNull ? Variant(false) : (a | b);
      case coADD: return anyNull ? Variant::Null() : Arithmetic([&] { return a + b; });
      case coSUB: return anyNull ? Variant::Null() : Arithmetic([&] { return a - b; });
      case coMUL: return anyNull ? Variant::Null() : Arithmetic([&] { return a * b; });
      case coDIV: return anyNull ? Variant::Null() : Arithmetic([&] { return a / b; });
      case coMOD:
      case coREM: return anyNull ? Variant::Null() : Arithmetic([&] { return a % b; });
      case coLIKE: return Variant(!anyNull && FilterMaskMatches(VarToStr(a), VarToStr(b)));
      case coIN: {
        if (anyNull) return Variant(false);
        if (!b.IsArray()) return Variant(a == b);
        for (int i = b.LowBound(); i <= b.HighBound(); ++i)
          if (b[i] == a) return Variant(true);
        return Variant(false);
      }
      default: FilterError(mdmsg::OperatorNotSupported, n->Operator);
    }
  }

  // Handles the comparisons that MakeComparison marked as case-insensitive or partial. Both sides
  // are cut to PartialLength after any change of case: a field value of 'abcdef' against 'abc*'
  // compares 'abc' with 'abc'. With <> the same cut selects the values that do not begin that way.
  Variant Compare(const TmdExprNode* n) {
    Variant a = Eval(n->Args[0].get());
    Variant b = Eval(n->Args[1].get());
    if (IsNullish(a) || IsNullish(b)) return Variant(false);
    AnsiString x = VarToStr(a), y = VarToStr(b);
    if (n->CaseInsensitive) {
      x = AnsiUpperCase(x);
      y = AnsiUpperCase(y);
    }
    if (n->Operator == coLIKE) return Variant(FilterMaskMatches(x, y));
    if (n->PartialLength > 0) {
      x = x.substr(0, static_cast<size_t>(n->PartialLength));
      y = y.substr(0, static_cast<size_t>(n->PartialLength));
    }
    switch (n->Operator) {
      case coEQ: return Variant(x == y);
      case coNE: return Variant(x != y);
      default: FilterError(mdmsg::OperatorNotSupported, n->Operator);
    }
  }

  // Evaluates each argument by itself and keeps nulls and empty values in place, because the
  // functions find their arguments by position. Evaluating the list node through Eval would stop
  // at the first empty element.
  std::vector<Variant> Arguments(const TmdExprNode* n) {
    std::vector<Variant> args;
    if (n->Args.empty()) return args;
    const TmdExprNode* a = n->Args[0].get();
    if (a->Class == nodeLISTELEM) {
      for (const auto& e : a->Args) args.push_back(Eval(e.get()));
    } else {
      args.push_back(Eval(a));
    }
    return args;
  }

  Variant Function(const TmdExprNode* n) {
    const AnsiString& f = n->Name;
    // GETDATE is answered before arguments are looked at, since it is the one function that needs
    // none.
    if (f == "GETDATE") return Variant::FromDate(Now());
    static const char* const known[] = {"UPPER", "LOWER",  "TRIM", "TRIMLEFT", "TRIMRIGHT", "SUBSTRING", "YEAR",
                                        "MONTH", "DAY",    "HOUR", "MINUTE",   "SECOND",    "DATE",      "TIME"};
    bool isKnown = false;
    for (const char* k : known) isKnown = isKnown || f == k;
    // The name is checked before any argument is evaluated, so an unknown function is reported as
    // such and not as a bad parameter.
    if (!isKnown) throw EMemTableFilterError(Format(mdmsg::InvalidFunctionName, {f}));
    // A missing argument, or one that does not convert, is the filter's
    // error for every function.
    std::vector<Variant> args;
    try {
      args = Arguments(n);
      if (args.empty()) throw EMemTableFilterError(Format(mdmsg::InvalidFunctionParam, {f}));
      // SUBSTRING(Pad, 1,30) under a decimal comma: the start argument is
      // the number 1,30, whose text as written gives the length (30, where
      // the number's own text would give 3).
      if (f == "SUBSTRING" && args.size() >= 2 && n->Args[0]->Class == nodeLISTELEM) {
        const TmdExprNode* start = n->Args[0]->Args[1].get();
        // Name holds the number as typed. With a decimal point, as in 1.30, there is no comma in
        // it and the argument keeps its numeric value.
        if (start->Class == nodeCONST && start->ConstType == fldFLOAT && start->Name.find(',') != AnsiString::npos)
          args[1] = Variant(start->Name);
      }
      // A null first argument makes the result null for each of these functions, whatever the
      // other arguments are.
      if (IsNullish(args[0])) return Variant::Null();
      return Apply(f, args);
    } catch (const EMemTableFilterError&) {
      throw;
    } catch (const Exception&) {
      throw EMemTableFilterError(Format(mdmsg::InvalidFunctionParam, {f}));
    }
  }

  static Variant Apply(const AnsiString& f, const std::vector<Variant>& args) {
    const Variant& x = args[0];
    if (f == "UPPER") return Variant(AsciiCase(VarToStr(x), true));
    if (f == "LOWER") return Variant(AsciiCase(VarToStr(x), false));
    if (f == "TRIM") return Variant(Trim(VarToStr(x)));
    if (f == "TRIMLEFT") return Variant(TrimLeft(VarToStr(x)));
    if (f == "TRIMRIGHT") return Variant(TrimRight(VarToStr(x)));
    if (f == "SUBSTRING") {
      // Function catches this and reports an invalid parameter under the function's name.
      if (args.size() < 2) throw EConvertError("missing start");
      AnsiString text = VarToStr(x);
      AnsiString startText = VarToStr(args[1]);
      // Start counts from 1 and values below 1 are raised to 1; a length that is absent, zero or
      // negative takes the rest of the text. For 'abcdef' with start 2 and length 3, from is 1 and
      // the result is 'bcd'. Start 7 lies past the 6 characters and gives an empty text, a test
      // that also keeps substr from throwing.
      int start, length = 0;
      size_t comma = startText.find(',');
      if (comma != AnsiString::npos) {
        start = StrToInt(Trim(startText.substr(0, comma)));
        length = StrToInt(Trim(startText.substr(comma + 1)));
      } else {
        start = args[1].AsInteger();
        if (args.size() > 2) length = args[2].AsInteger();
      }
      if (start < 1) start = 1;
      if (static_cast<size_t>(start) > text.size()) return Variant(AnsiString());
      size_t from = static_cast<size_t>(start - 1);
      return Variant(length > 0 ? text.substr(from, static_cast<size_t>(length)) : text.substr(from));
    }
    if (f == "DATE" || f == "TIME") {
      if (args.size() >= 2) {
        // Works on a copy, so the format given as second argument applies to this one conversion
        // and leaves the shared settings unchanged.
        TFormatSettings fs = FormatSettings();
        if (f == "DATE") {
          fs.ShortDateFormat = VarToStr(args[1]);
          return Variant::FromDate(StrToDate(VarToStr(x), fs));
        }
        fs.LongTimeFormat = VarToStr(args[1]);
        return Variant::FromDate(StrToTime(VarToStr(x), fs));
      }
      // With one argument the result is a number, not a date: for a value of 45000.75, DATE gives
      // 45000 and TIME gives 0.75.
      double d = x.AsDate();
      if (f == "DATE") return Variant(static_cast<int>(std::floor(d)));
      return Variant(d - std::floor(d));
    }
    TDateTime dt = x.AsDate();
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    if (f == "YEAR") return Variant(y);
    if (f == "MONTH") return Variant(mo);
    if (f == "DAY") return Variant(d);
    if (f == "HOUR") return Variant(h);
    if (f == "MINUTE") return Variant(mi);
    // SECOND has no test of its own and is whatever remains. A name added to the known list in
    // Function without a branch above would end up here and return seconds.
    return Variant(s);
  }
};

}  // namespace

// A type without a case gives fldBLOB if it is a blob type and 0 otherwise, so callers must expect
// 0 as the answer for no matching constant type.
int ConstTypeOfFieldType(TFieldType t) {
  switch (t) {
    case ftString:
    case ftFixedChar: return fldZSTRING;
    case ftWideString:
    case ftGuid: return fldWIDESTRING;
    case ftSmallint: return fldINT16;
    case ftWord: return fldUINT16;
    case ftInteger:
    case ftAutoInc: return fldINT32;
    case ftFloat:
    case ftCurrency: return fldFLOAT;
    case ftBoolean: return fldBOOL;
    case ftDate: return fldDATE;
    case ftTime: return fldTIME;
    case ftDateTime: return fldDATETIME;
    case ftTimeStamp: return fldTIMESTAMP;
    case ftBCD:
    case ftFMTBcd: return fldBCD;
    default: return IsBlobType(t) ? fldBLOB : 0;
  }
}

TmdExprParser::TmdExprParser(TmdCustomMemTable* table, const AnsiString& text, TFilterOptions options)
    : table_(table) {
  // The parser lives only for this constructor; the tree keeps nothing of it or of the text. A
  // syntax error leaves as an exception, so an object that exists always has a complete tree.
  Parser p(table, text, options);
  root_ = p.Parse();
}

TmdExprParser::~TmdExprParser() = default;

Variant TmdExprParser::Evaluate() const {
  Evaluator e;
  return e.Eval(root_.get());
}

bool TmdExprParser::IsTrue() const { return Truth(Evaluate()); }

// Matches the whole text, not a part of it, and ignores the case of a to z. A star stands for any
// run of characters, also an empty one, '?' for exactly one character, and brackets for one
// character out of a set, or outside it after '!'.
bool FilterMaskMatches(const AnsiString& text, const AnsiString& mask) {
  auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  // One element of the mask at m against character c; next gets the index after it.
  auto matchOne = [&](size_t m, char c, size_t& next) -> bool {
    if (mask[m] == '?') {
      next = m + 1;
      return true;
    }
    if (mask[m] == '[') {
      size_t e = mask.find(']', m + 1);
      // Without a closing ']' the bracket is an ordinary character, compared below like any other.
      if (e != AnsiString::npos) {
        next = e + 1;
        size_t i = m + 1;
        bool negate = i < e && mask[i] == '!';
        if (negate) ++i;
        bool hit = false;
        for (; i < e; ++i) {
          // A '-' makes a range only with a character on both sides inside the brackets: [a-f] is
          // a range, while [a-] matches 'a' or '-'.
          if (i + 2 < e && mask[i + 1] == '-') {
            if (fold(c) >= fold(mask[i]) && fold(c) <= fold(mask[i + 2])) hit = true;
            i += 2;
          } else if (fold(c) == fold(mask[i])) {
            hit = true;
          }
        }
        return hit != negate;
      }
    }
    next = m + 1;
    return fold(c) == fold(mask[m]);
  };
  // Greedy match with one remembered star: linear in practice, never
  // exponential.
  size_t t = 0, m = 0, starM = AnsiString::npos, starT = 0;
  while (t < text.size()) {
    size_t next;
    if (m < mask.size() && mask[m] == '*') {
      starM = ++m;
      starT = t;
      continue;
    }
    if (m < mask.size() && matchOne(m, text[t], next)) {
      m = next;
      ++t;
      continue;
    }
    if (starM == AnsiString::npos) return false;
    // The last star takes one more character and matching resumes after it. For 'abcbd' with mask
    // 'a*bd', the first 'b' fits but 'c' is not 'd', so the star grows to 'b' and then to 'bc',
    // after which 'bd' matches.
    m = starM;
    t = ++starT;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  // The text is used up here, so the match holds only if nothing but stars was left in the mask.
  return m == mask.size();
}

// ---- Table side -------------------------------------------------------------------------------

bool TmdCustomMemTable::EvaluateFilter(TmdExprParser* parser, PmdRecord r) {
  PmdRecord old = SetOverrideRecord(r);
  // A destructor puts the previous record back because evaluation may throw a filter error; the
  // table would otherwise stay on the record being tested.
  struct Restore {
    TmdCustomMemTable* t;
    PmdRecord old;
    ~Restore() { t->SetOverrideRecord(old); }
  } restore{this, old};
  return parser->IsTrue();
}

void TmdCustomMemTable::ParseFilter() {
  // The old tree goes first, so if the new text fails to parse the table is left with no filter
  // tree instead of one that no longer fits its text. A blank filter or a closed table ends the
  // same way, with a null parser.
  filterParser_.reset();
  AnsiString text = Trim(Filter());
  if (text.empty() || !open_) return;
  filterParser_ = std::make_unique<TmdExprParser>(this, text, FilterOptions());
}

}  // namespace kelnor
