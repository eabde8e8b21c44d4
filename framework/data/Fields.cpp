/*
 * Turns column values into the forms a program asks for and back. A public accessor such as
 * AsInteger calls a protected virtual, which a typed class overrides to convert between the
 * requested type and the native bytes; those bytes move through GetData and SetData to the
 * dataset, which holds the record. A false GetData means null, and SetData with a null pointer
 * clears. Blob kinds go through streams of the dataset instead. Changes to a field's kind or size
 * need a closed dataset, while changes of presentation are announced to an open one. The field
 * list at the end owns its fields and keeps their back pointers to the dataset.
 */
#include "Fields.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/base/Guards.h"
#include "framework/base/SmallCopy.h"

#include "DataSet.h"

namespace kelnor {

// Each line pairs a class with its direct base, matching the KELNOR_CLASS line in the class body;
// the two must be changed together.
KELNOR_IMPLEMENT(TField, TComponent)
KELNOR_IMPLEMENT(TStringField, TField)
KELNOR_IMPLEMENT(TGuidField, TStringField)
KELNOR_IMPLEMENT(TWideStringField, TField)
KELNOR_IMPLEMENT(TNumericField, TField)
KELNOR_IMPLEMENT(TIntegerField, TNumericField)
KELNOR_IMPLEMENT(TSmallintField, TIntegerField)
KELNOR_IMPLEMENT(TWordField, TIntegerField)
KELNOR_IMPLEMENT(TAutoIncField, TIntegerField)
KELNOR_IMPLEMENT(TLargeintField, TIntegerField)
KELNOR_IMPLEMENT(TFloatField, TNumericField)
KELNOR_IMPLEMENT(TCurrencyField, TFloatField)
KELNOR_IMPLEMENT(TBCDField, TNumericField)
KELNOR_IMPLEMENT(TFMTBCDField, TBCDField)
KELNOR_IMPLEMENT(TBooleanField, TField)
KELNOR_IMPLEMENT(TDateTimeField, TField)
KELNOR_IMPLEMENT(TDateField, TDateTimeField)
KELNOR_IMPLEMENT(TTimeField, TDateTimeField)
KELNOR_IMPLEMENT(TSQLTimeStampField, TField)
KELNOR_IMPLEMENT(TBytesField, TField)
KELNOR_IMPLEMENT(TVarBytesField, TBytesField)
KELNOR_IMPLEMENT(TBlobField, TField)
KELNOR_IMPLEMENT(TMemoField, TBlobField)
KELNOR_IMPLEMENT(TGraphicField, TBlobField)
KELNOR_IMPLEMENT(TFields, TObject)

// ============================================================================
// TField
// ============================================================================
TField::TField(TComponent* owner) : TComponent(owner) {}

// Closes the dataset before the field leaves its list, so that an open dataset is not left working
// with a field that is gone. Fields freed by TFields::Clear arrive here with dataSet_ already null
// and skip all of this.
TField::~TField() {
  if (dataSet_) {
    try {
      dataSet_->Close();
    } catch (...) {
      // A field going away cannot report a failing close.
    }
    // Tested again because closing may already have detached this field, which sets dataSet_ to
    // null.
    if (dataSet_) dataSet_->fields_->Remove(this);
  }
}

// Moves the field between datasets. The checks on both datasets come before the first change, so a
// refusal leaves the field where it was.
void TField::SetDataSet(TDataSet* ds) {
  if (ds == dataSet_) return;
  if (dataSet_) dataSet_->CheckInactive();
  if (ds) {
    ds->CheckInactive();
    // Unnamed fields skip the duplicate test, so several of them can wait in one list for their
    // names.
    if (!fieldName_.empty() && ds->FindField(fieldName_))
      DatabaseErrorFmt(dbmsg::DuplicateFieldName, {fieldName_}, ds);
  }
  // Remove has to come before Add: it sets dataSet_ to null, which would wipe out the pointer that
  // Add has just set.
  if (dataSet_) dataSet_->fields_->Remove(this);
  if (ds) ds->fields_->Add(this);
}

void TField::SetFieldName(const AnsiString& name) {
  if (name == fieldName_) return;
  if (dataSet_) {
    TField* other = dataSet_->FindField(name);
    // A lookup that finds this very field is no conflict; that allows a rename that changes only
    // the case, such as id to ID.
    if (other && other != this) DatabaseErrorFmt(dbmsg::DuplicateFieldName, {name}, dataSet_);
  }
  fieldName_ = name;
  PropertyChanged(true);
}

// Setting the same kind again is harmless on an open dataset, as the comparison comes before the
// check; SetSize has no such shortcut and checks even for an equal size.
void TField::SetFieldKind(TFieldKind k) {
  if (k == kind_) return;
  if (dataSet_) dataSet_->CheckInactive();
  kind_ = k;
}

void TField::SetSize(int size) {
  if (dataSet_) dataSet_->CheckInactive();
  size_ = size;
}

// The const_cast is needed only because the list holds non-const pointers; nothing is modified. A
// field without a dataset has index -1.
int TField::Index() const { return dataSet_ ? dataSet_->fields_->IndexOf(const_cast<TField*>(this)) : -1; }

void TField::SetIndex(int index) {
  if (dataSet_) dataSet_->fields_->SetFieldIndex(this, index);
}

bool TField::IsIndexField() const { return dataSet_ && dataSet_->IsIndexField(const_cast<TField*>(this)); }

void TField::SetDisplayLabel(const AnsiString& s) {
  if (s == displayLabel_) return;
  // A label equal to the field name is stored as empty, so it follows later renames: a field Price
  // labelled Price shows Cost once it is renamed to Cost.
  displayLabel_ = s == fieldName_ ? AnsiString() : s;
  PropertyChanged(true);
}

// A width of 0 or below is stored as given and makes DisplayWidth fall back to the class's default
// width.
void TField::SetDisplayWidth(int w) {
  if (w == displayWidth_) return;
  displayWidth_ = w;
  PropertyChanged(true);
}

void TField::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  PropertyChanged(true);
}

