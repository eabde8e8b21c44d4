#include <algorithm>
#include <functional>
#include <set>

#include "EngineFixture.h"
#include "app/FolderDiscovery.h"
#include "app/LinkedDocs.h"
#include "app/MaterialScan.h"
#include "app/supermsk.h"
#include "tests/common/ListTexts.h"

using namespace kelnor;
using namespace kelnor::test;


TEST(MaterialWalk, SkipsHiddenFilesAndDotFoldersDepthFirst) {
  TempTree tree;
  tree.Write("m\\a.jpg");
  tree.Write("m\\sub\\b.jpg");
  tree.Write("m\\sub\\deeper\\c.jpg");
  const AnsiString hidden = tree.Write("m\\verborgen.jpg");
  SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  tree.Write("m\\.git\\x.jpg");
  const AnsiString hiddenDir = tree.Mkdir("m\\geheim");
  tree.Write("m\\geheim\\d.jpg");
  SetFileAttributesA(ExcludeTrailingPathDelimiter(hiddenDir).c_str(), FILE_ATTRIBUTE_HIDDEN);

  TStringList found;
  FindFilesRecursive(&found, tree.Root() + "m", "*.*");
  const AnsiString m = tree.Root() + "m\\";
  std::vector<AnsiString> got = test::ListTexts(found);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<AnsiString>{m + "a.jpg", m + "geheim\\d.jpg", m + "sub\\b.jpg",
                                          m + "sub\\deeper\\c.jpg"}));
  // A folder's own files come before its sub-folders' files.
  EXPECT_EQ(found.Get(0), m + "a.jpg");
  EXPECT_LT(found.IndexOf(m + "sub\\b.jpg"), found.IndexOf(m + "sub\\deeper\\c.jpg"));

  TStringList none;
  FindFilesRecursive(&none, "", "*.*");
  EXPECT_EQ(none.Count(), 0);
}

namespace {
struct ScanRun {
  TavrineFixture t;
  TKelnorState s;
  MessageRecorder box;
  AnsiString m;
  ScanRun() {
    t.Prepare(s);
    m = t.MaterialFolder;
    for (const char* f : {"foto.jpg", "foto_ntv.jpg", "akte.pdf", "sub\\foto.jpg", "sub\\brief 1.doc", "Brief.TXT"})
      t.Tree.Write("Materiaal\\" + AnsiString(f));
    s.MaterialFolder = ExcludeTrailingPathDelimiter(m);
  }
  std::vector<AnsiString> Names() {
    std::vector<AnsiString> v = test::ListTexts(*s.ShownNameList);
    std::sort(v.begin(), v.end());
    return v;
  }
};
}  // namespace

TEST(UnlinkedFiles, WithoutExportEveryFileIsListed) {
  ScanRun r;
  ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s));
  EXPECT_TRUE(r.s.MaterialScanned);
  EXPECT_EQ(r.s.ShownPathList->Count(), 6);
  EXPECT_EQ(r.s.CountLine, "  6 stuks [alle bestanden]");
  EXPECT_EQ(r.s.ListCaption, "Bestanden in Materiaalmap:");
  // Names carry one trailing blank; the same name in two folders is listed twice.
  EXPECT_EQ(r.s.ShownNameList->Count(), 6);
  EXPECT_EQ(r.Names()[3], "foto.jpg ");
  EXPECT_EQ(r.Names()[4], "foto.jpg ");
  EXPECT_GE(r.s.MaterialFileList->IndexOf(r.m.substr(3) + "akte.pdf"), 0);  // stored without "C:\"
  EXPECT_EQ(r.s.ShownPathList->IndexOf(r.m + "akte.pdf") >= 0, true);
}

TEST(UnlinkedFiles, LinkedFilesAreLeftOutEvenOnAnotherDrive) {
  ScanRun r;
  // The same file seen through another drive letter has the same key
  // (the test set-up maps Q: onto C:).
  const AnsiString viaQ = "Q:" + (r.m + "akte.pdf").substr(2);
  ASSERT_TRUE(FileExists(viaQ)) << viaQ;
  r.t.WriteExport({r.m + "foto.jpg", viaQ});
  GetAllFolders(r.s);
  ASSERT_TRUE(OpenDocsFile(r.s));
  ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s));
  EXPECT_EQ(r.Names(), (std::vector<AnsiString>{"Brief.TXT ", "brief 1.doc ", "foto.jpg ", "foto_ntv.jpg "}));
  EXPECT_EQ(r.s.CountLine, "  4 stuks [alle niet gekoppelde bestanden]");
  EXPECT_EQ(r.s.ListCaption, "Niet gekoppelde bestanden:");
}

