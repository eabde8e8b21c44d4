// The wide string list: line splitting, sorting with duplicates and case,
// Find and IndexOfName, errors, change events, objects, assignment and the
// ANSI view.
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "unicode/UniStringList.h"
#include "unicode/UniWideStrUtils.h"

using namespace kelnor;
using namespace kelnor::testing_support;

namespace {

std::vector<std::wstring> Lines(const TWideStrings& list) {
  std::vector<std::wstring> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.Get(i));
  return out;
}

// Items go through Add, so a sorted list may reorder them or leave out duplicates, and the result
// can be shorter than the input.
void Fill(TUniStringList& list, std::initializer_list<const wchar_t*> items) {
  for (const wchar_t* s : items) list.Add(s);
}

// Turns an expected list error into its message for comparison. Exceptions of other types are not
// caught and fail the calling test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EStringListError& e) {
    return e.Message();
  }
  // A text that no expected message equals, so a call that wrongly succeeds shows up clearly in
  // the comparison.
  return "<no error>";
}

// Counts OnChanging and OnChange calls.
struct EventCounter {
  int changing = 0, change = 0;
  // The handlers keep the address of this counter, so it must not move or die while the list can
  // still fire events. Handlers set earlier are replaced.
  void Attach(TUniStringList& list) {
    list.OnChanging = [this](TObject*) { ++changing; };
    list.OnChange = [this](TObject*) { ++change; };
  }
};

}  // namespace

TEST(WideLines, SetTextStrSplitsAtEveryKindOfBreak) {
  const struct {
    // A std::wstring carries its length, which lets the last case hold a zero unit in the middle.
    std::wstring text;
    std::vector<std::wstring> lines;
  } cases[] = {
      {L"", {}},
      {L"A\r\nB", {L"A", L"B"}},
      {L"A\r\nB\r\n", {L"A", L"B"}},     // a break at the end adds no line
      {L"A\rB\nC", {L"A", L"B", L"C"}},
      {L"A\r\r\nB", {L"A", L"", L"B"}},
      {L"A\n\rB", {L"A", L"", L"B"}},    // LF CR is two breaks
      {L"A\u2028" L"B", {L"A", L"B"}},
      {L"A\r\n\u2028" L"B", {L"A", L"B"}},  // CR LF U+2028 is one break
      {L"A\u2028\u2028" L"B", {L"A", L"", L"B"}},
      {L"\r\n", {L""}},
      {std::wstring(L"A\0B", 3), {L"A"}},  // a zero unit ends the text
  };
  for (const auto& c : cases) {
    TUniStringList list;
    list.SetTextStr(c.text);
    EXPECT_EQ(Lines(list), c.lines) << Show(c.text);
  }
  TUniStringList list;
  Fill(list, {L"A", L"", L"B"});
  // Each line gets a CR LF, the last one too, and the empty line appears as a CR LF of its own.
  EXPECT_EQ(list.GetTextStr(), L"A\r\n\r\nB\r\n");
  wchar_t* text = list.GetText();
  EXPECT_STREQ(text, L"A\r\n\r\nB\r\n");
  // The text is 8 units and its closing zero makes 9, at two bytes each, and the buffer size
  // counts 4 bytes more: 22 in all.
  EXPECT_EQ(WideStrBufSize(text), 9u * 2 + 4);
  // GetText returns a buffer that belongs to the caller, who must give it back with
  // WideStrDispose.
  WideStrDispose(text);
  list.SetText(L"x\ny");
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"x", L"y"}));
}

