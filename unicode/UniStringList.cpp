/*
 * Keeps lists of UTF-16 strings with an object pointer beside each one, and moves them between
 * memory, files, component streams and ANSI lists. The base list builds its operations from a few
 * primitives such as Get, Insert, Delete and PutObject, so a descendant can keep its items
 * elsewhere; the string list keeps them in a vector that may be sorted. Loading ends in
 * SetTextStr, which splits text into lines, and saving starts from GetTextStr, which joins them.
 * The ANSI view converts at each call and passes edits on to the wide list. Bulk edits hold a
 * nested update lock, so that change notices are batched.
 */
#include "UniStringList.h"

#include <cstring>
#include <string>

#include "UniSysUtils.h"
#include "UniSystem.h"
#include "UniWideStrUtils.h"
#include "framework/base/Filer.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/SortedFind.h"

namespace kelnor {

KELNOR_IMPLEMENT(TWideStrings, TPersistent)
KELNOR_IMPLEMENT(TUniStrings, TWideStrings)
KELNOR_IMPLEMENT(TUniStringList, TUniStrings)
KELNOR_IMPLEMENT(TAnsiStrings, TStrings)
KELNOR_IMPLEMENT(TAnsiStringsForWideStringsAdapter, TAnsiStrings)
KELNOR_IMPLEMENT(TUniFileStream, THandleStream)

namespace {

const char kIndexError[] = "List index out of bounds (%d)";
const char kSortedError[] = "Operation not allowed on sorted list";
const char kDuplicateError[] = "String list does not allow duplicates";

// CompareStringW answers 1, 2 or 3 for less, equal and greater; taking off CSTR_EQUAL (2) turns
// that into the -1, 0 or 1 that the searches and the sort test. The lengths are passed explicitly,
// so a zero character inside a string does not end the comparison.
int LocaleCompare(const WideString& a, const WideString& b, DWORD flags) {
  return CompareStringW(LOCALE_USER_DEFAULT, flags, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         CSTR_EQUAL;
}

// Gives '?' when the byte does not convert to exactly one UTF-16 unit, since the separator fields
// hold a single character.
wchar_t WidenChar(char c) {
  WideString w = CodePageToWide(std::string(1, c), CP_ACP);
  return w.size() == 1 ? w[0] : L'?';
}

// A character that takes two bytes in the ANSI code page cannot fit the single char of a TStrings
// separator, so it becomes '?'.
char NarrowChar(wchar_t c) {
  std::string a = WideToCodePage(WideString(1, c), CP_ACP);
  return a.size() == 1 ? a[0] : '?';
}

// Reads from the current position, not from the start, so a byte-order mark that was already
// consumed stays out of the result. At or past the end the result is empty.
std::string ReadRest(TStream* stream) {
  int64_t n = stream->Size() - stream->Position();
  std::string bytes(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (!bytes.empty()) stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return bytes;
}

// Writes the characters as they lie in memory, which on Windows is UTF-16 little-endian, with
// neither mark nor terminator.
void WriteWide(TStream* stream, const WideString& text) {
  if (!text.empty()) stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size() * sizeof(wchar_t)));
}

}  // namespace

// ---- TWideStrings -------------------------------------------------------------------

TWideStrings::~TWideStrings() { SetStringsAdapter(nullptr); }

// Ends in a throw, so code after a call to it does not run. The first "%d" is replaced by value; a
// message without one, such as kSortedError, ignores it, and callers then pass 0.
void TWideStrings::Error(const char* message, int value) {
  std::string text = message;
  size_t p = text.find("%d");
  if (p != std::string::npos) text.replace(p, 2, std::to_string(value));
  throw EStringListError(text);
}

// Puts a line break after the last item too: "a" and "b" give "a\r\nb\r\n". SetTextStr relies on
// this form, as a final break there adds no empty item.
WideString TWideStrings::GetTextStr() const {
  WideString text;
  int n = GetCount();
  for (int i = 0; i < n; ++i) {
    text += Get(i);
    text += L"\r\n";
  }
  return text;
}

// Replaces by deleting and inserting again. The object is fetched first because Delete takes it
// out of the list along with the text.
void TWideStrings::Put(int index, const WideString& s) {
  TObject* o = GetObject(index);
  Delete(index);
  InsertObject(index, s, o);
}

void TWideStrings::SetTextStr(const WideString& text) {
  TWideStringsUpdateLock lock(this);
  Clear();
  const wchar_t* p = text.c_str();  // the terminator ends the scan
  while (*p) {
    const wchar_t* start = p;
    while (*p && *p != L'\n' && *p != L'\r' && *p != 0x2028) ++p;
    // A line may be empty: "a\r\n\r\nb" gives "a", "" and "b". Text that ends in a break stops the
    // outer loop right after it, so "a\r\n" gives just "a", and empty text gives no items.
    Add(WideString(start, p));
    // The order of the three tests makes CR LF one break, while LF CR counts as two and so yields
    // an empty line between them.
    if (*p == L'\r') ++p;
    if (*p == L'\n') ++p;
    if (*p == 0x2028) ++p;
  }
}

int TWideStrings::CompareStrings(const WideString& a, const WideString& b) const {
  return LocaleCompare(a, b, NORM_IGNORECASE);
}

int TWideStrings::Add(const WideString& s) {
  int index = GetCount();
  Insert(index, s);
  return index;
}

// The object is attached at the index Add returned, not at the end, because a descendant may place
// the text elsewhere.
int TWideStrings::AddObject(const WideString& s, TObject* o) {
  int index = Add(s);
  PutObject(index, o);
  return index;
}

void TWideStrings::AddAnsiStrings(TStrings* strings) {
  TWideStringsUpdateLock lock(this);
  for (int i = 0; i < strings->Count(); ++i)
    AddObject(CodePageToWide(strings->Get(i), CP_ACP), strings->GetObject(i));
}

void TWideStrings::AddWideStrings(TWideStrings* strings) {
  TWideStringsUpdateLock lock(this);
  for (int i = 0; i < strings->GetCount(); ++i) AddObject(strings->Get(i), strings->GetObject(i));
}

// The first item is copied out before it is overwritten. Put keeps the object already at its
// index, so the objects have to be moved by separate PutObject calls.
void TWideStrings::Exchange(int index1, int index2) {
  TWideStringsUpdateLock lock(this);
  WideString s = Get(index1);
  TObject* o = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, s);
  PutObject(index2, o);
}