void TField::SetAlignment(TAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  PropertyChanged(false);
}

// A field without a stored column (number below 1) is refused in every state. In dsSetKey only
// membership of the index counts, and readOnly_ is not consulted, since the values typed there are
// search keys.
bool TField::CanModify() const {
  if (!dataSet_ || fieldNo_ <= 0) return false;
  if (dataSet_->State() == dsSetKey) return IsIndexField();
  return !readOnly_ && dataSet_->CanModify();
}

// Registers for the lookup dataset's free notification, and withdraws from the old one first, so
// that Notification can drop the pointer when that dataset goes away.
void TField::SetLookupDataSet(TDataSet* ds) {
  if (ds == lookupDataSet_) return;
  if (dataSet_) dataSet_->CheckInactive();
  if (lookupDataSet_) lookupDataSet_->RemoveFreeNotification(this);
  lookupDataSet_ = ds;
  if (ds) ds->FreeNotification(this);
}

void TField::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  // Without this, lookupDataSet_ would keep pointing at a destroyed dataset.
  if (op == opRemove && c == lookupDataSet_) lookupDataSet_ = nullptr;
}

// Tells an open dataset that its fields look different. Pass true when widths, labels or
// visibility change, false when only the texts need drawing again. Without an open dataset nothing
// is sent.
void TField::PropertyChanged(bool layoutAffected) {
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

// Builds the text from the class name: TMemoField loses its T and the Field suffix and gives
// (MEMO) or (memo). The length test keeps a bare Field, left over from TField itself, from being
// cut to nothing.
AnsiString TField::ClassDesc() const {
  AnsiString name = ClassName();
  if (!name.empty() && name[0] == 'T') name.erase(0, 1);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, "Field") == 0) name.resize(name.size() - 5);
  return IsNull() ? "(" + LowerCase(name) + ")" : "(" + UpperCase(name) + ")";
}

// Asks through GetData, so during OnValidate the answer is about the value being written and not
// the stored one.
bool TField::IsNull() const { return !GetData(nullptr); }

// Has two sources: the buffer under validation while OnValidate runs, otherwise the dataset. The
// caller's buffer must have room for DataSize bytes.
bool TField::GetData(void* buffer) const {
  if (validating_) {
    // A null buffer under validation means that the field is being cleared, so the handler sees
    // null.
    if (!validateBuffer_) return false;
    if (buffer) std::memcpy(buffer, validateBuffer_, static_cast<size_t>(DataSize()));
    return true;
  }
  if (!dataSet_) DatabaseErrorFmt(dbmsg::DataSetMissing, {DisplayName()});
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataSet_) DatabaseErrorFmt(dbmsg::DataSetMissing, {DisplayName()});
  dataSet_->SetFieldData(this, buffer);
}

// Exposes the proposed value to the handler by redirecting GetData for the length of the call. The
// buffer is borrowed and not copied, so it must stay alive until the handler returns.
void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  validating_ = true;
  validateBuffer_ = buffer;
  // Runs on an exception as well; otherwise a handler that refuses a value by throwing would leave
  // the field reading from a dead buffer.
  auto done = ScopeExit([&] {
    validating_ = false;
    validateBuffer_ = nullptr;
  });
  OnValidate(this);
}

void TField::Assign(TPersistent* source) {
  if (!source) return Clear();
  // Goes through a variant, so the two fields may be of different types; a null source field
  // arrives as a null variant and clears this one.
  if (auto* f = dynamic_cast<TField*>(source)) return SetAsVariant(f->AsVariant());
  TComponent::Assign(source);
}

void TField::AccessError(const char* typeName) const {
  DatabaseErrorFmt(dbmsg::FieldAccessError, {DisplayName(), typeName});
}

// Both ends belong to the range, and the error message names the value, the field and the limits.
void TField::CheckRange(int64_t value, int64_t minValue, int64_t maxValue) {
  if (value < minValue || value > maxValue)
    DatabaseErrorFmt(dbmsg::FieldRangeError, {IntToStr(value), DisplayName(), IntToStr(minValue), IntToStr(maxValue)});
}

// From here on stand the defaults for a class that does not override a conversion: most raise an
// access error, while reading as a string yields the class description. AccessError is declared
// noreturn, which is why the getters have no return statement.
AnsiString TField::GetAsString() const { return ClassDesc(); }
void TField::SetAsStringValue(const AnsiString&) { AccessError("String"); }
int TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerValue(int) { AccessError("Integer"); }
void TField::SetAsLargeIntValue(int64_t v) {
  // Refuses what an int cannot hold: 2147483648 raises here and does not wrap round to a negative
  // number.
  if (v < INT32_MIN || v > INT32_MAX) AccessError("LargeInt");
  SetAsIntegerValue(static_cast<int>(v));
}
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
Currency TField::GetAsCurrency() const { return Currency::FromDouble(GetAsFloat()); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }
// Reaches the field by way of Currency; TBCDField overrides this to keep the full BCD value.
void TField::SetAsBCDValue(const TBcd& v) {
  Currency c;
  if (!BCDToCurr(v, c)) AccessError("BCD");
  SetAsCurrencyValue(c);
}
Variant TField::GetAsVariant() const { AccessError("Variant"); }