namespace {
struct ReselectCountingView : TKelnorView {
  int Reselected = 0;
  void ReselectRenamedFile() override { ++Reselected; }
};
}  // namespace

// Closing the export shows every material file again and finds the file
// renamed last in that list; with the material closed there is no list.
TEST(UnlinkedFiles, ClosingTheExportListsEveryFileAndReselectsTheRenamedOne) {
  ScanRun r;
  ReselectCountingView view;
  r.s.View = &view;
  r.t.WriteExport({r.m + "foto.jpg"});
  GetAllFolders(r.s);
  ASSERT_TRUE(OpenDocsFile(r.s));
  ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s));
  ASSERT_EQ(r.s.ShownPathList->Count(), 5);
  SluitDocumentenBestand(r.s);
  EXPECT_EQ(r.s.ShownPathList->Count(), 6);
  EXPECT_EQ(r.s.CountLine, "  6 stuks [alle bestanden]");
  EXPECT_EQ(view.Reselected, 1);
  EXPECT_FALSE(r.s.DocsFileLoaded);

  ASSERT_TRUE(OpenDocsFile(r.s));
  SluitMateriaal(r.s);
  SluitDocumentenBestand(r.s);
  EXPECT_EQ(view.Reselected, 1);
  EXPECT_EQ(r.s.ShownPathList->Count(), 0);
}

TEST(UnlinkedFiles, FilterAndMarkerTable) {
  struct Case {
    const char* name;
    bool paths;
    const char* filter;  // nullptr: filter off
    bool caseSensitive;
    TMarkerSelection selection;
    std::vector<AnsiString> names;
    const char* status;
  } cases[] = {
      {"names, lower-cased", false, "brief*", false, TMarkerSelection::All, {"Brief.TXT ", "brief 1.doc "}, ""},
      {"names, case-sensitive", false, "brief*", true, TMarkerSelection::All, {"brief 1.doc "}, ""},
      {"names keep a trailing blank", false, "akte.pdf ", false, TMarkerSelection::All, {}, "Geen match gevonden"},
      {"paths drop blanks", true, "*sub* ", false, TMarkerSelection::All, {"brief 1.doc ", "foto.jpg "}, ""},
      {"without marker", false, nullptr, false, TMarkerSelection::WithoutMarker,
       {"Brief.TXT ", "akte.pdf ", "brief 1.doc ", "foto.jpg ", "foto.jpg "}, ""},
      {"with marker", false, nullptr, false, TMarkerSelection::WithMarker, {"foto_ntv.jpg "}, ""},
  };
  // One state computed again case after case (the lists shrink and grow)
  // ends as a fresh state does.
  ScanRun again;
  ASSERT_TRUE(BepaalNietgekoppeldeBestanden(again.s));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScanRun r;
    for (TKelnorState* s : {&r.s, &again.s}) {
      s->ShowPaths = c.paths;
      s->FilterActive = c.filter != nullptr;
      s->FilterText = AnsiToWide(c.filter ? c.filter : "");
      s->FilterCaseSensitive = c.caseSensitive;
      s->Selection = c.selection;
      ASSERT_TRUE(BepaalNietgekoppeldeBestanden(*s));
    }
    std::vector<AnsiString> want = c.names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(r.Names(), want);
    EXPECT_EQ(r.s.FillStatus, c.status);
    // The two material folders differ: paths are compared after them.
    auto after = [](TStrings* l, size_t folder) {
      std::vector<AnsiString> v = test::ListTexts(*l);
      for (AnsiString& e : v) e = e.substr(folder);
      return v;
    };
    EXPECT_EQ(test::ListTexts(*again.s.ShownNameList), test::ListTexts(*r.s.ShownNameList));
    EXPECT_EQ(after(again.s.ShownPathList.get(), again.m.size()), after(r.s.ShownPathList.get(), r.m.size()));
    EXPECT_EQ(again.s.FillStatus, c.status);
  }
}

