#include "app/MaterialScan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/Dialogs.h"
#include "app/GeneralRoutines.h"
#include "app/KeptAllocator.h"
#include "app/supermsk.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

namespace {
AnsiString TrimBlanks(const AnsiString& s) { return Trim(s); }

// Restores the busy cursor and the output tab on every path out.
class TBusyGuard {
 public:
  explicit TBusyGuard(TKelnorState& s) : s_(s) { s_.View->SetBusy(true); }
  ~TBusyGuard() { s_.View->SetBusy(false); }

 private:
  TKelnorState& s_;
};

// Tells the view before and after the shown material list is rebuilt, on
// every path out.
class TShownListChange {
 public:
  explicit TShownListChange(TKelnorState& s) : s_(s) { s_.View->MaterialListChanging(); }
  ~TShownListChange() { s_.View->MaterialListChanged(); }

 private:
  TKelnorState& s_;
};

}  // namespace

AnsiString NameAfterLastBackslash(const AnsiString& path) {
  size_t cut = path.rfind('\\');
  return cut == AnsiString::npos ? path : path.substr(cut + 1);
}

namespace {
// Empties the material list and the shown lists; the material list keeps
// its blocks for the next scan to write its paths into.
void EmptyMaterialLists(TKelnorState& s) {
  s.ShownNameList->Clear();
  s.ShownPathList->Clear();
  s.MaterialFileList->Clear();
}

// The walk behind FindFilesRecursive; found(dir, name) receives each file,
// dir with its trailing backslash.
template <class Found>
void WalkFolder(const AnsiString& folder, const AnsiString& mask, Found& found) {
  if (folder.empty()) return;
  AnsiString dir = folder.back() == '\\' ? folder : folder + "\\";
  TSearchRec rec;
  if (mask == "*.*") {
    // The files and the sub-folders come from the same listing then: one
    // pass gives both, in the order of two (the files of the folder as
    // listed, then each sub-folder's result).
    std::vector<AnsiString> subfolders;
    if (FindFirst(dir + "*.*", faAnyFile, rec) == 0) {
      do {
        if ((rec.Attr & faDirectory) != 0) {
          if (!rec.Name.empty() && rec.Name[0] != '.') subfolders.push_back(rec.Name);
        } else if ((rec.Attr & faHidden) == 0) {
          found(dir, rec.Name);
        }
      } while (FindNext(rec) == 0);
      FindClose(rec);
    }
    for (const AnsiString& sub : subfolders) WalkFolder(dir + sub, mask, found);
    return;
  }
  if (FindFirst(dir + mask, faReadOnly | faSysFile | faVolumeID | faArchive, rec) == 0) {
    do {
      if ((rec.Attr & faDirectory) == 0) found(dir, rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  std::vector<AnsiString> subfolders;
  if (FindFirst(dir + "*.*", faAnyFile, rec) == 0) {
    do {
      if ((rec.Attr & faDirectory) != 0 && !rec.Name.empty() && rec.Name[0] != '.')
        subfolders.push_back(rec.Name);
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
  for (const AnsiString& sub : subfolders) WalkFolder(dir + sub, mask, found);
}

// The classes of the characters that the locale's comparison without case
// weighs one by one (printable ASCII but the hyphen and the apostrophe,
// which word sorting treats apart): two texts made of these alone are equal
// for that comparison exactly when they have the same length and every
// pair of characters is of one class. 0 marks any other character.
const std::array<unsigned char, 256>& PlainClasses() {
  static const std::array<unsigned char, 256> classes = [] {
    std::array<unsigned char, 256> cls{};
    std::vector<char> firsts;  // the first character of each class
    for (int c = 0x20; c < 0x7F; ++c) {
      if (c == '-' || c == '\'') continue;
      const char ch = static_cast<char>(c);
      size_t k = 0;
      while (k < firsts.size() &&
             CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &firsts[k], 1, &ch, 1) != CSTR_EQUAL)
        ++k;
      if (k == firsts.size()) firsts.push_back(ch);
      cls[static_cast<unsigned char>(c)] = static_cast<unsigned char>(k + 1);
    }
    return cls;
  }();
  return classes;
}

// The hash of a text by the classes of its characters; plain := whether
// every character is of a class.
uint64_t PlainHash(std::string_view s, const unsigned char* cls, bool& plain) {
  uint64_t h = 1469598103934665603ull;
  unsigned char all = 0xFF;
  for (const char c : s) {
    const unsigned char k = cls[static_cast<unsigned char>(c)];
    all &= k == 0 ? 0 : 0xFF;
    h = (h ^ k) * 1099511628211ull;
  }
  plain = all != 0;
  return h ^ (h >> 29);
}

bool PlainEqual(std::string_view a, std::string_view b, const unsigned char* cls) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (cls[static_cast<unsigned char>(a[i])] != cls[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

// The entries a computation goes through: every entry of the material
// list, or those at the filter's indexes.
struct TWorkEntries {
  const TMaterialList& files;
  const KeptVector<uint32_t>* filtered;  // null: every entry
  size_t size() const { return filtered ? filtered->size() : static_cast<size_t>(files.Count()); }
  uint32_t Index(size_t k) const { return filtered ? (*filtered)[k] : static_cast<uint32_t>(k); }
  std::string_view operator[](size_t k) const { return files.At(static_cast<int>(Index(k))); }
};

// The usual case of MarkLinked, texts of plain characters only: an open
// hash table of the keys themselves (indexes into keys), no key and no
// node per text. False when a text holds another character.
bool MarkLinkedPlain(const TWorkEntries& work, const TStringList& keys, KeptVector<char>& linked) {
  const unsigned char* cls = PlainClasses().data();
  const size_t nk = static_cast<size_t>(keys.Count());
  size_t mask = 1;
  while (mask < nk * 2) mask <<= 1;
  KeptVector<int32_t> slots(mask, -1);
  KeptVector<uint64_t> hashes(nk);
  --mask;
  bool plain = true;
  for (size_t i = 0; i < nk; ++i) {
    const AnsiString& key = keys.At(static_cast<int>(i));
    const uint64_t h = PlainHash(key, cls, plain);
    if (!plain) return false;
    hashes[i] = h;
    size_t at = h & mask;
    for (; slots[at] >= 0; at = (at + 1) & mask) {
      const size_t other = static_cast<size_t>(slots[at]);
      if (hashes[other] == h && PlainEqual(keys.At(static_cast<int>(other)), key, cls)) break;
    }
    if (slots[at] < 0) slots[at] = static_cast<int32_t>(i);
  }
  for (size_t k = 0; k < work.size(); ++k) {
    const std::string_view text = work[k];
    const uint64_t h = PlainHash(text, cls, plain);
    if (!plain) return false;
    for (size_t at = h & mask; slots[at] >= 0; at = (at + 1) & mask) {
      const size_t key = static_cast<size_t>(slots[at]);
      if (hashes[key] == h && PlainEqual(keys.At(static_cast<int>(key)), text, cls)) {
        linked[k] = 1;
        break;
      }
    }
  }
  return true;
}

// linked[k] := whether entry k of the work is in keys, compared as the
// sorted LinkedPathKeys compares (by the locale, without case).
void MarkLinked(const TWorkEntries& work, const TStringList& keys, KeptVector<char>& linked) {
  linked.assign(work.size(), 0);
  if (work.size() == 0 || keys.Count() == 0 || MarkLinkedPlain(work, keys, linked)) return;
  // Otherwise equality of the locale's sort keys of one batch: no binary
  // search of locale calls.
  std::fill(linked.begin(), linked.end(), 0);
  const size_t nk = static_cast<size_t>(keys.Count());
  std::vector<AnsiString> workTexts;
  workTexts.reserve(work.size());
  for (size_t k = 0; k < work.size(); ++k) workTexts.emplace_back(work[k]);
  std::vector<const AnsiString*> texts;
  texts.reserve(nk + work.size());
  for (size_t i = 0; i < nk; ++i) texts.push_back(&keys.At(static_cast<int>(i)));
  for (const AnsiString& t : workTexts) texts.push_back(&t);
  std::vector<std::string> sortKeys = AnsiSortKeys(texts, true);
  std::unordered_set<std::string> set(std::make_move_iterator(sortKeys.begin()),
                                      std::make_move_iterator(sortKeys.begin() + static_cast<std::ptrdiff_t>(nk)));
  for (size_t k = 0; k < work.size(); ++k) linked[k] = set.count(sortKeys[nk + k]) ? 1 : 0;
}
}  // namespace

void FindFilesRecursive(TStrings* list, const AnsiString& folder, const AnsiString& mask) {
  auto add = [list](const AnsiString& dir, const AnsiString& name) { list->Add(dir + name); };
  WalkFolder(folder, mask, add);
}

namespace {
// The weights by which the locale compares printable ASCII without case,
// the hyphen and the apostrophe left out (word sorting weighs them apart):
// for texts of these characters alone, comparing the weights in turn, then
// the lengths, is the locale's comparison. 0 marks any other character.
const std::array<unsigned char, 256>& PlainRanks() {
  static const std::array<unsigned char, 256> ranks = [] {
    std::array<unsigned char, 256> r{};
    std::vector<char> chars;
    // "<" stands in no file name, only in the "<U+hex>" of a letter the code
    // page lacks: such a text is ordered by its real name, not by weights.
    for (int c = 0x20; c < 0x7F; ++c)
      if (c != '-' && c != '\'' && c != '<') chars.push_back(static_cast<char>(c));
    auto cmp = [](char a, char b) { return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, &a, 1, &b, 1) - 2; };
    std::stable_sort(chars.begin(), chars.end(), [&](char a, char b) { return cmp(a, b) < 0; });
    unsigned char rank = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
      if (i == 0 || cmp(chars[i - 1], chars[i]) != 0) ++rank;
      r[static_cast<unsigned char>(chars[i])] = rank;
    }
    return r;
  }();
  return ranks;
}
}  // namespace

namespace {
std::string_view ViewOf(const AnsiString* t) { return *t; }
std::string_view ViewOf(std::string_view t) { return t; }

template <class Texts, class Order, class First>
bool SortPlain(const Texts& texts, size_t from, Order& order, First& first) {
  const auto& ranks = PlainRanks();
  for (const auto& e : texts) {
    const std::string_view t = ViewOf(e);
    for (size_t i = std::min(from, t.size()); i < t.size(); ++i)
      if (ranks[static_cast<unsigned char>(t[i])] == 0) return false;
  }
  // Paths share long beginnings: the characters that weigh alike in all
  // texts from `from` on (whatever their case) are passed over at once.
  size_t start = from;
  if (!texts.empty() && ViewOf(texts[0]).size() >= from) {
    const std::string_view t0 = ViewOf(texts[0]);
    size_t common = t0.size();
    for (const auto& e : texts) {
      const std::string_view t = ViewOf(e);
      if (t.size() < from) {
        common = from;
        break;
      }
      size_t k = from;
      const size_t end = std::min(common, t.size());
      while (k < end && ranks[static_cast<unsigned char>(t[k])] == ranks[static_cast<unsigned char>(t0[k])]) ++k;
      common = k;
      if (common == from) break;
    }
    start = common;
  }
  // <0, 0, >0 as text a compares with text b.
  auto compare = [&ranks, &texts, from, start](uint32_t a, uint32_t b) {
    const std::string_view x = ViewOf(texts[a]);
    const std::string_view y = ViewOf(texts[b]);
    size_t i = std::min(std::max(from, start), x.size()), j = std::min(std::max(from, start), y.size());
    for (; i < x.size() && j < y.size(); ++i, ++j) {
      const int d = ranks[static_cast<unsigned char>(x[i])] - ranks[static_cast<unsigned char>(y[j])];
      if (d != 0) return d;
    }
    return (i < x.size() ? 1 : 0) - (j < y.size() ? 1 : 0);
  };
  // The weights of the first sixteen characters after the shared
  // beginning, packed so that comparing the numbers compares those
  // characters (0 after the end of a text weighs below every character);
  // only texts equal there are compared in full.
  struct Head {
    uint64_t hi, lo;
  };
  KeptVector<Head> heads(texts.size());
  const size_t begin = std::max(from, start);
  for (size_t t = 0; t < texts.size(); ++t) {
    const std::string_view x = ViewOf(texts[t]);
    uint64_t part[2] = {0, 0};
    for (size_t k = 0; k < 16; ++k) {
      const size_t at = begin + k;
      const uint64_t w = at < x.size() ? ranks[static_cast<unsigned char>(x[at])] : 0;
      part[k / 8] = (part[k / 8] << 8) | w;
    }
    heads[t] = Head{part[0], part[1]};
  }
  order.resize(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&compare, &heads](uint32_t a, uint32_t b) {
    const Head& x = heads[a];
    const Head& y = heads[b];
    if (x.hi != y.hi) return x.hi < y.hi;
    if (x.lo != y.lo) return x.lo < y.lo;
    const int c = compare(a, b);
    return c < 0 || (c == 0 && a < b);
  });
  first.assign(texts.size(), 0);
  // Texts whose first weights differ differ: only equal heads are compared.
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0) {
      first[order[i]] = 1;
      continue;
    }
    const Head& x = heads[order[i - 1]];
    const Head& y = heads[order[i]];
    if (x.hi != y.hi || x.lo != y.lo || compare(order[i - 1], order[i]) != 0) first[order[i]] = 1;
  }
  return true;
}
}  // namespace

bool SortPlainViews(const KeptVector<std::string_view>& texts, size_t from, KeptVector<uint32_t>& order,
                    KeptVector<char>& first) {
  return SortPlain(texts, from, order, first);
}

void OrderByKeys(const std::vector<std::string>& keys, KeptVector<uint32_t>& order, KeptVector<char>& first) {
  order.resize(keys.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  std::sort(order.begin(), order.end(), [&keys](uint32_t a, uint32_t b) {
    const int c = keys[a].compare(keys[b]);
    return c < 0 || (c == 0 && a < b);
  });
  first.assign(order.size(), 0);
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || keys[order[i]] != keys[order[i - 1]]) first[order[i]] = 1;
}

namespace {
template <class Texts>
void AddSorted(TStringList* list, Texts& texts, const std::vector<std::string>* keys) {
  // The size from which the list's own batch insert sorts by keys as well.
  constexpr size_t kLargeBatch = 64;
  if (list->Count() > 0 || texts.size() < kLargeBatch) {
    TStringList batch;
    batch.AppendOrdered(
        std::vector<AnsiString>(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end())));
    const TDuplicates duplicates = list->Duplicates();
    list->SetDuplicates(dupIgnore);
    auto restore = ScopeExit([&] { list->SetDuplicates(duplicates); });
    list->AddStrings(&batch);
    return;
  }
  // The first of each run of equal texts in order goes into the list.
  auto append = [list, &texts](const KeptVector<uint32_t>& order, const KeptVector<char>& first) {
    size_t n = 0;
    for (const char f : first) n += f ? 1 : 0;
    list->SetCapacity(static_cast<int>(n));
    for (const uint32_t i : order)
      if (first[i]) list->AppendMoved(std::move(texts[i]));
  };
  std::vector<std::string> made;
  if (!keys) {
    KeptVector<const AnsiString*> ptrs;
    ptrs.reserve(texts.size());
    for (const AnsiString& t : texts) ptrs.push_back(&t);
    // Plain texts compared without case are ordered by their characters'
    // weights directly, with no key made per text.
    KeptVector<uint32_t> order;
    KeptVector<char> first;
    if (!list->CaseSensitive() && SortPlain(ptrs, 0, order, first)) {
      append(order, first);
      return;
    }
    std::vector<const AnsiString*> all(ptrs.begin(), ptrs.end());
    made = AnsiSortKeys(all, !list->CaseSensitive());
    keys = &made;
  }
  // One sort of the indexes by key; of equal keys only the first stays.
  KeptVector<uint32_t> order;
  KeptVector<char> first;
  OrderByKeys(*keys, order, first);
  append(order, first);
}
}  // namespace

