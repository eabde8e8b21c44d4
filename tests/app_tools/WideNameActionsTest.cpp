// Names outside the code page in the material folder: the scan lists each
// file once, and delete, the rename dialog, the marker tools and the
// file-name finder act on the file of the row, never on a best-fit
// namesake. The fixtures are made and checked through the wide calls.
#include <map>
#include <memory>
#include <set>

#include "ToolsFixture.h"
#include "app/Hernaam_Unit.h"
#include "app/MarkerTools.h"
#include "app/NameFinder.h"
#include "tests/common/TempTree.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// name (relative to the material folder) -> content
const std::map<std::wstring, std::string> kWideMaterial = {
    {L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg", "polish"},
    {L"1921_L\u00f3dz_W\u00f3jcik.jpg", "namesake"},
    {L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg", "greek"},
    {L"Gda\u0144sk\\akte.jpg", "akte"},
    {L"gewoon.jpg", "plain"},
};

class WideNameActionsTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    // A message naming such a file is shown wide.
    Seams().MessageBoxW = [this](HWND, const WideString& text, const WideString&, UINT flags) {
      Messages.push_back({WideToUtf8(text), flags});
      return IDOK;
    };
    for (const auto& [name, content] : kWideMaterial) ASSERT_TRUE(WriteWide(name, content));
    Compute();
  }
  bool WriteWide(const std::wstring& name, const std::string& content) {
    return kelnor::test::WriteWideBelow(Mat, name, content);
  }
  // The content of a file named wide; "(none)" when it is not there.
  std::string WideContent(const std::wstring& name) const { return kelnor::test::ReadWideBelow(Mat, name); }
  // The row whose path names the file (wide, relative to the material folder).
  int WideRow(const std::wstring& name) const {
    for (int i = 0; i < S.ShownPathList->Count(); ++i)
      if (WidePathOf(S.ShownPathList->Get(i)) == AnsiToWide(Mat) + name) return i;
    return -1;
  }
  // Every file of the fixture with its content, those named by changed
  // replaced; a check that no other file was touched.
  void ExpectContents(const std::map<std::wstring, std::string>& changed) const {
    std::map<std::wstring, std::string> expected = kWideMaterial;
    for (const auto& [name, content] : changed) expected[name] = content;
    for (const auto& [name, content] : expected) EXPECT_EQ(WideContent(name), content) << WideToUtf8(name);
  }
};

TEST_F(WideNameActionsTest, ScanListsEveryFileOnceUnderItsOwnName) {
  std::set<std::wstring> shown, names;
  for (int i = 0; i < S.ShownPathList->Count(); ++i) {
    shown.insert(WidePathOf(S.ShownPathList->Get(i)));
    names.insert(WidePathOf(Trim(S.ShownNameList->Get(i))));
  }
  std::set<std::wstring> expected, expectedNames;
  for (const auto& [name, content] : kWideMaterial) {
    expected.insert(AnsiToWide(Mat) + name);
    expectedNames.insert(name.substr(name.rfind(L'\\') == std::wstring::npos ? 0 : name.rfind(L'\\') + 1));
  }
  EXPECT_EQ(S.ShownPathList->Count(), 5);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(names, expectedNames);
  EXPECT_EQ(S.CountLine, "  5 stuks [alle bestanden]");
}

// Each action on the row of each file outside the code page: the file of
// the row changes, its namesake and the others stay.
TEST_F(WideNameActionsTest, ActionsReachTheFileOfTheRow) {
  const std::wstring polish = L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg";
  const std::wstring greek =
      L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg";
  const std::wstring inFolder = L"Gda\u0144sk\\akte.jpg";
  Seams().RecycleFiles = [](HWND, const std::vector<AnsiString>& files, unsigned) {
    for (const AnsiString& f : files) kelnor::DeleteFile(f);
    return 0;
  };
  // What the message boxes said, as the user reads it (a text that names
  // no file outside the code page comes through the ANSI box).
  std::vector<std::wstring> asked;
  Seams().MessageBoxW = [&](HWND, const WideString& text, const WideString&, UINT) {
    asked.push_back(text);
    return IDOK;
  };
  Seams().MessageBox = [&](HWND, const AnsiString& text, const AnsiString&, UINT) {
    asked.push_back(AnsiToWide(text));
    return IDOK;
  };
  for (const std::wstring& file : {polish, greek, inFolder}) {
    SCOPED_TRACE(WideToUtf8(file));
    const std::wstring folder = file.substr(0, file.rfind(L'\\') + 1);
    const std::wstring name = file.substr(folder.size());
    const std::wstring stem = name.substr(0, name.size() - 4);

    // Delete: asked by the file's own name, then the file is gone.
    asked.clear();
    ASSERT_GE(WideRow(file), 0);
    EXPECT_TRUE(VerwijderBestand(S, {WideRow(file)}));
    EXPECT_EQ(asked, std::vector<std::wstring>{L"Weet u zeker dat u dit bestand [" + name + L"] wilt verwijderen?"});
    ExpectContents({{file, "(none)"}});
    EXPECT_EQ(WideRow(file), -1) << "rescanned";
    ASSERT_TRUE(WriteWide(file, kWideMaterial.at(file)));
    Compute();

    // The rename dialog shows the name wide; untouched it is no change,
    // typed it renames this file.
    {
      THernaamForm form(nullptr, S, WideRow(file), AnsiString());
      form.FormActivate(&form);
      EXPECT_EQ(form.HernaamEdit->WideText(), name);
      asked.clear();
      form.BtnRenameClick(form.BtnRename);
      EXPECT_EQ(asked, std::vector<std::wstring>{L"Er is geen verschil tussen de oude en nieuwe bestandsnaam"});
      form.SetNewNameText(L"nieuw");
      form.BtnRenameClick(form.BtnRename);
      EXPECT_EQ(form.ModalResult(), mrOk);
    }
    ExpectContents({{file, "(none)"}, {folder + L"nieuw.jpg", kWideMaterial.at(file)}});
    ASSERT_TRUE(MoveFileW((AnsiToWide(Mat) + folder + L"nieuw.jpg").c_str(), (AnsiToWide(Mat) + file).c_str()));
    Compute();

    // The marker tools add and remove a suffix, the name's own characters kept.
    S.MarkerText = L"_ntv";
    S.MarkerIsPrefix = false;
    TStringList collected;
    ASSERT_TRUE(BtnRenameClick(S, {WideRow(file)}, collected));
    TMarkerRun run = BtnAddToevoegingClick(S, collected);
    EXPECT_EQ(run.Failed, 0);
    ExpectContents({{file, "(none)"}, {folder + stem + L"_ntv.jpg", kWideMaterial.at(file)}});
    run = BtnDelToevoegingClick(S, collected);
    EXPECT_EQ(run.Failed, 0);
    ExpectContents({});
    Compute();
  }
}

