/*
 * Implements a Variant that carries its type code at run time, along with the fixed-point
 * Currency, packed decimal and time stamp types used beside it. Plain decimal text reaches
 * Currency and TBcd as a digit string plus a count of decimals, without passing through a double.
 * In Variant the As methods do the conversions, and AsType, the comparisons and the operators
 * build on them. For arithmetic, Numeric first turns the operands into numbers, then KindOf
 * decides the type of the result. Conversions to and from text follow the process-wide
 * FormatSettings().
 */
#include "Variants.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kelnor {

KELNOR_IMPLEMENT(EVariantTypeCastError, EVariantError)
KELNOR_IMPLEMENT(EVariantOverflowError, EVariantError)
KELNOR_IMPLEMENT(EVariantInvalidOpError, EVariantError)
KELNOR_IMPLEMENT(EVariantArrayBoundsError, EVariantError)
KELNOR_IMPLEMENT(EBcdException, Exception)

// ============================================================================
// Currency
// ============================================================================
namespace {

// The literal has no exact double and becomes 2^63, one above the largest int64_t. That is why
// TryFloatToCurr refuses a value equal to it but accepts -2^63, which int64_t can hold.
constexpr double kMaxCurrencyRaw = 9223372036854775807.0;

// Parses [sign] digits [separator digits] into a digit string and the
// number of decimals; '.' is taken as well as the locale separator.
bool ParseDecimalText(const AnsiString& text, bool& negative, AnsiString& digits, int& places) {
  AnsiString t = Trim(text);
  const char sep = FormatSettings().DecimalSeparator;
  size_t i = 0;
  negative = false;
  // One sign is taken; a second one, as in "--5", reaches the digit loop and fails there.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  digits.clear();
  places = 0;
  bool any = false, inFraction = false;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c >= '0' && c <= '9') {
      digits += c;
      any = true;
      // "1.250" gives the digits "1250" and 3 places, so the value is the digits as a whole number
      // divided by 10^places.
      if (inFraction) ++places;
    } else if ((c == sep || c == '.') && !inFraction) {
      inFraction = true;
    } else {
      // A second separator or an exponent fails here. TryStrToCurr then gives a text such as "1e5"
      // another try as a float; TryStrToBcd does not.
      return false;
    }
  }
  // At least one digit is needed: "-" and "." fail, while "5." and ".5" pass.
  return any;
}