TEST(SortedList, DuplicatesModes) {
  TUniStringList ignore;
  // No mode is set here, so this part tests the default, which drops duplicates silently.
  ignore.SetSorted(true);
  Fill(ignore, {L"pear", L"apple", L"fig"});
  EXPECT_EQ(ignore.Add(L"FIG"), 1);  // equal without regard to case: the existing index
  EXPECT_EQ(Lines(ignore), (std::vector<std::wstring>{L"apple", L"fig", L"pear"}));

  TObject first, second, third;
  TUniStringList accept;
  accept.SetSorted(true);
  accept.SetDuplicates(dupAccept);
  accept.AddObject(L"b", &first);
  accept.AddObject(L"a", nullptr);
  // The list grows as b(first); a, b(first); a, B(second), b(first); and finally a, b(third),
  // B(second), b(first). Equal items therefore stand in reverse order of adding, which the three
  // object checks below confirm.
  accept.AddObject(L"B", &second);  // goes before the equal ones
  accept.AddObject(L"b", &third);
  EXPECT_EQ(accept.GetCount(), 4);
  EXPECT_EQ(accept.GetObject(1), &third);
  EXPECT_EQ(accept.GetObject(2), &second);
  EXPECT_EQ(accept.GetObject(3), &first);
  int index = -1;
  EXPECT_TRUE(accept.Find(L"b", index));
  EXPECT_EQ(index, 1);  // the first of the equal items

  TUniStringList error;
  error.SetSorted(true);
  error.SetDuplicates(dupError);
  error.Add(L"x");
  // The error comes before anything is inserted, so the count stays at 1.
  EXPECT_EQ(ErrorOf([&] { error.Add(L"X"); }), "String list does not allow duplicates");
  EXPECT_EQ(error.GetCount(), 1);
}

TEST(SortedList, CaseSensitivity) {
  TUniStringList insensitive;
  insensitive.SetSorted(true);
  // The second and fourth items differ from earlier ones only in case, accented letters included,
  // so just the first spelling of each pair stays.
  Fill(insensitive, {L"a", L"A", L"\u00C9t\u00E9", L"\u00E9T\u00C9"});
  EXPECT_EQ(Lines(insensitive), (std::vector<std::wstring>{L"a", L"\u00C9t\u00E9"}));
  EXPECT_EQ(insensitive.IndexOf(L"\u00C9T\u00C9"), 1);

  TUniStringList sensitive;
  // Set before the list is sorted, so that every insertion and search uses the same comparison.
  sensitive.SetCaseSensitive(true);
  sensitive.SetSorted(true);
  Fill(sensitive, {L"a", L"A", L"b"});
  EXPECT_EQ(sensitive.GetCount(), 3);
  // Whether "a" or "A" comes first is left to the comparison, so the test reads the item back
  // instead of fixing its index.
  EXPECT_EQ(sensitive.Get(sensitive.IndexOf(L"A")), L"A");
  EXPECT_EQ(sensitive.Get(sensitive.IndexOf(L"a")), L"a");
  EXPECT_EQ(sensitive.IndexOf(L"B"), -1);
}

TEST(SortedList, FindGivesTheMatchOrTheInsertionPoint) {
  TUniStringList list;
  list.SetSorted(true);
  Fill(list, {L"cherry", L"apple", L"banana"});
  const struct {
    const wchar_t* s;
    bool found;
    // On a miss this is the position where the string would have to be inserted. With apple,
    // banana, cherry, "blueberry" gives 2, "zzz" gives 3, which equals the count, and the empty
    // string gives 0.
    int index;
  } cases[] = {{L"banana", true, 1}, {L"BANANA", true, 1}, {L"blueberry", false, 2},
               {L"zzz", false, 3},   {L"", false, 0},       {L"apple", true, 0}};
  for (const auto& c : cases) {
    // A start value that no case expects, so an index that Find leaves unset is noticed.
    int index = -99;
    EXPECT_EQ(list.Find(c.s, index), c.found) << Show(c.s);
    EXPECT_EQ(index, c.index) << Show(c.s);
  }
  // IndexOf reports -1 for the same string for which Find gives insertion point 2.
  EXPECT_EQ(list.IndexOf(L"blueberry"), -1);
}

