// Field objects: one per column of a dataset, reading and writing the
// column's value in the active record through the dataset's buffer
// protocol (TDataSet::GetFieldData / SetFieldData), with conversions,
// display and edit texts, validation and the typed kinds.
//
// Native value encodings (what GetData and SetData move; DataSize bytes):
//   String, FixedChar: Size + 1, zero-terminated ANSI text; Guid: 39 likewise
//   Smallint, Word, Boolean: 16 bits (Boolean: 0 false, else true)
//   Integer, AutoInc: signed 32 bits; Largeint: signed 64 bits
//   Float, Currency: IEEE double
//   Date: signed 32-bit day number of the date stamp (TTimeStamp::Date)
//   Time: signed 32-bit milliseconds since midnight
//   DateTime: double, the date stamp in milliseconds (TimeStampToMSecs)
//   BCD, FMTBcd: TBcd (34 bytes); TimeStamp: TSQLTimeStamp (16 bytes)
//   Bytes: Size bytes; VarBytes: 16-bit length, then Size bytes
//   WideString: 32-bit byte count, then Size UTF-16 characters
//   blob kinds: none (their data goes through TDataSet::CreateBlobStream)
#pragma once

#include <vector>

#include "FieldDefs.h"
#include "framework/base/Alignment.h"
#include "Variants.h"
#include "framework/base/Stream.h"

namespace kelnor {

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
// How a field takes part in updates resolved elsewhere.
enum TProviderFlag : unsigned { pfInUpdate = 1, pfInWhere = 2, pfInKey = 4, pfHidden = 8 };
using TProviderFlags = unsigned;

class TField;
using TFieldNotifyEvent = TEvent<void(TField* Sender)>;
using TFieldGetTextEvent = TEvent<void(TField* Sender, AnsiString& Text, bool DisplayText)>;
using TFieldSetTextEvent = TEvent<void(TField* Sender, const AnsiString& Text)>;

class TField : public TComponent {
  KELNOR_CLASS(TField, TComponent)
 public:
  explicit TField(TComponent* owner = nullptr);
  ~TField() override;

  // ---- Identity -----------------------------------------------------------------
  TDataSet* DataSet() const { return dataSet_; }
  // Adds the field to the dataset's field list (the dataset must be closed).
  void SetDataSet(TDataSet* ds);
  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(const AnsiString& name);
  // 1-based number of the stored column; below 1 for calculated and lookup fields.
  int FieldNo() const { return fieldNo_; }
  TFieldKind FieldKind() const { return kind_; }
  void SetFieldKind(TFieldKind k);
  TFieldType DataType() const { return dataType_; }
  // For the classes that serve several types (blob kinds, string kinds).
  void SetDataType(TFieldType t) { dataType_ = t; }
  int Size() const { return size_; }
  virtual void SetSize(int size);
  // Bytes of the native value (see the table above).
  virtual int DataSize() const { return 0; }
  int Index() const;
  void SetIndex(int index);
  // Offset of the field's entry (null-flag byte, then the value) in the
  // dataset's calculated-fields area; calculated and lookup fields only.
  int Offset() const { return offset_; }
  bool Calculated() const { return kind_ == fkCalculated; }
  bool Lookup() const { return kind_ == fkLookup; }
  virtual bool IsBlob() const { return false; }
  bool IsIndexField() const;

