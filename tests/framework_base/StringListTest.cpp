/*
 * Pins down how a string list stores, orders, finds and converts its lines. Its settings steer the
 * rest: sorting, case sensitivity and duplicate mode decide where Add puts a line and what Find
 * and IndexOf match, while the delimiter, quote and separator characters decide how lines are
 * joined and split. Further tests cover change events, ownership of attached objects, loading and
 * saving, and copying between lists. Conversions to text are often read back into a second list to
 * prove that nothing is lost.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/base/Files.h"
#include "framework/base/Strings.h"
#include "framework/base/SysUtils.h"

using namespace kelnor;

namespace {
using Lines = std::vector<std::string>;

Lines All(const TStrings& l) {
  Lines r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l.Get(i));
  return r;
}

// Adds the lines one at a time through Add, so on a sorted list each goes through the ordering and
// the duplicate check.
void Fill(TStrings& l, const Lines& lines) {
  for (const auto& s : lines) l.Add(s);
}

// Gives the message of an EStringListError or "(no error)"; other exceptions pass through and fail
// the test.
template <class F>
std::string StringListErrorOf(F f) {
  try {
    f();
  } catch (const EStringListError& e) {
    return e.Message();
  }
  return "(no error)";
}

// Adds one to a counter owned by the test each time an object is destroyed, so the test can see
// when a list frees what it holds. The counter has to outlive the objects.
class TCountedObject : public TObject {
 public:
  explicit TCountedObject(int* count) : count_(count) {}
  ~TCountedObject() override { ++*count_; }

 private:
  int* count_;
};

AnsiString TempFile(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return AnsiString(dir) + "kelnor_sl_" + std::to_string(GetCurrentProcessId()) + "_" + name;
}

std::string ReadBytes(const AnsiString& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  std::string r(static_cast<size_t>(GetFileSize(h, nullptr)), '\0');
  DWORD done = 0;
  ReadFile(h, r.data(), static_cast<DWORD>(r.size()), &done, nullptr);
  CloseHandle(h);
  return r;
}
}  // namespace

// "éclair" in the ANSI code page (1252) the program runs with.
const char* const kEclair = "\xE9" "clair";

TEST(StringList, DuplicatesModesOnSortedList) {
  struct Case {
    TDuplicates mode;
    int addResult;  // index returned for the second "banaan"
    Lines expected;
    bool raises;
  };
  const Case cases[] = {
      {dupIgnore, 1, {"appel", "banaan", "citroen"}, false},
      {dupAccept, 1, {"appel", "BANAAN", "banaan", "citroen"}, false},
      {dupError, -1, {"appel", "banaan", "citroen"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    TStringList l;
    l.SetSorted(true);
    // The mode is set before the list is filled, because it is applied when a line is added.
    l.SetDuplicates(c.mode);
    Fill(l, {"citroen", "banaan", "appel"});
    if (c.raises) {
      EXPECT_EQ(StringListErrorOf([&] { l.Add("BANAAN"); }), "Duplicates not allowed");
    } else {
      // When the line is ignored, the result is the index of the entry already there. When it is
      // accepted, the new line goes in front of its equal, so both modes return 1.
      EXPECT_EQ(l.Add("BANAAN"), c.addResult);
    }
    EXPECT_EQ(All(l), c.expected);
  }
}

TEST(StringList, DuplicateIgnoreKeepsObjectOfFirstEntry) {
  TStringList l;
  l.SetSorted(true);
  TObject a, b;
  l.AddObject("x", &a);
  // The second object is dropped along with its line; index 0 is that of the first entry.
  EXPECT_EQ(l.AddObject("X", &b), 0);
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Objects(0), &a);
}

TEST(StringList, SortsByLocaleWithoutCase) {
  TStringList l;
  Fill(l, {"Zebra", kEclair, "zalm", "Banaan", "appel"});
  l.Sort();
  // Compared as bytes, the accented letter 0xE9 would come after "z" (0x7A). The locale order puts
  // it with the plain "e", between "Banaan" and "zalm".
  EXPECT_EQ(All(l), (Lines{"appel", "Banaan", kEclair, "zalm", "Zebra"}));

  // Adding one by one to a sorted list gives the same order.
  TStringList sorted;
  sorted.SetSorted(true);
  Fill(sorted, {"Zebra", kEclair, "zalm", "Banaan", "appel", "Eend"});
  EXPECT_EQ(All(sorted), (Lines{"appel", "Banaan", kEclair, "Eend", "zalm", "Zebra"}));
  EXPECT_EQ(sorted.IndexOf("\xC9" "CLAIR"), 2);  // upper-case accented letter matches
  EXPECT_EQ(sorted.IndexOf("eclair"), -1);        // the accent matters
}

TEST(StringList, CaseSensitiveListKeepsBothCases) {
  TStringList l;
  l.SetCaseSensitive(true);
  l.SetSorted(true);
  // With dupError the fill itself is a test: it would raise if "Appel" and "appel" counted as
  // equal here.
  l.SetDuplicates(dupError);
  Fill(l, {"Appel", "appel", "banaan"});
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.IndexOf("APPEL"), -1);
  EXPECT_EQ(l.Get(2), "banaan");
  // Switching back to the default re-sorts, and lookups agree with the order.
  l.SetCaseSensitive(false);
  int index;
  EXPECT_TRUE(l.Find("BANAAN", index));
  // Index 2 shows that both spellings of "appel" are still in front: changing the setting does not
  // remove entries that have become equal.
  EXPECT_EQ(index, 2);
}

TEST(StringList, FindReturnsInsertionPoint) {
  TStringList l;
  l.SetSorted(true);
  Fill(l, {"b", "d", "f"});
  struct Case {
    const char* s;
    bool found;
    int index;
  };
  // When nothing is found, index is the place where the text would have to be inserted: "c"
  // belongs between "b" at 0 and "d" at 1, so 1, and "g" belongs after the last, so 3, the count.
  const Case cases[] = {{"a", false, 0}, {"b", true, 0}, {"c", false, 1}, {"D", true, 1},
                        {"e", false, 2}, {"F", true, 2}, {"g", false, 3}, {"", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    int index = -1;
    EXPECT_EQ(l.Find(c.s, index), c.found);
    EXPECT_EQ(index, c.index);
  }

  TStringList dups;
  dups.SetSorted(true);
  dups.SetDuplicates(dupAccept);
  // Sorted this is a, b, b, b, c. A search that stopped at any match could give 2 or 3; the result
  // has to be 1.
  Fill(dups, {"b", "b", "a", "b", "c"});
  int index = -1;
  EXPECT_TRUE(dups.Find("B", index));
  EXPECT_EQ(index, 1);  // the first of the equal entries
  TStringList empty;
  EXPECT_FALSE(empty.Find("x", index));
  EXPECT_EQ(index, 0);
}

TEST(StringList, SortedListRefusesPositionalChangesAndIndexErrors) {
  TStringList l;
  l.SetSorted(true);
  l.Add("a");
  EXPECT_EQ(StringListErrorOf([&] { l.Insert(0, "b"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(StringListErrorOf([&] { l.Put(0, "b"); }), "Operation not allowed on sorted list");
  // With one entry only index 0 is valid; the message carries the refused index.
  EXPECT_EQ(StringListErrorOf([&] { l.Get(1); }), "List index out of bounds (1)");
  EXPECT_EQ(StringListErrorOf([&] { l.Delete(-1); }), "List index out of bounds (-1)");
  TStringList u;
  // The list is empty, so index 1 would leave a gap before the new line.
  EXPECT_EQ(StringListErrorOf([&] { u.Insert(1, "x"); }), "List index out of bounds (1)");
  EXPECT_EQ(StringListErrorOf([&] { u.PutObject(0, nullptr); }), "List index out of bounds (0)");
}

TEST(StringList, UnsortedKeepsOrderAndLooksUpWithoutCase) {
  TStringList l;
  Fill(l, {"Zebra", "appel", "Appel"});
  // An unsorted list is searched from the front, so "appel" at 1 is found before "Appel" at 2.
  EXPECT_EQ(l.IndexOf("APPEL"), 1);
  l.Insert(0, "eerste");
  l.Move(0, 3);
  l.Exchange(0, 1);
  // Insert gives eerste, Zebra, appel, Appel. Move takes the first to the end: Zebra, appel,
  // Appel, eerste. Exchange then swaps the first two.
  EXPECT_EQ(All(l), (Lines{"appel", "Zebra", "Appel", "eerste"}));
  l.SetSorted(true);  // sorting an existing list
  // The two spellings of "appel" are equal in this order, so the test checks only the length and
  // leaves open which comes first.
  EXPECT_EQ(l.Get(0).size(), 5u);
  EXPECT_EQ(l.Get(2), "eerste");
  EXPECT_EQ(l.Get(3), "Zebra");
}

TEST(StringList, ChangeEventsFireAroundChangesAndOnceInUpdate) {
  TStringList l;
  std::string log;
  l.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &l);
    log += "<";
  };
  l.OnChange = [&](TObject*) { log += ">"; };
  l.Add("a");
  l.Delete(0);
  // Each change outside an update fires its own pair, with OnChanging first.
  EXPECT_EQ(log, "<><>");
  log.clear();
  l.BeginUpdate();
  l.BeginUpdate();
  Fill(l, {"x", "y", "z"});
  l.Clear();
  l.EndUpdate();
  // The inner EndUpdate only undoes the inner BeginUpdate. Four changes have given a single
  // OnChanging so far, and OnChange waits for the outer EndUpdate.
  EXPECT_EQ(log, "<");
  l.EndUpdate();
  EXPECT_EQ(log, "<>");
  log.clear();
  l.Clear();  // nothing to clear: no events
  EXPECT_EQ(log, "");
}

TEST(StringList, OwnsObjectsFreesThem) {
  int freed = 0;
  {
    TStringList l;
    l.SetOwnsObjects(true);
    for (const char* s : {"a", "b", "c", "d"}) l.AddObject(s, new TCountedObject(&freed));
    l.Delete(0);
    EXPECT_EQ(freed, 1);
    l.Clear();
    EXPECT_EQ(freed, 4);
    // Left in the list on purpose, so that the fifth object is freed by the list's destructor.
    l.AddObject("e", new TCountedObject(&freed));
  }
  EXPECT_EQ(freed, 5);
  // Lives on the stack, so a list that freed it would be deleting memory it does not own. It is
  // still alive when the counter is checked, hence 5 and not 6.
  TCountedObject kept(&freed);
  {
    TStringList l;  // not owning by default
    l.AddObject("a", &kept);
    l.Delete(0);
  }
  EXPECT_EQ(freed, 5);
}

// Texts moved out leave the list empty as Clear does (one change, owned
// objects freed) and arrive after what the vector held; texts moved in
// are appended as they are, also into a list that kept its room.
TEST(StringList, MovingTextsOutAndInKeepsThemAndFiresOneChangeEach) {
  int freed = 0;
  TStringList l;
  l.SetOwnsObjects(true);
  // Too long for the buffer inside a string object, so its characters live on the heap and a move
  // can hand them over.
  const std::string longText(100, 'x');
  l.AddObject("a", new TCountedObject(&freed));
  l.Add(longText);
  std::string log;
  // The handlers are attached after the two lines are added, so the log starts with the move.
  l.OnChanging = [&](TObject*) { log += "<"; };
  l.OnChange = [&](TObject*) { log += ">"; };
  std::vector<AnsiString> texts = {"voor"};
  l.MoveTextsTo(texts);
  EXPECT_EQ(l.Count(), 0);
  EXPECT_EQ(freed, 1);
  EXPECT_EQ(log, "<>");
  EXPECT_EQ(texts, (std::vector<AnsiString>{"voor", "a", longText}));
  log.clear();
  l.MoveTextsTo(texts);  // nothing to move: no events
  EXPECT_EQ(log, "");

  l.SetCapacity(2);
  // Entry 2 is the long text, after "voor" and "a".
  l.AppendMoved(std::move(texts[2]));
  l.AppendMoved("b");
  EXPECT_EQ(log, "<><>");
  EXPECT_EQ(All(l), (Lines{longText, "b"}));
  // The slot at index 0 held an object before the move; a line appended later must start without
  // one.
  EXPECT_EQ(l.GetObject(0), nullptr);
}

TEST(StringList, TextJoinsWithCrLfAfterEveryLine) {
  TStringList l;
  EXPECT_EQ(l.Text(), "");
  Fill(l, {"a", "", "b"});
  // Every line ends with a break, the last one too, so the empty line in the middle shows as two
  // breaks in a row.
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
}

TEST(StringList, SetTextSplitsAtCrLfOrEither) {
  struct Case {
    const char* text;
    Lines lines;
  };
  // A break ends a line and does not start another one, so "a\r\nb\r\n" gives two lines and "\r\n"
  // alone gives one empty line. Empty text gives no lines at all.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\n\nb\n", {"a", "", "b"}},
      {" x \t", {" x \t"}},  // no trimming
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList l;
    // An old line is put in first, so each case also shows that SetText replaces the content.
    l.Add("old");
    l.SetText(c.text);
    EXPECT_EQ(All(l), c.lines);
  }
  TStringList withNul;
  // The length is passed because the literal holds a zero byte: a, zero, b, line feed and c make
  // 5. The zero stays inside the first line.
  withNul.SetText(std::string("a\0b\nc", 5));
  EXPECT_EQ(All(withNul), (Lines{std::string("a\0b", 3), "c"}));
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
  struct Case {
    Lines lines;
    const char* comma;
  };
  // A list with one empty line is written as two quotes, to keep it apart from an empty list,
  // which gives "". Among other lines an empty one needs no quotes, since the commas mark its
  // place. Quotes inside a line are doubled.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"x,y"}, "\"x,y\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"a", "", "b"}, "a,,b"},
      {{"a", ""}, "a,"},
      {{kEclair}, kEclair},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comma);
    TStringList l;
    Fill(l, c.lines);
    EXPECT_EQ(l.CommaText(), c.comma);
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(All(back), c.lines);
  }
}

TEST(StringList, SetCommaTextSplitsAtCommasAndBlanks) {
  struct Case {
    const char* text;
    Lines lines;
  };
  // Blanks separate entries like commas do, but blanks next to a comma add none: "  a , b  " has
  // two entries, while "a, ,b" has an empty one in the middle. A quote that is never closed takes
  // the rest of the text.
  const Case cases[] = {
      {"a b", {"a", "b"}},
      {"  a , b  ", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a, ,b", {"a", "", "b"}},
      {",a", {"", "a"}},
      {"\"c d\",e", {"c d", "e"}},
      {"\"e\"\"f\"", {"e\"f"}},
      {"\"open", {"open"}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStringList l;
    l.SetCommaText(c.text);
    EXPECT_EQ(All(l), c.lines);
  }
}

TEST(StringList, DelimitedTextUsesDelimiterAndQuoteChar) {
  TStringList l;
  l.SetDelimiter(';');
  l.SetQuoteChar('\'');
  Fill(l, {"a b", "c;d", "it's", "plain", ""});
  // An entry is quoted when it holds a blank, the delimiter or the quote character, which is
  // doubled inside. The final empty entry shows only as the closing ";".
  EXPECT_EQ(l.DelimitedText(), "'a b';'c;d';'it''s';plain;");
  TStringList back;
  back.SetDelimiter(';');
  back.SetQuoteChar('\'');
  back.SetDelimitedText(l.DelimitedText());
  EXPECT_EQ(All(back), All(l));
  // Blanks belong to the entries; only the delimiter splits.
  back.SetDelimitedText(" x y ;z");
  EXPECT_EQ(All(back), (Lines{" x y ", "z"}));
  TStringList tabs;
  tabs.SetDelimiter('\t');
  tabs.SetDelimitedText("\"a\"\tb c\t");
  // The tab at the end is a delimiter and no line end, so an empty third entry follows it.
  EXPECT_EQ(All(tabs), (Lines{"a", "b c", ""}));
}

TEST(StringList, NamesAndValues) {
  TStringList l;
  Fill(l, {"Naam=Jan", "leeftijd=42", "los", "leeg=", "x=a=b"});
  EXPECT_EQ(l.Values("NAAM"), "Jan");
  // The first separator splits the line; later ones belong to the value.
  EXPECT_EQ(l.Values("x"), "a=b");
  EXPECT_EQ(l.Values("los"), "");
  EXPECT_EQ(l.Values("ontbreekt"), "");
  EXPECT_EQ(l.IndexOfName("Leeftijd"), 1);
  // A line without a separator has no name, so it cannot be found by its text here, and Names
  // gives "" for it below.
  EXPECT_EQ(l.IndexOfName("los"), -1);
  EXPECT_EQ(l.Names(0), "Naam");
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.ValueFromIndex(2), "");
  EXPECT_EQ(l.ValueFromIndex(4), "a=b");
  // An index of -1 gives "" and does not raise, unlike Get, so the result of a failed IndexOfName
  // can be passed on directly.
  EXPECT_EQ(l.ValueFromIndex(-1), "");

  l.SetValue("naam", "Piet");  // replaces, with the name as given
  l.SetValue("nieuw", "1");    // appends
  l.SetValue("leeftijd", "");  // deletes
  // The emptied "leeftijd" is gone, but "leeg=", which was added as a whole line, stays with its
  // empty value.
  EXPECT_EQ(All(l), (Lines{"naam=Piet", "los", "leeg=", "x=a=b", "nieuw=1"}));

  TStringList colon;
  colon.SetNameValueSeparator(':');
  colon.Add("key:value=1");
  EXPECT_EQ(colon.Values("key"), "value=1");
}

TEST(StringList, SaveAndLoadAnsiWithCrLf) {
  AnsiString path = TempFile("lines.txt");
  TStringList l;
  Fill(l, {kEclair, "", "laatste"});
  l.SaveToFile(path);
  EXPECT_EQ(ReadBytes(path), std::string(kEclair) + "\r\n\r\nlaatste\r\n");

  TStringList back;
  back.LoadFromFile(path);
  EXPECT_EQ(All(back), All(l));

  // Mixed line ends and a last line without a break.
  {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char bytes[] = "een\ntwee\r\ndrie";
    DWORD done;
    // The size is reduced by one to leave out the literal's terminating zero, which would
    // otherwise end up in the last line.
    WriteFile(h, bytes, sizeof bytes - 1, &done, nullptr);
    CloseHandle(h);
  }
  back.LoadFromFile(path);
  EXPECT_EQ(All(back), (Lines{"een", "twee", "drie"}));
  DeleteFileA(path.c_str());

  // The file has just been deleted, so opening it fails. The old lines must survive, which means
  // that they may not be cleared before the file is open.
  EXPECT_THROW(back.LoadFromFile(path), EFOpenError);
  EXPECT_EQ(All(back), (Lines{"een", "twee", "drie"}));  // untouched after the failure
}

TEST(StringList, StreamsReadFromCurrentPosition) {
  TMemoryStream m;
  m.WriteString("skip|a\r\nb");
  // Skips the five characters of "skip|"; loading starts there and does not rewind.
  m.SetPosition(5);
  TStringList l;
  l.LoadFromStream(&m);
  EXPECT_EQ(All(l), (Lines{"a", "b"}));
  TMemoryStream out;
  l.SaveToStream(&out);
  // The source had no break after "b", but saving writes one after every line.
  EXPECT_EQ(std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size())), "a\r\nb\r\n");
}

TEST(StringList, AssignCopiesStringsObjectsAndSeparators) {
  TStringList a;
  TObject o;
  a.SetDelimiter(';');
  a.AddObject("x", &o);
  a.Add("y");
  TStringList b;
  b.Add("old");
  b.Assign(&a);
  EXPECT_EQ(All(b), (Lines{"x", "y"}));
  // The pointer is copied, not the object, so both lists now refer to o. Neither list owns it,
  // which is why it can live on the stack.
  EXPECT_EQ(b.Objects(0), &o);
  EXPECT_EQ(b.Delimiter(), ';');
  EXPECT_TRUE(b.Equals(&a));
  b.Add("z");
  EXPECT_FALSE(b.Equals(&a));

  // AddStrings appends with objects.
  TStringList c;
  c.Add("c");
  c.AddStrings(&a);
  EXPECT_EQ(All(c), (Lines{"c", "x", "y"}));
  EXPECT_EQ(c.IndexOfObject(&o), 1);

  try {
    b.Assign(nullptr);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a nil to a TStringList");
  }
}

TEST(StringList, CustomSortUsesComparer) {
  TStringList l;
  Fill(l, {"ccc", "a", "bb", "dddd"});
  // A negative result puts entry a first. Subtracting a's length from b's gives the longest first:
  // for "dddd" and "a" it is 1 - 4 = -3. The arguments are indexes into the list, not texts.
  l.CustomSort([](TStringList* list, int a, int b) {
    return static_cast<int>(list->Get(b).size()) - static_cast<int>(list->Get(a).size());
  });
  EXPECT_EQ(All(l), (Lines{"dddd", "ccc", "bb", "a"}));
}

TEST(StringListBatch, BatchAddOfASortedListEqualsSequentialAdds) {
  // Words that differ in case or accent, with repeats, in a scrambled order.
  const char* stems[] = {"appel", "Appel", "\xE9" "clair", "eclair", "zalm", "Zebra", "co-op", "coop", "map\\a"};
  TStringList batch;
  // For i = 1 this is stem 7 and number 13: "coop13". As 9 and 50 share no factor, no stem and
  // number come together twice in 300 steps; the repeats are lines such as "appel" and "Appel"
  // with the same number.
  for (int i = 0; i < 300; ++i) batch.Add(AnsiString(stems[(i * 7) % 9]) + IntToStr((i * 13) % 50));
  for (bool caseSensitive : {false, true}) {
    TStringList one, many;
    // Both lists get the same settings and the same first line, so a difference afterwards can
    // come only from how the batch was added.
    for (TStringList* l : {&one, &many}) {
      l->SetCaseSensitive(caseSensitive);
      l->SetSorted(true);
      l->SetDuplicates(dupIgnore);
      l->Add("Appel3");  // already present before the batch
    }
    for (int i = 0; i < batch.Count(); ++i) one.Add(batch[i]);
    many.AddStrings(&batch);
    ASSERT_EQ(many.Count(), one.Count()) << caseSensitive;
    // Compares the exact text, so both ways must also keep the same spelling when lines differ
    // only in case.
    for (int i = 0; i < one.Count(); ++i) EXPECT_EQ(many[i], one[i]) << i;
    int at = 0;
    // In the case-sensitive round "APPEL3" need not be found, so that round passes either way. In
    // the other round the lookup has to succeed, which also checks that the order left by the
    // batch suits Find.
    EXPECT_TRUE(many.Find("APPEL3", at) || caseSensitive);
  }
}
