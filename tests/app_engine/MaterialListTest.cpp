#include <gtest/gtest.h>

#include <algorithm>
#include "app/MaterialList.h"
#include "framework/base/Files.h"
#include "framework/base/SysUtils.h"
#include "tests/common/ListTexts.h"

using namespace kelnor;

namespace {

// Texts as a scan collects them: split anywhere into the two parts.
void Scan(TMaterialList& list, const std::vector<AnsiString>& texts) {
  list.BeginCollect();
  for (const AnsiString& t : texts) {
    const size_t cut = t.size() / 3;
    list.Collect(std::string_view(t).substr(0, cut), std::string_view(t).substr(cut));
  }
  list.EndCollect();
}
}  // namespace

// A scan holds what adding its texts one by one to a sorted string list
// holds: the locale's order without case, the first of equal texts kept;
// into an empty list, one with entries, and again after emptying it (the
// blocks are written again), with texts of every length.
TEST(MaterialList, ScanHoldsWhatAddingOneByOneHolds) {
  const std::vector<AnsiString> tricky = {"map\\Foto.jpg",
                                          "MAP\\foto.JPG",
                                          "map\\foto-1.jpg",
                                          "map\\foto1.jpg",
                                          "map\\fo-to1.jpg",
                                          "map\\caf\xE9.jpg",
                                          "map\\CAF\xC9.JPG",
                                          "map\\cafe.jpg",
                                          "map\\Dani\xEBls.png",
                                          "map\\d'n.png",
                                          "map\\a b.txt",
                                          "map\\a_b.txt",
                                          "map\\ab.txt",
                                          "map\\Z.txt",
                                          "map\\z.txt",
                                          "map 2\\x.txt",
                                          ""};
  std::vector<AnsiString> plain;
  for (int i = 0; i < 3000; ++i)
    plain.push_back("Familie\\map" + IntToStr(i % 7) + "\\Scan_" + IntToStr((i * 37) % 1001) +
                    (i % 2 ? ".JPG" : ".jpg"));
  std::vector<AnsiString> mixed = plain;
  mixed.insert(mixed.begin() + 40, tricky.begin(), tricky.end());
  // Longer than a block, and many texts filling several blocks.
  std::vector<AnsiString> long_ = {AnsiString(1500000, 'x'), "kort", AnsiString(700000, 'y'), AnsiString(700000, 'Y')};
  for (int i = 0; i < 20000; ++i) long_.push_back(AnsiString(100, 'a') + IntToStr(i));
  struct Case {
    const char* what;
    std::vector<AnsiString> texts;
    std::vector<AnsiString> before;
  } cases[] = {
      {"plain", plain, {}},
      {"tricky", tricky, {}},
      {"tricky among plain", mixed, {}},
      {"long texts and many blocks", long_, {}},
      {"into a list with entries", mixed, {"map\\foto.jpg", "zzz"}},
      {"nothing", {}, {"a"}},
  };
  TMaterialList reused;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStringList model;
    model.SetSorted(true);
    for (const AnsiString& b : c.before) model.Add(b);
    for (const AnsiString& t : c.texts) model.Add(t);
    TMaterialList fresh;
    reused.Clear();
    for (TMaterialList* l : {&fresh, &reused}) {
      for (const AnsiString& b : c.before) l->Add(b);
      Scan(*l, c.texts);
      EXPECT_EQ(test::ListTexts(*l), test::ListTexts(model));
    }
  }
}