  // ---- Presentation and rules ----------------------------------------------------------
  AnsiString DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const AnsiString& s);
  AnsiString DisplayName() const { return DisplayLabel(); }
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : GetDefaultWidth(); }
  void SetDisplayWidth(int w);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  const AnsiString& EditMask() const { return editMask_; }
  void SetEditMask(const AnsiString& m) { editMask_ = m; }
  const AnsiString& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(const AnsiString& e) { defaultExpression_ = e; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v) { readOnly_ = v; }
  bool Required() const { return required_; }
  void SetRequired(bool v) { required_ = v; }
  TProviderFlags ProviderFlags() const { return providerFlags_; }
  void SetProviderFlags(TProviderFlags f) { providerFlags_ = f; }
  // Writable now: not read-only, a data or calculated-in-state field of a
  // dataset that can modify.
  bool CanModify() const;

  // ---- Lookup --------------------------------------------------------------------------
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* ds);
  const AnsiString& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const AnsiString& s) { lookupKeyFields_ = s; }
  const AnsiString& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const AnsiString& s) { lookupResultField_ = s; }
  const AnsiString& KeyFields() const { return keyFields_; }
  void SetKeyFields(const AnsiString& s) { keyFields_ = s; }

  // ---- Value -----------------------------------------------------------------------
  bool IsNull() const;
  // Copies the native value into buffer (may be null: only the null test);
  // false when the field is null.
  virtual bool GetData(void* buffer) const;
  // Writes the native value; null clears the field.
  virtual void SetData(const void* buffer);
  void Clear() { SetData(nullptr); }
  // Writes the native value made of these bytes and zeros up to DataSize
  // (a text): SetData with such a value, which the dataset may write
  // straight into its record instead of copying a whole buffer.
  void SetPaddedData(const void* data, size_t length);

  AnsiString AsString() const { return GetAsString(); }
  void SetAsString(const AnsiString& v) { SetAsStringValue(v); }
  WideString AsWideString() const { return GetAsWideString(); }
  void SetAsWideString(const WideString& v) { SetAsWideStringValue(v); }
  int AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(int v) { SetAsIntegerValue(v); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t v) { SetAsLargeIntValue(v); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double v) { SetAsFloatValue(v); }
  Currency AsCurrency() const { return GetAsCurrency(); }
  void SetAsCurrency(Currency v) { SetAsCurrencyValue(v); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime v) { SetAsDateTimeValue(v); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool v) { SetAsBooleanValue(v); }
  TSQLTimeStamp AsSQLTimeStamp() const { return GetAsSQLTimeStamp(); }
  void SetAsSQLTimeStamp(const TSQLTimeStamp& v) { SetAsSQLTimeStampValue(v); }
  TBcd AsBCD() const { return GetAsBCD(); }
  void SetAsBCD(const TBcd& v) { SetAsBCDValue(v); }
  // Null for a null field; a null or empty variant clears the field.
  Variant AsVariant() const { return IsNull() ? Variant::Null() : GetAsVariant(); }
  void SetAsVariant(const Variant& v);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& v) { SetAsVariant(v); }

  // The text shown when browsing (display format, OnGetText) and the text
  // to edit; setting the text goes through OnSetText when assigned.
  AnsiString DisplayText() const;
  AnsiString Text() const;
  void SetText(const AnsiString& text);

  // Called by datasets with the value about to be written: OnValidate,
  // during which the field reads the new value.
  virtual void Validate(const void* buffer);
  // OnChange; the dataset calls it after a field change (inline: each
  // value written passes here, most fields without a handler).
  virtual void Change() {
    if (OnChange) OnChange(this);
  }
  // Copies the value of another field (or clears for null).
  void Assign(TPersistent* source) override;

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

 protected:
  virtual AnsiString GetAsString() const;
  virtual void SetAsStringValue(const AnsiString& v);
  virtual WideString GetAsWideString() const { return AnsiToWide(GetAsString()); }
  virtual void SetAsWideStringValue(const WideString& v) { SetAsStringValue(WideToAnsi(v)); }
  virtual int GetAsInteger() const;
  virtual void SetAsIntegerValue(int v);
  virtual int64_t GetAsLargeInt() const { return GetAsInteger(); }
  virtual void SetAsLargeIntValue(int64_t v);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double v);
  virtual Currency GetAsCurrency() const;
  virtual void SetAsCurrencyValue(Currency v) { SetAsFloatValue(v.ToDouble()); }
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime v);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool v);
  virtual TSQLTimeStamp GetAsSQLTimeStamp() const { return DateTimeToSQLTimeStamp(GetAsDateTime()); }
  virtual void SetAsSQLTimeStampValue(const TSQLTimeStamp& v) { SetAsDateTimeValue(SQLTimeStampToDateTime(v)); }
  virtual TBcd GetAsBCD() const { return CurrToBCD(GetAsCurrency()); }
  virtual void SetAsBCDValue(const TBcd& v);
  virtual Variant GetAsVariant() const;
  virtual void SetVarValue(const Variant& v);
  virtual void GetText(AnsiString& text, bool displayText) const;
  virtual void SetTextValue(const AnsiString& text) { SetAsStringValue(text); }
  virtual int GetDefaultWidth() const { return 10; }

  [[noreturn]] void AccessError(const char* typeName) const;
  void CheckRange(int64_t value, int64_t minValue, int64_t maxValue);
  void PropertyChanged(bool layoutAffected);
  // "(MEMO)" when not null, "(memo)" when null, for the kinds without text.
  AnsiString ClassDesc() const;

 private:
  friend class TDataSet;
  friend class TFields;
  TDataSet* dataSet_ = nullptr;
  AnsiString fieldName_;
  int fieldNo_ = 0;
  TFieldKind kind_ = fkData;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int offset_ = 0;
  AnsiString displayLabel_;
  int displayWidth_ = 0;
  bool visible_ = true;
  TAlignment alignment_ = taLeftJustify;
  AnsiString editMask_, defaultExpression_;
  bool readOnly_ = false;
  bool required_ = false;
  TProviderFlags providerFlags_ = pfInUpdate | pfInWhere;
  TDataSet* lookupDataSet_ = nullptr;
  AnsiString lookupKeyFields_, lookupResultField_, keyFields_;
  // While OnValidate runs, the field reads the value being written.
  bool validating_ = false;
  const void* validateBuffer_ = nullptr;

 protected:
  void Notification(TComponent* c, TOperation op) override;
};