void TField::SetAsVariant(const Variant& v) {
  if (v.IsNull() || v.IsEmpty())
    Clear();
  else
    SetVarValue(v);
}

// Chooses the conversion by dataType_ and not by class, so the type set through SetDataType
// decides. SetAsVariant has already turned null and empty variants into a clear.
void TField::SetVarValue(const Variant& v) {
  switch (dataType_) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
      SetAsLargeIntValue(v.AsInt64());
      break;
    case ftFloat: case ftCurrency:
      SetAsFloatValue(v.AsDouble());
      break;
    case ftBCD: case ftFMTBcd:
      // BCD values from a variant pass through Currency, which counts in ten-thousandths, so at
      // most four decimals get through.
      SetAsCurrencyValue(v.AsCurrency());
      break;
    case ftBoolean:
      SetAsBooleanValue(v.AsBoolean());
      break;
    case ftDate: case ftTime: case ftDateTime:
      SetAsDateTimeValue(v.AsDate());
      break;
    case ftTimeStamp:
      SetAsSQLTimeStampValue(v.AsSQLTimeStamp());
      break;
    case ftWideString:
      SetAsWideStringValue(v.AsWideString());
      break;
    // Strings, GUIDs, byte fields and blobs all take the variant's string form.
    default:
      SetAsStringValue(v.AsString());
      break;
  }
}

void TField::GetText(AnsiString& text, bool) const { text = GetAsString(); }

// An OnGetText handler replaces GetText altogether: it receives an empty text, not the default
// one, and has to fill it. The flag true marks text for browsing; Text below passes false for
// editing.
AnsiString TField::DisplayText() const {
  AnsiString t;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), t, true);
  else
    GetText(t, true);
  return t;
}

AnsiString TField::Text() const {
  AnsiString t;
  if (OnGetText)
    OnGetText(const_cast<TField*>(this), t, false);
  else
    GetText(t, false);
  return t;
}

void TField::SetText(const AnsiString& text) {
  if (OnSetText)
    OnSetText(this, text);
  else
    SetTextValue(text);
}

// ============================================================================
// Strings
// ============================================================================
TStringField::TStringField(TComponent* owner) : TField(owner) {
  // Both setters run before the field has a dataset, so no check applies. The default of 20
  // characters makes DataSize 21, counting the terminator.
  SetDataType(ftString);
  SetSize(20);
}

namespace {
// A value buffer on the stack for the common sizes, on the heap beyond:
// field reads and writes are the inner loop of loads and copies.
class ValueBuffer {
 public:
  // Up to 512 bytes stay in the object and 513 or more go to the heap. Both ways start from zeros,
  // on which the padding of short values relies, and in the small case only the part in use is
  // cleared.
  explicit ValueBuffer(size_t size) {
    if (size > sizeof(small_)) {
      large_.assign(size, '\0');
      data_ = large_.data();
    } else {
      ZeroSmall(small_, size);
    }
  }
  char* Data() { return data_; }

 private:
  char small_[512];
  std::vector<char> large_;
  // May point into the object itself, so a ValueBuffer has to stay where it was created and must
  // not be copied.
  char* data_ = small_;
};
}  // namespace

// Offers the bytes to the dataset first and builds a full buffer when the dataset declines or a
// validation handler needs one. For a string field of Size 3, the text AB becomes the four bytes
// A, B, 0, 0.
void TField::SetPaddedData(const void* data, size_t length) {
  // OnValidate reads the whole value being written: it gets a buffer.
  if (dataSet_ && !OnValidate && dataSet_->SetPaddedFieldData(this, data, length)) return;
  const size_t size = static_cast<size_t>(DataSize());
  ValueBuffer buf(size);
  CopySmall(buf.Data(), data, std::min(length, size));
  SetData(buf.Data());
}

// The buffer is one byte longer than DataSize and that byte is set to zero, so the text ends even
// when the stored value fills all its bytes. With Size 20 the value takes 21 bytes and the extra
// zero sits at index 21. The result stops at the first zero byte.
AnsiString TStringField::GetAsString() const {
  const size_t size = static_cast<size_t>(DataSize());
  ValueBuffer buf(size + 1);
  if (!GetData(buf.Data())) return AnsiString();
  buf.Data()[size] = '\0';
  return AnsiString(buf.Data());
}

// Cutting at Size, one less than DataSize, leaves room for the terminating zero. An empty text is
// written as a value here, whereas the numeric and date fields clear on it.
void TStringField::SetAsStringValue(const AnsiString& v) {
  SetPaddedData(v.data(), std::min<size_t>(v.size(), static_cast<size_t>(Size())));
}

int TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
int64_t TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }

bool TStringField::GetAsBoolean() const {
  AnsiString s = GetAsString();
  // Only the first character decides. The empty test is needed because strchr also matches the
  // terminating zero, so an empty text would otherwise count as true.
  return !s.empty() && std::strchr("YyTt1", s[0]) != nullptr;
}

