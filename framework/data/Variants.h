// Variant values and the value types they carry: currency (64-bit, four
// decimals), packed decimals, date stamps and SQL time stamps.
//
// A Variant is empty, null, an integer of one of the sizes, a single or
// double float, a currency, a date-time, a boolean, an ANSI or wide string,
// a SQL time stamp, or a one-dimensional array of variants. Conversions go
// through the process-wide format settings (FormatSettings()); a value that
// cannot be converted raises EVariantTypeCastError.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/base/SysUtils.h"

namespace kelnor {

// ---- Currency ---------------------------------------------------------------------
// A fixed-point number: the value times 10000 in a signed 64-bit integer.
struct Currency {
  int64_t Raw = 0;
  static Currency FromRaw(int64_t raw) { return Currency{raw}; }
  // Rounds half to even at the fourth decimal; raises EVariantOverflowError
  // outside the range.
  static Currency FromDouble(double v);
  double ToDouble() const { return static_cast<double>(Raw) / 10000.0; }
  friend bool operator==(Currency a, Currency b) { return a.Raw == b.Raw; }
  friend bool operator!=(Currency a, Currency b) { return a.Raw != b.Raw; }
  friend bool operator<(Currency a, Currency b) { return a.Raw < b.Raw; }
};

bool TryFloatToCurr(double v, Currency& out);
// Shortest text with up to four decimals and the locale's decimal separator.
AnsiString CurrToStr(Currency c);
Currency StrToCurr(const AnsiString& s);  // raises EConvertError
bool TryStrToCurr(const AnsiString& s, Currency& out);

// ---- Packed decimals ---------------------------------------------------------------
// The stored packed-decimal record: 34 bytes. Precision is the number of
// digits; SignSpecialPlaces has the sign in bit 7 and the number of
// decimals in bits 0-5; Fraction holds the digits two per byte, high
// nibble first.
#pragma pack(push, 1)
struct TBcd {
  uint8_t Precision = 0;
  uint8_t SignSpecialPlaces = 0;
  uint8_t Fraction[32] = {};
};
#pragma pack(pop)
static_assert(sizeof(TBcd) == 34);

bool TryStrToBcd(const AnsiString& s, TBcd& out);  // '.' or the locale separator
TBcd StrToBcd(const AnsiString& s);                // raises EBcdException
AnsiString BcdToStr(const TBcd& bcd);              // locale separator
TBcd CurrToBCD(Currency c);
// False when the value does not fit a currency (more than four decimals are
// rounded, half to even).
bool BCDToCurr(const TBcd& bcd, Currency& out);
double BcdToDouble(const TBcd& bcd);
TBcd DoubleToBcd(double v);

// ---- Date stamps -------------------------------------------------------------------
// Days since 1 January of year 1 plus one, and milliseconds since midnight:
// the encoding of date, time and date-time fields.
struct TTimeStamp {
  int32_t Time = 0;
  int32_t Date = 0;
};
constexpr int32_t DateDelta = 693594;  // Date of TDateTime 0 (30 December 1899)
constexpr double MSecsPerDay = 86400000.0;
namespace variants_detail {
// std::llround without the runtime's call, which costs more than the rest
// of a date field's write. Below 2^63 a value less its truncation is exact;
// only a value within a hair of a half goes to llround, whose rounding of
// those (this runtime's rounds 0.49999999999999994 up) stays the one the
// stored values were made with.
inline int64_t RoundToInt64(double x) {
  if (!(std::fabs(x) < 9.2e18)) return std::llround(x);
  const int64_t i = static_cast<int64_t>(x);
  const double rest = std::fabs(x - static_cast<double>(i));
  if (rest < 0.49) return i;
  if (rest > 0.51) return x < 0 ? i - 1 : i + 1;
  return std::llround(x);
}
}  // namespace variants_detail

// Inline, as TimeStampToMSecs: a date-time field's write is these two and
// little else.
inline TTimeStamp DateTimeToTimeStamp(TDateTime dt) {
  int64_t ms = variants_detail::RoundToInt64(dt * MSecsPerDay);
  const int64_t perDay = 86400000;
  TTimeStamp ts;
  ts.Date = static_cast<int32_t>(DateDelta + ms / perDay);
  ts.Time = static_cast<int32_t>((ms < 0 ? -ms : ms) % perDay);
  return ts;
}
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
inline double TimeStampToMSecs(const TTimeStamp& ts) { return static_cast<double>(ts.Date) * MSecsPerDay + ts.Time; }
TTimeStamp MSecsToTimeStamp(double msecs);

// ---- SQL time stamps ------------------------------------------------------------------
#pragma pack(push, 1)
struct TSQLTimeStamp {
  int16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint32_t Fractions = 0;  // milliseconds
};
#pragma pack(pop)
static_assert(sizeof(TSQLTimeStamp) == 16);

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime dt);
// Raises EConvertError "Invalid argument to date encode" for an impossible date.
TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts);
bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& ts, TDateTime& out);
AnsiString SQLTimeStampToStr(const AnsiString& format, const TSQLTimeStamp& ts);
TSQLTimeStamp StrToSQLTimeStamp(const AnsiString& s);
// Field by field; the first difference decides (the sign of it).
int CompareSQLTimeStamps(const TSQLTimeStamp& a, const TSQLTimeStamp& b);

