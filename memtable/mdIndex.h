// Indexes of a memory table: every order in which the table can be walked.
// Stored records never move; an index is a list of references to them,
// either in the order they were added (the row-order index) or sorted by a
// field list with compare options.
#pragma once

#include <memory>

#include "mdCommon.h"

namespace kelnor {

class TmdExprParser;

enum TmdMemTableCompareOption : unsigned {
  mtcoDescending = 1,
  mtcoCaseInsensitive = 2,
  mtcoPartialKey = 4,
  mtcoIgnoreNullKey = 8,
  mtcoIgnoreLocale = 16,
  mtcoUnique = 32,
  mtcoNonMaintained = 64,
};
using TmdMemTableCompareOptions = unsigned;

// The UpdateState values an index holds, one bit each.
using TmdUpdateStatusSet = unsigned;
constexpr TmdUpdateStatusSet mtusDefaultSet = 7;  // unchanged, modified, inserted

inline constexpr const char* kRowOrderIndexName = "__MT__ROWORDER";
inline constexpr const char* kAutoIndexPrefix = "__MT__AUTO_";

class TmdIndex {
 public:
  TmdIndex(TmdCustomMemTable* table, const AnsiString& name, const AnsiString& fieldNames,
           TmdMemTableCompareOptions options, int kind);

  const AnsiString& Name() const { return name_; }
  const AnsiString& FieldNames() const { return fieldNames_; }
  TmdMemTableCompareOptions Options() const { return options_; }
  int IndexKind() const { return kind_; }
  bool IsInternal() const { return isInternal_; }
  bool IsRowOrder() const { return isRowOrder_; }
  bool IsSorted() const { return isSorted_; }
  void SetSorted(bool v) {
    isSorted_ = v;
    if (!v) DropSortKeys();
  }
  bool IsEnabled() const { return isEnabled_; }
  void SetEnabled(bool v) { isEnabled_ = v; }
  TmdUpdateStatusSet StatusSet() const { return statusSet_; }
  void SetStatusSet(TmdUpdateStatusSet s) { statusSet_ = s; }
  TmdFieldList& FieldList() { return fieldList_; }
  const TmdFieldList& FieldList() const { return fieldList_; }
  // Builds the field list from the field-name string (the table must be open).
  void PrepareFieldList();

  // The entry list for changing it (the kept sort keys are let go).
  std::vector<PmdRecord>& Entries() {
    DropSortKeys();
    return entries_;
  }
  int Count() const { return static_cast<int>(entries_.size()); }
  PmdRecord Entry(int i) const { return entries_[static_cast<size_t>(i)]; }

  // A filter expression of the index's own (the table must be open):
  // only records it accepts are entries. Empty: none.
  void SetFilterExpression(const AnsiString& text);
  const AnsiString& FilterExpression() const { return filterText_; }
  bool HasFilter() const { return filterExpr_ != nullptr; }

  // Whether a stored record belongs in this index.
  bool Passes(PmdRecord r) const;
  // The filter part of Passes alone, whatever the record's state.
  bool PassesFilter(PmdRecord r) const;
  void Refill();
  void SortEntries();
  void RebuildIndex();
  void Clear() {
    entries_.clear();
    isSorted_ = false;
    DropSortKeys();
  }

  int CompareIndexRecords(const TmdFieldList* list, PmdRecord key, PmdRecord other, bool autoTie, bool partial) const;
  // The last comparison result; found and pos as the search ended.
  int FindKey(const TmdFieldList* list, PmdRecord key, bool nearest, bool respectFilter, bool& found, int& pos);
  bool FindEntryOf(PmdRecord r, int& pos, bool respectFilter);
  bool FindSlot(int slotNo, int& pos) const;

 private:
  void SortByIntegerKey(std::vector<PmdRecord>& records);
  void RefillByIntegerKey();
  bool SortByTextKey();
  void CheckUniqueEntries() const;
  // A search by the kept sort keys; false when they cannot serve it.
  bool FindByTextKey(const TmdFieldList* list, PmdRecord key, bool& found, int& pos, int& result);
  void DropSortKeys() {
    sortKeys_.clear();
    sortKeyPool_.clear();
  }

  TmdCustomMemTable* table_;
  AnsiString name_, fieldNames_;
  std::vector<PmdRecord> entries_;
  TmdFieldList fieldList_;
  TmdMemTableCompareOptions options_;
  int kind_;
  bool isInternal_ = false, isRowOrder_ = false, isSorted_ = false, isEnabled_ = true;
  TmdUpdateStatusSet statusSet_ = mtusDefaultSet;
  std::shared_ptr<TmdExprParser> filterExpr_;
  AnsiString filterText_;
  // The locale's sort keys of the entries in entry order, kept from the last
  // sort by text key while the entries stay as they are: a key search then
  // compares bytes instead of calling the locale comparison for each step.
  struct SortKeyRef {
    uint32_t at, len;  // at = UINT32_MAX for a null value
  };
  std::vector<SortKeyRef> sortKeys_;
  std::vector<uint8_t> sortKeyPool_;
  int sortKeyLocale_ = 0;
  TmdifoOptions sortKeyOptions_ = 0;
};

class TmdIndexes {
 public:
  explicit TmdIndexes(TmdCustomMemTable* table);

  TmdIndex* RowOrder() const { return rowOrder_; }
  int Count() const { return static_cast<int>(list_.size()); }
  TmdIndex* Items(int i) const { return list_[static_cast<size_t>(i)].get(); }
  TmdIndex* Add(const AnsiString& name, const AnsiString& fieldNames, TmdMemTableCompareOptions options,
                TmdUpdateStatusSet statusSet = mtusDefaultSet);
  TmdIndex* AddFromDef(TIndexDef* def);
  TmdIndex* GetByName(const AnsiString& name) const;
  TmdIndex* GetByFieldNames(const AnsiString& fieldNames) const;
  void Delete(TmdIndex* index);
  void Clear();  // all but the row-order index
  void EmptyAll();
  void RebuildAll();
  void MarkAllDirty();

  // operation: 0 insert, 1 modify, 2 delete.
  void UpdateIndexes(int operation, PmdRecord stored, PmdRecord newValues, int position);
  void CheckUniqueKeys(PmdRecord values, PmdRecord stored);
  void FindInIndexes(const TmdFieldList& list, PmdRecord key, bool autoAdd, bool respectFilter, bool nearest,
                     bool& found, int& pos);

 private:
  TmdCustomMemTable* table_;
  std::vector<std::unique_ptr<TmdIndex>> list_;
  TmdIndex* rowOrder_;
};

TmdMemTableCompareOptions IndexOptionsFromDef(TIndexOptions options);

}  // namespace kelnor
