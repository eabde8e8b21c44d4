// Wide (UTF-16) string lists and the wide text file format.
//
// TWideStrings is the abstract list; TUniStrings reads text files by their
// byte-order mark (FF FE UTF-16LE, FE FF UTF-16BE, EF BB BF UTF-8, anything
// else ANSI in the system code page), writes them as FF FE + UTF-16LE with
// CR LF after every line, and offers an ANSI view of itself; TUniStringList
// stores its items, optionally sorted; TUniFileStream opens files by wide name.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Stream.h"
#include "framework/base/Strings.h"

namespace kelnor {

class TWideStrings;
class TAnsiStringsForWideStringsAdapter;

// An outside party that follows a wide list (for example an automation
// wrapper); the list does not own it.
class IWideStringsAdapter {
 public:
  virtual ~IWideStringsAdapter() = default;
  virtual void ReferenceStrings(TWideStrings* strings) = 0;
  virtual void ReleaseStrings() = 0;
};

class TWideStrings : public TPersistent {
  KELNOR_CLASS(TWideStrings, TPersistent)
 public:
  ~TWideStrings() override;

  virtual WideString Get(int index) const = 0;
  virtual int GetCapacity() const { return GetCount(); }
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int index) const { return nullptr; }
  // Every item followed by CR LF, the last one too.
  virtual WideString GetTextStr() const;
  virtual void Put(int index, const WideString& s);
  virtual void PutObject(int index, TObject* o) {}
  virtual void SetCapacity(int capacity) {}
  // Splits at CR LF, CR, LF and U+2028 (CR LF U+2028 is one break); a break
  // at the end adds no empty line; a zero unit ends the text.
  virtual void SetTextStr(const WideString& text);
  // Locale comparison of the user default locale without regard to case.
  virtual int CompareStrings(const WideString& a, const WideString& b) const;
  virtual int Add(const WideString& s);
  virtual int AddObject(const WideString& s, TObject* o);
  // Each item widened from the system ANSI code page, with its object.
  virtual void AddAnsiStrings(TStrings* strings);
  virtual void AddWideStrings(TWideStrings* strings);
  virtual void Clear() = 0;
  virtual void Delete(int index) = 0;
  virtual void Exchange(int index1, int index2);
  // The text in a new size-prefixed buffer; free it with WideStrDispose.
  virtual wchar_t* GetText() const;
  virtual int IndexOf(const WideString& s) const;
  // The first item "name<separator>..." whose name compares equal, or -1.
  virtual int IndexOfName(const WideString& name) const;
  virtual int IndexOfObject(TObject* o) const;
  virtual void Insert(int index, const WideString& s) = 0;
  virtual void InsertObject(int index, const WideString& s, TObject* o);
  // Raw UTF-16LE, no byte-order mark.
  virtual void LoadFromFile(const WideString& fileName);
  virtual void LoadFromStream(TStream* stream);
  virtual void Move(int curIndex, int newIndex);
  virtual void SaveToFile(const WideString& fileName) const;
  virtual void SaveToStream(TStream* stream) const;
  virtual void SetText(const wchar_t* text);

  // Update bracket: SetUpdateState fires for the outermost pair only.
  void LockUpdate();
  void UnlockUpdate();
  int UpdateCount() const { return updateCount_; }
  // Same count and every pair of strings equal unit by unit.
  bool Equals(const TWideStrings* other) const;
  void Assign(TPersistent* source) override;
  // "Strings": the items as a list of wide strings, written when they
  // differ from the ancestor's (or, without one, when there are any).
  void DefineProperties(TFiler* filer) override;

