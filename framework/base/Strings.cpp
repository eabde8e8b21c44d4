
/*
 * Implements lists of strings that may each carry an object, with conversion to and from line
 * text, delimited text and name-value pairs. TStrings builds its operations from basic calls such
 * as Get, Insert, Delete and Clear; TStringList supplies them over a vector and can keep it
 * sorted. Changes to the list are framed by Changing and Changed, which fire the events only while
 * no update is open, so a bulk operation between BeginUpdate and EndUpdate reports once. While
 * sorted_ is set, the entries must stay in the order of CompareStrings, because Find searches them
 * by halving.
 */
#include "Strings.h"

#include <algorithm>
#include <memory>

#include "Guards.h"
#include "SortedFind.h"
#include "SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TStrings, TPersistent)
KELNOR_IMPLEMENT(TStringList, TStrings)

namespace {
AnsiString ListMessage(const char* fmt, int index) {
  AnsiString s = fmt;
  auto p = s.find("%d");
  if (p != AnsiString::npos) s.replace(p, 2, std::to_string(index));
  return s;
}

// The cast keeps bytes from 0x80 up out of the blanks; as signed chars they would be negative and
// pass the test.
inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Takes a quoted part starting at s[p] (the opening quote): doubled quotes
// stand for one, the part ends at the closing quote or the end of s.
AnsiString ExtractQuoted(const AnsiString& s, size_t& p, char quote) {
  // p ends just past the closing quote: for "a""b",c with p at 0 the result is a"b and p is 6.
  AnsiString r;
  ++p;
  while (p < s.size()) {
    if (s[p] == quote) {
      if (p + 1 < s.size() && s[p + 1] == quote) {
        r += quote;
        p += 2;
        continue;
      }
      ++p;
      return r;
    }
    r += s[p++];
  }
  return r;
}

}  // namespace

void TStrings::Error(const char* fmt, int index) { throw EStringListError(ListMessage(fmt, index)); }

void TStrings::Put(int index, const AnsiString& s) {
  TObject* o = GetObject(index);
  Delete(index);
  InsertObject(index, s, o);
}

void TStrings::InsertObject(int index, const AnsiString& s, TObject* o) {
  Insert(index, s);
  PutObject(index, o);
}

int TStrings::Add(const AnsiString& s) {
  int result = Count();
  Insert(result, s);
  return result;
}

int TStrings::AddObject(const AnsiString& s, TObject* o) {
  // Add decides the index, which in a sorted list need not be the end.
  int result = Add(s);
  PutObject(result, o);
  return result;
}

void TStrings::AddStrings(TStrings* other) {
  if (!other) return;
  TUpdateGuard update(this);
  for (int i = 0; i < other->Count(); ++i) AddObject(other->Get(i), other->GetObject(i));
}

void TStrings::Exchange(int a, int b) {
  TUpdateGuard update(this);
  AnsiString s = Get(a);
  TObject* o = GetObject(a);
  Put(a, Get(b));
  PutObject(a, GetObject(b));
  Put(b, s);
  PutObject(b, o);
}

void TStrings::Move(int from, int to) {
  if (from == to) return;
  TUpdateGuard update(this);
  AnsiString s = Get(from);
  TObject* o = GetObject(from);
  // The target index counts after the removal: moving 0 to 2 in A, B, C leaves B, C, and the
  // insert at 2 gives B, C, A.
  Delete(from);
  InsertObject(to, s, o);
}