TGuidField::TGuidField(TComponent* owner) : TStringField(owner) {
  SetDataType(ftGuid);
  // Set again here because the SetSize call in the base constructor does not reach this class's
  // override, and so left 20.
  TField::SetSize(38);
}

// Ignores the requested size; the base call still insists on a closed dataset.
void TGuidField::SetSize(int) { TField::SetSize(38); }

TWideStringField::TWideStringField(TComponent* owner) : TField(owner) {
  SetDataType(ftWideString);
  SetSize(20);
}

// The value is a 32-bit count of bytes followed by the characters. With Size 20 the buffer has 44
// bytes and the count may reach 40.
WideString TWideStringField::GetAsWideString() const {
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()), 0);
  if (!GetData(buf.data())) return WideString();
  int32_t bytes;
  std::memcpy(&bytes, buf.data(), 4);
  // The stored count is not taken at its word: a negative one gives an empty text, and one that is
  // too large is held to the bytes that follow, so the copy stays inside the buffer.
  bytes = std::clamp<int32_t>(bytes, 0, Size() * 2);
  WideString w(static_cast<size_t>(bytes / 2), L'\0');
  std::memcpy(w.data(), buf.data() + 4, static_cast<size_t>(bytes / 2) * 2);
  return w;
}

// Cuts the text to Size characters and stores the length in bytes, so abc gets a count of 6. The
// rest of the buffer stays zero.
void TWideStringField::SetAsWideStringValue(const WideString& v) {
  std::vector<uint8_t> buf(static_cast<size_t>(DataSize()), 0);
  size_t n = std::min<size_t>(v.size(), static_cast<size_t>(Size()));
  int32_t bytes = static_cast<int32_t>(n * 2);
  std::memcpy(buf.data(), &bytes, 4);
  std::memcpy(buf.data() + 4, v.data(), n * 2);
  SetData(buf.data());
}

// ============================================================================
// Numbers
// ============================================================================
TNumericField::TNumericField(TComponent* owner) : TField(owner) { SetAlignment(taRightJustify); }

void TNumericField::SetDisplayFormat(const AnsiString& f) {
  if (f == displayFormat_) return;
  displayFormat_ = f;
  PropertyChanged(false);
}

void TNumericField::SetEditFormat(const AnsiString& f) {
  if (f == editFormat_) return;
  editFormat_ = f;
  PropertyChanged(false);
}

TIntegerField::TIntegerField(TComponent* owner) : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}

// The range comes in as arguments because a virtual call made here would stop at this class. It
// applies as long as no limits are set on the field.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type, int64_t minRange, int64_t maxRange)
    : TNumericField(owner), minRange_(minRange), maxRange_(maxRange) {
  SetDataType(type);
}

// ReadValue and WriteValue are the only places that know the stored width. GetData copies DataSize
// bytes, so a subclass that changes DataSize must override both with a variable of that width.
int64_t TIntegerField::ReadValue(bool& isNull) const {
  int32_t v = 0;
  isNull = !GetData(&v);
  return v;
}

void TIntegerField::WriteValue(int64_t v) {
  int32_t x = static_cast<int32_t>(v);
  SetData(&x);
}

AnsiString TIntegerField::GetAsString() const {
  bool isNull;
  int64_t v = ReadValue(isNull);
  return isNull ? AnsiString() : IntToStr(v);
}

void TIntegerField::SetAsStringValue(const AnsiString& v) {
  // Tested before trimming, so only a truly empty text clears; a text of blanks goes on to the
  // conversion.
  if (v.empty()) return Clear();
  int64_t x;
  if (!TryStrToInt64(Trim(v), x)) DatabaseErrorFmt(dbmsg::InvalidIntegerValue, {v, DisplayName()});
  SetAsLargeIntValue(x);
}

int TIntegerField::GetAsInteger() const {
  int64_t v = GetAsLargeInt();
  // Matters for the 64-bit subclass, whose values may not fit an int.
  if (v < INT32_MIN || v > INT32_MAX) AccessError("Integer");
  return static_cast<int>(v);
}

// Null reads as 0, so a caller that must tell the two apart asks IsNull.
int64_t TIntegerField::GetAsLargeInt() const {
  bool isNull;
  int64_t v = ReadValue(isNull);
  return isNull ? 0 : v;
}

// Text, float, int and variant writes all arrive here, so this one check covers them. With limits
// 1 and 100, both 1 and 100 are accepted and 0 and 101 raise.
void TIntegerField::SetAsLargeIntValue(int64_t v) {
  if (minValue_ != 0 || maxValue_ != 0)
    CheckRange(v, minValue_, maxValue_);
  else
    CheckRange(v, minRange_, maxRange_);
  WriteValue(v);
}

Variant TIntegerField::GetAsVariant() const {
  int64_t v = GetAsLargeInt();
  // Only Largeint keeps 64 bits in the variant; the narrower types give a plain int.
  if (DataType() == ftLargeint) return Variant(v);
  return Variant(static_cast<int>(v));
}

void TIntegerField::GetText(AnsiString& text, bool displayText) const {
  bool isNull;
  int64_t v = ReadValue(isNull);
  if (isNull) {
    text.clear();
    return;
  }
  const AnsiString& fmt = displayText ? DisplayFormat() : EditFormat();
  // The plain path prints the integer itself and is exact for 64-bit values; only a format takes
  // the route through double.
  text = fmt.empty() ? IntToStr(v) : FormatFloat(fmt, static_cast<double>(v));
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, -32768, 32767) {}