void AddSortedBatch(TStringList* list, std::vector<AnsiString> texts, const std::vector<std::string>* keys) {
  AddSorted(list, texts, keys);
}

void LoadMaterialList(TKelnorState& s) {
  if (s.StartingUp) return;
  s.MaterialScanned = false;
  TBusyGuard busy(s);
  auto cleanup = ScopeExit([&] { s.MaterialScanned = true; });
  // Each found path goes into the list's blocks without its first three
  // characters at once.
  TMaterialList& list = *s.MaterialFileList;
  list.BeginCollect();
  auto add = [&list](const AnsiString& dir, const AnsiString& name) {
    const std::string_view d(dir), n(name);
    const size_t cut = std::min<size_t>(3, d.size());
    list.Collect(d.substr(cut), n.substr(std::min(3 - cut, n.size())));
  };
  WalkFolder(s.MaterialFolder, "*.*", add);
  list.EndCollect();
}

bool BepaalNietgekoppeldeBestanden(TKelnorState& s) {
  TBusyGuard busy(s);
  if (s.ProgramFolder.empty() || !DirectoryExists(Trim(s.ProgramFolder))) {
    KelnorMessage("Kies eerst de map waarin Tavrine is geinstalleerd,\r\nga daarna verder.", kmWarning);
    s.View->SelectOutputTab(TOutputTab::Files);
    return false;
  }
  if (s.Selection != TMarkerSelection::All && s.MarkerText.empty()) {
    KelnorMessage("Er is geen toevoeging bekend op dit moment, opnieuw instellen svp", kmInformation);
    s.View->SelectOutputTab(TOutputTab::Files);
    return false;
  }
  // Whatever happens below, the list ends usable on the files tab.
  struct Finish {
    TKelnorState& s;
    ~Finish() { s.View->SelectOutputTab(TOutputTab::Files); }
  } finish{s};

  const AnsiString drivePrefix = Copy(s.MaterialFolder, 1, 3);
  if (!s.MaterialScanned) {
    s.MaterialDrivePrefix = drivePrefix;
    LoadMaterialList(s);
  }
  const TMaterialList& files = *s.MaterialFileList;
  // The work list: the material list's entries, narrowed by the filter,
  // named by their indexes; the steps below read the texts in place. The
  // filter runs before anything shown changes: a mask the matcher refuses
  // (EMaskError) leaves the list, its captions and the preview as they were.
  KeptVector<uint32_t> filtered;
  if (s.FilterActive) {
    // Names and mask are matched in UTF-16, so a name outside the code page
    // is judged on its own letters, not on question marks.
    const WideString mask0 = s.ShowPaths ? TrimControlChars(s.FilterText) : s.FilterText;
    const WideString mask = s.FilterCaseSensitive ? mask0 : LowerCaseAZ(mask0);
    for (int i = 0; i < files.Count(); ++i) {
      const AnsiString e(files.At(i));
      WideString subject =
          WidePathOf(s.ShowPaths ? TrimBlanks(drivePrefix + e) : TrimBlanks(NameAfterLastBackslash(e)));
      if (!s.FilterCaseSensitive) subject = LowerCaseAZ(subject);
      if (MatchWildcardMask(subject, mask)) filtered.push_back(static_cast<uint32_t>(i));
    }
  }
  const TWorkEntries work{files, s.FilterActive ? &filtered : nullptr};

  TShownListChange change(s);
  s.View->ClearPreview();
  const bool exportLoaded = s.LinkedDocsFilePath != kNone;
  if (exportLoaded) {
    s.ListCaption = s.FilterActive ? "Niet gekoppelde bestanden (gefilterd):" : "Niet gekoppelde bestanden:";
    s.SelectionCaption = " Presenteer niet-gekoppelde-bestanden ";
  } else {
    s.ListCaption = s.FilterActive ? "Bestanden in Materiaalmap (gefilterd):" : "Bestanden in Materiaalmap:";
    s.SelectionCaption = " Presenteer bestanden in materiaalmap ";
  }
  s.MaterialDrivePrefix = drivePrefix;

  // The shown lists are replaced below; should anything fail before they
  // are, they end empty.
  bool shownComplete = false;
  auto emptyShown = ScopeExit([&] {
    if (shownComplete) return;
    s.ShownPathList->Clear();
    s.ShownNameList->Clear();
  });
  s.FillStatus.clear();
  if (s.FilterActive && filtered.empty()) s.FillStatus = "Geen match gevonden";

  // The linked test for all entries at once.
  KeptVector<char> linked;
  if (exportLoaded) MarkLinked(work, *s.LinkedPathKeys, linked);
  std::vector<uint32_t> rows;
  {
    size_t most = work.size();
    if (exportLoaded)
      for (const char l : linked) most -= l ? 1 : 0;
    rows.reserve(most);
  }
  for (size_t k = 0; k < work.size(); ++k) {
    if (exportLoaded && linked[k]) continue;
    const uint32_t index = work.Index(k);
    if (s.Selection != TMarkerSelection::All) {
      const AnsiString e(files.At(static_cast<int>(index)));
      const bool marked = s.MarkerIsPrefix ? HasPrefixMarker(e, s.MarkerText) : HasSuffixMarker(e, s.MarkerText);
      if (marked != (s.Selection == TMarkerSelection::WithMarker)) continue;
    }
    rows.push_back(index);
  }
  // Both shown lists name the kept entries; their texts are made when asked for.
  s.ShownNameList->ShowEntries(&files, s.MaterialDrivePrefix, rows);
  s.ShownPathList->ShowEntries(&files, s.MaterialDrivePrefix, std::move(rows));
  shownComplete = true;

  const int count = s.ShownNameList->Count();
  s.View->MaterialCountChanged(count);
  static const char* const kWhat[2][3] = {
      {" stuks [alle bestanden]", " stuks [bestanden - zonder voor- of achtervoegsel]",
       " stuks [bestanden - met voor- of achtervoegsel]"},
      {" stuks [alle niet gekoppelde bestanden]", " stuks [bestanden - zonder voor- of achtervoegsel]",
       " stuks [bestanden - met voor- of achtervoegsel]"}};
  s.CountLine = "  " + IntToStr(count) + kWhat[exportLoaded ? 1 : 0][IndexOf(s.Selection)];
  return true;
}