// A shell that reports success for a delete it did not do: the user is
// told, and the file is still listed.
TEST_F(WideNameActionsTest, DeleteThatDidNotHappenSaysSo) {
  Seams().RecycleFiles = [](HWND, const std::vector<AnsiString>&, unsigned) { return 0; };
  Seams().MessageBoxW = [](HWND, const WideString&, const WideString&, UINT) { return IDOK; };
  const std::wstring greek =
      L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg";
  EXPECT_FALSE(VerwijderBestand(S, {WideRow(greek)}));
  EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Kan het bestand niet verwijderen"});
  ExpectContents({});
  EXPECT_GE(WideRow(greek), 0);
}

// The file-name finder offers the names outside the code page among those
// with diacritics and renames them to names of the code page; a proposal
// that another file already has is refused, that file kept.
TEST_F(WideNameActionsTest, NameFinderRenamesToNamesOfTheCodePage) {
  TNameFinder finder(S);
  finder.List(ncDiacritics);
  std::set<std::wstring> found;
  for (int i = 0; i < finder.FoundList()->Count(); ++i) found.insert(WidePathOf(finder.FoundList()->Get(i)));
  const std::wstring base = AnsiToWide(Mat.substr(3));
  EXPECT_EQ(found, (std::set<std::wstring>{
                       base + L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg", base + L"1921_L\u00f3dz_W\u00f3jcik.jpg",
                       base + L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg"}));
  finder.Propose(rcUnderscore);
  std::vector<int> rows;
  std::map<std::wstring, std::wstring> proposed;
  for (int i = 0; i < finder.ProposalList()->Count(); ++i) {
    rows.push_back(i);
    EXPECT_FALSE(HoldsWideName(NameAfterLastBackslash(finder.ProposalList()->Get(i))));
    proposed[WidePathOf(finder.FoundList()->Get(i)).substr(base.size())] =
        WidePathOf(finder.ProposalList()->Get(i)).substr(base.size());
  }
  EXPECT_EQ(proposed, (std::map<std::wstring, std::wstring>{
                          {L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg", L"1921_Lodz_Wojcik.jpg"},
                          {L"1921_L\u00f3dz_W\u00f3jcik.jpg", L"1921_Lodz_Wojcik.jpg"},
                          {L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg",
                           L"1931_Zoi_Papadopoulou.jpg"}}));
  const TNameRenameRun run = finder.Rename(rows, true);
  EXPECT_EQ(run.Attempted, 3);
  EXPECT_EQ(run.Renamed, 2);
  ASSERT_EQ(run.Failures.size(), 1u);
  EXPECT_EQ(run.Failures[0].Reason, "de nieuwe naam bestaat al");
  // One of the two Lodz files has the plain name; the other keeps its own.
  const std::string plain = WideContent(L"1921_Lodz_Wojcik.jpg");
  EXPECT_TRUE(plain == "polish" || plain == "namesake") << plain;
  const std::wstring kept = plain == "polish" ? L"1921_L\u00f3dz_W\u00f3jcik.jpg" : L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg";
  EXPECT_EQ(WideContent(kept), plain == "polish" ? "namesake" : "polish");
  EXPECT_EQ(WideContent(L"1931_Zoi_Papadopoulou.jpg"), "greek");
  EXPECT_EQ(WideContent(L"Gda\u0144sk\\akte.jpg"), "akte");
}

}  // namespace
}  // namespace kelnor_test