wchar_t* TWideStrings::GetText() const {
  WideString text = GetTextStr();
  // One extra character makes room for the terminator. The buffer is handed over to the caller,
  // who has to free it.
  wchar_t* buffer = WideStrAlloc(static_cast<uint32_t>(text.size() + 1));
  WideStrPCopy(buffer, text);
  return buffer;
}

int TWideStrings::IndexOf(const WideString& s) const {
  int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

// The name is what stands before the first separator: "a=b=c" has the name "a". Items without a
// separator are passed over, even when their whole text equals name.
int TWideStrings::IndexOfName(const WideString& name) const {
  wchar_t separator = NameValueSeparator();
  int n = GetCount();
  for (int i = 0; i < n; ++i) {
    WideString s = Get(i);
    size_t p = s.find(separator);
    if (p != WideString::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TWideStrings::IndexOfObject(TObject* o) const {
  int n = GetCount();
  for (int i = 0; i < n; ++i)
    if (GetObject(i) == o) return i;
  return -1;
}

void TWideStrings::InsertObject(int index, const WideString& s, TObject* o) {
  Insert(index, s);
  PutObject(index, o);
}

void TWideStrings::LoadFromFile(const WideString& fileName) {
  TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TWideStrings::LoadFromStream(TStream* stream) {
  std::string bytes = ReadRest(stream);
  // The bytes are taken as raw UTF-16 with no look for a mark. Halving the size drops an odd last
  // byte: 5 bytes give 2 characters, and 4 bytes are copied.
  WideString text(bytes.size() / 2, L'\0');
  std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
  SetTextStr(text);
}

void TWideStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  TWideStringsUpdateLock lock(this);
  WideString s = Get(curIndex);
  TObject* o = GetObject(curIndex);
  // Checked before the item is taken out, so a bad target loses nothing.
  if (newIndex < 0 || newIndex >= GetCount()) Error(kIndexError, newIndex);
  // newIndex counts positions after the removal: moving 0 to 2 in A B C D leaves B C D, then
  // inserts at 2 for B C A D, so the item ends at newIndex.
  Delete(curIndex);
  InsertObject(newIndex, s, o);
}

void TWideStrings::SaveToFile(const WideString& fileName) const {
  TUniFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

void TWideStrings::SaveToStream(TStream* stream) const { WriteWide(stream, GetTextStr()); }

void TWideStrings::SetText(const wchar_t* text) { SetTextStr(text ? WideString(text) : WideString()); }

// Calls nest: SetUpdateState runs when the count goes from 0 to 1 and again when it returns to 0,
// so an inner lock has no effect of its own. Every call needs a matching UnlockUpdate.
void TWideStrings::LockUpdate() {
  if (++updateCount_ == 1) SetUpdateState(true);
}

void TWideStrings::UnlockUpdate() {
  if (--updateCount_ == 0) SetUpdateState(false);
}

// Compares texts exactly, case included, unlike IndexOf, which goes through CompareStrings.
// Objects and separator characters do not count.
bool TWideStrings::Equals(const TWideStrings* other) const {
  int n = GetCount();
  if (n != other->GetCount()) return false;
  for (int i = 0; i < n; ++i)
    if (Get(i) != other->Get(i)) return false;
  return true;
}

void TWideStrings::Assign(TPersistent* source) {
  if (auto* wide = dynamic_cast<TWideStrings*>(source)) {
    TWideStringsUpdateLock lock(this);
    Clear();
    // The flags travel with the three characters, so a character the source has not defined stays
    // undefined here and takes its default when first read.
    defined_ = wide->defined_;
    delimiter_ = wide->delimiter_;
    quoteChar_ = wide->quoteChar_;
    nameValueSeparator_ = wide->nameValueSeparator_;
    AddWideStrings(wide);
    return;
  }
  if (auto* ansi = dynamic_cast<TStrings*>(source)) {
    TWideStringsUpdateLock lock(this);
    Clear();
    // The three characters are taken over as set characters, so that a
    // list assigned from one with ";" as separator looks names up by ";".
    SetNameValueSeparator(WidenChar(ansi->NameValueSeparator()));
    SetQuoteChar(WidenChar(ansi->QuoteChar()));
    SetDelimiter(WidenChar(ansi->Delimiter()));
    AddAnsiStrings(ansi);
    return;
  }
  TPersistent::Assign(source);
}

void TWideStrings::AssignTo(TPersistent* dest) {
  if (auto* wide = dynamic_cast<TWideStrings*>(dest)) {
    wide->Assign(this);
    return;
  }
  if (auto* ansi = dynamic_cast<TStrings*>(dest)) {
    {
      // The inner block ends the ANSI list's update before the return.
      TUpdateGuard update(ansi);
      ansi->Clear();
      ansi->SetNameValueSeparator(NarrowChar(NameValueSeparator()));
      ansi->SetQuoteChar(NarrowChar(QuoteChar()));
      ansi->SetDelimiter(NarrowChar(Delimiter()));
      for (int i = 0; i < GetCount(); ++i) ansi->AddObject(WideToCodePage(Get(i), CP_ACP), GetObject(i));
    }
    return;
  }
  TPersistent::AssignTo(dest);
}

// The default is filled in on first read, and the read itself marks the character as defined, even
// though the method is const. QuoteChar and NameValueSeparator work the same way.
wchar_t TWideStrings::Delimiter() const {
  if (!(defined_ & sdDelimiter)) {
    delimiter_ = L',';
    defined_ |= sdDelimiter;
  }
  return delimiter_;
}

void TWideStrings::SetDelimiter(wchar_t c) {
  delimiter_ = c;
  defined_ |= sdDelimiter;
}

wchar_t TWideStrings::QuoteChar() const {
  if (!(defined_ & sdQuoteChar)) {
    quoteChar_ = L'"';
    defined_ |= sdQuoteChar;
  }
  return quoteChar_;
}

void TWideStrings::SetQuoteChar(wchar_t c) {
  quoteChar_ = c;
  defined_ |= sdQuoteChar;
}

wchar_t TWideStrings::NameValueSeparator() const {
  if (!(defined_ & sdNameValueSeparator)) {
    nameValueSeparator_ = L'=';
    defined_ |= sdNameValueSeparator;
  }
  return nameValueSeparator_;
}

void TWideStrings::SetNameValueSeparator(wchar_t c) {
  nameValueSeparator_ = c;
  defined_ |= sdNameValueSeparator;
}

// The old adapter is released before the new one learns of this list. The destructor passes null,
// so an attached adapter is told to let go before the list is gone. The adapter itself is not
// deleted here.
void TWideStrings::SetStringsAdapter(IWideStringsAdapter* adapter) {
  if (adapter_) adapter_->ReleaseStrings();
  adapter_ = adapter;
  if (adapter_) adapter_->ReferenceStrings(this);
}

// ---- Byte-order marks and TUniStrings -----------------------------------------------------

TextFileCharSet DetectTextMark(TStream* stream) {
  // A mark that is found stays consumed, so the caller reads on from the text. Bytes that do not
  // match are given back by seeking, which lets the three-byte test start from the same position.
  // A stream with fewer than two bytes left counts as ANSI text.
  unsigned char mark[3];
  if (stream->Size() - stream->Position() >= 2) {
    stream->ReadBuffer(mark, 2);
    if (mark[0] == 0xFF && mark[1] == 0xFE) return TextFileCharSet::Utf16LE;
    if (mark[0] == 0xFE && mark[1] == 0xFF) return TextFileCharSet::Utf16BE;
    stream->Seek(-2, soCurrent);
  }
  if (stream->Size() - stream->Position() >= 3) {
    stream->ReadBuffer(mark, 3);
    if (mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return TextFileCharSet::Utf8;
    stream->Seek(-3, soCurrent);
  }
  return TextFileCharSet::AnsiText;
}

// Code page 0 makes the view follow DefaultUserCodePage. The view belongs to this list and is
// deleted with it.
TUniStrings::TUniStrings() : ansiStrings_(new TAnsiStringsForWideStringsAdapter(this, 0)) {}

TUniStrings::~TUniStrings() { delete ansiStrings_; }

void TUniStrings::SetAnsiStrings(TStrings* value) { ansiStrings_->Assign(value); }

void TUniStrings::LoadFromStreamWithMark(TStream* stream, bool detectMark) {
  TWideStringsUpdateLock lock(this);
  // Without detection the data is read as UTF-16 little-endian, and a mark at the front would
  // become part of the text.
  TextFileCharSet charSet = detectMark ? DetectTextMark(stream) : TextFileCharSet::Utf16LE;
  std::string bytes = ReadRest(stream);
  WideString text;
  switch (charSet) {
    case TextFileCharSet::Utf16LE:
    case TextFileCharSet::Utf16BE:
      if (bytes.size() >= 2) {
        text.assign(bytes.size() / 2, L'\0');
        std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
        if (charSet == TextFileCharSet::Utf16BE) SwapUTF16Bytes(text.data());
      }
      break;
    case TextFileCharSet::Utf8:
      text = UTF8ToWideLenient(bytes);
      break;
    case TextFileCharSet::AnsiText:
      text = CodePageToWide(bytes, CP_ACP);
      break;
  }
  SetTextStr(text);
}

void TUniStrings::SaveToStreamWithMark(TStream* stream, bool writeMark) const {
  if (writeMark) {
    const unsigned char mark[2] = {0xFF, 0xFE};
    stream->WriteBuffer(mark, 2);
  }
  WriteWide(stream, GetTextStr());
}

void TUniStrings::LoadFromFile(const WideString& fileName) {
  TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  lastFileCharSet_ = DetectTextMark(&stream);
  // The probe may have moved past a mark, so the stream is rewound and LoadFromStream sees the
  // file from its first byte.
  stream.SetPosition(0);
  LoadFromStream(&stream);
}

void TUniStrings::SaveToFile(const WideString& fileName) const {
  TUniFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

// ---- TUniStringList --------------------------------------------------------------------

TUniStringList::~TUniStringList() {
  // The handlers are dropped first, so no change notice can reach them while the list is being
  // torn down.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TUniStringList::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) Error(kIndexError, index);
}

// Silent while an update is running. SetUpdateState clears updating_ before it calls this, so the
// end of a batch raises one OnChange for all its edits.
void TUniStringList::Changed() {
  if (!updating_ && OnChange) OnChange(this);
}

void TUniStringList::Changing() {
  if (!updating_ && OnChanging) OnChanging(this);
}

void TUniStringList::SetUpdateState(bool updating) {
  updating_ = updating;
  if (updating)
    Changing();
  else
    Changed();
}

WideString TUniStringList::Get(int index) const {
  CheckIndex(index);
  return items_[index].String;
}

TObject* TUniStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[index].Object;
}

void TUniStringList::Put(int index, const WideString& s) {
  // New text in place could break the order that Find searches by. PutObject has no such test,
  // because objects play no part in the order.
  if (sorted_) Error(kSortedError, 0);
  CheckIndex(index);
  Changing();
  items_[index].String = s;
  Changed();
}

void TUniStringList::PutObject(int index, TObject* o) {
  CheckIndex(index);
  Changing();
  items_[index].Object = o;
  Changed();
}

void TUniStringList::SetCapacity(int capacity) {
  // A value below the item count is raised to it, so capacity_ is not less than the number of
  // items.
  if (capacity < GetCount()) capacity = GetCount();
  capacity_ = capacity;
  items_.reserve(static_cast<size_t>(capacity));
}

int TUniStringList::CompareStrings(const WideString& a, const WideString& b) const {
  return LocaleCompare(a, b, caseSensitive_ ? 0 : NORM_IGNORECASE);
}

// In a sorted list Find supplies the position: on a miss, index is where s belongs. On a match
// duplicates_ decides; dupIgnore returns the index of the item already there and does not store o.
int TUniStringList::AddObject(const WideString& s, TObject* o) {
  int index;
  if (!sorted_) {
    index = GetCount();
  } else if (Find(s, index)) {
    switch (duplicates_) {
      case dupIgnore:
        return index;
      case dupError:
        // Error throws, so control does not run on into dupAccept.
        Error(kDuplicateError, 0);
      case dupAccept:
        break;
    }
  }
  InsertItem(index, s, o);
  return index;
}

void TUniStringList::Clear() {
  // An empty list returns early, so clearing it raises no change notices.
  if (items_.empty()) return;
  Changing();
  // Swapping with an empty vector frees the memory, which clear() alone would not do. capacity_
  // has to go back to 0 with it, or InsertItem would count on room that is gone.
  std::vector<TWideStringItem>().swap(items_);
  capacity_ = 0;
  Changed();
}

void TUniStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TUniStringList::Exchange(int index1, int index2) {
  // Both indexes are checked before Changing, so a bad one raises without a notice or a half-done
  // swap.
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  ExchangeItems(index1, index2);
  Changed();
}

// A binary search, which needs the items to be in CompareStrings order already. index is set on a
// miss too, as the place to insert; AddObject and IndexOfName depend on that.
bool TUniStringList::Find(const WideString& s, int& index) const {
  return FindSorted(
      GetCount(), [&](int i) { return CompareStrings(items_[i].String, s); }, duplicates_ != dupAccept, index);
}

int TUniStringList::IndexOf(const WideString& s) const {
  if (!sorted_) return TUniStrings::IndexOf(s);
  int index;
  return Find(s, index) ? index : -1;
}

int TUniStringList::IndexOfName(const WideString& name) const {
  if (!sorted_) return TUniStrings::IndexOfName(name);
  // Searching for the name plus separator lands where such a text would be inserted, just before
  // "name=value": with "a=1" and "b=2", the key "b=" gives k = 1. Find's own result does not
  // matter, as the prefix test below decides.
  WideString key = name + NameValueSeparator();
  int k;
  Find(key, k);
  // k equals the count when the key sorts after the last item, so the bound must be tested before
  // the item is read.
  if (k < GetCount() && CompareStrings(items_[k].String.substr(0, key.size()), key) == 0) return k;
  return -1;
}

void TUniStringList::InsertObject(int index, const WideString& s, TObject* o) {
  if (sorted_) Error(kSortedError, 0);
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > GetCount()) Error(kIndexError, index);
  InsertItem(index, s, o);
}

// The shared end of AddObject and InsertObject. It checks nothing, so the caller must pass an
// index from 0 to the count and, in a sorted list, the one Find gave.
void TUniStringList::InsertItem(int index, const WideString& s, TObject* o) {
  Changing();
  if (GetCount() == capacity_) {
    // Grows by 4 up to a capacity of 8, by 16 up to 64, then by a quarter: 0, 4, 8, 12, 28, 44,
    // 60, 76, 95.
    int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    SetCapacity(capacity_ + delta);
  }
  items_.insert(items_.begin() + index, TWideStringItem{s, o});
  Changed();
}

void TUniStringList::Move(int curIndex, int newIndex) {
  // Refused before anything is taken out: moving within a sorted list would
  // delete the item and then fail to insert it again.
  if (sorted_ && curIndex != newIndex) Error(kSortedError, 0);
  TUniStrings::Move(curIndex, newIndex);
}

void TUniStringList::SetSorted(bool value) {
  if (sorted_ == value) return;
  // Sorting has to come before the flag is set, since CustomSort returns at once for a sorted
  // list. Turning the flag off leaves the order as it is.
  if (value) Sort();
  sorted_ = value;
}

namespace {
int CompareByStrings(TUniStringList* list, int index1, int index2) {
  return list->CompareStrings(list->Get(index1), list->Get(index2));
}
}  // namespace

void TUniStringList::Sort() { CustomSort(&CompareByStrings); }

void TUniStringList::CustomSort(TUniStringListSortCompare compare) {
  if (sorted_ || GetCount() < 2) return;
  Changing();
  QuickSort(0, GetCount() - 1, compare);
  Changed();
}

// Recurses into the left part and loops on the right. The compare function gets indexes and reads
// the list as it stands in mid-sort, so it must not change the items. Equal items may change their
// relative order.
void TUniStringList::QuickSort(int l, int r, TUniStringListSortCompare compare) {
  int i, j;
  do {
    i = l;
    j = r;
    int p = (l + r) / 2;
    do {
      while (compare(this, i, p) < 0) ++i;
      while (compare(this, j, p) > 0) --j;
      if (i <= j) {
        ExchangeItems(i, j);
        // The pivot is known by its index, not by a copy, so p has to follow when the exchange
        // moves it. With l = 0 and r = 3, p is 1; if items 1 and 3 are exchanged, the pivot is
        // then at 3 and p becomes 3.
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) QuickSort(l, j, compare);
    l = i;
  } while (i < r);
}

// ---- The ANSI view ---------------------------------------------------------------------

UINT TAnsiStringsForWideStringsAdapter::CodePage() const {
  // Looked up at each use rather than once at construction.
  return codePage_ == 0 ? DefaultUserCodePage : codePage_;
}

// The text is converted afresh at each call. Characters the code page lacks can be lost, so
// writing back what was read here may alter the wide item.
AnsiString TAnsiStringsForWideStringsAdapter::Get(int index) const {
  return WideToCodePage(wide_->Get(index), CodePage());
}

void TAnsiStringsForWideStringsAdapter::Put(int index, const AnsiString& s) {
  wide_->Put(index, CodePageToWide(s, CodePage()));
}

void TAnsiStringsForWideStringsAdapter::Insert(int index, const AnsiString& s) {
  wide_->Insert(index, CodePageToWide(s, CodePage()));
}

int TAnsiStringsForWideStringsAdapter::AddObject(const AnsiString& s, TObject* o) {
  return wide_->AddObject(CodePageToWide(s, CodePage()), o);
}

// Passes the lock on, so updates begun through the ANSI view nest with those of the wide list in
// one count.
void TAnsiStringsForWideStringsAdapter::SetUpdateState(bool updating) {
  if (updating)
    wide_->LockUpdate();
  else
    wide_->UnlockUpdate();
}

// Uses the code page given here and not the view's own, and replaces the whole list.
void TAnsiStringsForWideStringsAdapter::LoadFromStreamCP(TStream* stream, UINT codePage) {
  wide_->SetTextStr(CodePageToWide(ReadRest(stream), codePage));
}

void TAnsiStringsForWideStringsAdapter::SaveToStreamCP(TStream* stream, UINT codePage) const {
  stream->WriteString(WideToCodePage(wide_->GetTextStr(), codePage));
}

// ---- TUniFileStream ---------------------------------------------------------------------

namespace {
HANDLE OpenUniFile(const WideString& fileName, unsigned mode) {
  // The comparison looks at the low 16 bits of mode, so higher bits do not hide a create request.
  bool create = (mode & 0xFFFF) == fmCreate;
  HANDLE h = create ? WideFileCreate(fileName) : WideFileOpen(fileName, mode);
  if (h == INVALID_HANDLE_VALUE) {
    // Read straight after the failure, because the calls that build the message could overwrite
    // the thread's last error.
    DWORD code = GetLastError();
    // The name as a path text: the message shows it whole (framework/base/Files.h).
    std::string message = (create ? "Cannot create file \"" : "Cannot open file \"") +
                          PathTextOf(WideExpandFileName(fileName)) + "\". " + PathTextOf(WideSysErrorMessage(code));
    if (create) throw EFCreateError(message);
    throw EFOpenError(message);
  }
  return h;
}
}  // namespace

// The file is opened before the base is constructed, so a failure throws with no stream object
// made and no handle left to close.
TUniFileStream::TUniFileStream(const WideString& fileName, unsigned mode)
    : THandleStream(OpenUniFile(fileName, mode)) {}

TUniFileStream::~TUniFileStream() {
  // The stream owns the handle it opened and closes it here.
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// ---- Component streams ------------------------------------------------------------------------

namespace {
// A "Strings" value: one (long) string holding the whole text, one wide
// string, or a list of items of either kind.
void ReadWideItems(TWideStrings* list, TReader* r) {
  // The kind of the value is looked at first, because a single string goes through SetTextStr and
  // is split into lines, while list entries are added whole, line breaks included.
  switch (r->NextValue()) {
    case vaString:
    case vaLString:
      list->SetTextStr(AnsiToWide(r->ReadString()));
      return;
    case vaWString:
    case vaUTF8String:
      list->SetTextStr(r->ReadWideString());
      return;
    default:
      break;
  }
  r->ReadListBegin();
  TWideStringsUpdateLock lock(list);
  list->Clear();
  while (!r->EndOfList()) list->Add(r->ReadWideString());
  r->ReadListEnd();
}

// Reads past the list without keeping anything, which leaves the reader at whatever follows it.
void SkipList(TReader* r) {
  r->ReadListBegin();
  while (!r->EndOfList()) r->SkipValue();
  r->ReadListEnd();
}
}  // namespace

void TWideStrings::DefineProperties(TFiler* filer) {
  bool hasData = Count() > 0;
  if (TPersistent* ancestor = filer->Ancestor()) {
    auto* wide = dynamic_cast<TWideStrings*>(ancestor);
    // With an ancestor, the difference is what counts: a list emptied against an ancestor with two
    // items is still written, as an empty list, while an equal one is left out. An ancestor of
    // another kind counts as different.
    hasData = !wide || !Equals(wide);
  }
  filer->DefineProperty(
      "Strings", [this](TReader* r) { ReadWideItems(this, r); },
      [this](TWriter* w) {
        w->WriteListBegin();
        for (int i = 0; i < Count(); ++i) w->WriteWideString(Get(i));
        w->WriteListEnd();
      },
      hasData);
}

void TUniStrings::DefineProperties(TFiler* filer) {
  TWideStrings::DefineProperties(filer);
  // This and the two properties below have no writer and pass false for data, so they are accepted
  // on reading, while saving uses "Strings".
  filer->DefineProperty("WideStrings", [this](TReader* r) { ReadWideItems(this, r); }, nullptr, false);
  filer->DefineProperty(
      "WideStringsW",
      [this](TReader* r) {
        // Streams that also hold "Strings" read that first; the UTF-8 copy
        // then adds nothing.
        if (Count() > 0) {
          // The value still has to be consumed, or the reader would take its items for the next
          // property.
          SkipList(r);
          return;
        }
        r->ReadListBegin();
        TWideStringsUpdateLock lock(this);
        Clear();
        while (!r->EndOfList()) Add(UTF8ToWide(r->ReadString()));
        r->ReadListEnd();
      },
      nullptr, false);
  filer->DefineProperty("WideStrings_UTF7", [](TReader* r) { SkipList(r); }, nullptr, false);
}

}  // namespace kelnor
