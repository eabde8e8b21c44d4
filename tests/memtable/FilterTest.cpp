/*
 * Sets filter texts on a small in-memory table and compares the names of the records that stay
 * visible with a written-out list. The fixture fills one open table before each test; Kept walks
 * it from first to last and joins the names, so reading a result also moves the cursor. Further
 * tests build the parse tree directly, collect error texts through ErrorOf, set a filter on a
 * closed table and give an index a filter of its own. Mask matching is tested last, as a plain
 * function without a table.
 */
#include "MemTableTestUtil.h"

#include <algorithm>
#include "framework/data/FormatSettings.h"
#include "memtable/mdExpr.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Four files; the third has no date and no size.
class FilterTable : public ::testing::Test {
 protected:
  void SetUp() override {
    t.FieldDefs()->Add("Bestandsnaam", ftString, 80);
    t.FieldDefs()->Add("Datum", ftDateTime);
    t.FieldDefs()->Add("Grootte", ftInteger);
    t.FieldDefs()->Add("Extensie", ftString, 10);
    t.FieldDefs()->Add("Pad", ftString, 80);
    t.Open();
    Add("abc.jpg", EncodeDate(2010, 5, 1), 500, "jpg", "C:\\a\\");
    Add("abcdef.png", EncodeDate(2010, 12, 31) + EncodeTime(13, 45, 10, 0), 2000, "png", "C:\\b\\");
    Add("xyz.JPG", -1, -1, "Jpg", "x");
    Add("ABC.txt", EncodeDate(2011, 1, 1), 1500, "txt", "D:\\c\\");
  }
  // A negative date or size means "leave the field unset": the value is never assigned, so the
  // posted record holds null there. Zero still counts as a value. The size tests depend on this,
  // since xyz.JPG must be null and not -1.
  void Add(const char* name, double date, int size, const char* ext, const char* path) {
    t.Append();
    t.FieldByName("Bestandsnaam")->SetAsString(name);
    if (date >= 0) t.FieldByName("Datum")->SetAsDateTime(date);
    if (size >= 0) t.FieldByName("Grootte")->SetAsInteger(size);
    t.FieldByName("Extensie")->SetAsString(ext);
    t.FieldByName("Pad")->SetAsString(path);
    t.Post();
  }
  // Joins the names with single spaces in the table's current order, and gives an empty string
  // when no record passes. The names must hold no space themselves, because the language test
  // counts spaces to get the number of records.
  AnsiString Kept() {
    AnsiString s;
    for (t.First(); !t.Eof(); t.Next()) s += (s.empty() ? "" : " ") + t.FieldByName("Bestandsnaam")->AsString();
    return s;
  }
  TmdMemTable t;
};