int64_t TSmallintField::ReadValue(bool& isNull) const {
  int16_t v = 0;
  isNull = !GetData(&v);
  return v;
}

void TSmallintField::WriteValue(int64_t v) {
  int16_t x = static_cast<int16_t>(v);
  SetData(&x);
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, 65535) {}

// Reading through an unsigned type keeps 40000 as 40000; a signed 16-bit variable would turn the
// same bytes into -25536.
int64_t TWordField::ReadValue(bool& isNull) const {
  uint16_t v = 0;
  isNull = !GetData(&v);
  return v;
}

void TWordField::WriteValue(int64_t v) {
  uint16_t x = static_cast<uint16_t>(v);
  SetData(&x);
}

// Stored and checked just like an Integer field; only the type tag differs.
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}

// The range covers every int64_t, so the check can only fail once limits are set on the field.
TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner, ftLargeint, INT64_MIN, INT64_MAX) {}

int64_t TLargeintField::ReadValue(bool& isNull) const {
  int64_t v = 0;
  isNull = !GetData(&v);
  return v;
}

void TLargeintField::WriteValue(int64_t v) { SetData(&v); }

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) { SetDataType(ftFloat); }

void TFloatField::SetPrecision(int p) {
  // Clamped before the comparison, so asking for 20 when 15 is in force counts as no change and
  // sends no event.
  p = std::clamp(p, 2, 15);
  if (p == precision_) return;
  precision_ = p;
  PropertyChanged(false);
}

void TFloatField::SetCurrency(bool v) {
  if (v == currency_) return;
  currency_ = v;
  PropertyChanged(false);
}

double TFloatField::GetAsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0.0;
}

void TFloatField::SetAsFloatValue(double v) {
  // Limits that are both 0 mean that no limit is set; otherwise both ends are part of the range.
  if ((minValue_ != 0 || maxValue_ != 0) && (v < minValue_ || v > maxValue_))
    DatabaseErrorFmt(dbmsg::FieldRangeError, {FloatToStr(v), DisplayName(), FloatToStr(minValue_), FloatToStr(maxValue_)});
  SetData(&v);
}

int TFloatField::GetAsInteger() const {
  double v = GetAsFloat();
  // The bounds are half a unit wider than int because rounding follows: 2147483647.4 still becomes
  // the largest int. Written as a negated condition, the test also refuses NaN, for which every
  // comparison is false.
  if (!(v >= INT32_MIN - 0.5 && v < INT32_MAX + 0.5)) AccessError("Integer");
  return static_cast<int>(Round(v));
}

// Ignores formats and the currency setting, which affect only GetText.
AnsiString TFloatField::GetAsString() const {
  double v = 0;
  return GetData(&v) ? FloatToStr(v) : AnsiString();
}

void TFloatField::SetAsStringValue(const AnsiString& v) {
  if (v.empty()) return Clear();
  double d;
  if (!TryStrToFloat(v, d)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, {v, DisplayName()});
  SetAsFloatValue(d);
}

// A format for the requested purpose wins, then the currency setting, then general notation with
// precision_ digits.
void TFloatField::GetText(AnsiString& text, bool displayText) const {
  double v = 0;
  if (!GetData(&v)) {
    text.clear();
    return;
  }
  const AnsiString& fmt = displayText ? DisplayFormat() : EditFormat();
  if (!fmt.empty()) {
    text = FormatFloat(fmt, v);
  } else if (currency_) {
    int digits = FormatSettings().CurrencyDecimals;
    // The edit text leaves out the currency string, because SetText hands the edited text back to
    // TryStrToFloat.
    text = displayText ? FloatToStrF(v, ffCurrency, precision_, digits) : FloatToStrF(v, ffFixed, precision_, digits);
  } else {
    text = FloatToStrF(v, ffGeneral, precision_, 0);
  }
}

// The value is stored as a double like any float field; the currency setting changes only the
// texts.
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
  SetDataType(ftCurrency);
  SetCurrency(true);
}

// Size does not affect the buffer here: DataSize is the size of a TBcd whatever Size says.
TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  SetSize(4);
}

TBcd TBCDField::GetAsBCD() const {
  TBcd b;
  return GetData(&b) ? b : TBcd{};
}

// The limits are of type Currency, so the value is converted for the comparison only; what gets
// stored is the original BCD with all its digits.
void TBCDField::SetAsBCDValue(const TBcd& v) {
  Currency c;
  if ((minValue_.Raw != 0 || maxValue_.Raw != 0) && BCDToCurr(v, c) && (c < minValue_ || maxValue_ < c))
    DatabaseErrorFmt(dbmsg::FieldRangeError, {CurrToStr(c), DisplayName(), CurrToStr(minValue_), CurrToStr(maxValue_)});
  SetData(&v);
}

Currency TBCDField::GetAsCurrency() const {
  TBcd b;
  if (!GetData(&b)) return Currency{};
  Currency c;
  // Raises when the BCD value does not convert to Currency.
  if (!BCDToCurr(b, c)) AccessError("Currency");
  return c;
}

void TBCDField::SetAsCurrencyValue(Currency v) { SetAsBCDValue(CurrToBCD(v)); }

double TBCDField::GetAsFloat() const {
  TBcd b;
  return GetData(&b) ? BcdToDouble(b) : 0.0;
}