// ---- Variant ----------------------------------------------------------------------
using TVarType = uint16_t;
enum : TVarType {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varSQLTimeStamp = 0x010F,  // a custom type of this library
  varString = 0x0100,
  varTypeMask = 0x0FFF,
  varArray = 0x2000,
};

KELNOR_EXCEPTION(EVariantTypeCastError, EVariantError)
KELNOR_EXCEPTION(EVariantOverflowError, EVariantError)
KELNOR_EXCEPTION(EVariantInvalidOpError, EVariantError)
KELNOR_EXCEPTION(EVariantArrayBoundsError, EVariantError)
KELNOR_EXCEPTION(EBcdException, Exception)

class Variant;
using TVariantArray = std::vector<Variant>;

class Variant {
 public:
  Variant() = default;  // empty
  Variant(bool v) : type_(varBoolean), i_(v ? 1 : 0) {}
  Variant(int v) : type_(varInteger), i_(v) {}
  Variant(long v) : type_(varInteger), i_(v) {}
  Variant(unsigned v) : type_(varLongWord), i_(v) {}
  Variant(unsigned long v) : type_(varLongWord), i_(static_cast<int64_t>(v)) {}
  Variant(int64_t v) : type_(varInt64), i_(v) {}
  Variant(double v) : type_(varDouble), d_(v) {}
  Variant(Currency v) : type_(varCurrency), i_(v.Raw) {}
  Variant(const char* s) : type_(varString), s_(s ? s : "") {}
  Variant(const AnsiString& s) : type_(varString), s_(s) {}
  Variant(const WideString& s) : type_(varOleStr), w_(s) {}
  Variant(const wchar_t* s) : type_(varOleStr), w_(s ? s : L"") {}
  Variant(const TSQLTimeStamp& ts);

  static Variant Null();
  static Variant FromDate(TDateTime dt);
  // An integer or float of a given type (varSmallint, varByte, varSingle ...).
  static Variant OfType(TVarType type, int64_t v);
  static Variant Single(float v);
  static Variant Array(int lowBound, int highBound);  // elements empty
  static Variant Array(TVariantArray elements, int lowBound = 0);

  TVarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsArray() const { return (type_ & varArray) != 0; }
  bool IsNumeric() const;   // integer kinds, floats, currency
  bool IsOrdinal() const;   // integer kinds and boolean
  bool IsFloat() const;     // single, double (not currency)
  bool IsStr() const { return type_ == varString || type_ == varOleStr; }
  void Clear() { *this = Variant(); }