// Some rows turn on null handling. NOT Grootte = 500 keeps xyz.JPG, because its null size makes
// the comparison false and NOT makes that true, while -Grootte < -1000 drops it. SUBSTRING counts
// from 1: position 4 of "ABC.txt" gives ".txt". In Grootte + 500 >= 2000, both 1500 and 2000 pass,
// and the test on Extensie then removes the txt file.
TEST_F(FilterTable, LanguageOperatorsFunctionsAndNulls) {
  struct Case {
    const char* filter;
    TFilterOptions options;
    const char* kept;
  } cases[] = {
      {"Bestandsnaam = 'abc*'", 0, "abc.jpg abcdef.png"},
      {"Bestandsnaam = 'abc*'", foNoPartialCompare, ""},
      {"Bestandsnaam = 'abc*'", foCaseInsensitive, "abc.jpg abcdef.png ABC.txt"},
      {"Bestandsnaam <> 'abc*'", 0, "xyz.JPG ABC.txt"},
      {"Bestandsnaam = 'abc.txt'", foCaseInsensitive, "ABC.txt"},
      {"Bestandsnaam = 'abc.txt'", 0, ""},
      {"Grootte > 1000 OR Grootte IS NULL", 0, "abcdef.png xyz.JPG ABC.txt"},
      // A comparison with a null side is false, not null, so the other side decides.
      {"Grootte > 1000 OR Pad = 'x'", 0, "abcdef.png xyz.JPG ABC.txt"},
      {"Grootte = NULL", 0, "xyz.JPG"},
      {"Grootte <> NULL", 0, "abc.jpg abcdef.png ABC.txt"},
      {"Grootte IS NOT NULL AND Grootte < 1000", 0, "abc.jpg"},
      {"UPPER(Extensie) = 'JPG'", 0, "abc.jpg xyz.JPG"},
      {"LOWER(Bestandsnaam) = 'abc.txt'", 0, "ABC.txt"},
      {"Extensie IN ('jpg', 'png')", 0, "abc.jpg abcdef.png"},
      {"Grootte IN (500, 1500)", 0, "abc.jpg ABC.txt"},
      {"YEAR(Datum) = 2010", 0, "abc.jpg abcdef.png"},
      {"MONTH(Datum) = 12 AND DAY(Datum) = 31", 0, "abcdef.png"},
      {"HOUR(Datum) = 13 AND MINUTE(Datum) = 45 AND SECOND(Datum) = 10", 0, "abcdef.png"},
      {"SUBSTRING(Pad, 1, 3) = 'C:\\'", 0, "abc.jpg abcdef.png"},
      {"SUBSTRING(Bestandsnaam, 4) = '.txt'", 0, "ABC.txt"},
      {"SUBSTRING(Bestandsnaam, '2,2') = 'bc'", 0, "abc.jpg abcdef.png"},  // length after a comma
      {"TRIM('  x ') + Extensie = 'xtxt'", 0, "ABC.txt"},
      {"TRIMLEFT(' a') = 'a' AND TRIMRIGHT('a ') = 'a' AND Grootte = 500", 0, "abc.jpg"},
      {"DATE(Datum) = DATE('31-12-2010', 'dd-mm-yyyy')", 0, "abcdef.png"},
      {"TIME(Datum) > 0.5", 0, "abcdef.png"},
      {"Grootte = 500 OR Grootte = 2000 AND Extensie = 'jpg'", 0, "abc.jpg"},  // AND binds tighter
      {"(Grootte = 500 OR Grootte = 2000) AND Extensie = 'png'", 0, "abcdef.png"},
      {"NOT Grootte = 500", 0, "abcdef.png xyz.JPG ABC.txt"},
      {"Grootte + 500 >= 2000 AND NOT Extensie = 'txt'", 0, "abcdef.png"},
      {"Grootte * 2 / 4 = 250", 0, "abc.jpg"},
      {"Grootte - 2 * 250 = 0", 0, "abc.jpg"},  // * before -
      {"-Grootte < -1000", 0, "abcdef.png ABC.txt"},
      {"Grootte > 1999.5", 0, "abcdef.png"},
      {"[Grootte] > 1000 /* a comment */", 0, "abcdef.png ABC.txt"},
      {"Bestandsnaam LIKE 'a?c.*'", 0, "abc.jpg ABC.txt"},  // letters match either case
      {"Bestandsnaam LIKE '[ax]*'", 0, "abc.jpg abcdef.png xyz.JPG ABC.txt"},
      {"Bestandsnaam LIKE '[!a]*'", 0, "xyz.JPG"},
      {"Bestandsnaam LIKE '*.?p?'", 0, "abc.jpg xyz.JPG"},
      {"Pad = 'C:\\a\\' or pad = 'x'", 0, "abc.jpg xyz.JPG"},  // words and names in any case
      {"Bestandsnaam = 'it''s'", 0, ""},
  };
  for (const Case& c : cases) {
    // The old filter is switched off before its parts are replaced. The options go in ahead of the
    // text because SetFilter parses at once on an open table, and the options decide what the
    // parser builds from 'abc*'.
    t.SetFilteredValue(false);
    t.SetFilterOptionsValue(c.options);
    t.SetFilter(c.filter);
    t.SetFilteredValue(true);
    EXPECT_EQ(Kept(), c.kept) << c.filter;
    // RecordCount must agree with the walk: "abc.jpg abcdef.png" has one space, so two records. An
    // empty list has no space either and would come out as one, hence the guard.
    if (*c.kept) {
      EXPECT_EQ(t.RecordCount(), static_cast<int>(std::count(c.kept, c.kept + std::strlen(c.kept), ' ') + 1))
          << c.filter;
    }
  }
  t.SetFilteredValue(false);
  EXPECT_EQ(t.RecordCount(), 4);
}