// ---- Strings ------------------------------------------------------------------------
class TStringField : public TField {
  KELNOR_CLASS(TStringField, TField)
 public:
  explicit TStringField(TComponent* owner = nullptr);
  int DataSize() const override { return Size() + 1; }
  bool FixedChar() const { return fixedChar_; }
  void SetFixedChar(bool v) { fixedChar_ = v; }
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool v) { transliterate_ = v; }

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  int GetAsInteger() const override;
  void SetAsIntegerValue(int v) override { SetAsStringValue(IntToStr(v)); }
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override { SetAsStringValue(FloatToStr(v)); }
  TDateTime GetAsDateTime() const override { return StrToDateTime(GetAsString()); }
  void SetAsDateTimeValue(TDateTime v) override { SetAsStringValue(DateTimeToStr(v)); }
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool v) override { SetAsStringValue(v ? "T" : "F"); }
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  int GetDefaultWidth() const override { return Size(); }

 private:
  bool fixedChar_ = false;
  bool transliterate_ = true;
};

class TGuidField : public TStringField {
  KELNOR_CLASS(TGuidField, TStringField)
 public:
  explicit TGuidField(TComponent* owner = nullptr);
  void SetSize(int size) override;  // always 38
};

class TWideStringField : public TField {
  KELNOR_CLASS(TWideStringField, TField)
 public:
  explicit TWideStringField(TComponent* owner = nullptr);
  int DataSize() const override { return Size() * 2 + 4; }

 protected:
  AnsiString GetAsString() const override { return WideToAnsi(GetAsWideString()); }
  void SetAsStringValue(const AnsiString& v) override { SetAsWideStringValue(AnsiToWide(v)); }
  WideString GetAsWideString() const override;
  void SetAsWideStringValue(const WideString& v) override;
  int GetAsInteger() const override { return StrToInt(GetAsString()); }
  double GetAsFloat() const override { return StrToFloat(GetAsString()); }
  TDateTime GetAsDateTime() const override { return StrToDateTime(GetAsString()); }
  Variant GetAsVariant() const override { return Variant(GetAsWideString()); }
  int GetDefaultWidth() const override { return Size(); }
};