TEST(SortedList, SettingSortedSortsOnceWithOnePairOfEvents) {
  TUniStringList list;
  TObject oc, oa;
  list.AddObject(L"c", &oc);
  list.AddObject(L"a", &oa);
  list.Add(L"b");
  EventCounter events;
  // Attached after the three additions, so only the events of sorting are counted.
  events.Attach(list);
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"a", L"b", L"c"}));
  EXPECT_EQ(list.GetObject(0), &oa);  // objects travel with their strings
  EXPECT_EQ(list.GetObject(2), &oc);
  EXPECT_EQ(events.changing, 1);
  EXPECT_EQ(events.change, 1);
  list.SetSorted(true);
  list.Sort();  // a sorted list is not sorted again
  EXPECT_EQ(events.change, 1);
  list.SetSorted(false);
  // Switching sorting off keeps the present order, and Add appends again: "0" lands at index 3
  // although it would sort first.
  list.Add(L"0");
  EXPECT_EQ(list.Get(3), L"0");
}

TEST(SortedList, SortsManyItemsLikeTheLocale) {
  TUniStringList list;
  const wchar_t* words[] = {L"zeta", L"\u00E9clair", L"Alpha", L"eclair", L"beta", L"alpha", L"Zeta",
                            L"delta", L"gamma", L"\u00C9CLAIR", L"epsilon", L"eta"};
  for (int round = 0; round < 5; ++round)
    for (const wchar_t* w : words) list.Add(w);
  // Sort works on a list that is not marked as sorted and does not merge equal items, so all 12
  // words times 5 rounds are still there at the end.
  list.Sort();
  // Neighbours are compared with the list's own comparison, because the exact order of accented
  // and differently cased words depends on the locale.
  for (int i = 1; i < list.GetCount(); ++i)
    EXPECT_LE(list.CompareStrings(list.Get(i - 1), list.Get(i)), 0) << i;
  EXPECT_EQ(list.GetCount(), 60);
}

TEST(WideList, IndexOfName) {
  for (bool sorted : {false, true}) {
    const struct {
      const wchar_t* item;
      // The name must be followed directly by the separator: "x" has none and "xy=1" has a longer
      // name, so both give -1. Case does not matter, so "X=2" matches.
      int found;
    } cases[] = {{L"x=1", 0}, {L"xy=1", -1}, {L"x", -1}, {L"X=2", 0}};
    for (const auto& c : cases) {
      TUniStringList list;
      list.Add(c.item);
      list.SetSorted(sorted);
      EXPECT_EQ(list.IndexOfName(L"x"), c.found) << Show(c.item) << " sorted " << sorted;
    }
    TUniStringList list;
    Fill(list, {L"x", L"xy=1", L"a=0", L"x=1"});
    list.SetSorted(sorted);
    // Compared by text because sorting can move the item; in the unsorted list it is at index 3.
    // The items "x" and "xy=1" must be passed over in both states.
    EXPECT_EQ(list.Get(list.IndexOfName(L"x")), L"x=1") << sorted;
    // The items stay as they are, but "x=1" contains no ':' and so no longer has a name.
    list.SetNameValueSeparator(L':');
    EXPECT_EQ(list.IndexOfName(L"x"), -1);
  }
}