void SluitMateriaal(TKelnorState& s) {
  TShownListChange change(s);
  s.MaterialScanned = false;
  s.View->MaterialCountChanged(0);
  EmptyMaterialLists(s);
  s.CountLine.clear();
  s.View->ClearPreview();
}

void ReloadMatFolder(TKelnorState& s) {
  TShownListChange change(s);
  s.View->MaterialCountChanged(0);
  EmptyMaterialLists(s);
  s.CountLine.clear();
  s.View->ClearPreview();
  LoadMaterialList(s);
  s.FilterActive = false;
  BepaalNietgekoppeldeBestanden(s);
}

// The path is a path text (framework/base/Files.h): its name is compared and
// joined with the marker letter for letter, whatever the code page holds.
bool HasPrefixMarker(const AnsiString& path, const WideString& marker) {
  const WideString base = WidePathOf(FileNameWithoutExt(path));
  return base.compare(0, marker.size(), marker) == 0 && base.size() >= marker.size();
}

bool HasSuffixMarker(const AnsiString& path, const WideString& marker) {
  const WideString base = WidePathOf(FileNameWithoutExt(path));
  if (base.size() < marker.size()) return false;
  return base.compare(base.size() - marker.size(), marker.size(), marker) == 0;
}

AnsiString AddPrefixName(const AnsiString& path, const WideString& marker) {
  return ExtractFilePath(path) + PathTextOf(marker) + FileNameWithoutExt(path) + ExtractFileExt(path);
}

AnsiString AddSuffixName(const AnsiString& path, const WideString& marker) {
  return ExtractFilePath(path) + FileNameWithoutExt(path) + PathTextOf(marker) + ExtractFileExt(path);
}

AnsiString RemovePrefixName(const AnsiString& path, const WideString& marker) {
  const WideString base = WidePathOf(FileNameWithoutExt(path));
  const WideString rest = base.size() <= marker.size() ? WideString() : base.substr(marker.size());
  return ExtractFilePath(path) + PathTextOf(rest) + ExtractFileExt(path);
}

AnsiString RemoveSuffixName(const AnsiString& path, const WideString& marker) {
  const WideString base = WidePathOf(FileNameWithoutExt(path));
  const WideString rest = base.size() <= marker.size() ? WideString() : base.substr(0, base.size() - marker.size());
  return ExtractFilePath(path) + PathTextOf(rest) + ExtractFileExt(path);
}

}  // namespace kelnor