// Goes through Currency, so a double keeps no more than four decimals; a value that Currency
// cannot take is reported as an invalid float.
void TBCDField::SetAsFloatValue(double v) {
  Currency c;
  if (!TryFloatToCurr(v, c)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, {FloatToStr(v), DisplayName()});
  SetAsCurrencyValue(c);
}

int TBCDField::GetAsInteger() const { return static_cast<int>(Round(GetAsFloat())); }

AnsiString TBCDField::GetAsString() const {
  TBcd b;
  return GetData(&b) ? BcdToStr(b) : AnsiString();
}

// Parses straight into a BCD value, so digits beyond those of Currency or double are kept, unlike
// in SetAsFloatValue.
void TBCDField::SetAsStringValue(const AnsiString& v) {
  if (v.empty()) return Clear();
  TBcd b;
  if (!TryStrToBcd(v, b)) DatabaseErrorFmt(dbmsg::InvalidFloatValue, {v, DisplayName()});
  SetAsBCDValue(b);
}

void TBCDField::GetText(AnsiString& text, bool displayText) const {
  TBcd b;
  if (!GetData(&b)) {
    text.clear();
    return;
  }
  const AnsiString& fmt = displayText ? DisplayFormat() : EditFormat();
  // The double serves only the formatted and currency texts; the plain text comes from the BCD
  // digits and loses nothing.
  double v = BcdToDouble(b);
  if (!fmt.empty())
    text = FormatFloat(fmt, v);
  else if (currency_)
    text = FloatToStrF(v, displayText ? ffCurrency : ffFixed, 18, FormatSettings().CurrencyDecimals);
  else
    text = BcdToStr(b);
}

TFMTBCDField::TFMTBCDField(TComponent* owner) : TBCDField(owner) {
  SetDataType(ftFMTBcd);
  SetSize(8);
}

// ============================================================================
// Booleans
// ============================================================================
TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

// Splits at the first semicolon, true text first: Yes;No gives Yes for true and No for false.
// Without a semicolon the whole text stands for true and the text for false is empty.
void TBooleanField::SetDisplayValues(const AnsiString& v) {
  if (v == displayValues_) return;
  displayValues_ = v;
  size_t p = v.find(';');
  if (v.empty()) {
    texts_[1] = "True";
    texts_[0] = "False";
  } else {
    texts_[1] = v.substr(0, p);
    texts_[0] = p == AnsiString::npos ? AnsiString() : v.substr(p + 1);
  }
  // Counts as a layout change because the default width follows the longer of the two texts.
  PropertyChanged(true);
}

// Null reads as false, and any nonzero stored number as true.
bool TBooleanField::GetAsBoolean() const {
  uint16_t w = 0;
  return GetData(&w) && w != 0;
}

void TBooleanField::SetAsBooleanValue(bool v) {
  uint16_t w = v ? 1 : 0;
  SetData(&w);
}

AnsiString TBooleanField::GetAsString() const {
  uint16_t w = 0;
  if (!GetData(&w)) return AnsiString();
  return texts_[w != 0 ? 1 : 0];
}

// Accepts any beginning of a display text, in either case: with True and False, both f and FAL
// mean false. The false text is tried first, so with On;Off the single letter o means false. An
// input longer than a display text does not match it.
void TBooleanField::SetAsStringValue(const AnsiString& v) {
  if (v.empty()) return Clear();
  int n = Length(v);
  if (AnsiSameText(v, Copy(texts_[0], 1, n)))
    SetAsBooleanValue(false);
  else if (AnsiSameText(v, Copy(texts_[1], 1, n)))
    SetAsBooleanValue(true);
  else
    DatabaseErrorFmt(dbmsg::InvalidBoolValue, {v, DisplayName()});
}

int TBooleanField::GetDefaultWidth() const {
  return static_cast<int>(std::max(texts_[0].size(), texts_[1].size()));
}

// ============================================================================
// Dates and times
// ============================================================================
TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}
// The type given here picks the native encoding in the switches below and has to agree with the
// DataSize of the class: 4 bytes for dates and times, 8 for date-times.
TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) { SetDataType(type); }

void TDateTimeField::SetDisplayFormat(const AnsiString& f) {
  if (f == displayFormat_) return;
  displayFormat_ = f;
  PropertyChanged(false);
}

namespace {
// Reads a date, time or date-time field's native value.
bool ReadDateTime(const TField* f, TDateTime& out) {
  // Each local has the width of its encoding, as GetData fills exactly that many bytes. For a null
  // field out is left untouched, so callers must test the result.
  switch (f->DataType()) {
    case ftDate: {
      int32_t d = 0;
      if (!f->GetData(&d)) return false;
      // The time part is 0, so a date field reads as midnight of its day.
      out = TimeStampToDateTime(TTimeStamp{0, d});
      return true;
    }
    case ftTime: {
      int32_t ms = 0;
      if (!f->GetData(&ms)) return false;
      // A TDateTime counts in days, hence the division by the milliseconds of one day.
      out = ms / MSecsPerDay;
      return true;
    }
    default: {
      double ms = 0;
      if (!f->GetData(&ms)) return false;
      out = TimeStampToDateTime(MSecsToTimeStamp(ms));
      return true;
    }
  }
}
}  // namespace

TDateTime TDateTimeField::GetAsDateTime() const {
  TDateTime dt = 0;
  return ReadDateTime(this, dt) ? dt : 0.0;
}