TEST(WideList, IndexErrorsAndSortedRestrictions) {
  TUniStringList list;
  Fill(list, {L"a", L"b", L"c"});
  // Both arguments are checked, and the message names the one that is out of range.
  EXPECT_EQ(ErrorOf([&] { list.Exchange(5, 0); }), "List index out of bounds (5)");
  EXPECT_EQ(ErrorOf([&] { list.Exchange(0, 7); }), "List index out of bounds (7)");
  EXPECT_EQ(ErrorOf([&] { list.Get(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(ErrorOf([&] { list.Delete(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { list.PutObject(3, nullptr); }), "List index out of bounds (3)");
  // Insert accepts indexes from 0 up to the count, so with three items 4 fails while 3 appends.
  EXPECT_EQ(ErrorOf([&] { list.Insert(4, L"x"); }), "List index out of bounds (4)");
  list.Insert(3, L"d");  // at the end is allowed
  list.Exchange(0, 3);
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"d", L"b", L"c", L"a"}));

  list.SetSorted(true);
  // Refused although index 0 is valid, because writing at a chosen position could break the sort
  // order.
  EXPECT_EQ(ErrorOf([&] { list.Put(0, L"x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf([&] { list.Insert(0, L"x"); }), "Operation not allowed on sorted list");
  EXPECT_EQ(ErrorOf([&] { list.InsertObject(0, L"x", nullptr); }), "Operation not allowed on sorted list");
  // The refused calls changed nothing: d, b, c, a was sorted and no "x" got in.
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"a", L"b", L"c", L"d"}));
}

TEST(WideList, MoveKeepsTheItemWhenItCannotMove) {
  TObject o;
  TUniStringList list;
  Fill(list, {L"a", L"b", L"c"});
  list.PutObject(0, &o);
  // The target is the index the item has after the move: "a" ends at 2 while "b" and "c" each go
  // down by one.
  list.Move(0, 2);
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"b", L"c", L"a"}));
  EXPECT_EQ(list.GetObject(2), &o);
  // A bad target fails before the item is taken out.
  EXPECT_EQ(ErrorOf([&] { list.Move(2, 3); }), "List index out of bounds (3)");
  EXPECT_EQ(ErrorOf([&] { list.Move(5, 0); }), "List index out of bounds (5)");
  EXPECT_EQ(Lines(list), (std::vector<std::wstring>{L"b", L"c", L"a"}));
  list.SetSorted(true);
  EXPECT_EQ(ErrorOf([&] { list.Move(0, 2); }), "Operation not allowed on sorted list");
  EXPECT_EQ(list.GetCount(), 3);
}

TEST(WideList, ChangeEvents) {
  TUniStringList list;
  EventCounter events;
  events.Attach(list);
  list.Clear();  // empty: no event
  EXPECT_EQ(events.changing + events.change, 0);
  list.Add(L"a");
  EXPECT_EQ(events.changing, 1);
  EXPECT_EQ(events.change, 1);
  list.Clear();
  EXPECT_EQ(events.change, 2);
  EXPECT_EQ(list.GetCapacity(), 0);

  // A bulk operation fires one OnChange at its end, nested brackets too.
  events = EventCounter();
  // The assignment above zeroes the counts in place, so the address the handlers hold stays valid.
  events.Attach(list);
  list.LockUpdate();
  list.LockUpdate();
  list.Add(L"x");
  list.UnlockUpdate();
  // The outer bracket is still open, so closing the inner one must stay silent.
  EXPECT_EQ(events.change, 0);
  list.UnlockUpdate();
  // OnChanging stays silent for changes made inside a bracket.
  EXPECT_EQ(events.changing, 0);
  EXPECT_EQ(events.change, 1);
  list.SetTextStr(L"1\r\n2\r\n3");
  // Replacing the text is a clear and three additions, yet it raises the count by just one.
  EXPECT_EQ(events.change, 2);

  // The bracket closes also when the operation fails half-way.
  TUniStringList sorted;
  sorted.SetSorted(true);
  sorted.SetDuplicates(dupError);
  // "a" and "b" go in, the second "a" raises the error, and "c" is never reached. The lines added
  // before the error stay.
  EXPECT_THROW(sorted.SetTextStr(L"a\nb\na\nc"), EStringListError);
  EXPECT_EQ(Lines(sorted), (std::vector<std::wstring>{L"a", L"b"}));
  // A count left above zero would keep the list's later change events from firing.
  EXPECT_EQ(sorted.UpdateCount(), 0);
}

TEST(WideList, ObjectsAndEquality) {
  TObject o1, o2;
  TUniStringList a, b;
  a.AddObject(L"one", &o1);
  a.AddObject(L"two", &o2);
  EXPECT_EQ(a.IndexOfObject(&o2), 1);
  // Both items have objects, so searching for a null object finds nothing.
  EXPECT_EQ(a.IndexOfObject(nullptr), -1);
  // Put replaces the text and leaves the object of that item in place.
  a.Put(1, L"TWO");
  EXPECT_EQ(a.GetObject(1), &o2);
  b.Assign(&a);
  EXPECT_TRUE(a.Equals(&b));
  // Assign copies the object pointers along with the strings; both lists then refer to the same
  // objects, which live on this test's stack.
  EXPECT_EQ(b.GetObject(0), &o1);
  b.Put(1, L"two");
  EXPECT_FALSE(a.Equals(&b));  // unit by unit, case counts
}

TEST(WideList, AssignmentWithAnsiLists) {
  TObject o;
  TStringList ansi;
  ansi.SetNameValueSeparator(':');
  ansi.AddObject("caf\xE9:1", &o);
  // The literal is split because a \x escape takes in every hex digit that follows, and the "ef"
  // would otherwise become part of it.
  ansi.Add("na\xEF" "ef:2");

  TUniStringList wide;
  wide.Assign(&ansi);
  EXPECT_EQ(Lines(wide), (std::vector<std::wstring>{L"caf\u00E9:1", L"na\u00EF" L"ef:2"}));
  EXPECT_EQ(wide.GetObject(0), &o);
  EXPECT_EQ(wide.NameValueSeparator(), L':');  // the separator comes along
  // Needs both the converted text and the copied ':' separator; with '=' no item would have a
  // name. Accented letters match without regard to case here too.
  EXPECT_EQ(wide.IndexOfName(L"NA\u00CF" L"EF"), 1);

  wide.Add(L"\u4E2D");
  TStringList back;
  back.Assign(&wide);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Get(0), "caf\xE9:1");
  EXPECT_EQ(back.Get(2), "?");  // not in code page 1252
  EXPECT_EQ(back.GetObject(0), &o);
  EXPECT_EQ(back.NameValueSeparator(), ':');

  // A null source is an error and does not mean an empty list.
  EXPECT_THROW(wide.Assign(nullptr), EConvertError);
}