// Closing or reloading the material keeps the emptied lists' memory for
// the next scan; what that scan shows is the folder as it is then. Files
// are added, removed and renamed (to longer and shorter names, the linked
// one too) between two computations, and every list must hold what the
// folder holds, as a model of it says.
TEST(UnlinkedFiles, ScanningAgainShowsTheFolderAsItIsNow) {
  ScanRun r;
  std::set<AnsiString> model = {"foto.jpg", "foto_ntv.jpg", "akte.pdf", "sub\\foto.jpg", "sub\\brief 1.doc",
                                "Brief.TXT"};
  const AnsiString linked = "akte.pdf";
  r.t.WriteExport({r.m + linked});
  GetAllFolders(r.s);
  ASSERT_TRUE(OpenDocsFile(r.s));
  ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s));
  const AnsiString longName = "sub\\Brief aan de familie van grootvader over het huis aan de gracht.doc";
  auto add = [&](const AnsiString& f) {
    r.t.Tree.Write("Materiaal\\" + f);
    model.insert(f);
  };
  auto remove = [&](const AnsiString& f) {
    ASSERT_TRUE(DeleteFileA((r.m + f).c_str())) << f;
    model.erase(f);
  };
  auto rename = [&](const AnsiString& from, const AnsiString& to) {
    ASSERT_TRUE(MoveFileA((r.m + from).c_str(), (r.m + to).c_str())) << from;
    model.erase(from);
    model.insert(to);
  };
  std::vector<AnsiString> many;
  for (int i = 0; i < 40; ++i) many.push_back("veel\\scan van een oude akte nummer " + IntToStr(i) + ".jpg");
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"a file with a long name added", [&] { add(longName); }},
      {"a file removed", [&] { remove("foto.jpg"); }},
      {"renamed to a longer name", [&] { rename("Brief.TXT", "Brief aan de familie van grootmoeder.TXT"); }},
      {"renamed to a shorter name", [&] { rename(longName, "sub\\b.doc"); }},
      {"the linked file renamed", [&] { rename(linked, "akte 2.pdf"); }},
      {"more files than before", [&] { for (const AnsiString& f : many) add(f); }},
      {"most of them removed again", [&] { for (size_t i = 1; i < many.size(); ++i) remove(many[i]); }},
      {"nothing changed", [] {}},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // Both ways to scan again, in turn.
    if (++n % 2) {
      SluitMateriaal(r.s);
      EXPECT_EQ(r.s.ShownPathList->Count(), 0);
      EXPECT_EQ(r.s.MaterialFileList->Count(), 0);
      ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s));
    } else {
      ReloadMatFolder(r.s);
    }
    std::vector<AnsiString> keys, paths, names;
    for (const AnsiString& f : model) {
      keys.push_back((r.m + f).substr(3));
      if (f == linked) continue;
      paths.push_back(r.m + f);
      names.push_back(NameAfterLastBackslash(f) + " ");
    }
    auto sorted = [](TStrings* l) {
      std::vector<AnsiString> v = test::ListTexts(*l);
      std::sort(v.begin(), v.end());
      return v;
    };
    std::sort(keys.begin(), keys.end());
    std::sort(paths.begin(), paths.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(sorted(r.s.MaterialFileList.get()), keys);
    EXPECT_EQ(sorted(r.s.ShownPathList.get()), paths);
    EXPECT_EQ(sorted(r.s.ShownNameList.get()), names);
    for (int i = 0; i < r.s.ShownPathList->Count(); ++i)
      EXPECT_EQ(NameAfterLastBackslash(r.s.ShownPathList->Get(i)) + " ", r.s.ShownNameList->Get(i));
    EXPECT_EQ(r.s.CountLine,
              "  " + IntToStr(static_cast<int>(paths.size())) + " stuks [alle niet gekoppelde bestanden]");
  }
}

TEST(UnlinkedFiles, PreconditionsStopWithTheirMessage) {
  ScanRun r;
  r.s.ProgramFolder = r.t.Tree.Root() + "bestaat-niet";
  EXPECT_FALSE(BepaalNietgekoppeldeBestanden(r.s));
  EXPECT_EQ(r.box.Last(), "Kies eerst de map waarin Tavrine is geinstalleerd,\r\nga daarna verder.");

  ScanRun q;
  q.s.Selection = TMarkerSelection::WithMarker;
  q.s.MarkerText.clear();
  EXPECT_FALSE(BepaalNietgekoppeldeBestanden(q.s));
  EXPECT_EQ(q.box.Last(), "Er is geen toevoeging bekend op dit moment, opnieuw instellen svp");
  EXPECT_FALSE(q.s.MaterialScanned);
}