int TStrings::IndexOf(const AnsiString& s) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiCompareText(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const AnsiString& name) const {
  for (int i = 0; i < Count(); ++i) {
    AnsiString s = Get(i);
    // The first separator ends the name: with '=' as the separator, a=b=c has the name a and, in
    // ValueFromIndex, the value b=c. Entries without one are passed over.
    auto p = s.find(nameValueSeparator_);
    if (p != AnsiString::npos && AnsiCompareText(s.substr(0, p), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(TObject* o) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == o) return i;
  return -1;
}

// Compares the texts exactly, with case, and leaves the objects out.
bool TStrings::Equals(TStrings* other) const {
  if (!other || other->Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other->Get(i)) return false;
  return true;
}

AnsiString TStrings::Names(int index) const {
  AnsiString s = Get(index);
  auto p = s.find(nameValueSeparator_);
  return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString TStrings::ValueFromIndex(int index) const {
  if (index < 0) return AnsiString();
  AnsiString s = Get(index);
  auto p = s.find(nameValueSeparator_);
  // An entry without separator has no value (rather than its text from the
  // second character on).
  return p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
}

AnsiString TStrings::Values(const AnsiString& name) const {
  int i = IndexOfName(name);
  return i < 0 ? AnsiString() : ValueFromIndex(i);
}

void TStrings::SetValue(const AnsiString& name, const AnsiString& value) {
  int i = IndexOfName(name);
  if (!value.empty()) {
    if (i < 0) i = Add(AnsiString());
    Put(i, name + nameValueSeparator_ + value);
  } else if (i >= 0) {
    Delete(i);
  }
}

AnsiString TStrings::Text() const {
  AnsiString r;
  for (int i = 0; i < Count(); ++i) {
    r += Get(i);
    // The last entry gets a line break too; SetText adds no empty entry after a final break, so
    // the number of entries is not raised by it.
    r += "\r\n";
  }
  return r;
}

void TStrings::SetText(const AnsiString& text) {
  TUpdateGuard update(this);
  Clear();
  size_t p = 0;
  const size_t n = text.size();
  while (p < n) {
    size_t start = p;
    while (p < n && text[p] != '\r' && text[p] != '\n') ++p;
    Add(text.substr(start, p - start));
    // Taken in this order, CR LF counts as one break, as does a lone CR or LF; LF CR counts as
    // two.
    if (p < n && text[p] == '\r') ++p;
    if (p < n && text[p] == '\n') ++p;
  }
}

namespace {
// Joins the entries; an entry is quoted when it holds the delimiter, the
// quote char, a blank, or (comma text) any control character.
AnsiString JoinDelimited(const TStrings& list, char delimiter, char quote, bool quoteControls) {
  int count = list.Count();
  // A list of one empty entry would otherwise join to the same empty text as an empty list.
  if (count == 1 && list.Get(0).empty()) return AnsiString(2, quote);
  AnsiString r;
  for (int i = 0; i < count; ++i) {
    AnsiString s = list.Get(i);
    bool needsQuotes = false;
    for (char c : s) {
      // Comma text quotes for control characters because SetCommaText would split the entry at
      // them.
      if (c == delimiter || c == quote || c == ' ' || (quoteControls && IsBlank(c))) {
        needsQuotes = true;
        break;
      }
    }
    if (i > 0) r += delimiter;
    r += needsQuotes ? AnsiQuotedStr(s, quote) : s;
  }
  return r;
}
}  // namespace

AnsiString TStrings::CommaText() const { return JoinDelimited(*this, ',', '"', true); }

void TStrings::SetCommaText(const AnsiString& text) {
  // Comma text always uses the comma and the double quote, and splits at
  // blanks outside quotes too.
  TUpdateGuard update(this);
  Clear();
  const size_t n = text.size();
  size_t p = 0;
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    AnsiString s;
    if (text[p] == '"') {
      s = ExtractQuoted(text, p, '"');
    } else {
      size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != ',') ++p;
      s = text.substr(start, p - start);
    }
    Add(s);
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == ',') {
      // A comma at the very end stands for one more, empty entry: "a," gives a and an empty text.
      if (p + 1 == n) Add(AnsiString());
      do ++p;
      while (p < n && IsBlank(text[p]));
    }
  }
}

AnsiString TStrings::DelimitedText() const { return JoinDelimited(*this, delimiter_, quoteChar_, false); }

void TStrings::SetDelimitedText(const AnsiString& text) {
  // Splits at the delimiter only; blanks belong to the entries. A quoted
  // part may be followed by more text up to the delimiter.
  TUpdateGuard update(this);
  Clear();
  const size_t n = text.size();
  size_t p = 0;
  while (p < n) {
    AnsiString s;
    // Quoted and plain parts are joined into one entry: with comma and double quote, a"b,c"d gives
    // ab,cd.
    while (p < n && text[p] != delimiter_) {
      if (text[p] == quoteChar_) {
        s += ExtractQuoted(text, p, quoteChar_);
      } else {
        s += text[p++];
      }
    }
    Add(s);
    if (p < n) {  // at a delimiter
      ++p;
      if (p == n) Add(AnsiString());
    }
  }
}

void TStrings::LoadFromFile(const AnsiString& fileName) {
  TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&stream);
}

void TStrings::LoadFromStream(TStream* stream) {
  int64_t size = stream->Size() - stream->Position();
  AnsiString text;
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    text.resize(static_cast<size_t>(stream->Read(text.data(), size)));
  }
  SetText(text);
}

void TStrings::SaveToFile(const AnsiString& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

void TStrings::SaveToStream(TStream* stream) const { stream->WriteString(Text()); }

void TStrings::BeginUpdate() {
  // Reported before the count rises, since Changing in TStringList is silent once the count is
  // above 0. EndUpdate lowers the count first for the same reason.
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  if (updateCount_ <= 0) return;
  --updateCount_;
  if (updateCount_ == 0) SetUpdateState(false);
}

void TStrings::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TStrings*>(source)) {
    // Clear would empty the source as well.
    if (other == this) return;
    {
      TUpdateGuard update(this);
      Clear();
      delimiter_ = other->delimiter_;
      quoteChar_ = other->quoteChar_;
      nameValueSeparator_ = other->nameValueSeparator_;
      AddStrings(other);
    }
    return;
  }
  TPersistent::Assign(source);
}