// Splits the value into day and milliseconds and stores what the type has room for: a date field
// drops the time and a time field drops the day.
void TDateTimeField::SetAsDateTimeValue(TDateTime v) {
  TTimeStamp ts = DateTimeToTimeStamp(v);
  switch (DataType()) {
    case ftDate: {
      // Raised before anything is written, so the old value stays. A time field needs no such test
      // because it does not store the day.
      if (ts.Date <= 0) throw EConvertError("Invalid argument to date encode");
      SetData(&ts.Date);
      break;
    }
    case ftTime:
      SetData(&ts.Time);
      break;
    default: {
      if (ts.Date <= 0) throw EConvertError("Invalid argument to date encode");
      double ms = TimeStampToMSecs(ts);
      SetData(&ms);
      break;
    }
  }
}

AnsiString TDateTimeField::GetAsString() const {
  AnsiString t;
  // Asks for the edit text, so a display format set for browsing does not alter AsString.
  GetText(t, false);
  return t;
}

void TDateTimeField::SetAsStringValue(const AnsiString& v) {
  if (v.empty()) return Clear();
  switch (DataType()) {
    case ftDate: SetAsDateTimeValue(StrToDate(v)); break;
    case ftTime: SetAsDateTimeValue(StrToTime(v)); break;
    default: SetAsDateTimeValue(StrToDateTime(v)); break;
  }
}

void TDateTimeField::GetText(AnsiString& text, bool displayText) const {
  TDateTime dt;
  if (!ReadDateTime(this, dt)) {
    text.clear();
    return;
  }
  // Stays empty for a date-time without a display format, which selects the format of the
  // settings. The pictures ddddd and tt limit a date field to its date and a time field to its
  // time.
  AnsiString fmt;
  if (displayText && !displayFormat_.empty())
    fmt = displayFormat_;
  else if (DataType() == ftDate)
    fmt = "ddddd";
  else if (DataType() == ftTime)
    fmt = "tt";
  text = FormatDateTime(fmt, dt);
}

int TDateTimeField::GetDefaultWidth() const { return DataType() == ftDateTime ? 18 : 10; }

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

TSQLTimeStampField::TSQLTimeStampField(TComponent* owner) : TField(owner) { SetDataType(ftTimeStamp); }

TSQLTimeStamp TSQLTimeStampField::GetAsSQLTimeStamp() const {
  TSQLTimeStamp ts;
  // A null field gives a value-initialized time stamp and not the uninitialized local.
  return GetData(&ts) ? ts : TSQLTimeStamp{};
}

void TSQLTimeStampField::SetAsSQLTimeStampValue(const TSQLTimeStamp& v) { SetData(&v); }

AnsiString TSQLTimeStampField::GetAsString() const {
  AnsiString t;
  GetText(t, false);
  return t;
}

void TSQLTimeStampField::SetAsStringValue(const AnsiString& v) {
  if (v.empty()) return Clear();
  SetAsSQLTimeStampValue(StrToSQLTimeStamp(v));
}

void TSQLTimeStampField::GetText(AnsiString& text, bool displayText) const {
  TSQLTimeStamp ts;
  if (!GetData(&ts)) {
    text.clear();
    return;
  }
  // The display format applies to browsing only; the edit text and AsString pass an empty one.
  text = SQLTimeStampToStr(displayText ? displayFormat_ : AnsiString(), ts);
}

// ============================================================================
// Binary and blobs
// ============================================================================
TBytesField::TBytesField(TComponent* owner) : TBytesField(owner, ftBytes) {}
TBytesField::TBytesField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
  SetSize(16);
}

// Returns all Size bytes, zeros included, whereas a string field stops at the first zero.
AnsiString TBytesField::GetAsString() const {
  AnsiString buf(static_cast<size_t>(Size()), '\0');
  if (!GetData(buf.data())) return AnsiString();
  return buf;
}