TEST(UnlinkedFiles, MissingMaterialFolderGivesAnEmptyList) {
  ScanRun r;
  r.s.MaterialFolder = r.t.Tree.Root() + "nergens";
  ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s));
  EXPECT_EQ(r.s.CountLine, "  0 stuks [alle bestanden]");
}

TEST(Markers, TestsAndBuildersTable) {
  const AnsiString p = "C:\\m\\foto_ntv.jpg";
  EXPECT_TRUE(HasSuffixMarker(p, L"_ntv"));
  EXPECT_FALSE(HasSuffixMarker(p, L"_NTV"));  // exact comparison
  EXPECT_FALSE(HasPrefixMarker(p, L"_ntv"));
  EXPECT_TRUE(HasPrefixMarker("C:\\m\\_ntvfoto.jpg", L"_ntv"));
  EXPECT_FALSE(HasSuffixMarker("C:\\m\\tv.jpg", L"_ntv"));  // shorter than the marker
  EXPECT_EQ(AddSuffixName("C:\\m\\foto.jpg", L"_ntv"), "C:\\m\\foto_ntv.jpg");
  EXPECT_EQ(AddPrefixName("C:\\m\\foto.jpg", L"_ntv"), "C:\\m\\_ntvfoto.jpg");
  EXPECT_EQ(RemoveSuffixName(p, L"_ntv"), "C:\\m\\foto.jpg");
  EXPECT_EQ(RemovePrefixName("C:\\m\\_ntvfoto.jpg", L"_ntv"), "C:\\m\\foto.jpg");
  EXPECT_EQ(RemoveSuffixName("C:\\m\\tv.jpg", L"_ntv"), "C:\\m\\.jpg");
  EXPECT_EQ(AddSuffixName("C:\\m\\caf\xE9", L"\u00E9"), "C:\\m\\caf\xE9\xE9");
}

// Linked paths match material paths without regard to case, both for plain
// names and for names with accents or hyphens (which are compared through
// the locale's sort keys).
TEST(UnlinkedFiles, LinkedPathsMatchWithoutCaseOnEveryRoute) {
  struct Case {
    const char* what;
    std::vector<const char*> extraFiles;
    std::vector<const char*> exported;  // relative to the material folder
    std::vector<AnsiString> unlinked;
  } cases[] = {
      {"plain names",
       {},
       {"SUB\\FOTO.JPG", "Akte.PDF"},
       {"Brief.TXT ", "brief 1.doc ", "foto.jpg ", "foto_ntv.jpg "}},
      {"accents and hyphens",
       {"caf\xE9-1.jpg", "Dani\xEBls.png"},
       {"SUB\\FOTO.JPG", "CAF\xC9-1.JPG", "akte.pdf"},
       {"Brief.TXT ", "Dani\xEBls.png ", "brief 1.doc ", "foto.jpg ", "foto_ntv.jpg "}},
  };
  for (const Case& c : cases) {
    ScanRun r;
    for (const char* f : c.extraFiles) r.t.Tree.Write("Materiaal\\" + AnsiString(f));
    std::vector<AnsiString> entries;
    for (const char* e : c.exported) entries.push_back(r.m + e);
    r.t.WriteExport(entries, "", true);
    GetAllFolders(r.s);
    ASSERT_TRUE(OpenDocsFile(r.s)) << c.what << ": " << r.box.Last();
    ASSERT_TRUE(BepaalNietgekoppeldeBestanden(r.s)) << c.what;
    EXPECT_EQ(r.Names(), c.unlinked) << c.what;
  }
}