// ---- TStringList -----------------------------------------------------------------

TStringList::~TStringList() {
  // The handlers are dropped first, so nothing that happens while the owned objects are freed can
  // reach them.
  OnChange = nullptr;
  OnChanging = nullptr;
  if (ownsObjects_)
    for (Item& item : items_) FreeAndNil(item.o);
}

AnsiString TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  return items_[index].s;
}

const AnsiString& TStringList::At(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  return items_[static_cast<size_t>(index)].s;
}

// Appends without a search or a duplicate check, even when sorted_ is set; the caller must then
// pass texts that already follow the existing entries in order. The events come once for the whole
// batch.
void TStringList::AppendOrdered(std::vector<AnsiString> texts) {
  if (texts.empty()) return;
  Changing();
  items_.reserve(items_.size() + texts.size());
  for (AnsiString& t : texts) items_.push_back(Item{std::move(t), nullptr});
  Changed();
}

void TStringList::AppendMoved(AnsiString&& text) {
  Changing();
  items_.push_back(Item{std::move(text), nullptr});
  Changed();
}

void TStringList::SetCapacity(int n) {
  if (n > 0) items_.reserve(static_cast<size_t>(n));
}

void TStringList::MoveTextsTo(std::vector<AnsiString>& texts) {
  if (items_.empty()) return;
  Changing();
  texts.reserve(texts.size() + items_.size());
  std::vector<TObject*> owned;
  for (Item& item : items_) {
    texts.push_back(std::move(item.s));
    // Owned objects are set aside and deleted only after the list is empty, so a destructor that
    // looks at the list finds no entry with a dead object.
    if (ownsObjects_ && item.o) owned.push_back(item.o);
  }
  items_.clear();
  for (TObject* o : owned) delete o;
  Changed();
}

// Changes the text in place, so the entry keeps its object, without the delete and insert of
// TStrings::Put.
void TStringList::Put(int index, const AnsiString& s) {
  if (sorted_) Error("Operation not allowed on sorted list", index);
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  Changing();
  items_[index].s = s;
  Changed();
}

TObject* TStringList::GetObject(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  return items_[index].o;
}

void TStringList::PutObject(int index, TObject* o) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  Changing();
  // The object replaced is not deleted, also when ownsObjects_ is set.
  items_[index].o = o;
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  std::vector<Item> old;
  old.swap(items_);
  if (ownsObjects_)
    for (Item& item : old) delete item.o;
  Changed();
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  Changing();
  TObject* o = items_[index].o;
  items_.erase(items_.begin() + index);
  if (ownsObjects_) delete o;
  Changed();
}

void TStringList::Insert(int index, const AnsiString& s) {
  if (sorted_) Error("Operation not allowed on sorted list", index);
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  InsertItem(index, s, nullptr);
}

int TStringList::Add(const AnsiString& s) { return AddObject(s, nullptr); }

int TStringList::AddObject(const AnsiString& s, TObject* o) {
  int index;
  if (!sorted_) {
    index = Count();
  } else if (Find(s, index)) {
    switch (duplicates_) {
      case dupIgnore:
        // The existing entry stays as it is; its index is returned and o is not stored, so it
        // remains with the caller.
        return index;
      case dupError:
        throw EStringListError("Duplicates not allowed");
      case dupAccept:
        break;
    }
  }
  // In a sorted list index comes from Find and is the place that keeps the order; with dupAccept
  // that is before the equal entries.
  InsertItem(index, s, o);
  return index;
}

void TStringList::Exchange(int a, int b) {
  if (a < 0 || a >= Count()) Error("List index out of bounds (%d)", a);
  if (b < 0 || b >= Count()) Error("List index out of bounds (%d)", b);
  Changing();
  std::swap(items_[a], items_[b]);
  Changed();
}

int TStringList::IndexOf(const AnsiString& s) const {
  if (!sorted_) {
    for (int i = 0; i < Count(); ++i)
      if (CompareStrings(items_[i].s, s) == 0) return i;
    return -1;
  }
  int index;
  return Find(s, index) ? index : -1;
}

// With dupAccept the search goes on to the left of a hit and ends at the first of the equal
// entries; otherwise it stops at the hit. Among a, b, b, b, c the search for b first hits index 2:
// with dupAccept the result is 1, otherwise 2.
bool TStringList::Find(const AnsiString& s, int& index) const {
  return FindSorted(
      Count(), [&](int i) { return CompareStrings(items_[i].s, s); }, duplicates_ != dupAccept, index);
}