// ---- Numbers ------------------------------------------------------------------------
class TNumericField : public TField {
  KELNOR_CLASS(TNumericField, TField)
 public:
  explicit TNumericField(TComponent* owner = nullptr);
  // FormatFloat pictures for browsing and editing; empty: plain text.
  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const AnsiString& f);
  const AnsiString& EditFormat() const { return editFormat_; }
  void SetEditFormat(const AnsiString& f);

 private:
  AnsiString displayFormat_, editFormat_;
};

class TIntegerField : public TNumericField {
  KELNOR_CLASS(TIntegerField, TNumericField)
 public:
  explicit TIntegerField(TComponent* owner = nullptr);
  int DataSize() const override { return 4; }
  // Both 0: the type's own range applies.
  int64_t MinValue() const { return minValue_; }
  void SetMinValue(int64_t v) { minValue_ = v; }
  int64_t MaxValue() const { return maxValue_; }
  void SetMaxValue(int64_t v) { maxValue_ = v; }

 protected:
  TIntegerField(TComponent* owner, TFieldType type, int64_t minRange, int64_t maxRange);
  virtual int64_t ReadValue(bool& isNull) const;
  virtual void WriteValue(int64_t v);
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  int GetAsInteger() const override;
  void SetAsIntegerValue(int v) override { SetAsLargeIntValue(v); }
  int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(int64_t v) override;
  double GetAsFloat() const override { return static_cast<double>(GetAsLargeInt()); }
  void SetAsFloatValue(double v) override { SetAsLargeIntValue(Round(v)); }
  Variant GetAsVariant() const override;
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  int64_t minValue_ = 0, maxValue_ = 0;
  int64_t minRange_, maxRange_;
};

class TSmallintField : public TIntegerField {
  KELNOR_CLASS(TSmallintField, TIntegerField)
 public:
  explicit TSmallintField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }

 protected:
  int64_t ReadValue(bool& isNull) const override;
  void WriteValue(int64_t v) override;
};

class TWordField : public TIntegerField {
  KELNOR_CLASS(TWordField, TIntegerField)
 public:
  explicit TWordField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }

 protected:
  int64_t ReadValue(bool& isNull) const override;
  void WriteValue(int64_t v) override;
};

class TAutoIncField : public TIntegerField {
  KELNOR_CLASS(TAutoIncField, TIntegerField)
 public:
  explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TIntegerField {
  KELNOR_CLASS(TLargeintField, TIntegerField)
 public:
  explicit TLargeintField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }

 protected:
  int64_t ReadValue(bool& isNull) const override;
  void WriteValue(int64_t v) override;
  int GetDefaultWidth() const override { return 15; }
};

class TFloatField : public TNumericField {
  KELNOR_CLASS(TFloatField, TNumericField)
 public:
  explicit TFloatField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }
  // Significant digits of the plain text (15).
  int Precision() const { return precision_; }
  void SetPrecision(int p);
  // Shown as money (currency string and decimals of the settings).
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool v);
  double MinValue() const { return minValue_; }
  void SetMinValue(double v) { minValue_ = v; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double v) { maxValue_ = v; }

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  int GetAsInteger() const override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override;
  void SetAsIntegerValue(int v) override { SetAsFloatValue(v); }
  Variant GetAsVariant() const override { return Variant(GetAsFloat()); }
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  int precision_ = 15;
  bool currency_ = false;
  double minValue_ = 0, maxValue_ = 0;
};

class TCurrencyField : public TFloatField {
  KELNOR_CLASS(TCurrencyField, TFloatField)
 public:
  explicit TCurrencyField(TComponent* owner = nullptr);
};

