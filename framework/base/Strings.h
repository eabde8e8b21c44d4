// String lists: TStrings, the abstract list of strings with objects, names
// and values, text and file forms; TStringList, the stored and sortable one.
#pragma once

#include <vector>

#include "Component.h"
#include "Stream.h"

namespace kelnor {

class TStrings : public TPersistent {
  KELNOR_CLASS(TStrings, TPersistent)
 public:
  ~TStrings() override = default;

  virtual int Count() const = 0;
  virtual AnsiString Get(int index) const = 0;
  virtual void Put(int index, const AnsiString& s);
  virtual TObject* GetObject(int index) const { return nullptr; }
  virtual void PutObject(int index, TObject* o) {}
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Insert(int index, const AnsiString& s) = 0;
  void InsertObject(int index, const AnsiString& s, TObject* o);
  virtual int Add(const AnsiString& s);
  virtual int AddObject(const AnsiString& s, TObject* o);
  void AddStrings(TStrings* other);
  void Append(const AnsiString& s) { Add(s); }
  virtual void Exchange(int a, int b);
  virtual void Move(int from, int to);
  // Index of s compared without regard to case by the locale, or -1.
  virtual int IndexOf(const AnsiString& s) const;
  int IndexOfName(const AnsiString& name) const;
  int IndexOfObject(TObject* o) const;
  bool Equals(TStrings* other) const;

  AnsiString Strings(int index) const { return Get(index); }
  AnsiString operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }

  // "name=value" entries.
  AnsiString Names(int index) const;
  AnsiString ValueFromIndex(int index) const;
  AnsiString Values(const AnsiString& name) const;
  // Setting an empty value deletes the entry.
  void SetValue(const AnsiString& name, const AnsiString& value);
  char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char c) { nameValueSeparator_ = c; }

  // Lines joined with CR LF, each line ended; setting splits at CR, LF or CR LF.
  virtual AnsiString Text() const;
  virtual void SetText(const AnsiString& text);
  // Comma text: entries separated by Delimiter; entries with blanks, the
  // delimiter or the quote char are quoted, quotes doubled.
  AnsiString CommaText() const;
  void SetCommaText(const AnsiString& text);
  AnsiString DelimitedText() const;
  void SetDelimitedText(const AnsiString& text);
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char c) { delimiter_ = c; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char c) { quoteChar_ = c; }

  // Files and streams in the ANSI code page with CR LF.
  virtual void LoadFromFile(const AnsiString& fileName);
  virtual void LoadFromStream(TStream* stream);
  virtual void SaveToFile(const AnsiString& fileName) const;
  virtual void SaveToStream(TStream* stream) const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  void Assign(TPersistent* source) override;

 protected:
  // Component streams hold the lines as the list property "Strings".
  void DefineProperties(TFiler* filer) override;
  virtual void SetUpdateState(bool updating) {}
  [[noreturn]] static void Error(const char* fmt, int index);
  int updateCount_ = 0;

 private:
  char delimiter_ = ',';
  char quoteChar_ = '"';
  char nameValueSeparator_ = '=';
};

enum TDuplicates { dupIgnore, dupAccept, dupError };
class TStringList;
using TStringListSortCompare = int (*)(TStringList* list, int a, int b);

class TStringList : public TStrings {
  KELNOR_CLASS(TStringList, TStrings)
 public:
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;  // EStringListError on a sorted list
  TObject* GetObject(int index) const override;
  void PutObject(int index, TObject* o) override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const AnsiString& s) override;  // EStringListError on a sorted list
  int Add(const AnsiString& s) override;
  int AddObject(const AnsiString& s, TObject* o) override;
  void Exchange(int a, int b) override;
  int IndexOf(const AnsiString& s) const override;

  // Binary search on a sorted list: true when found; index is where s is
  // or would be inserted. With dupAccept it finds the first equal entry.
  virtual bool Find(const AnsiString& s, int& index) const;
  // As TStrings::AddStrings; a sorted list that ignores duplicates takes a
  // large batch in one sort instead of one insertion per entry.
  void AddStrings(TStrings* other);
  // The text at index without a copy; valid until the list changes.
  const AnsiString& At(int index) const;
  // Appends the texts with null objects as one change, comparing nothing:
  // on a sorted list the caller vouches that they follow the entries in the
  // list's order and are distinct by its comparison (as after sorting them
  // by the locale sort keys this list orders by).
  void AppendOrdered(std::vector<AnsiString> texts);
  // Appends one text with a null object, taking its memory, and compares
  // nothing: on a sorted list the caller vouches as for AppendOrdered.
  void AppendMoved(AnsiString&& text);
  // Room for n entries without growing again.
  void SetCapacity(int n);
  // Empties the list as Clear does, but moves its texts to the end of
  // texts instead of freeing them, so their memory can be written again;
  // the list keeps its room for as many entries.
  void MoveTextsTo(std::vector<AnsiString>& texts);
  virtual void Sort();
  virtual void CustomSort(TStringListSortCompare compare);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool v);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  // Default false: comparison by the locale without regard to case.
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool v);
  // When true, the list frees its objects on delete and clear.
  bool OwnsObjects() const { return ownsObjects_; }
  void SetOwnsObjects(bool v) { ownsObjects_ = v; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  virtual int CompareStrings(const AnsiString& a, const AnsiString& b) const;
  // True while CompareStrings is the locale comparison, so Sort may order by
  // locale sort keys (one locale call per entry). A class that overrides
  // CompareStrings with another order must override this to return false.
  virtual bool SortsByLocale() const { return true; }
  virtual void Changed();
  virtual void Changing();
  void SetUpdateState(bool updating) override;
  void InsertItem(int index, const AnsiString& s, TObject* o);

 private:
  struct Item {
    AnsiString s;
    TObject* o = nullptr;
  };
  void QuickSort(int l, int r, TStringListSortCompare compare);
  static std::vector<std::pair<std::string, Item>> Keyed(std::vector<Item> items, bool ignoreCase);
  std::vector<Item> items_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  bool ownsObjects_ = false;
  TDuplicates duplicates_ = dupIgnore;
};

}  // namespace kelnor