  int Count() const { return GetCount(); }
  WideString Strings(int index) const { return Get(index); }
  WideString operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }

  // Reading a character that was never set gives (and stores) its default.
  wchar_t Delimiter() const;
  void SetDelimiter(wchar_t c);
  wchar_t QuoteChar() const;
  void SetQuoteChar(wchar_t c);
  wchar_t NameValueSeparator() const;
  void SetNameValueSeparator(wchar_t c);

  IWideStringsAdapter* StringsAdapter() const { return adapter_; }
  void SetStringsAdapter(IWideStringsAdapter* adapter);

  // Raises EStringListError with the message formatted with one integer.
  [[noreturn]] static void Error(const char* message, int value);

 protected:
  void AssignTo(TPersistent* dest) override;
  virtual void SetUpdateState(bool updating) {}

 private:
  enum : uint8_t { sdDelimiter = 1, sdQuoteChar = 2, sdNameValueSeparator = 4 };
  mutable uint8_t defined_ = 0;
  mutable wchar_t delimiter_ = L',';
  mutable wchar_t quoteChar_ = L'"';
  mutable wchar_t nameValueSeparator_ = L'=';
  int updateCount_ = 0;
  IWideStringsAdapter* adapter_ = nullptr;
};

// Opens a bracket on construction and closes it on every path.
class TWideStringsUpdateLock {
 public:
  explicit TWideStringsUpdateLock(TWideStrings* s) : s_(s) { s_->LockUpdate(); }
  ~TWideStringsUpdateLock() { s_->UnlockUpdate(); }
  TWideStringsUpdateLock(const TWideStringsUpdateLock&) = delete;
  TWideStringsUpdateLock& operator=(const TWideStringsUpdateLock&) = delete;

 private:
  TWideStrings* s_;
};

enum class TextFileCharSet : uint8_t { AnsiText = 0, Utf16LE = 1, Utf16BE = 2, Utf8 = 3 };

// Reads a byte-order mark at the stream's position: FF FE and FE FF and
// EF BB BF are consumed; anything else is given back and means ANSI text.
TextFileCharSet DetectTextMark(TStream* stream);

class TUniStrings : public TWideStrings {
  KELNOR_CLASS(TUniStrings, TWideStrings)
 public:
  TUniStrings();
  ~TUniStrings() override;
  TUniStrings(const TUniStrings&) = delete;  // owns its ANSI view
  TUniStrings& operator=(const TUniStrings&) = delete;

  // Reads the remaining bytes in the encoding of the byte-order mark (when
  // detect is true; else UTF-16LE). UTF-8 that is not well formed still
  // loads: bytes outside a valid sequence are read in the ANSI code page.
  virtual void LoadFromStreamWithMark(TStream* stream, bool detectMark);
  // FF FE (when writeMark) and the text as UTF-16LE.
  virtual void SaveToStreamWithMark(TStream* stream, bool writeMark) const;

  void LoadFromFile(const WideString& fileName) override;
  void LoadFromStream(TStream* stream) override { LoadFromStreamWithMark(stream, true); }
  void SaveToFile(const WideString& fileName) const override;
  void SaveToStream(TStream* stream) const override { SaveToStreamWithMark(stream, true); }
  // "Strings" as the base writes it; older streams may also hold
  // "WideStrings" (read like "Strings"), "WideStringsW" (UTF-8 items, taken
  // only when the list is still empty) and "WideStrings_UTF7" (skipped).
  void DefineProperties(TFiler* filer) override;

  // The encoding found by the last LoadFromFile.
  TextFileCharSet LastFileCharSet() const { return lastFileCharSet_; }
  // The ANSI view (code page DefaultUserCodePage); owned by the list.
  TAnsiStringsForWideStringsAdapter* AnsiStrings() const { return ansiStrings_; }
  // Replaces the items by the converted items of an ANSI list.
  void SetAnsiStrings(TStrings* value);

 private:
  TextFileCharSet lastFileCharSet_ = TextFileCharSet::Utf16LE;
  TAnsiStringsForWideStringsAdapter* ansiStrings_ = nullptr;
};

struct TWideStringItem {
  WideString String;
  TObject* Object = nullptr;
};

class TUniStringList;
using TUniStringListSortCompare = int (*)(TUniStringList* list, int index1, int index2);

class TUniStringList : public TUniStrings {
  KELNOR_CLASS(TUniStringList, TUniStrings)
 public:
  TUniStringList() = default;
  ~TUniStringList() override;