TEST_F(FilterTable, TreeCarriesCompareOptionsAndConstantTypes) {
  // The star is not part of the compared length, so 'abc*' gives 3. The node class shows which way
  // the parser went: nodeCOMPARE for a partial match, nodeBINARY when the option forbids it or no
  // text precedes the star.
  TmdExprParser partial(&t, "Bestandsnaam = 'abc*'", 0);
  ASSERT_EQ(partial.Root()->Class, nodeCOMPARE);
  EXPECT_EQ(partial.Root()->PartialLength, 3);
  EXPECT_FALSE(partial.Root()->CaseInsensitive);
  TmdExprParser plain(&t, "Bestandsnaam = 'abc*'", foNoPartialCompare);
  EXPECT_EQ(plain.Root()->Class, nodeBINARY);
  TmdExprParser one(&t, "Bestandsnaam = '*'", 0);  // a lone star is no partial match
  EXPECT_EQ(one.Root()->Class, nodeBINARY);
  TmdExprParser nulls(&t, "Grootte = NULL", 0);
  EXPECT_EQ(nulls.Root()->Class, nodeUNARY);
  EXPECT_EQ(nulls.Root()->Operator, coISBLANK);
  TmdExprParser numbers(&t, "Grootte = 1 OR Grootte = 1.5", 0);
  // The root is the OR, its two arguments are the comparisons, and argument 1 of each comparison
  // is the constant. Each constant gets its type from its own notation, so 1 and 1.5 differ
  // although both are compared with the same integer field.
  EXPECT_EQ(numbers.Root()->Args[0]->Args[1]->ConstType, fldINT32);
  EXPECT_EQ(numbers.Root()->Args[1]->Args[1]->ConstType, fldFLOAT);
  EXPECT_EQ(ConstTypeOfFieldType(ftAutoInc), fldINT32);
  EXPECT_EQ(ConstTypeOfFieldType(ftGuid), fldWIDESTRING);
  EXPECT_EQ(ConstTypeOfFieldType(ftMemo), fldBLOB);
  EXPECT_EQ(ConstTypeOfFieldType(ftVariant), 0);
}

TEST_F(FilterTable, ValueListsHoldAtMost51Values) {
  // Builds a list of multiples of 500: n = 3 gives "Grootte IN (500, 1000, 1500)". With 51 values
  // it runs to 25500 and so covers the three sizes in the table; the null size matches none of
  // them.
  auto listOf = [](int n) {
    AnsiString s = "Grootte IN (";
    for (int i = 1; i <= n; ++i) s += (i > 1 ? ", " : "") + IntToStr(i * 500);
    return s + ")";
  };
  t.SetFilter(listOf(51));
  t.SetFilteredValue(true);
  EXPECT_EQ(Kept(), "abc.jpg abcdef.png ABC.txt");
  t.SetFilteredValue(false);
  // The limit is enforced while parsing, inside SetFilter, even though filtering is off. The
  // failure also drops the parser of the 51-value list that was accepted just before.
  EXPECT_EQ(ErrorOf([&] { t.SetFilter(listOf(52)); }), "A value list in a filter holds more than 51 values.");
  EXPECT_EQ(t.FilterParser(), nullptr);
  t.SetFilteredValue(true);
  EXPECT_EQ(t.RecordCount(), 4);  // no half-parsed filter stays behind
}