TEST(WideList, AnsiView) {
  TUniStringList wide;
  wide.Add(L"caf\u00E9");
  TAnsiStringsForWideStringsAdapter* view = wide.AnsiStrings();
  EXPECT_EQ(view->Count(), 1);
  EXPECT_EQ(view->Get(0), "caf\xE9");
  // The view works on the wide list itself, so text written through it is converted and lands in
  // the list at the same index.
  view->Put(0, "na\xEF" "ef");
  EXPECT_EQ(wide.Get(0), L"na\u00EF" L"ef");
  view->Insert(0, "x");
  EXPECT_EQ(wide.Get(0), L"x");

  // An ANSI list assigned into the view replaces the items, also of a sorted list.
  TStringList source;
  source.Add("pear");
  source.Add("\xC9" "clair");
  source.Add("apple");
  wide.SetSorted(true);
  // Attached after SetSorted, so the events of that sort are not counted and the single change
  // below comes from the assignment.
  EventCounter events;
  events.Attach(wide);
  // Items given by position would be refused by a sorted list, but this assignment lets each one
  // find its sorted place.
  wide.SetAnsiStrings(&source);
  EXPECT_EQ(Lines(wide), (std::vector<std::wstring>{L"apple", L"\u00C9" L"clair", L"pear"}));
  EXPECT_EQ(events.change, 1);

  // Streams in a chosen code page.
  TMemoryStream stream;
  // In UTF-8 the letter U+00C9 becomes the two bytes C3 89, and the last line also gets its CR LF.
  view->SaveToStreamCP(&stream, 65001);
  EXPECT_EQ(std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size())),
            "apple\r\n\xC3\x89" "clair\r\npear\r\n");
  stream.SetPosition(0);
  TUniStringList other;
  other.AnsiStrings()->LoadFromStreamCP(&stream, 65001);
  // The loading side must be given the same code page, or the two bytes of U+00C9 would come back
  // as two characters.
  EXPECT_TRUE(other.Equals(&wide));
}