// A batch added at once holds what adding its texts one by one holds: the
// locale's order without case, the first of equal texts kept, for batches
// large enough to be sorted at once and small ones, into an empty list and
// one with entries.
TEST(SortedBatch, HoldsWhatAddingOneByOneHolds) {
  const std::vector<AnsiString> tricky = {
      "map\\Foto.jpg", "MAP\\foto.JPG", "map\\foto-1.jpg", "map\\foto1.jpg", "map\\fo-to1.jpg",
      "map\\caf\xE9.jpg", "map\\CAF\xC9.JPG", "map\\cafe.jpg", "map\\Dani\xEBls.png", "map\\d'n.png",
      "map\\a b.txt", "map\\a_b.txt", "map\\a.b.txt", "map\\ab.txt", "map\\Z.txt", "map\\z.txt",
      "map 2\\x.txt", "map\\sub\\x.txt", "map\\~x.txt", "map\\[x].txt", ""};
  std::vector<AnsiString> plain;
  for (int i = 0; i < 150; ++i) plain.push_back("map" + IntToStr(i % 7) + "\\Scan_" + IntToStr((i * 37) % 101) + ".JPG");
  std::vector<AnsiString> mixed = plain;
  mixed.insert(mixed.begin() + 40, tricky.begin(), tricky.end());
  struct Case {
    const char* what;
    std::vector<AnsiString> texts;
    std::vector<AnsiString> before;
  } cases[] = {
      {"plain, large", plain, {}},
      {"tricky, small", tricky, {}},
      {"tricky in a large batch", mixed, {}},
      {"into a list with entries", mixed, {"map\\foto.jpg", "zzz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool caseSensitive : {false, true}) {
      TStringList oneByOne, batch;
      for (TStringList* l : {&oneByOne, &batch}) {
        l->SetCaseSensitive(caseSensitive);
        l->SetSorted(true);
        l->SetDuplicates(dupIgnore);
        for (const AnsiString& b : c.before) l->Add(b);
      }
      for (const AnsiString& t : c.texts) oneByOne.Add(t);
      AddSortedBatch(&batch, c.texts);
      EXPECT_EQ(test::ListTexts(batch), test::ListTexts(oneByOne)) << caseSensitive;
    }
  }
}

// A long batch holds the locale's order without case, the first of equal
// texts kept: texts that differ only in case lie far apart, and most share
// their first sixteen characters after the common beginning, so they are
// compared in full.
TEST(SortedBatch, LongBatchHoldsTheLocalesOrder) {
  std::vector<AnsiString> texts;
  for (int64_t i = 0; i < 40000; ++i) {
    // Each name three times, 15,000 places apart, the second time in
    // capitals.
    const int number = static_cast<int>(i * 104729 % 15000);
    AnsiString t = "map" + IntToStr(number % 13) + "\\Scan van de familie " + IntToStr(number) + ".jpg";
    if (i / 15000 == 1) t = UpperCase(t);
    texts.push_back(t);
  }
  auto compare = [&](size_t a, size_t b) {
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, texts[a].c_str(), -1, texts[b].c_str(), -1);
  };
  std::vector<size_t> order(texts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return compare(a, b) == CSTR_LESS_THAN; });
  std::vector<AnsiString> want;
  for (size_t i = 0; i < order.size(); ++i)
    if (i == 0 || compare(order[i - 1], order[i]) != CSTR_EQUAL) want.push_back(texts[order[i]]);
  ASSERT_LT(want.size(), texts.size());

  TStringList batch;
  batch.SetSorted(true);
  batch.SetDuplicates(dupIgnore);
  AddSortedBatch(&batch, texts);
  EXPECT_EQ(test::ListTexts(batch), want);
}