TEST_F(FilterTable, ErrorsNameTheProblem) {
  struct Case {
    const char* filter;
    const char* message;  // empty: any parse error
  } cases[] = {
      {"FOO(Pad) = 'x'", "Invalid function name FOO"},
      {"SUBSTRING(Pad) = 'x'", "Invalid or missing parameter for function SUBSTRING"},
      {"DATE('geen datum', 'dd-mm-yyyy') = 1", "Invalid or missing parameter for function DATE"},
      {"Onbekend = 1", "Field 'Onbekend' not found"},
      {"Grootte >", ""},
      {"Grootte < NULL", ""},
      {"(Grootte = 1", ""},
      {"Pad = 'open", ""},
      {"Grootte = 1 Pad", ""},
  };
  for (const Case& c : cases) {
    t.SetFilteredValue(false);
    // Setting, switching on and counting all run inside one ErrorOf, so a row passes whichever of
    // the three steps raises the error.
    AnsiString err = ErrorOf([&] {
      t.SetFilter(c.filter);
      t.SetFilteredValue(true);
      t.RecordCount();
    });
    if (*c.message) EXPECT_EQ(err, c.message) << c.filter;
    else EXPECT_NE(err, "(no error)") << c.filter;
  }
}

TEST_F(FilterTable, FilterSetBeforeOpenIsParsedOnOpen) {
  // Closing discards the fixture's records: abcdef.png is also a png file and would otherwise
  // appear in the result. The filter is already on when the two new records are posted, and q.txt
  // is left out.
  t.Close();
  t.SetFilter("Extensie = 'png'");
  t.SetFilteredValue(true);
  t.Open();
  Add("p.png", 1, 1, "png", "y");
  Add("q.txt", 1, 1, "txt", "y");
  EXPECT_EQ(Kept(), "p.png");
}

TEST_F(FilterTable, IndexWithAFilterExpressionHoldsOnlyItsRecords) {
  t.AddIndex("ixGroot", "Grootte", 0);
  TmdIndex* x = t.Indexes()->GetByName("ixGroot");
  ASSERT_NE(x, nullptr);
  x->SetFilterExpression("Grootte >= 1000");
  EXPECT_TRUE(x->HasFilter());
  // The expression is set on an index that already exists, so ReconcileIndexes has to run before
  // its entries are counted. Sizes 1500 and 2000 qualify; 500 and the null size do not. Later
  // posts are tested one by one, so 5000 joins and 5 stays out.
  t.ReconcileIndexes();
  EXPECT_EQ(x->Count(), 2);
  t.SetIndexName("ixGroot");
  EXPECT_EQ(Kept(), "ABC.txt abcdef.png");
  Add("groot.bin", 1, 5000, "bin", "z");
  Add("klein.bin", 1, 5, "bin", "z");
  EXPECT_EQ(Kept(), "ABC.txt abcdef.png groot.bin");
}

TEST(FilterMask, Matching) {
  struct Case {
    const char* text;
    const char* mask;
    bool match;
  } cases[] = {
      {"abc", "abc", true},      {"abc", "ABC", true},   {"abc", "a*", true},        {"abc", "*c", true},
      {"abc", "a?c", true},      {"abc", "a?", false},   {"", "*", true},            {"", "?", false},
      {"a.b.c", "*.c", true},    {"abc", "[a-c]bc", true}, {"dbc", "[a-c]bc", false}, {"dbc", "[!a-c]bc", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
  };
  // A mask must cover the whole text, so "a?" fails on "abc", and "?" needs one character where
  // "*" accepts none. The long row can never match, as the text does not end in c; a matcher that
  // tried every way to divide the text among the stars would practically never finish it.
  for (const Case& c : cases) EXPECT_EQ(FilterMaskMatches(c.text, c.mask), c.match) << c.text << " " << c.mask;
}

}  // namespace