  virtual void Changed();
  virtual void Changing();
  virtual void InsertItem(int index, const WideString& s, TObject* o);
  // Binary search: true when found; index is where s is or belongs (the
  // first of equal items with dupAccept).
  virtual bool Find(const WideString& s, int& index) const;
  virtual void Sort();
  // Quicksort (not stable); nothing on a sorted list or with fewer than 2 items.
  virtual void CustomSort(TUniStringListSortCompare compare);

  WideString Get(int index) const override;
  int GetCapacity() const override { return capacity_; }
  int GetCount() const override { return static_cast<int>(items_.size()); }
  TObject* GetObject(int index) const override;
  void Put(int index, const WideString& s) override;
  void PutObject(int index, TObject* o) override;
  void SetCapacity(int capacity) override;
  int CompareStrings(const WideString& a, const WideString& b) const override;
  int Add(const WideString& s) override { return AddObject(s, nullptr); }
  int AddObject(const WideString& s, TObject* o) override;
  void Clear() override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  int IndexOf(const WideString& s) const override;
  int IndexOfName(const WideString& name) const override;
  void Insert(int index, const WideString& s) override { InsertObject(index, s, nullptr); }
  void InsertObject(int index, const WideString& s, TObject* o) override;
  void Move(int curIndex, int newIndex) override;

  bool Sorted() const { return sorted_; }
  // True sorts now and keeps the list sorted.
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates d) { duplicates_ = d; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value) { caseSensitive_ = value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  void CheckIndex(int index) const;
  void QuickSort(int l, int r, TUniStringListSortCompare compare);
  void ExchangeItems(int i, int j) { std::swap(items_[i], items_[j]); }

  bool updating_ = false;
  std::vector<TWideStringItem> items_;
  int capacity_ = 0;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
};

// An ANSI string list that reads and writes through code-page conversion.
class TAnsiStrings : public TStrings {
  KELNOR_CLASS(TAnsiStrings, TStrings)
 public:
  virtual void LoadFromStreamCP(TStream* stream, UINT codePage) = 0;
  virtual void SaveToStreamCP(TStream* stream, UINT codePage) const = 0;
};

// The ANSI view of a wide list: items are converted with the adapter's code
// page (0 means DefaultUserCodePage, read at each use).
class TAnsiStringsForWideStringsAdapter : public TAnsiStrings {
  KELNOR_CLASS(TAnsiStringsForWideStringsAdapter, TAnsiStrings)
 public:
  explicit TAnsiStringsForWideStringsAdapter(TWideStrings* wideStrings, UINT codePage = 0)
      : wide_(wideStrings), codePage_(codePage) {}

  int Count() const override { return wide_->GetCount(); }
  AnsiString Get(int index) const override;
  void Put(int index, const AnsiString& s) override;
  TObject* GetObject(int index) const override { return wide_->GetObject(index); }
  void PutObject(int index, TObject* o) override { wide_->PutObject(index, o); }
  void Clear() override { wide_->Clear(); }
  void Delete(int index) override { wide_->Delete(index); }
  void Insert(int index, const AnsiString& s) override;
  // Adds through the wide list's own add, so a sorted wide list takes items too.
  int Add(const AnsiString& s) override { return AddObject(s, nullptr); }
  int AddObject(const AnsiString& s, TObject* o) override;

  void LoadFromStreamCP(TStream* stream, UINT codePage) override;
  void SaveToStreamCP(TStream* stream, UINT codePage) const override;

  UINT CodePage() const;

 protected:
  void SetUpdateState(bool updating) override;

 private:
  TWideStrings* wide_;
  UINT codePage_;
};

// A stream over a file opened or created by wide name. Mode fmCreate
// ($FFFF) creates or truncates the file; any other mode opens it.
class TUniFileStream : public THandleStream {
  KELNOR_CLASS(TUniFileStream, THandleStream)
 public:
  // Raises EFCreateError "Cannot create file "<full path>". <system text>"
  // or EFOpenError "Cannot open file "<full path>". <system text>".
  TUniFileStream(const WideString& fileName, unsigned mode);
  ~TUniFileStream() override;
};

}  // namespace kelnor
