// Filter expressions of the memory table: the text of `Filter` (or of an
// index filter) parsed once into a tree of typed nodes, evaluated for each
// record with the table reading its fields from that record.
//
// The language: text constants in single quotes (a doubled quote stands for
// one), numbers, field names (words, or any name in square brackets), the
// operators ( ) * + , - / < <= <> = > >=, the words AND, OR, NOT, LIKE, IN,
// IS NULL and IS NOT NULL, and the functions UPPER, LOWER, SUBSTRING, TRIM,
// TRIMLEFT, TRIMRIGHT, YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, GETDATE, DATE
// and TIME; blanks separate tokens and /* ... */ is a comment.
//
// Numbers are written with the user's decimal separator (a point reads as
// one everywhere), and a separator between two digits belongs to the
// number. Under a locale whose decimal separator is a comma, "1,5" is
// therefore the one number one and a half: a list of numbers is written
// with a blank after each comma, as in "Nr IN (1, 5)" or SUBSTRING(Pad, 1, 3).
// A caller that builds a filter from numbers joins them with ", ", never
// with "," alone, so that the filter means the same under every locale.
#pragma once

#include <memory>
#include <vector>

#include "mdMemTable.h"

namespace kelnor {

namespace mdmsg {
inline constexpr const char* UnknownFieldTypeCode = "Unknown fieldtype (%d)";
inline constexpr const char* InvalidFunctionName = "Invalid function name %s";
inline constexpr const char* InvalidFunctionParam = "Invalid or missing parameter for function %s";
inline constexpr const char* UnknownOperator = "Unknown operator (%d)";
inline constexpr const char* OperatorNotSupported = "Operator not supported (%d).";
inline constexpr const char* ClassOutOfRange = "iClass Out of range (%d)";
inline constexpr const char* TooManyListValues = "A value list in a filter holds more than %d values.";
inline constexpr const char* FilterTooDeep = "Filter expression is nested too deeply";
// An arithmetic step that fails on the record's values (a division by
// zero, an overflow, a text that is no number), with the failure's message.
inline constexpr const char* ArithmeticFailed = "%s in filter expression";
}  // namespace mdmsg

constexpr int kMaxFilterListValues = 51;
// How deep parentheses, NOT, minus and function calls may nest, and how
// deep the parsed tree may grow: far beyond what a person writes, well
// within the stack of the parser and of the evaluation.
constexpr int kMaxFilterDepth = 200;

enum TmdNodeClass { nodeNULL, nodeUNARY, nodeBINARY, nodeCOMPARE, nodeFIELD, nodeCONST, nodeTUPLE, nodeCONTINUE,
                    nodeUDF, nodeLIST, nodeFUNC, nodeLISTELEM };

enum TmdCanOperator {
  coNOTDEFINED, coISBLANK, coNOTBLANK, coEQ, coNE, coGT, coLT, coGE, coLE, coNOT, coAND, coOR, coTUPLE2,
  coFIELD2, coCONST2, coMINUS, coADD, coSUB, coMUL, coDIV, coMOD, coREM, coSUM, coCOUNT, coMIN, coMAX, coAVG,
  coCONT, coUDF2, coCONTINUE2, coLIKE, coIN, coLIST2, coUPPER, coLOWER, coFUNC2, coLISTELEM2, coASSIGN
};

// Constant type codes of the tree.
enum TmdConstType { fldUNKNOWN, fldZSTRING, fldDATE, fldBLOB, fldBOOL, fldINT16, fldINT32, fldFLOAT, fldBCD,
                    fldBYTES, fldTIME, fldTIMESTAMP, fldUINT16, fldUINT32, fldFLOATIEEE, fldVARBYTES,
                    fldLOCKINFO, fldCURSOR, fldINT64, fldUINT64, fldADT, fldARRAY, fldREF, fldTABLE,
                    fldDATETIME, fldFMTBCD, fldWIDESTRING };

struct TmdExprNode {
  TmdNodeClass Class = nodeNULL;
  TmdCanOperator Operator = coNOTDEFINED;
  std::vector<std::unique_ptr<TmdExprNode>> Args;
  AnsiString Name;         // field or function; a number constant as written
  TField* Field = nullptr;
  int ConstType = 0;       // TmdConstType
  Variant Value;           // the constant, decoded
  bool CaseInsensitive = false;
  int PartialLength = 0;
  int Depth = 1;           // levels of the subtree below and including this node
};

// Maps a field type to the constant type code a constant of it carries.
int ConstTypeOfFieldType(TFieldType t);

class TmdExprParser {
 public:
  // Parses the text for the table (field names resolve against its fields).
  TmdExprParser(TmdCustomMemTable* table, const AnsiString& text, TFilterOptions options);
  ~TmdExprParser();

  TmdExprNode* Root() const { return root_.get(); }
  // Evaluates the tree against the record the table currently reads.
  Variant Evaluate() const;
  // The truth value of Evaluate (null and failed conversions are false).
  bool IsTrue() const;

 private:
  TmdCustomMemTable* table_;
  std::unique_ptr<TmdExprNode> root_;
};

// The file-mask match of the filters: `*` any run, `?` one character,
// `[...]` a set (ranges with "-", "!" in front negates); ASCII letters
// match either case.
bool FilterMaskMatches(const AnsiString& text, const AnsiString& mask);

}  // namespace kelnor
