// Field types, field definitions and index definitions: what a dataset
// says about its columns and indexes before any field object exists.
#pragma once

#include "DBConsts.h"
#include "framework/base/Collection.h"

namespace kelnor {

class TDataSet;
class TField;

// Field types; the numbers are part of stored files and messages.
enum TFieldType {
  ftUnknown,      // 0
  ftString,       // 1
  ftSmallint,     // 2
  ftInteger,      // 3
  ftWord,         // 4
  ftBoolean,      // 5
  ftFloat,        // 6
  ftCurrency,     // 7
  ftBCD,          // 8
  ftDate,         // 9
  ftTime,         // 10
  ftDateTime,     // 11
  ftBytes,        // 12
  ftVarBytes,     // 13
  ftAutoInc,      // 14
  ftBlob,         // 15
  ftMemo,         // 16
  ftGraphic,      // 17
  ftFmtMemo,      // 18
  ftParadoxOle,   // 19
  ftDBaseOle,     // 20
  ftTypedBinary,  // 21
  ftCursor,       // 22
  ftFixedChar,    // 23
  ftWideString,   // 24
  ftLargeint,     // 25
  ftADT,          // 26
  ftArray,        // 27
  ftReference,    // 28
  ftDataSet,      // 29
  ftOraBlob,      // 30
  ftOraClob,      // 31
  ftVariant,      // 32
  ftInterface,    // 33
  ftIDispatch,    // 34
  ftGuid,         // 35
  ftTimeStamp,    // 36
  ftFMTBcd,       // 37
};
constexpr int FieldTypeCount = 38;

// The type's name without its prefix ("String", "Integer", ...).
AnsiString FieldTypeName(TFieldType t);
// Blob, memo, graphic and the other types whose data goes through a blob stream.
bool IsBlobType(TFieldType t);

// ---- Field definitions -------------------------------------------------------------
enum TFieldAttribute : unsigned {
  faHiddenCol = 0x01,
  faReadonly = 0x02,
  faRequired = 0x04,
  faLink = 0x08,
  faUnNamed = 0x10,
  faFixed = 0x20,
};
using TFieldAttributes = unsigned;

class TFieldDefs;

class TFieldDef : public TCollectionItem {
  KELNOR_CLASS(TFieldDef, TCollectionItem)
 public:
  explicit TFieldDef(TCollection* owner = nullptr);
  ~TFieldDef() override;

  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name);
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType t);
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; Changed(false); }
  int Precision() const { return precision_; }
  void SetPrecision(int p) { precision_ = p; Changed(false); }
  TFieldAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFieldAttributes a) { attributes_ = a; Changed(false); }
  bool Required() const { return (attributes_ & faRequired) != 0; }
  void SetRequired(bool on);
  bool InternalCalcField() const { return internalCalc_; }
  void SetInternalCalcField(bool on) { internalCalc_ = on; }
  AnsiString DisplayName() const override { return name_; }

  // Sub-definitions of an ADT or array definition (created on first use).
  TFieldDefs* ChildDefs();
  bool HasChildDefs() const;
  TFieldDef* ParentDef() const;
  // The 1-based field number: definitions are numbered in order with
  // their children (an array's children counted Size times).
  int FieldNo() const;
  // Makes the field object of this definition on the dataset.
  TField* CreateField(TComponent* owner);

  void Assign(TPersistent* source) override;

 private:
  AnsiString name_;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int precision_ = 0;
  TFieldAttributes attributes_ = 0;
  bool internalCalc_ = false;
  TFieldDefs* childDefs_ = nullptr;
};

class TFieldDefs : public TOwnedCollection {
  KELNOR_CLASS(TFieldDefs, TOwnedCollection)
 public:
  // owner: the dataset (or, for child definitions, the parent definition).
  explicit TFieldDefs(TPersistent* owner);

  TFieldDef* Items(int i) const { return static_cast<TFieldDef*>(TCollection::Items(i)); }
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  void Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
  int IndexOf(const AnsiString& name) const;  // without regard to case, -1 when absent
  TFieldDef* Find(const AnsiString& name) const;  // EDatabaseError "Field '%s' not found"
  // The dataset these definitions belong to (through parent definitions).
  TDataSet* DataSet() const;
  TFieldDef* ParentDef() const;
  // Asks the dataset to fill the definitions when they are not up to date.
  void Update();
  bool Updated() const { return updated_; }
  void SetUpdated(bool v) { updated_ = v; }

 protected:
  void Notify(TCollectionItem* item, int action) override { updated_ = false; }

 private:
  bool updated_ = false;
};

// ---- Index definitions ----------------------------------------------------------------
enum TIndexOption : unsigned {
  ixPrimary = 0x01,
  ixUnique = 0x02,
  ixDescending = 0x04,
  ixCaseInsensitive = 0x08,
  ixExpression = 0x10,
  ixNonMaintained = 0x20,
};
using TIndexOptions = unsigned;

class TIndexDef : public TCollectionItem {
  KELNOR_CLASS(TIndexDef, TCollectionItem)
 public:
  explicit TIndexDef(TCollection* owner = nullptr);
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& n) { name_ = n; }
  // Field names separated by ";".
  const AnsiString& Fields() const { return fields_; }
  void SetFields(const AnsiString& f) { fields_ = f; }
  const AnsiString& Expression() const { return expression_; }
  void SetExpression(const AnsiString& e) { expression_ = e; }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions o) { options_ = o; }
  const AnsiString& DescFields() const { return descFields_; }
  void SetDescFields(const AnsiString& f) { descFields_ = f; }
  const AnsiString& CaseInsFields() const { return caseInsFields_; }
  void SetCaseInsFields(const AnsiString& f) { caseInsFields_ = f; }
  AnsiString DisplayName() const override { return name_; }
  void Assign(TPersistent* source) override;

 private:
  AnsiString name_, fields_, expression_, descFields_, caseInsFields_;
  TIndexOptions options_ = 0;
};

class TIndexDefs : public TOwnedCollection {
  KELNOR_CLASS(TIndexDefs, TOwnedCollection)
 public:
  explicit TIndexDefs(TPersistent* owner);
  TIndexDef* Items(int i) const { return static_cast<TIndexDef*>(TCollection::Items(i)); }
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  void Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
  int IndexOf(const AnsiString& name) const;
  TIndexDef* Find(const AnsiString& name) const;  // EDatabaseError "Index '%s' not found"
  // The first definition whose fields start with `fields` (case-insensitive
  // names), with the case-insensitive option as asked; null when none.
  TIndexDef* GetIndexForFields(const AnsiString& fields, bool caseInsensitive) const;
  bool Updated() const { return updated_; }
  void SetUpdated(bool v) { updated_ = v; }

 private:
  bool updated_ = false;
};

// Splits "A;B;C" into names, trimmed; the position is 1-based like the
// framework's field-name extraction.
AnsiString ExtractFieldName(const AnsiString& fields, int& pos);

}  // namespace kelnor