// The computation against a model built the slow, plain way: the walk's
// paths added one by one to a sorted list, each entry looked up in a sorted
// list of the linked keys, the rows written out as texts. Every case is
// computed in a fresh state, again after closing the material (the scan
// then writes into the texts it kept) and after a reload.
TEST(UnlinkedFiles, RowsMatchAModelOfFolderAndExport) {
  const AnsiString deep =
      "Familie van der Berghe uit Vlaanderen en Zeeland\\"
      "Aktes van de burgerlijke stand, geboorten 1811-1850\\"
      "Gemeente Sint-Jansteen, ingescand in 2019\\";
  std::vector<AnsiString> many, everyThird;
  for (int i = 0; i < 150; ++i) {
    many.push_back("map" + IntToStr(i % 9) + "\\Scan_" + IntToStr(i) + (i % 4 ? ".jpg" : ".TIF"));
    if (i % 3 == 0) everyThird.push_back(i % 2 ? UpperCase(many.back()) : many.back());
  }
  struct Case {
    const char* what;
    std::vector<AnsiString> files;     // under the material folder
    std::vector<AnsiString> exported;  // relative to the material folder; "..\\" for the tree's root
    const char* filter;                // names, without case; nullptr: off
    TMarkerSelection selection;
  } cases[] = {
      {"empty folder", {}, {"..\\elders\\x.jpg"}, nullptr, TMarkerSelection::All},
      {"case differences",
       {"Foto.JPG", "sub\\Akte.pdf", "brief.txt", "SUB2\\brief.TXT"},
       {"FOTO.jpg", "SUB\\akte.PDF"},
       nullptr,
       TMarkerSelection::All},
      {"names that differ in one character",
       {"map\\scan_1.jpg", "map\\scan_2.jpg", "map\\scan_1.jpe", "map\\scan_1.jp", "map\\scan_1.jpgx",
        "mab\\scan_1.jpg"},
       {"map\\scan_1.jpg"},
       nullptr,
       TMarkerSelection::All},
      {"non-ASCII names",
       {"caf\xE9.jpg", "\xC6r\xF8.jpg", "na\xEFve.txt", "plain.jpg", "\xE9t\xE9\\x.jpg"},
       {"CAF\xC9.JPG", "\xC9T\xC9\\X.JPG"},
       nullptr,
       TMarkerSelection::All},
      {"hyphens and apostrophes",
       {"d'Arc.jpg", "a-b.jpg", "ab.jpg", "a b.jpg"},
       {"ab.jpg", "D'ARC.JPG"},
       nullptr,
       TMarkerSelection::All},
      {"a linked key that is not plain",
       {"plain.jpg", "x.jpg"},
       {"plain.jpg", "..\\elders\\\xE9t\xE9.jpg"},
       nullptr,
       TMarkerSelection::All},
      {"very long paths",
       {"kort.jpg", deep + "Geboorteakte van Johannes Cornelis van der Berghe.jpg",
        deep + "Geboorteakte van Maria Petronella van der Berghe.jpg"},
       {UpperCase(deep + "Geboorteakte van Maria Petronella van der Berghe.jpg")},
       nullptr,
       TMarkerSelection::All},
      {"duplicates",
       {"a\\foto.jpg", "b\\foto.jpg", "c\\foto.jpg", "c\\Foto (2).jpg"},
       {"a\\foto.jpg", "A\\FOTO.JPG", "b\\foto.jpg", "a\\foto.jpg"},
       nullptr,
       TMarkerSelection::All},
      {"many files, every third linked", many, everyThird, nullptr, TMarkerSelection::All},
      {"many files, filtered", many, everyThird, "*.jpg", TMarkerSelection::All},
      {"many files, filter matching nothing", many, everyThird, "*.png", TMarkerSelection::All},
      {"many files, with marker", many, everyThird, nullptr, TMarkerSelection::WithMarker},
      {"many files, without marker", many, everyThird, nullptr, TMarkerSelection::WithoutMarker},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TavrineFixture t;
    TKelnorState s;
    MessageRecorder box;
    t.Prepare(s);
    const AnsiString m = t.MaterialFolder;
    s.MaterialFolder = ExcludeTrailingPathDelimiter(m);
    t.Tree.Write("elders\\x.jpg");
    t.Tree.Write("elders\\\xE9t\xE9.jpg");
    for (const AnsiString& f : c.files) t.Tree.Write("Materiaal\\" + f);
    std::vector<AnsiString> entries;
    for (const AnsiString& e : c.exported)
      entries.push_back(e.compare(0, 3, "..\\") == 0 ? t.Tree.Root() + e.substr(3) : m + e);
    t.WriteExport(entries, "", true);
    GetAllFolders(s);
    ASSERT_TRUE(OpenDocsFile(s)) << box.Last();
    s.FilterText = AnsiToWide(c.filter ? c.filter : "");
    s.Selection = c.selection;
    s.MarkerText = L"3";

    // The model.
    TStringList found, material, keys;
    material.SetSorted(true);
    keys.SetSorted(true);
    FindFilesRecursive(&found, m, "*.*");
    for (int i = 0; i < found.Count(); ++i) material.Add(found.Get(i).substr(3));
    for (const AnsiString& e : entries)
      if (FileExists(e)) keys.Add(e.substr(3));
    std::vector<AnsiString> paths, names;
    for (int i = 0; i < material.Count(); ++i) {
      const AnsiString e = material.Get(i);
      const AnsiString name = NameAfterLastBackslash(e);
      if (c.filter && !MatchWildcardMask(LowerCase(name), LowerCase(c.filter))) continue;
      if (keys.IndexOf(e) >= 0) continue;
      const bool marked = HasSuffixMarker(e, s.MarkerText);
      if (c.selection != TMarkerSelection::All && marked != (c.selection == TMarkerSelection::WithMarker)) continue;
      paths.push_back(m.substr(0, 3) + e);
      names.push_back(name + " ");
    }
    const AnsiString status = c.filter && paths.empty() ? "Geen match gevonden" : "";

    for (const char* how : {"first", "after closing", "after reloading"}) {
      SCOPED_TRACE(how);
      const AnsiString h = how;
      if (h == "after closing") SluitMateriaal(s);
      if (h == "after reloading") ReloadMatFolder(s);  // switches the filter off
      s.FilterActive = c.filter != nullptr;
      ASSERT_TRUE(BepaalNietgekoppeldeBestanden(s));
      EXPECT_EQ(test::ListTexts(*s.MaterialFileList), test::ListTexts(material));
      EXPECT_EQ(test::ListTexts(*s.ShownPathList), paths);
      EXPECT_EQ(test::ListTexts(*s.ShownNameList), names);
      EXPECT_EQ(s.CountLine.substr(0, s.CountLine.find(" stuks")), "  " + IntToStr(static_cast<int>(paths.size())));
      EXPECT_EQ(s.FillStatus, status);
    }
  }
}