  // Conversions under the process-wide settings; EVariantTypeCastError on
  // failure (also for null, which converts to nothing).
  int64_t AsInt64() const;
  int AsInteger() const;       // EVariantOverflowError outside 32 bits
  double AsDouble() const;
  Currency AsCurrency() const;
  TDateTime AsDate() const;
  bool AsBoolean() const;
  AnsiString AsString() const;
  WideString AsWideString() const;
  TSQLTimeStamp AsSQLTimeStamp() const;
  // A new variant of the type given (varString, varInteger, ...).
  Variant AsType(TVarType type) const;

  // Array access (one dimension).
  int LowBound() const;
  int HighBound() const;
  const Variant& operator[](int index) const;
  Variant& operator[](int index);
  int ElementCount() const;

  // Comparison as the framework does it: numbers as numbers, texts as
  // texts (case-sensitive, locale order), a text against a number after
  // converting the text; null equals only null; empty counts as 0 or "".
  friend bool operator==(const Variant& a, const Variant& b);
  friend bool operator!=(const Variant& a, const Variant& b) { return !(a == b); }
  friend bool operator<(const Variant& a, const Variant& b);
  friend bool operator>(const Variant& a, const Variant& b) { return b < a; }
  friend bool operator<=(const Variant& a, const Variant& b) { return !(b < a); }
  friend bool operator>=(const Variant& a, const Variant& b) { return !(a < b); }

  // Arithmetic: null in, null out; + joins two texts; integers stay
  // integers while they fit, currency stays currency, / is real division.
  friend Variant operator+(const Variant& a, const Variant& b);
  friend Variant operator-(const Variant& a, const Variant& b);
  friend Variant operator*(const Variant& a, const Variant& b);
  friend Variant operator/(const Variant& a, const Variant& b);
  friend Variant operator%(const Variant& a, const Variant& b);  // integer remainder
  Variant operator-() const;
  // Logical operations: booleans give booleans, integers work bitwise.
  friend Variant operator&(const Variant& a, const Variant& b);
  friend Variant operator|(const Variant& a, const Variant& b);
  friend Variant operator^(const Variant& a, const Variant& b);
  Variant operator!() const;

 private:
  EVariantTypeCastError CastError(TVarType to) const;
  TVarType type_ = varEmpty;
  int64_t i_ = 0;
  double d_ = 0;
  AnsiString s_;
  WideString w_;
  std::shared_ptr<TVariantArray> array_;  // copied on write
  int low_ = 0;
  friend class VariantAccess;
};

// The result of a value comparison.
enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };
// vrNotEqual when exactly one side is null (or a side is an array).
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);

inline bool VarIsNull(const Variant& v) { return v.IsNull(); }
inline bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
inline bool VarIsClear(const Variant& v) { return v.IsEmpty(); }
inline TVarType VarType(const Variant& v) { return v.Type(); }
inline bool VarIsArray(const Variant& v) { return v.IsArray(); }
bool VarIsStr(const Variant& v);
bool VarIsNumeric(const Variant& v);
// Null and empty give "" instead of an error.
AnsiString VarToStr(const Variant& v);
WideString VarToWideStr(const Variant& v);
Variant VarAsType(const Variant& v, TVarType type);
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayCreate(int lowBound, int highBound);
int VarArrayDimCount(const Variant& v);  // 1 for an array, 0 otherwise
int VarArrayLowBound(const Variant& v, int dim = 1);
int VarArrayHighBound(const Variant& v, int dim = 1);
Variant VarFromDateTime(TDateTime dt);
TDateTime VarToDateTime(const Variant& v);
Variant VarSQLTimeStampCreate(const TSQLTimeStamp& ts);
// "Empty", "Null", "Smallint", "Integer", ..., "String", "Array Integer".
AnsiString VarTypeAsText(TVarType type);

}  // namespace kelnor