// Longer input is cut and shorter input is filled with zeros: with Size 4, the bytes of AB are
// stored as A, B, 0, 0.
void TBytesField::SetAsStringValue(const AnsiString& v) {
  AnsiString buf(static_cast<size_t>(Size()), '\0');
  std::memcpy(buf.data(), v.data(), std::min(v.size(), buf.size()));
  SetData(buf.data());
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBytesField(owner, ftVarBytes) {}

AnsiString TVarBytesField::GetAsString() const {
  AnsiString buf(static_cast<size_t>(DataSize()), '\0');
  if (!GetData(buf.data())) return AnsiString();
  uint16_t n;
  std::memcpy(&n, buf.data(), 2);
  // The stored length is held to Size, so a larger one cannot reach past the data; the data begins
  // after the two length bytes.
  return buf.substr(2, std::min<size_t>(n, static_cast<size_t>(Size())));
}

// With Size 16 the buffer has 18 bytes; three bytes of input store the length 3, then the bytes,
// then 13 zeros.
void TVarBytesField::SetAsStringValue(const AnsiString& v) {
  AnsiString buf(static_cast<size_t>(DataSize()), '\0');
  uint16_t n = static_cast<uint16_t>(std::min<size_t>(v.size(), static_cast<size_t>(Size())));
  std::memcpy(buf.data(), &n, 2);
  std::memcpy(buf.data() + 2, v.data(), n);
  SetData(buf.data());
}

TBlobField::TBlobField(TComponent* owner) : TField(owner) { SetDataType(ftBlob); }

namespace {
// Hands the stream to the caller, who owns it and must test it for null. The const_cast lets const
// getters open a stream for reading.
std::unique_ptr<TStream> BlobStream(const TField* f, TBlobStreamMode mode) {
  if (!f->DataSet()) DatabaseErrorFmt(dbmsg::DataSetMissing, {f->DisplayName()});
  return std::unique_ptr<TStream>(f->DataSet()->CreateBlobStream(const_cast<TField*>(f), mode));
}

// Stores a written blob stream now, so a failure reaches the caller.
void CommitBlob(TStream* s) {
  // A stream without IBlobCommit is left alone here and finishes when its owner frees it.
  if (auto* c = dynamic_cast<IBlobCommit*>(s)) c->Commit();
}
}  // namespace

AnsiString TBlobField::GetAsString() const {
  auto s = BlobStream(this, bmRead);
  if (!s) return AnsiString();
  AnsiString r(static_cast<size_t>(s->Size()), '\0');
  s->SetPosition(0);
  // An empty blob skips the read, so the result is simply an empty string.
  if (!r.empty()) s->ReadBuffer(r.data(), static_cast<int64_t>(r.size()));
  return r;
}

void TBlobField::SetAsStringValue(const AnsiString& v) {
  auto s = BlobStream(this, bmWrite);
  if (!s) return;
  // Empty text skips only the write; the stream is still opened and committed, so the dataset
  // learns of the new, empty value.
  if (!v.empty()) s->WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
  CommitBlob(s.get());
}

// Opens a read stream on every call just to ask its size, so a loop should keep the result.
int TBlobField::BlobSize() const {
  auto s = BlobStream(this, bmRead);
  return s ? static_cast<int>(s->Size()) : 0;
}

void TBlobField::LoadFromStream(TStream* stream) {
  auto s = BlobStream(this, bmWrite);
  if (!s) return;
  s->CopyFrom(stream, 0);
  CommitBlob(s.get());
}

void TBlobField::SaveToStream(TStream* stream) const {
  auto s = BlobStream(this, bmRead);
  // Writes nothing to the target for an empty blob; the count of 0 asks for the whole source.
  if (s && s->Size() > 0) stream->CopyFrom(s.get(), 0);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) { SetDataType(ftMemo); }
TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) { SetDataType(ftGraphic); }

// Several types share a class whose constructor sets just one of them: ftFixedChar yields
// TStringField, which starts as ftString. A caller therefore has to set the data type afterwards,
// and must expect null for the types not listed.
TClass DefaultFieldClass(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: return TStringField::StaticClass();
    case ftGuid: return TGuidField::StaticClass();
    case ftWideString: return TWideStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD: return TBCDField::StaticClass();
    case ftFMTBcd: return TFMTBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime: return TDateTimeField::StaticClass();
    case ftTimeStamp: return TSQLTimeStampField::StaticClass();
    case ftBytes: return TBytesField::StaticClass();
    case ftVarBytes: return TVarBytesField::StaticClass();
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
      return TBlobField::StaticClass();
    case ftMemo: case ftFmtMemo: case ftOraClob: return TMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    default: return nullptr;
  }
}

// ============================================================================
// TFields
// ============================================================================
TFields::~TFields() { Clear(); }

void TFields::IndexError() const { DatabaseError(dbmsg::FieldIndexError, dataSet_); }

TField* TFields::FindField(const AnsiString& name) const {
  for (TField* f : list_)
    if (AnsiSameText(f->FieldName(), name)) return f;
  return nullptr;
}

// Never returns null: a missing name raises, so callers can use the result at once. Use FindField
// when absence is acceptable.
TField* TFields::FieldByName(const AnsiString& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseErrorFmt(dbmsg::FieldNotFound, {name}, dataSet_);
  return f;
}

// Fields that have no column number yet hold 0, so asking for 0 finds the first of those in list
// order.
TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : list_)
    if (f->FieldNo() == fieldNo) return f;
  return nullptr;
}

int TFields::IndexOf(TField* f) const {
  auto it = std::find(list_.begin(), list_.end(), f);
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

// Makes no checks of its own; TField::SetDataSet has already tested for duplicate names and taken
// the field out of its old list.
void TFields::Add(TField* f) {
  list_.push_back(f);
  f->dataSet_ = dataSet_;
}

// Detaches without deleting, so from here on the list no longer frees the field.
void TFields::Remove(TField* f) {
  list_.erase(std::remove(list_.begin(), list_.end(), f), list_.end());
  f->dataSet_ = nullptr;
}

void TFields::Clear() {
  while (!list_.empty()) {
    TField* f = list_.back();
    list_.pop_back();
    // Cleared before the delete; otherwise the field's destructor would try to close the dataset
    // and remove itself from this list.
    f->dataSet_ = nullptr;
    delete f;
  }
}

// The index is the field's final position: moving A to 2 in A, B, C, D first leaves B, C, D and
// then gives B, C, A, D.
void TFields::SetFieldIndex(TField* f, int index) {
  int cur = IndexOf(f);
  if (cur < 0) return;
  // Count still includes the field, so the upper bound equals the length after the erase and the
  // insert can go as far as the end. The test above guarantees at least one entry, as clamp needs
  // a lower bound not above the upper.
  index = std::clamp(index, 0, Count() - 1);
  list_.erase(list_.begin() + cur);
  list_.insert(list_.begin() + index, f);
}

}  // namespace kelnor