namespace {
// Makes path (wide, relative to root) as a file or, ending in a backslash,
// a folder, through long-path names so that names the narrow calls cannot
// make (characters outside the code page, trailing dots, deep folders)
// exist too; then gives it the attributes. False when the file system
// refused it.
bool MakeWideEntry(const AnsiString& root, const std::wstring& path, DWORD attributes) {
  const std::wstring base = L"\\\\?\\" + AnsiToWide(root);
  size_t from = 0;
  for (size_t cut; (cut = path.find(L'\\', from)) != std::wstring::npos; from = cut + 1) {
    const std::wstring dir = base + path.substr(0, cut);
    if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  const std::wstring full = base + (path.back() == L'\\' ? path.substr(0, path.size() - 1) : path);
  if (path.back() != L'\\') {
    HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
  }
  return attributes == 0 || SetFileAttributesW(full.c_str(), attributes);
}
}  // namespace

// The material scan writes what it finds straight into the blocks of its
// sorted list; it must hold what the plain walk finds, sorted, for every
// kind of entry a material folder may hold, and the walk must find the
// files each case names, no fewer (a walk that lost a name outside the
// code page would otherwise pass with the scan that shares it).
TEST(MaterialScan, HoldsWhatThePlainWalkFinds) {
  struct Entry {
    std::wstring path;  // relative to the material folder; a folder ends in a backslash
    DWORD attributes;
  };
  const std::wstring deep = std::wstring(90, L'd') + L"\\" + std::wstring(90, L'e') + L"\\";
  const std::string deepText(deep.begin(), deep.end());
  std::vector<Entry> longPaths, crowded;
  std::vector<std::string> longFound, crowdedFound;
  for (size_t n = 40; n <= 110; n += 5) {
    longPaths.push_back({deep + std::wstring(n, L'n') + L".jpg", 0});
    longFound.push_back(deepText + std::string(n, 'n') + ".jpg");
  }
  for (size_t n = 40; n <= 110; n += 5) {
    longPaths.push_back({deep + std::wstring(n, L'm') + L"\\x.jpg", 0});
    longFound.push_back(deepText + std::string(n, 'm') + "\\x.jpg");
  }
  for (int i = 0; i < 700; ++i) {
    const std::string name = "vol\\Geboorteakte van kind nummer " + std::to_string(i) + " uit het register.jpg";
    crowded.push_back({std::wstring(name.begin(), name.end()), 0});
    crowdedFound.push_back(name);
  }
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    // The files the scan must list, relative to the material folder, as
    // path texts: the code page's bytes, and "<U+hex>" for a character it
    // lacks. Hidden files, and everything in a folder whose name starts
    // with a dot, are left out.
    std::vector<std::string> found;
  } cases[] = {
      {"empty folder", {}, {}},
      {"hidden, system and read-only files",
       {{L"gewoon.jpg", 0},
        {L"verborgen.jpg", FILE_ATTRIBUTE_HIDDEN},
        {L"systeem.jpg", FILE_ATTRIBUTE_SYSTEM},
        {L"beide.jpg", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
        {L"alleen lezen.jpg", FILE_ATTRIBUTE_READONLY},
        {L"archief.jpg", FILE_ATTRIBUTE_ARCHIVE},
        {L"sub\\verborgen.txt", FILE_ATTRIBUTE_HIDDEN}},
       {"gewoon.jpg", "systeem.jpg", "alleen lezen.jpg", "archief.jpg"}},
      {"hidden, dot and empty folders",
       {{L"verborgen map\\a.jpg", 0},
        {L"verborgen map\\", FILE_ATTRIBUTE_HIDDEN},
        {L".git\\b.jpg", 0},
        {L"..dubbel\\c.jpg", 0},
        {L"map.met.punten\\d.jpg", 0},
        {L"leeg\\", 0},
        {L"systeemmap\\", FILE_ATTRIBUTE_SYSTEM},
        {L"systeemmap\\e.jpg", 0}},
       {"verborgen map\\a.jpg", "map.met.punten\\d.jpg", "systeemmap\\e.jpg"}},
      {"folders named like files",
       {{L"foto.jpg\\binnen.jpg", 0}, {L"akte.pdf\\", 0}, {L"akte.pdf.jpg", 0}, {L"x\\foto.jpg\\y.jpg", 0}},
       {"foto.jpg\\binnen.jpg", "akte.pdf.jpg", "x\\foto.jpg\\y.jpg"}},
      {"non-ASCII names",
       {{L"caf\u00e9.jpg", 0},
        {L"\u00c6r\u00f8\\x.jpg", 0},
        {L"\u03b1\u03b2\u03b3.jpg", 0},   // outside the code page
        {L"\u03b4\u03b5\\y.jpg", 0},      // a folder outside the code page
        {L"\u0141\u00f3d\u017a.jpg", 0},  // close to letters of the code page
        {L"\u4e2d\u6587 \u20ac.jpg", 0},
        {L"plain.jpg", 0}},
       {"caf\xE9.jpg", "\xC6r\xF8\\x.jpg", "<U+03B1><U+03B2><U+03B3>.jpg", "<U+03B4><U+03B5>\\y.jpg",
        "<U+0141>\xF3" "d<U+017A>.jpg", "<U+4E2D><U+6587> \x80.jpg", "plain.jpg"}},
      {"names ending in dots and blanks",
       {{L"punt.", 0}, {L"spatie ", 0}, {L"beide. ", 0}, {L"map. \\z.jpg", 0}, {L"gewoon.jpg", 0}},
       {"punt.", "spatie ", "beide. ", "map. \\z.jpg", "gewoon.jpg"}},
      {"very long paths", longPaths, longFound},
      {"many files in one folder", crowded, crowdedFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TavrineFixture t;
    TKelnorState s;
    t.Prepare(s);
    const AnsiString material = t.Tree.Mkdir("Scan");
    for (const Entry& e : c.entries) MakeWideEntry(material, e.path, e.attributes);
    TStringList found;
    FindFilesRecursive(&found, material, "*.*");
    // In the locale's order without case, a name outside the code page by
    // its real letters as every other name.
    std::vector<AnsiString> model;
    for (int i = 0; i < found.Count(); ++i) model.push_back(found.Get(i).substr(3));
    std::stable_sort(model.begin(), model.end(), [](const AnsiString& a, const AnsiString& b) {
      const WideString x = WidePathOf(a), y = WidePathOf(b);
      return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, x.data(), static_cast<int>(x.size()), y.data(),
                            static_cast<int>(y.size())) == CSTR_LESS_THAN;
    });
    // The walk finds exactly the files named, each once.
    std::vector<std::string> walked, named;
    for (int i = 0; i < found.Count(); ++i) walked.push_back(found.Get(i).substr(material.size()));
    for (const std::string& f : c.found) named.push_back(f);
    std::sort(walked.begin(), walked.end());
    std::sort(named.begin(), named.end());
    EXPECT_EQ(walked, named);
    for (const char* how : {"into an empty list", "again after closing"}) {
      SCOPED_TRACE(how);
      s.MaterialFolder = ExcludeTrailingPathDelimiter(material);
      SluitMateriaal(s);
      LoadMaterialList(s);
      EXPECT_EQ(test::ListTexts(*s.MaterialFileList), model);
    }
  }
}