namespace {
int CompareByList(TStringList* list, int a, int b) {
  // Forming the member pointer inside a derived class gives this free function access to a
  // protected CompareStrings, which is then called on the plain TStringList.
  struct Access : TStringList {
    static int Compare(TStringList* l, const AnsiString& x, const AnsiString& y) {
      return (l->*(&Access::CompareStrings))(x, y);
    }
  };
  return Access::Compare(list, list->Get(a), list->Get(b));
}
}  // namespace

std::vector<std::pair<std::string, TStringList::Item>> TStringList::Keyed(std::vector<Item> items,
                                                                         bool ignoreCase) {
  // These point into items, so nothing may be moved out of it until the keys are made.
  std::vector<const AnsiString*> texts;
  texts.reserve(items.size());
  for (const Item& item : items) texts.push_back(&item.s);
  std::vector<std::string> keys = AnsiSortKeys(texts, ignoreCase);
  std::vector<std::pair<std::string, Item>> keyed;
  keyed.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keyed.emplace_back(std::move(keys[i]), std::move(items[i]));
  return keyed;
}

void TStringList::AddStrings(TStrings* other) {
  const int n = other ? other->Count() : 0;
  // The bulk path needs dupIgnore because it drops equal entries, and a locale order because it
  // compares sort keys. Fewer than 64 new entries, or a null list, go to the one-by-one version.
  if (!sorted_ || duplicates_ != dupIgnore || !SortsByLocale() || n < 64) {
    TStrings::AddStrings(other);
    return;
  }
  Changing();
  // Existing entries first, then the new ones in order: after a stable sort
  // the first of equal entries is the one sequential adds would have kept.
  std::vector<Item> all = std::move(items_);
  for (int i = 0; i < n; ++i) all.push_back(Item{other->Get(i), other->GetObject(i)});
  std::vector<std::pair<std::string, Item>> keyed = Keyed(std::move(all), !caseSensitive_);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items_.clear();
  // Only the item is moved out, so the key before stays intact for the comparison.
  for (size_t i = 0; i < keyed.size(); ++i)
    if (i == 0 || keyed[i].first != keyed[i - 1].first) items_.push_back(std::move(keyed[i].second));
  Changed();
}

void TStringList::Sort() {
  if (sorted_ || Count() < 2) return;
  if (!SortsByLocale()) {
    CustomSort(&CompareByList);
    return;
  }
  // Large lists (a material folder of 100,000 files) would cost a locale
  // comparison per step of the quicksort; sort keys give the same order.
  Changing();
  std::vector<std::pair<std::string, Item>> keyed = Keyed(std::move(items_), !caseSensitive_);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  items_.resize(keyed.size());
  for (size_t i = 0; i < keyed.size(); ++i) items_[i] = std::move(keyed[i].second);
  Changed();
}

void TStringList::CustomSort(TStringListSortCompare compare) {
  if (sorted_ || Count() < 2 || !compare) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

// The pivot is known by its index p, because compare takes indexes and not texts. When a swap
// moves the pivot, p follows it: with p at 2, swapping 0 and 2 sets p to 0. The left part is
// sorted by recursion and the right one by the outer loop. Equal entries may change their order.
void TStringList::QuickSort(int l, int r, TStringListSortCompare compare) {
  int i;
  do {
    i = l;
    int j = r;
    int p = (l + r) >> 1;
    do {
      while (compare(this, i, p) < 0) ++i;
      while (compare(this, j, p) > 0) --j;
      if (i <= j) {
        std::swap(items_[i], items_[j]);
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

void TStringList::SetSorted(bool v) {
  if (sorted_ == v) return;
  // Sort returns at once when sorted_ is set, so it must run before the flag changes.
  if (v) Sort();
  sorted_ = v;
}

void TStringList::SetCaseSensitive(bool v) {
  if (caseSensitive_ == v) return;
  caseSensitive_ = v;
  // A sorted list must follow the new order, or Find would miss entries.
  if (sorted_) {
    // Lowered for the same reason: Sort would otherwise do nothing.
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

int TStringList::CompareStrings(const AnsiString& a, const AnsiString& b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

void TStringList::Changed() {
  if (updateCount_ == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
  if (updateCount_ == 0 && OnChanging) OnChanging(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

// The index is not checked here; callers must give 0 to Count(). The new Item copies s before the
// vector shifts its entries.
void TStringList::InsertItem(int index, const AnsiString& s, TObject* o) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, o});
  Changed();
}

}  // namespace kelnor
