#include "app/MaterialList.h"

#include <algorithm>
#include <cstring>

#include "app/KeptAllocator.h"
#include "app/MaterialScan.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/SortedFind.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TMaterialList, TStrings)

namespace {
// Large enough that a scan of 100,000 paths needs a dozen blocks.
constexpr size_t kBlockSize = size_t(1) << 20;

// A path text holding "<U+hex>" for a letter the code page lacks is
// ordered by its real name, under the rule the other texts follow (the
// ANSI comparison is the wide one of the widened texts); by its "<" it
// would stand ahead of every other name in its folder. No file name holds
// a "<" of its own.
int CompareWithoutCase(std::string_view a, std::string_view b) {
  if ((a.find('<') != std::string_view::npos && HoldsWideName(a)) ||
      (b.find('<') != std::string_view::npos && HoldsWideName(b))) {
    const WideString x = WidePathOf(AnsiString(a)), y = WidePathOf(AnsiString(b));
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.data(), static_cast<int>(x.size()), y.data(),
                          static_cast<int>(y.size())) -
           2;
  }
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) -
         2;
}

// The locale's sort key (without case) of a path text's real name.
std::string WideNameSortKey(const AnsiString& text) {
  const WideString w = WidePathOf(text);
  const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
  const int len = static_cast<int>(w.size());
  int n = LCMapStringW(LOCALE_USER_DEFAULT, flags, w.data(), len, nullptr, 0);
  if (n <= 0) return std::string();
  std::string key(static_cast<size_t>(n), '\0');
  // A sort key is bytes, whatever the call's text type says.
  n = LCMapStringW(LOCALE_USER_DEFAULT, flags, w.data(), len, reinterpret_cast<LPWSTR>(key.data()), n);
  key.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return key;
}

// The sort keys of the texts, those naming files outside the code page by
// their real names; keys of one call compare with each other.
std::vector<std::string> MaterialSortKeys(const std::vector<const AnsiString*>& texts) {
  const bool wide = std::any_of(texts.begin(), texts.end(), [](const AnsiString* t) { return HoldsWideName(*t); });
  if (!wide) return AnsiSortKeys(texts, true);
  std::vector<std::string> keys(texts.size());
  for (size_t i = 0; i < texts.size(); ++i)
    keys[i] = HoldsWideName(*texts[i]) ? WideNameSortKey(*texts[i]) : AnsiSortKey(*texts[i], true);
  return keys;
}
}  // namespace

TMaterialList::~TMaterialList() = default;

std::string_view TMaterialList::At(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  return entries_[static_cast<size_t>(index)].View();
}

void TMaterialList::Clear() {
  Changing();
  entries_.clear();
  collected_.clear();
  block_ = 0;
  used_ = 0;
}

void TMaterialList::Delete(int index) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  Changing();
  entries_.erase(entries_.begin() + index);
}

void TMaterialList::Insert(int index, const AnsiString&) { Error("Operation not allowed on sorted list", index); }

void TMaterialList::Put(int index, const AnsiString&) { Error("Operation not allowed on sorted list", index); }

bool TMaterialList::Find(std::string_view s, int& index) const {
  return FindSorted(
      Count(), [&](int i) { return CompareWithoutCase(entries_[static_cast<size_t>(i)].View(), s); }, true, index);
}

int TMaterialList::IndexOf(const AnsiString& s) const {
  int index;
  return Find(s, index) ? index : -1;
}

int TMaterialList::Add(const AnsiString& s) {
  int index;
  if (Find(s, index)) return index;
  const Text text = Store(s, {});
  Changing();
  entries_.insert(entries_.begin() + index, text);
  return index;
}

int TMaterialList::AddObject(const AnsiString& s, TObject*) { return Add(s); }

char* TMaterialList::Room(size_t n) {
  // A text never spans two blocks; one longer than a block gets a block
  // of its own.
  while (block_ < blocks_.size() && used_ + n > blocks_[block_].size) {
    ++block_;
    used_ = 0;
  }
  if (block_ == blocks_.size()) {
    const size_t size = std::max(kBlockSize, n);
    blocks_.push_back(Block{std::unique_ptr<char[]>(new char[size]), size});
    used_ = 0;
  }
  char* room = blocks_[block_].data.get() + used_;
  used_ += n;
  return room;
}

TMaterialList::Text TMaterialList::Store(std::string_view a, std::string_view b) {
  const size_t n = a.size() + b.size();
  if (n > UINT32_MAX) throw EStringListError("Text too long");
  char* room = Room(n);
  if (!a.empty()) std::memcpy(room, a.data(), a.size());
  if (!b.empty()) std::memcpy(room + a.size(), b.data(), b.size());
  return Text{room, static_cast<uint32_t>(n)};
}

void TMaterialList::BeginCollect() { collected_.clear(); }

void TMaterialList::Collect(std::string_view a, std::string_view b) {
  // Room for as many texts as the last scan found, at once.
  if (collected_.capacity() == 0) collected_.reserve(entries_.capacity());
  collected_.push_back(Store(a, b));
}

void TMaterialList::TrimBlocks() {
  if (blocks_.size() > block_ + 1) blocks_.resize(block_ + 1);
}

void TMaterialList::EndCollect() {
  auto done = ScopeExit([this] {
    collected_.clear();
    TrimBlocks();
  });
  const KeptVector<Text>& texts = collected_;
  if (texts.empty()) return;
  Changing();
  // Into a list with entries: the entries first, then the new texts, so
  // that of equal texts the entry stays, as the list's own Add keeps it.
  if (!entries_.empty()) {
    collected_.insert(collected_.begin(), entries_.begin(), entries_.end());
    entries_.clear();
  }
  // The first of each run of equal texts, in sorted order.
  KeptVector<uint32_t> order;
  KeptVector<char> first;
  {
    KeptVector<std::string_view> views(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) views[i] = texts[i].View();
    if (!SortPlainViews(views, 0, order, first)) {
      // Texts the plain weights do not order: by the locale's sort keys,
      // the earlier of equal keys first.
      const std::vector<AnsiString> copies(views.begin(), views.end());
      std::vector<const AnsiString*> ptrs;
      ptrs.reserve(copies.size());
      for (const AnsiString& c : copies) ptrs.push_back(&c);
      OrderByKeys(MaterialSortKeys(ptrs), order, first);
    }
  }
  size_t n = 0;
  for (const char f : first) n += f ? 1 : 0;
  entries_.reserve(n);
  for (const uint32_t i : order)
    if (first[i]) entries_.push_back(texts[i]);
}

}  // namespace kelnor