// Digits with `places` decimals as a value times 10^4, rounded half to even.
bool DigitsToRaw(bool negative, const AnsiString& digits, int places, int64_t& raw) {
  AnsiString d = digits;
  // extra counts the decimals beyond the four that Currency keeps. "1.5" has one, so extra is -3
  // and three appended zeros make 15000; "1.23456" has five, so its last digit is split off into
  // dropped.
  int extra = places - 4;
  if (extra < 0) {
    d.append(static_cast<size_t>(-extra), '0');
    extra = 0;
  }
  AnsiString kept = d.substr(0, d.size() - static_cast<size_t>(extra));
  AnsiString dropped = d.substr(d.size() - static_cast<size_t>(extra));
  unsigned long long v = 0;
  for (char c : kept) {
    // Below this limit v * 10 + 9 still fits, so the next step can't wrap around.
    if (v > (ULLONG_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  if (!dropped.empty()) {
    // A 5 with nothing but zeros after it is an exact half and goes to the even neighbour: 1.00005
    // stays at 10000, 1.00015 goes from 10001 to 10002. A nonzero digit later on puts it above
    // half, so 1.000051 becomes 10001.
    bool above = dropped[0] > '5';
    bool half = dropped[0] == '5';
    if (half && dropped.find_first_not_of('0', 1) != AnsiString::npos) above = true;
    if (above || (half && (v & 1))) ++v;
  }
  // The negative side reaches one further, to -2^63. Its magnitude has no positive int64_t, so the
  // negation is done in unsigned arithmetic.
  unsigned long long limit = negative ? 9223372036854775808ULL : 9223372036854775807ULL;
  if (v > limit) return false;
  raw = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

AnsiString RawToText(int64_t raw, char sep) {
  bool negative = raw < 0;
  // Negating raw itself would overflow for the lowest int64_t, so the magnitude is formed as
  // unsigned.
  unsigned long long v = negative ? 0 - static_cast<unsigned long long>(raw) : static_cast<unsigned long long>(raw);
  AnsiString intPart = std::to_string(v / 10000);
  unsigned frac = static_cast<unsigned>(v % 10000);
  AnsiString r = negative ? "-" + intPart : intPart;
  if (frac) {
    char b[8];
    // The fraction needs its leading zeros before the trailing ones go: raw 10050 leaves 50, which
    // is written "0050", cut to "005" and gives 1.005.
    std::snprintf(b, sizeof b, "%04u", frac);
    AnsiString f = b;
    while (!f.empty() && f.back() == '0') f.pop_back();
    r += sep;
    r += f;
  }
  return r;
}

}  // namespace

bool TryFloatToCurr(double v, Currency& out) {
  // nearbyint rounds halves to even in the default rounding mode, the same rule DigitsToRaw
  // applies to text.
  double r = std::nearbyint(v * 10000.0);
  // The test has to come before the cast, because casting NaN or an out-of-range double to int64_t
  // is undefined. On failure out keeps its value.
  if (!std::isfinite(r) || r >= kMaxCurrencyRaw || r < -kMaxCurrencyRaw) return false;
  out.Raw = static_cast<int64_t>(r);
  return true;
}

Currency Currency::FromDouble(double v) {
  Currency c;
  if (!TryFloatToCurr(v, c)) throw EVariantOverflowError("Arithmetic overflow");
  return c;
}

AnsiString CurrToStr(Currency c) { return RawToText(c.Raw, FormatSettings().DecimalSeparator); }

bool TryStrToCurr(const AnsiString& s, Currency& out) {
  bool negative;
  AnsiString digits;
  int places;
  // A text of plain digits is decided here, also when it is too large for Currency. Only other
  // forms, such as "1e3", go on through a double.
  if (ParseDecimalText(s, negative, digits, places)) return DigitsToRaw(negative, digits, places, out.Raw);
  double d;
  return TryStrToFloat(s, d) && TryFloatToCurr(d, out);
}

Currency StrToCurr(const AnsiString& s) {
  Currency c;
  if (!TryStrToCurr(s, c)) throw EConvertError("'" + s + "' is not a valid floating point value");
  return c;
}

// ============================================================================
// Packed decimals
// ============================================================================
namespace {

// The digits of a packed decimal, without sign and separator.
AnsiString BcdDigits(const TBcd& bcd) {
  AnsiString d;
  // Two digits share a byte, the first in the high nibble: the bytes 0x12 0x30 with Precision 3
  // read as "123". At most 64 digits are read, and a nibble above 9 counts as 9 so that the result
  // stays a digit string.
  int n = std::min<int>(bcd.Precision, 64);
  for (int i = 0; i < n; ++i) {
    uint8_t b = bcd.Fraction[i / 2];
    int nibble = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
    d += static_cast<char>('0' + std::min(nibble, 9));
  }
  return d;
}

// Brings the digits into their shortest form and packs them: "007.50" arrives as "00750" with 2
// places and is stored as "75" with 1. Throws EBcdException when more than 64 digits remain.
TBcd MakeBcd(bool negative, AnsiString digits, int places) {
  // Leading zeros of the integer part and trailing zeros of the decimals go.
  while (places > 0 && !digits.empty() && digits.back() == '0') {
    digits.pop_back();
    --places;
  }
  // Leading zeros go only while more digits than decimals are left, and the last digit stays.
  // "0.05" arrives as "005" with 2 places and becomes "05", which still fills both decimals.
  size_t lead = 0;
  while (lead + 1 < digits.size() && static_cast<int>(digits.size() - lead) > places && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  if (digits.empty()) digits = "0";
  // Pads a number that is shorter than its decimals: CurrToBCD passes raw 5 as "5" with 4 places,
  // and "0005" is stored.
  if (static_cast<int>(digits.size()) < places) digits.insert(0, static_cast<size_t>(places) - digits.size(), '0');
  if (digits.size() > 64) throw EBcdException("BCD overflow");
  TBcd bcd;
  bcd.Precision = static_cast<uint8_t>(digits.size());
  // Zero loses its sign, so "-0" and "0" give the same value. The top bit of SignSpecialPlaces
  // holds the sign and the low six bits the number of decimals, which limits places to 63.
  bool zero = digits.find_first_not_of('0') == AnsiString::npos;
  bcd.SignSpecialPlaces = static_cast<uint8_t>((negative && !zero ? 0x80 : 0) | (places & 0x3F));
  for (size_t i = 0; i < digits.size(); ++i) {
    uint8_t v = static_cast<uint8_t>(digits[i] - '0');
    // The digits are ORed in, which relies on Fraction starting out zeroed.
    bcd.Fraction[i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(v << 4) : v;
  }
  return bcd;
}

}  // namespace

bool TryStrToBcd(const AnsiString& s, TBcd& out) {
  bool negative;
  AnsiString digits;
  int places;
  // More than 63 decimals don't fit the six-bit field. The check sees the text as written, before
  // MakeBcd strips trailing zeros, so 64 decimals fail even if they are zeros.
  if (!ParseDecimalText(s, negative, digits, places) || places > 63) return false;
  try {
    out = MakeBcd(negative, digits, places);
  } catch (const EBcdException&) {
    return false;
  }
  return true;
}

TBcd StrToBcd(const AnsiString& s) {
  TBcd b;
  if (!TryStrToBcd(s, b)) throw EBcdException("'" + s + "' is not a valid BCD value");
  return b;
}

AnsiString BcdToStr(const TBcd& bcd) {
  AnsiString d = BcdDigits(bcd);
  int places = bcd.SignSpecialPlaces & 0x3F;
  // With fewer digits than decimals, zeros in front make up the difference; otherwise the size
  // minus places below would wrap around.
  if (places > static_cast<int>(d.size())) d.insert(0, static_cast<size_t>(places) - d.size(), '0');
  AnsiString intPart = d.substr(0, d.size() - static_cast<size_t>(places));
  AnsiString frac = d.substr(d.size() - static_cast<size_t>(places));
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  // Leading zeros of the integer part are dropped, but a part made up of zeros, or an empty one,
  // still prints as "0", so .5 comes out with a digit before the separator.
  size_t lead = intPart.find_first_not_of('0');
  intPart = lead == AnsiString::npos ? "0" : intPart.substr(lead);
  AnsiString r = intPart;
  if (!frac.empty()) r += FormatSettings().DecimalSeparator + frac;
  bool zero = intPart == "0" && frac.empty();
  return (bcd.SignSpecialPlaces & 0x80) && !zero ? "-" + r : r;
}

TBcd CurrToBCD(Currency c) {
  bool negative = c.Raw < 0;
  unsigned long long v = negative ? 0 - static_cast<unsigned long long>(c.Raw) : static_cast<unsigned long long>(c.Raw);
  // Raw is already the digit string of the amount with 4 decimals. 1.5 is passed as "15000" and
  // MakeBcd shortens it to "15" with 1 place.
  return MakeBcd(negative, std::to_string(v), 4);
}

bool BCDToCurr(const TBcd& bcd, Currency& out) {
  if (bcd.Precision > 64 || (bcd.SignSpecialPlaces & 0x3F) > 64) return false;
  // BcdDigits would quietly read a nibble above 9 as 9, so such a value is refused before its
  // digits are used.
  for (int i = 0; i < bcd.Precision; ++i) {
    uint8_t b = bcd.Fraction[i / 2];
    if (((i % 2 == 0) ? (b >> 4) : (b & 0x0F)) > 9) return false;
  }
  return DigitsToRaw((bcd.SignSpecialPlaces & 0x80) != 0, BcdDigits(bcd), bcd.SignSpecialPlaces & 0x3F, out.Raw);
}

double BcdToDouble(const TBcd& bcd) {
  AnsiString d = BcdDigits(bcd);
  int places = bcd.SignSpecialPlaces & 0x3F;
  AnsiString text = d.empty() ? AnsiString("0") : d;
  // strtod gets a whole number with an exponent, "75e-1" for 7.5. The text has no decimal
  // separator, so the C locale doesn't matter.
  text += "e-" + std::to_string(places);
  double v = std::strtod(text.c_str(), nullptr);
  return (bcd.SignSpecialPlaces & 0x80) ? -v : v;
}

TBcd DoubleToBcd(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.15g", v);
  AnsiString t = b;
  // The parser knows no exponent, so a small value that %g writes as 1e-05 is printed again with
  // 18 decimals, and MakeBcd cuts the zeros back to 5 places. Infinity and NaN print as words,
  // fail in the parser and throw.
  if (t.find_first_of("eE") != AnsiString::npos || !std::isfinite(v)) {
    std::snprintf(b, sizeof b, "%.18f", v);
    t = b;
  }
  bool negative;
  AnsiString digits;
  int places;
  // %g writes '.', which the parser always accepts.
  if (!ParseDecimalText(t, negative, digits, places)) throw EBcdException("BCD overflow");
  return MakeBcd(negative, digits, std::min(places, 63));
}

// ============================================================================
// Date stamps and SQL time stamps
// ============================================================================
TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  double days = static_cast<double>(ts.Date - DateDelta);
  double frac = ts.Time / MSecsPerDay;
  // Before day 0 a TDateTime counts the time of day away from zero: day -1 at 06:00 is -1.25, not
  // -0.75.
  return days < 0 ? days - frac : days + frac;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  TTimeStamp ts;
  // floor keeps the time part from going negative: -1 gives day -1 and a time one millisecond
  // short of a full day, where truncation would give day 0 and -1.
  double days = std::floor(msecs / MSecsPerDay);
  ts.Date = static_cast<int32_t>(days);
  ts.Time = static_cast<int32_t>(std::llround(msecs - days * MSecsPerDay));
  return ts;
}

TSQLTimeStamp DateTimeToSQLTimeStamp(TDateTime dt) {
  int y, m, d, h, n, s, z;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, n, s, z);
  TSQLTimeStamp ts;
  ts.Year = static_cast<int16_t>(y);
  ts.Month = static_cast<uint16_t>(m);
  ts.Day = static_cast<uint16_t>(d);
  ts.Hour = static_cast<uint16_t>(h);
  ts.Minute = static_cast<uint16_t>(n);
  ts.Second = static_cast<uint16_t>(s);
  // Fractions holds whole milliseconds, and TrySQLTimeStampToDateTime reads it back as such.
  ts.Fractions = static_cast<uint32_t>(z);
  return ts;
}

bool TrySQLTimeStampToDateTime(const TSQLTimeStamp& ts, TDateTime& out) {
  // This test has to come first, because month 0 and day 0 form no date that could be encoded.
  if (ts.Year == 0 && ts.Month == 0 && ts.Day == 0 && ts.Hour == 0 && ts.Minute == 0 && ts.Second == 0 &&
      ts.Fractions == 0) {
    out = 0;  // a blank stamp
    return true;
  }
  TDateTime d, t;
  if (!TryEncodeDate(ts.Year, ts.Month, ts.Day, d)) return false;
  if (!TryEncodeTime(ts.Hour, ts.Minute, ts.Second, static_cast<int>(ts.Fractions), t)) return false;
  // The time moves away from zero for days before day 0, as in TimeStampToDateTime.
  out = d >= 0 ? d + t : d - t;
  return true;
}

TDateTime SQLTimeStampToDateTime(const TSQLTimeStamp& ts) {
  TDateTime dt;
  if (!TrySQLTimeStampToDateTime(ts, dt)) throw EConvertError("Invalid argument to date encode");
  return dt;
}

AnsiString SQLTimeStampToStr(const AnsiString& format, const TSQLTimeStamp& ts) {
  return FormatDateTime(format, SQLTimeStampToDateTime(ts));
}

TSQLTimeStamp StrToSQLTimeStamp(const AnsiString& s) { return DateTimeToSQLTimeStamp(StrToDateTime(s)); }

// Compares from the year down to the fractions, and the first difference decides. No date is
// encoded, so stamps whose fields form no valid date can be ordered too.
int CompareSQLTimeStamps(const TSQLTimeStamp& a, const TSQLTimeStamp& b) {
  if (a.Year != b.Year) return a.Year < b.Year ? -1 : 1;
  const uint16_t av[5] = {a.Month, a.Day, a.Hour, a.Minute, a.Second};
  const uint16_t bv[5] = {b.Month, b.Day, b.Hour, b.Minute, b.Second};
  for (int i = 0; i < 5; ++i)
    if (av[i] != bv[i]) return av[i] < bv[i] ? -1 : 1;
  // The unsigned difference read as signed gives the right order while the two are less than 2^31
  // apart, which milliseconds within a second are.
  int32_t f = static_cast<int32_t>(a.Fractions - b.Fractions);
  return f < 0 ? -1 : (f > 0 ? 1 : 0);
}

// ============================================================================
// Variant
// ============================================================================
class VariantAccess {
 public:
  // A Variant keeps a stamp as raw bytes in s_, put there by its TSQLTimeStamp constructor.
  // Callers must have checked for varSQLTimeStamp, since for other types s_ doesn't hold a stamp.
  static const TSQLTimeStamp& Stamp(const Variant& v) { return *reinterpret_cast<const TSQLTimeStamp*>(v.s_.data()); }
};

namespace {

bool IsIntegerType(TVarType t) {
  switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// Covers the same types as IsIntegerType. AsType relies on that and ignores the result, so a type
// added to one list has to go into the other, or lo and hi would be used unset.
bool RangeOf(TVarType t, int64_t& lo, int64_t& hi) {
  switch (t) {
    case varSmallint: lo = -32768; hi = 32767; return true;
    case varInteger: lo = INT32_MIN; hi = INT32_MAX; return true;
    case varShortInt: lo = -128; hi = 127; return true;
    case varByte: lo = 0; hi = 255; return true;
    case varWord: lo = 0; hi = 65535; return true;
    case varLongWord: lo = 0; hi = 4294967295LL; return true;
    case varInt64: lo = INT64_MIN; hi = INT64_MAX; return true;
    default: return false;
  }
}

// Besides the two words, numbers are accepted: "0" is false and "2" is true. Other texts return
// false and leave out alone.
bool TextToBool(const AnsiString& s, bool& out) {
  AnsiString t = Trim(s);
  if (SameText(t, "True")) { out = true; return true; }
  if (SameText(t, "False")) { out = false; return true; }
  double d;
  if (TryStrToFloat(t, d)) { out = d != 0; return true; }
  return false;
}

bool TryTextToDateTime(const AnsiString& s, TDateTime& out) {
  try {
    out = StrToDateTime(s);
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace

Variant::Variant(const TSQLTimeStamp& ts) : type_(varSQLTimeStamp) {
  s_.assign(reinterpret_cast<const char*>(&ts), sizeof ts);
}

Variant Variant::Null() {
  Variant v;
  v.type_ = varNull;
  return v;
}

Variant Variant::FromDate(TDateTime dt) {
  Variant v;
  v.type_ = varDate;
  v.d_ = dt;
  return v;
}

Variant Variant::OfType(TVarType type, int64_t value) {
  Variant v;
  if (type == varSingle || type == varDouble || type == varDate) {
    v.type_ = type;
    // The step through float rounds the value to what a single can hold: 16777217 is stored as
    // 16777216.
    v.d_ = type == varSingle ? static_cast<float>(value) : static_cast<double>(value);
    return v;
  }
  if (type == varCurrency) return Variant(Currency::FromRaw(value * 10000));
  if (type == varBoolean) return Variant(value != 0);
  int64_t lo, hi;
  // Types without an integer range, such as varString, are refused here. For the others the value
  // must fit: 300 as varByte throws an overflow error instead of being cut to 44.
  if (!RangeOf(type, lo, hi)) throw EVariantInvalidOpError("Invalid variant operation");
  if (value < lo || value > hi)
    throw EVariantOverflowError("Overflow while converting variant of type (Int64) into type (" +
                                VarTypeAsText(type) + ")");
  v.type_ = type;
  v.i_ = value;
  return v;
}

Variant Variant::Single(float f) {
  Variant v;
  v.type_ = varSingle;
  v.d_ = f;
  return v;
}

Variant Variant::Array(int lowBound, int highBound) {
  // A high bound one below the low bound is allowed and makes an empty array, such as 0 to -1. A
  // lower one would give a negative size.
  if (highBound < lowBound - 1) throw EVariantArrayBoundsError("Variant or safe array index out of bounds");
  return Array(TVariantArray(static_cast<size_t>(highBound - lowBound + 1)), lowBound);
}

Variant Variant::Array(TVariantArray elements, int lowBound) {
  Variant v;
  v.type_ = varArray | varVariant;
  v.array_ = std::make_shared<TVariantArray>(std::move(elements));
  v.low_ = lowBound;
  return v;
}

bool Variant::IsNumeric() const {
  return IsIntegerType(type_) || type_ == varSingle || type_ == varDouble || type_ == varCurrency;
}
bool Variant::IsOrdinal() const { return IsIntegerType(type_) || type_ == varBoolean; }
bool Variant::IsFloat() const { return type_ == varSingle || type_ == varDouble; }

// Returns the exception instead of throwing it, so callers write throw CastError(type) with the
// type they were asked for.
EVariantTypeCastError Variant::CastError(TVarType to) const {
  return EVariantTypeCastError("Could not convert variant of type (" + VarTypeAsText(type_) + ") into type (" +
                              VarTypeAsText(to) + ")");
}

int64_t Variant::AsInt64() const {
  switch (type_) {
    case varEmpty: return 0;
    // True counts as -1 in numbers. AsDouble and Numeric use the same value and have to stay in
    // agreement with this line.
    case varBoolean: return i_ ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate:
      // 9.2e18 lies just under 2^63, about 9.223e18, so the rounded value fits. The test is a
      // negated < because < is false for NaN, which therefore throws as well.
      if (!(std::fabs(d_) < 9.2e18)) throw CastError(varInt64);
      return Round(d_);
    case varCurrency: return Round(static_cast<double>(i_) / 10000.0);
    case varString:
    case varOleStr: {
      AnsiString s = AsString();
      int64_t v;
      // Integer text is tried first because a double would lose digits of large numbers such as
      // 9007199254740993. A text like "2.6" then goes through the float and is rounded to 3.
      if (TryStrToInt64(Trim(s), v)) return v;
      double d;
      if (TryStrToFloat(s, d) && std::fabs(d) < 9.2e18) return Round(d);
      throw CastError(varInt64);
    }
    default:
      if (IsIntegerType(type_)) return i_;
      // Null, arrays and SQL time stamps end here. AsDouble, in contrast, does accept a stamp.
      throw CastError(varInt64);
  }
}

int Variant::AsInteger() const {
  int64_t v = AsInt64();
  if (v < INT32_MIN || v > INT32_MAX)
    throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeAsText(type_) +
                                ") into type (Integer)");
  return static_cast<int>(v);
}

double Variant::AsDouble() const {
  switch (type_) {
    case varEmpty: return 0;
    case varBoolean: return i_ ? -1 : 0;
    case varSingle:
    case varDouble:
    case varDate: return d_;
    case varCurrency: return static_cast<double>(i_) / 10000.0;
    // The stamp counts as days like a varDate. One whose fields form no date throws EConvertError
    // from the conversion, not a cast error.
    case varSQLTimeStamp: return SQLTimeStampToDateTime(VariantAccess::Stamp(*this));
    case varString:
    case varOleStr: {
      double d;
      if (TryStrToFloat(AsString(), d)) return d;
      throw CastError(varDouble);
    }
    default:
      if (IsIntegerType(type_)) return static_cast<double>(i_);
      throw CastError(varDouble);
  }
}

Currency Variant::AsCurrency() const {
  if (type_ == varCurrency) return Currency::FromRaw(i_);
  if (IsIntegerType(type_) || type_ == varBoolean) {
    int64_t v = AsInt64();
    // Checked before scaling, as Raw counts ten-thousandths: 922337203685477 is the largest whole
    // amount that still fits after the multiplication.
    if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000) throw CastError(varCurrency);
    return Currency::FromRaw(v * 10000);
  }
  if (IsStr()) {
    Currency c;
    if (TryStrToCurr(AsString(), c)) return c;
    throw CastError(varCurrency);
  }
  // AsDouble would refuse Null and arrays as well, but its message would name Double as the target
  // type.
  if (type_ == varNull || IsArray()) throw CastError(varCurrency);
  Currency c;
  if (!TryFloatToCurr(AsDouble(), c)) throw CastError(varCurrency);
  return c;
}

TDateTime Variant::AsDate() const {
  switch (type_) {
    case varDate: return d_;
    case varSQLTimeStamp: return SQLTimeStampToDateTime(VariantAccess::Stamp(*this));
    case varString:
    case varOleStr: {
      TDateTime dt;
      // A date-time reading wins over a number; a text that is just a number is taken as a count
      // of days.
      if (TryTextToDateTime(AsString(), dt)) return dt;
      double d;
      if (TryStrToFloat(AsString(), d)) return d;
      throw CastError(varDate);
    }
    case varNull: throw CastError(varDate);
    default:
      if (IsArray()) throw CastError(varDate);
      // Numbers are read as days with the time as the fraction, so 1.5 is noon of day 1. Empty
      // gives 0.
      return AsDouble();
  }
}

// Nonzero numbers are True, and texts follow TextToBool, so "abc" throws. Null, arrays and SQL
// time stamps throw too.
bool Variant::AsBoolean() const {
  switch (type_) {
    case varEmpty: return false;
    case varBoolean: return i_ != 0;
    case varSingle:
    case varDouble:
    case varDate: return d_ != 0;
    case varCurrency: return i_ != 0;
    case varString:
    case varOleStr: {
      bool b;
      if (TextToBool(AsString(), b)) return b;
      throw CastError(varBoolean);
    }
    default:
      if (IsIntegerType(type_)) return i_ != 0;
      throw CastError(varBoolean);
  }
}

AnsiString Variant::AsString() const {
  switch (type_) {
    case varEmpty: return AnsiString();
    case varBoolean: return i_ ? "True" : "False";
    // A float carries about seven significant digits. 0.1 kept as a single is 0.100000001490116 in
    // d_, and more digits would show that tail.
    case varSingle: return FloatToStrF(d_, ffGeneral, 7, 0);
    case varDouble: return FloatToStr(d_);
    case varCurrency: return CurrToStr(Currency::FromRaw(i_));
    case varDate: return DateTimeToStr(d_);
    case varString: return s_;
    case varOleStr: return WideToAnsi(w_);
    case varSQLTimeStamp: return SQLTimeStampToStr("", VariantAccess::Stamp(*this));
    default:
      if (IsIntegerType(type_)) return IntToStr(i_);
      // Null and arrays throw here. VarToStr is the call that turns Null into an empty text.
      throw CastError(varString);
  }
}

WideString Variant::AsWideString() const {
  // Wide text is returned as it is; the way through AsString would lose characters that the ANSI
  // code page lacks.
  if (type_ == varOleStr) return w_;
  return AnsiToWide(AsString());
}

TSQLTimeStamp Variant::AsSQLTimeStamp() const {
  if (type_ == varSQLTimeStamp) return VariantAccess::Stamp(*this);
  // A text has to be a date-time here. Going through AsDate would also accept a bare number.
  if (IsStr()) {
    TDateTime dt;
    if (!TryTextToDateTime(AsString(), dt)) throw CastError(varSQLTimeStamp);
    return DateTimeToSQLTimeStamp(dt);
  }
  return DateTimeToSQLTimeStamp(AsDate());
}

Variant Variant::AsType(TVarType type) const {
  // The early return is also what lets an array be asked for its own type; below it would end in
  // the cast error.
  if (type == type_) return *this;
  switch (type) {
    case varEmpty: return Variant();
    case varNull: return Null();
    case varSingle: return Single(static_cast<float>(AsDouble()));
    case varDouble: return Variant(AsDouble());
    case varCurrency: return Variant(AsCurrency());
    case varDate: return FromDate(AsDate());
    case varBoolean: return Variant(AsBoolean());
    case varString: return Variant(AsString());
    case varOleStr: return Variant(AsWideString());
    case varSQLTimeStamp: return Variant(AsSQLTimeStamp());
    case varVariant: return *this;
    default:
      if (IsIntegerType(type)) {
        // Thrown here so that the message names the requested type; AsInt64 would name Int64.
        if (type_ == varNull) throw CastError(type);
        int64_t v = AsInt64();
        int64_t lo, hi;
        RangeOf(type, lo, hi);
        // "300" to varByte is read as 300, exceeds 255 and throws. OfType repeats the check, but
        // its message would give Int64 as the source type.
        if (v < lo || v > hi)
          throw EVariantOverflowError("Overflow while converting variant of type (" + VarTypeAsText(type_) +
                                      ") into type (" + VarTypeAsText(type) + ")");
        return OfType(type, v);
      }
      throw CastError(type);
  }
}

int Variant::LowBound() const {
  if (!IsArray()) throw EVariantInvalidOpError("Variant is not an array");
  return low_;
}
// For an empty array this is one below LowBound, so a loop from low to high runs zero times.
int Variant::HighBound() const { return LowBound() + ElementCount() - 1; }
int Variant::ElementCount() const {
  if (!IsArray()) throw EVariantInvalidOpError("Variant is not an array");
  return static_cast<int>(array_->size());
}

const Variant& Variant::operator[](int index) const {
  // LowBound throws for a Variant that is not an array, so array_ is not touched in that case.
  if (index < LowBound() || index > HighBound())
    throw EVariantArrayBoundsError("Variant or safe array index out of bounds");
  return (*array_)[static_cast<size_t>(index - low_)];
}

Variant& Variant::operator[](int index) {
  if (index < LowBound() || index > HighBound())
    throw EVariantArrayBoundsError("Variant or safe array index out of bounds");
  // Writing detaches first: when another Variant holds the same elements, this one gets its own
  // copy, so the other keeps its values. The const overload only reads and needs no copy.
  if (array_.use_count() > 1) array_ = std::make_shared<TVariantArray>(*array_);
  return (*array_)[static_cast<size_t>(index - low_)];
}

// ---- Comparison --------------------------------------------------------------------
namespace {

template <class T>
TVariantRelationship Relate(T a, T b) {
  return a < b ? vrLessThan : (b < a ? vrGreaterThan : vrEqual);
}

TVariantRelationship RelateTexts(const Variant& a, const Variant& b) {
  // One wide text is enough to compare both as wide, since narrowing it could make different
  // characters equal.
  if (a.Type() == varOleStr || b.Type() == varOleStr) {
    int c = WideCompareStr(a.AsWideString(), b.AsWideString());
    return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
  }
  int c = AnsiCompareStr(a.AsString(), b.AsString());
  return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
}

// A number (or date, boolean) against a text: the text is read as a
// number, else as a date-time, else both are compared as texts.
TVariantRelationship RelateMixed(const Variant& value, const Variant& text, bool valueFirst) {
  AnsiString s = text.AsString();
  TVariantRelationship r;
  double d;
  TDateTime dt;
  bool b;
  // This has to come before the number branch. TextToBool also reads numbers, so True against "1"
  // compares 1 with 1 and is equal, while AsDouble would put -1 against 1.
  if (value.Type() == varBoolean && TextToBool(s, b)) {
    r = Relate<int>(value.AsBoolean() ? 1 : 0, b ? 1 : 0);
  } else if (TryStrToFloat(s, d)) {
    r = Relate(value.AsDouble(), d);
  } else if (TryTextToDateTime(s, dt)) {
    r = Relate(value.AsDouble(), dt);
  } else {
    // The text is neither number nor date, so 5 against "abc" compares "5" with "abc".
    r = RelateTexts(Variant(value.AsString()), text);
  }
  // Above, value stood on the left. For "10" against 9 the value is 9 and the text 10, which gives
  // vrLessThan; turned round, "10" is greater than 9.
  if (!valueFirst) {
    if (r == vrLessThan) r = vrGreaterThan;
    else if (r == vrGreaterThan) r = vrLessThan;
  }
  return r;
}

}  // namespace

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  // An array is not equal even to itself, and both == and < give false for it.
  if (a.IsArray() || b.IsArray()) return vrNotEqual;
  // Null equals Null. Against other values it is vrNotEqual, so neither == nor < holds in either
  // direction.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull() ? vrEqual : vrNotEqual;
  if (a.IsEmpty() && b.IsEmpty()) return vrEqual;
  if (a.IsStr() && b.IsStr()) return RelateTexts(a, b);
  // Empty acts as an empty text against a text and as 0 against the rest.
  if (a.IsEmpty()) return b.IsStr() ? RelateTexts(Variant(""), b) : Relate(0.0, b.AsDouble());
  if (b.IsEmpty()) return a.IsStr() ? RelateTexts(a, Variant("")) : Relate(a.AsDouble(), 0.0);
  if (a.IsStr()) return RelateMixed(b, a, false);
  if (b.IsStr()) return RelateMixed(a, b, true);
  // Stamps are compared by their fields; the way through AsDouble would throw for one that forms
  // no valid date.
  if (a.Type() == varSQLTimeStamp && b.Type() == varSQLTimeStamp) {
    int c = CompareSQLTimeStamps(a.AsSQLTimeStamp(), b.AsSQLTimeStamp());
    return c < 0 ? vrLessThan : (c > 0 ? vrGreaterThan : vrEqual);
  }
  // Two booleans compare as 1 and 0, so True is greater than False. Against an integer, one line
  // further down, True counts as -1.
  if (a.Type() == varBoolean && b.Type() == varBoolean) return Relate<int>(a.AsBoolean(), b.AsBoolean());
  // Comparing as int64_t is exact, while doubles would merge neighbours above 2^53. Two currencies
  // are compared by Raw on the next line for the same reason.
  if (a.IsOrdinal() && b.IsOrdinal()) return Relate(a.AsInt64(), b.AsInt64());
  if (a.Type() == varCurrency && b.Type() == varCurrency) return Relate(a.AsCurrency().Raw, b.AsCurrency().Raw);
  return Relate(a.AsDouble(), b.AsDouble());
}

bool VarSameValue(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }
bool operator==(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrEqual; }
bool operator<(const Variant& a, const Variant& b) { return VarCompareValue(a, b) == vrLessThan; }

// ---- Arithmetic ------------------------------------------------------------------------
namespace {

enum class TNumKind { Int, Int64, Curr, Date, Real };

// Reads an operand as a number; texts become integers or floats.
Variant Numeric(const Variant& v) {
  if (v.IsEmpty()) return Variant(0);
  if (v.Type() == varBoolean) return Variant(v.AsBoolean() ? -1 : 0);
  if (v.Type() == varSQLTimeStamp) return Variant::FromDate(v.AsDate());
  if (v.IsStr()) {
    int64_t i;
    AnsiString s = Trim(v.AsString());
    // The type follows the size: "5" becomes an Integer, "3000000000" an Int64, and "2.5" fails
    // here and becomes a Double below.
    if (TryStrToInt64(s, i)) return i >= INT32_MIN && i <= INT32_MAX ? Variant(static_cast<int>(i)) : Variant(i);
    return Variant(v.AsDouble());
  }
  if (v.IsArray()) throw EVariantInvalidOpError("Invalid variant operation");
  // Null comes through unchanged, so the operators have to deal with it before they call Numeric.
  return v;
}

// Expects a value that went through Numeric; a text would fall into the default and pass for an
// Int.
TNumKind KindOf(const Variant& v) {
  switch (v.Type()) {
    // LongWord reaches 4294967295, beyond a 32-bit Integer, so it is grouped with Int64.
    case varInt64: case varLongWord: return TNumKind::Int64;
    case varCurrency: return TNumKind::Curr;
    case varDate: return TNumKind::Date;
    case varSingle: case varDouble: return TNumKind::Real;
    default: return TNumKind::Int;
  }
}

Variant IntResult(int64_t r, bool wide) {
  // Integer operands give an Integer as long as the result fits: 2147483647 + 1 becomes the Int64
  // 2147483648. With wide set, the result stays Int64 even when it is small.
  if (!wide && r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int>(r));
  return Variant(r);
}

enum class TOp { Add, Sub, Mul };

Variant Arith(const Variant& a0, const Variant& b0, TOp op) {
  if (a0.IsNull() || b0.IsNull()) return Variant::Null();
  // Two texts are joined: "1" + "2" is "12". With a number on one side, or with - and *, texts are
  // read as numbers, so "1" + 2 is 3.
  if (op == TOp::Add && a0.IsStr() && b0.IsStr()) {
    if (a0.Type() == varOleStr || b0.Type() == varOleStr) return Variant(a0.AsWideString() + b0.AsWideString());
    return Variant(a0.AsString() + b0.AsString());
  }
  Variant a = Numeric(a0), b = Numeric(b0);
  TNumKind ka = KindOf(a), kb = KindOf(b);
  auto real = [&](double x, double y) {
    switch (op) {
      case TOp::Add: return x + y;
      case TOp::Sub: return x - y;
      default: return x * y;
    }
  };
  if (ka == TNumKind::Real || kb == TNumKind::Real) return Variant(real(a.AsDouble(), b.AsDouble()));
  if (ka == TNumKind::Date || kb == TNumKind::Date) {
    double r = real(a.AsDouble(), b.AsDouble());
    // A date plus or minus a number stays a date; date minus date is days.
    if (op != TOp::Mul && !(op == TOp::Sub && ka == TNumKind::Date && kb == TNumKind::Date))
      return Variant::FromDate(r);
    return Variant(r);
  }
  if (ka == TNumKind::Curr || kb == TNumKind::Curr) {
    // Raw times Raw would carry the factor 10^4 twice, so the plain amounts are multiplied.
    // FromDouble rounds the product to four decimals and throws when it is out of range.
    if (op == TOp::Mul) return Variant(Currency::FromDouble(a.AsDouble() * b.AsDouble()));
    Currency x = a.AsCurrency(), y = b.AsCurrency();
    int64_t r;
    // Sums and differences work on Raw and are exact. r is used only when the builtin reports no
    // overflow.
    bool overflow = op == TOp::Add ? __builtin_add_overflow(x.Raw, y.Raw, &r) : __builtin_sub_overflow(x.Raw, y.Raw, &r);
    if (overflow) throw EVariantOverflowError("Arithmetic overflow");
    return Variant(Currency::FromRaw(r));
  }
  int64_t x = a.AsInt64(), y = b.AsInt64(), r;
  bool overflow = op == TOp::Add   ? __builtin_add_overflow(x, y, &r)
                  : op == TOp::Sub ? __builtin_sub_overflow(x, y, &r)
                                   : __builtin_mul_overflow(x, y, &r);
  // An integer result beyond 64 bits goes on as a Double, where a Currency sum throws.
  if (overflow) return Variant(real(static_cast<double>(x), static_cast<double>(y)));
  return IntResult(r, ka == TNumKind::Int64 || kb == TNumKind::Int64);
}

}  // namespace

Variant operator+(const Variant& a, const Variant& b) { return Arith(a, b, TOp::Add); }
Variant operator-(const Variant& a, const Variant& b) { return Arith(a, b, TOp::Sub); }
Variant operator*(const Variant& a, const Variant& b) { return Arith(a, b, TOp::Mul); }

Variant operator/(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  double y = Numeric(b).AsDouble();
  // Null operands have returned by now, so Null / 0 is Null and not an error.
  if (y == 0) throw EDivByZero("Division by zero");
  // Division gives a Double for integers and currencies too: 7 / 2 is 3.5.
  return Variant(Numeric(a).AsDouble() / y);
}

Variant operator%(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  // Operands are rounded to integers first and the zero test follows, so a divisor of 0.4 counts
  // as 0 and throws.
  int64_t y = Numeric(b).AsInt64();
  if (y == 0) throw EDivByZero("Division by zero");
  Variant na = Numeric(a);
  // The remainder takes the sign of the dividend, as in C++: -7 % 3 is -1.
  return IntResult(na.AsInt64() % y, KindOf(na) == TNumKind::Int64 || KindOf(Numeric(b)) == TNumKind::Int64);
}

Variant Variant::operator-() const {
  if (IsNull()) return Null();
  Variant v = Numeric(*this);
  switch (KindOf(v)) {
    case TNumKind::Real: return Variant(-v.AsDouble());
    case TNumKind::Date: return FromDate(-v.AsDouble());
    case TNumKind::Curr: return Variant(Currency::FromRaw(-v.AsCurrency().Raw));
    // The negation runs in 64 bits, so an Integer of -2147483648 becomes the Int64 2147483648.
    // True arrives from Numeric as -1 and gives 1.
    default: return IntResult(-v.AsInt64(), KindOf(v) == TNumKind::Int64);
  }
}

namespace {
enum class TLogic { And, Or, Xor };
Variant Logic(const Variant& a, const Variant& b, TLogic op) {
  // Null wins even where the other operand would settle the result: False & Null is Null.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  auto isBoolish = [](const Variant& v) {
    if (v.Type() == varBoolean) return true;
    if (!v.IsStr()) return false;
    AnsiString t = Trim(v.AsString());
    return SameText(t, "True") || SameText(t, "False");
  };
  // One boolean, or one text reading True or False, makes the operation logical and the other side
  // is read with AsBoolean: True & 6 is True. Otherwise it works on bits: 6 & 3 is 2. The text "1"
  // alone doesn't count as boolean.
  if (isBoolish(a) || isBoolish(b)) {
    bool x = a.AsBoolean(), y = b.AsBoolean();
    switch (op) {
      case TLogic::And: return Variant(x && y);
      case TLogic::Or: return Variant(x || y);
      default: return Variant(x != y);
    }
  }
  Variant na = Numeric(a), nb = Numeric(b);
  int64_t x = na.AsInt64(), y = nb.AsInt64();
  int64_t r = op == TLogic::And ? (x & y) : op == TLogic::Or ? (x | y) : (x ^ y);
  return IntResult(r, KindOf(na) == TNumKind::Int64 || KindOf(nb) == TNumKind::Int64);
}
}  // namespace

Variant operator&(const Variant& a, const Variant& b) { return Logic(a, b, TLogic::And); }
Variant operator|(const Variant& a, const Variant& b) { return Logic(a, b, TLogic::Or); }
Variant operator^(const Variant& a, const Variant& b) { return Logic(a, b, TLogic::Xor); }

Variant Variant::operator!() const {
  if (IsNull()) return Null();
  if (type_ == varBoolean) return Variant(i_ == 0);
  if (IsStr()) {
    AnsiString t = Trim(AsString());
    // Other texts, also "0" and "1", fall through and are inverted as numbers.
    if (SameText(t, "True") || SameText(t, "False")) return Variant(!AsBoolean());
  }
  Variant v = Numeric(*this);
  // Inverts the bits, so !5 is -6 and !Empty is -1.
  return IntResult(~v.AsInt64(), KindOf(v) == TNumKind::Int64);
}

// ---- Free functions --------------------------------------------------------------------
bool VarIsStr(const Variant& v) { return v.IsStr(); }
bool VarIsNumeric(const Variant& v) { return v.IsNumeric(); }

// Null and Empty both give an empty text here, while AsString throws for Null.
AnsiString VarToStr(const Variant& v) { return v.IsNull() || v.IsEmpty() ? AnsiString() : v.AsString(); }
WideString VarToWideStr(const Variant& v) { return v.IsNull() || v.IsEmpty() ? WideString() : v.AsWideString(); }
Variant VarAsType(const Variant& v, TVarType type) { return v.AsType(type); }
Variant VarArrayOf(std::initializer_list<Variant> values) { return Variant::Array(TVariantArray(values), 0); }
Variant VarArrayCreate(int lowBound, int highBound) { return Variant::Array(lowBound, highBound); }
// Arrays have a single dimension, which is why the two bound functions below accept no dim but 1.
int VarArrayDimCount(const Variant& v) { return v.IsArray() ? 1 : 0; }

int VarArrayLowBound(const Variant& v, int dim) {
  if (dim != 1) throw EVariantInvalidOpError("Invalid argument");
  return v.LowBound();
}

int VarArrayHighBound(const Variant& v, int dim) {
  if (dim != 1) throw EVariantInvalidOpError("Invalid argument");
  return v.HighBound();
}

Variant VarFromDateTime(TDateTime dt) { return Variant::FromDate(dt); }
TDateTime VarToDateTime(const Variant& v) { return v.AsDate(); }
Variant VarSQLTimeStampCreate(const TSQLTimeStamp& ts) { return Variant(ts); }

// Error messages use this for their type names, so it has to return a text for unknown codes as
// well and must not throw.
AnsiString VarTypeAsText(TVarType type) {
  AnsiString base;
  switch (type & varTypeMask) {
    case varEmpty: base = "Empty"; break;
    case varNull: base = "Null"; break;
    case varSmallint: base = "Smallint"; break;
    case varInteger: base = "Integer"; break;
    case varSingle: base = "Single"; break;
    case varDouble: base = "Double"; break;
    case varCurrency: base = "Currency"; break;
    case varDate: base = "Date"; break;
    case varOleStr: base = "OleStr"; break;
    case varBoolean: base = "Boolean"; break;
    case varVariant: base = "Variant"; break;
    case varShortInt: base = "ShortInt"; break;
    case varByte: base = "Byte"; break;
    case varWord: base = "Word"; break;
    case varLongWord: base = "LongWord"; break;
    case varInt64: base = "Int64"; break;
    case varSQLTimeStamp: base = "SQLTimeStamp"; break;
    case varString: base = "String"; break;
    // An unknown code is shown in hex with four digits, such as $0123.
    default: base = "$" + IntToHex(type & varTypeMask, 4); break;
  }
  // The array flag is tested apart from the base type: an array made by VarArrayCreate reads
  // "Array Variant".
  return (type & varArray) ? "Array " + base : base;
}

}  // namespace kelnor