TEST(MaterialList, SortedListOperations) {
  TMaterialList l;
  Scan(l, {"m\\b.jpg", "m\\A.jpg", "m\\c.jpg"});
  EXPECT_EQ(l.IndexOf("M\\B.JPG"), 1);
  EXPECT_EQ(l.IndexOf("m\\d.jpg"), -1);
  EXPECT_EQ(l.Add("M\\a.JPG"), 0);  // already there: ignored
  EXPECT_EQ(l.Add("m\\bb.jpg"), 2);
  EXPECT_EQ(test::ListTexts(l), (std::vector<AnsiString>{"m\\A.jpg", "m\\b.jpg", "m\\bb.jpg", "m\\c.jpg"}));
  EXPECT_THROW(l.Insert(0, "x"), EStringListError);
  EXPECT_THROW(l.Put(0, "x"), EStringListError);
  EXPECT_THROW(l.Get(4), EStringListError);
  EXPECT_THROW(l.Delete(-1), EStringListError);
  l.Delete(0);
  EXPECT_EQ(l.At(0), "m\\b.jpg");
  // A scan that failed half-way leaves nothing for the next one.
  l.BeginCollect();
  l.Collect("m\\", "half.jpg");
  l.Clear();
  Scan(l, {"m\\x.jpg"});
  EXPECT_EQ(test::ListTexts(l), std::vector<AnsiString>{"m\\x.jpg"});
  l.BeginCollect();
  l.Collect("m\\", "half.jpg");
  Scan(l, {"m\\y.jpg"});
  EXPECT_EQ(test::ListTexts(l), (std::vector<AnsiString>{"m\\x.jpg", "m\\y.jpg"}));
}

// Names outside the code page are path texts ("<U+141>" for Ł) in the list,
// and they take their place among the others in their folder as their real
// names compare under the user's locale without case, the comparison every
// other name gets: a scan, adding one by one and finding agree on it.
TEST(MaterialList, NamesOutsideTheCodePageSortByTheirRealNames) {
  const std::vector<WideString> names = {L"Zebra.jpg",      L"\u0141\u00f3d\u017a.jpg", L"L\u00f3dz.jpg",
                                         L"lodz.jpg",       L"\u0396\u03c9\u03ae.jpg",  L"M\u00fcller.jpg",
                                         L"aap.jpg",        L"Muller.jpg",              L"Gda\u0144sk\\akte.jpg",
                                         L"Gdansk\\akte.jpg", L"gdynia.jpg",            L"\u0141aba.jpg"};
  std::vector<WideString> expected;
  for (const WideString& n : names) expected.push_back(L"Materiaal\\" + n);
  std::sort(expected.begin(), expected.end(), [](const WideString& a, const WideString& b) {
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_LESS_THAN;
  });
  // What a user expects of that rule here: the Greek name after the Latin
  // ones, Ł beside L (not ahead of "aap"), the Gdańsk folder beside Gdansk.
  EXPECT_EQ(expected.front(), L"Materiaal\\aap.jpg");
  EXPECT_EQ(expected.back(), L"Materiaal\\\u0396\u03c9\u03ae.jpg");
  std::vector<AnsiString> texts;
  for (const WideString& n : names) texts.push_back(PathTextOf(L"Materiaal\\" + n));
  // Among many plain texts, so the scan's fast order is tried first.
  std::vector<AnsiString> many = texts;
  for (int i = 0; i < 200; ++i) many.push_back("Andere map\\scan_" + IntToStr(i) + ".jpg");
  auto wideOf = [](const TMaterialList& l) {
    std::vector<WideString> out;
    for (int i = 0; i < l.Count(); ++i)
      if (l.Get(i).rfind("Materiaal\\", 0) == 0) out.push_back(WidePathOf(l.Get(i)));
    return out;
  };
  TMaterialList scanned, scannedMany, added;
  Scan(scanned, texts);
  Scan(scannedMany, many);
  for (const AnsiString& t : texts) added.Add(t);
  EXPECT_EQ(wideOf(scanned), expected);
  EXPECT_EQ(wideOf(scannedMany), expected);
  EXPECT_EQ(wideOf(added), expected);
  for (const AnsiString& t : texts) {
    int at = -1;
    EXPECT_TRUE(scannedMany.Find(t, at)) << t;
    EXPECT_EQ(scannedMany.Get(at), t);
  }
  // The look-alike is a name of its own, never taken for Łódź.
  EXPECT_EQ(scanned.Count(), static_cast<int>(texts.size()));
}