class TBCDField : public TNumericField {
  KELNOR_CLASS(TBCDField, TNumericField)
 public:
  explicit TBCDField(TComponent* owner = nullptr);
  int DataSize() const override { return static_cast<int>(sizeof(TBcd)); }
  int Precision() const { return precision_; }
  void SetPrecision(int p) { precision_ = p; }
  bool IsCurrency() const { return currency_; }
  void SetCurrency(bool v) { currency_ = v; }
  Currency MinValue() const { return minValue_; }
  void SetMinValue(Currency v) { minValue_ = v; }
  Currency MaxValue() const { return maxValue_; }
  void SetMaxValue(Currency v) { maxValue_ = v; }

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  int GetAsInteger() const override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double v) override;
  void SetAsIntegerValue(int v) override { SetAsCurrencyValue(Currency::FromRaw(int64_t{v} * 10000)); }
  Currency GetAsCurrency() const override;
  void SetAsCurrencyValue(Currency v) override;
  TBcd GetAsBCD() const override;
  void SetAsBCDValue(const TBcd& v) override;
  Variant GetAsVariant() const override { return Variant(GetAsCurrency()); }
  void GetText(AnsiString& text, bool displayText) const override;

 private:
  int precision_ = 0;
  bool currency_ = false;
  Currency minValue_, maxValue_;
};

class TFMTBCDField : public TBCDField {
  KELNOR_CLASS(TFMTBCDField, TBCDField)
 public:
  explicit TFMTBCDField(TComponent* owner = nullptr);
};

// ---- Booleans --------------------------------------------------------------------
class TBooleanField : public TField {
  KELNOR_CLASS(TBooleanField, TField)
 public:
  explicit TBooleanField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }
  // "True;False" unless set: the texts of true and false.
  const AnsiString& DisplayValues() const { return displayValues_; }
  void SetDisplayValues(const AnsiString& v);

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool v) override;
  int GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
  void SetAsIntegerValue(int v) override { SetAsBooleanValue(v != 0); }
  Variant GetAsVariant() const override { return Variant(GetAsBoolean()); }
  int GetDefaultWidth() const override;

 private:
  AnsiString displayValues_;
  AnsiString texts_[2] = {"False", "True"};
};

// ---- Dates and times --------------------------------------------------------------
class TDateTimeField : public TField {
  KELNOR_CLASS(TDateTimeField, TField)
 public:
  explicit TDateTimeField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }
  // FormatDateTime picture for browsing; empty: the settings' format.
  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const AnsiString& f);

 protected:
  TDateTimeField(TComponent* owner, TFieldType type);
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime v) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double v) override { SetAsDateTimeValue(v); }
  Variant GetAsVariant() const override { return Variant::FromDate(GetAsDateTime()); }
  void GetText(AnsiString& text, bool displayText) const override;
  int GetDefaultWidth() const override;

 private:
  AnsiString displayFormat_;
};

class TDateField : public TDateTimeField {
  KELNOR_CLASS(TDateField, TDateTimeField)
 public:
  explicit TDateField(TComponent* owner = nullptr);
  int DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
  KELNOR_CLASS(TTimeField, TDateTimeField)
 public:
  explicit TTimeField(TComponent* owner = nullptr);
  int DataSize() const override { return 4; }
};

class TSQLTimeStampField : public TField {
  KELNOR_CLASS(TSQLTimeStampField, TField)
 public:
  explicit TSQLTimeStampField(TComponent* owner = nullptr);
  int DataSize() const override { return static_cast<int>(sizeof(TSQLTimeStamp)); }
  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(const AnsiString& f) { displayFormat_ = f; PropertyChanged(false); }

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  TDateTime GetAsDateTime() const override { return SQLTimeStampToDateTime(GetAsSQLTimeStamp()); }
  void SetAsDateTimeValue(TDateTime v) override { SetAsSQLTimeStampValue(DateTimeToSQLTimeStamp(v)); }
  double GetAsFloat() const override { return GetAsDateTime(); }
  TSQLTimeStamp GetAsSQLTimeStamp() const override;
  void SetAsSQLTimeStampValue(const TSQLTimeStamp& v) override;
  Variant GetAsVariant() const override { return Variant(GetAsSQLTimeStamp()); }
  void GetText(AnsiString& text, bool displayText) const override;
  int GetDefaultWidth() const override { return 20; }

 private:
  AnsiString displayFormat_;
};

// ---- Binary --------------------------------------------------------------------------
class TBytesField : public TField {
  KELNOR_CLASS(TBytesField, TField)
 public:
  explicit TBytesField(TComponent* owner = nullptr);
  int DataSize() const override { return Size(); }

 protected:
  TBytesField(TComponent* owner, TFieldType type);
  // The bytes as a string of bytes.
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
};

class TVarBytesField : public TBytesField {
  KELNOR_CLASS(TVarBytesField, TBytesField)
 public:
  explicit TVarBytesField(TComponent* owner = nullptr);
  int DataSize() const override { return Size() + 2; }

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
};

// A blob stream that stores its value into the record when it is freed may
// offer to do it earlier: Commit stores what was written and raises when
// that fails, so that the field write which caused it fails as well
// (a destructor cannot pass the failure on).
class IBlobCommit {
 public:
  virtual void Commit() = 0;

 protected:
  ~IBlobCommit() = default;
};

// Blob kinds: the value is read and written through the dataset's blob
// stream; the dataset answers only the null test through GetData.
class TBlobField : public TField {
  KELNOR_CLASS(TBlobField, TField)
 public:
  explicit TBlobField(TComponent* owner = nullptr);
  bool IsBlob() const override { return true; }
  TFieldType BlobType() const { return DataType(); }
  void SetBlobType(TFieldType t) { SetDataType(t); }
  bool Transliterate() const { return transliterate_; }
  void SetTransliterate(bool v) { transliterate_ = v; }
  int BlobSize() const;
  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;

 protected:
  AnsiString GetAsString() const override;
  void SetAsStringValue(const AnsiString& v) override;
  Variant GetAsVariant() const override { return Variant(GetAsString()); }
  void GetText(AnsiString& text, bool displayText) const override { text = ClassDesc(); }

 private:
  bool transliterate_ = false;
};

class TMemoField : public TBlobField {
  KELNOR_CLASS(TMemoField, TBlobField)
 public:
  explicit TMemoField(TComponent* owner = nullptr);
};

class TGraphicField : public TBlobField {
  KELNOR_CLASS(TGraphicField, TBlobField)
 public:
  explicit TGraphicField(TComponent* owner = nullptr);
};

// The class made for a field type by default; null for types without one
// (Unknown, Cursor, ADT, Array, Reference, DataSet, Variant, Interface, IDispatch).
TClass DefaultFieldClass(TFieldType t);

// ---- The field list of a dataset --------------------------------------------------------
class TFields : public TObject {
  KELNOR_CLASS(TFields, TObject)
 public:
  explicit TFields(TDataSet* ds) : dataSet_(ds) {}
  ~TFields() override;
  int Count() const { return static_cast<int>(list_.size()); }
  // EDatabaseError "Field index out of range". Inline: the record loops of
  // every post and append ask for each field.
  TField* Fields(int i) const {
    if (i < 0 || i >= Count()) IndexError();
    return list_[static_cast<size_t>(i)];
  }
  TField* operator[](int i) const { return Fields(i); }
  TField* FindField(const AnsiString& name) const;  // without regard to case
  TField* FieldByName(const AnsiString& name) const;  // "Field '%s' not found"
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(TField* f) const;
  void Add(TField* f);
  void Remove(TField* f);
  // Frees every field.
  void Clear();
  void SetFieldIndex(TField* f, int index);
  TDataSet* DataSet() const { return dataSet_; }

 private:
  [[noreturn]] void IndexError() const;
  TDataSet* dataSet_;
  std::vector<TField*> list_;
};

}  // namespace kelnor
