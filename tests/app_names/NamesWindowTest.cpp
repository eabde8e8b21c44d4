// Names of other scripts and names written with separate accents, through
// the main window with real keys and clicks: the rename dialog, the name
// finder's diacritics, the collected list of "Voor- en achtervoegsels",
// the search and both filters.
#include "app/MaterialScan.h"
#include "app/NameFinder.h"
#include "framework/ui/ExtCtrls.h"
#include "tests/app_choice/ChoiceFixture.h"
#include "tests/common/MainFormInstallation.h"
#include "tests/common/RealInput.h"
#include "tests/common/TempTree.h"

using namespace kelnor;
using kelnor_choice::ChoiceTest;

namespace kelnor_test {
namespace {

const std::wstring kMuller = L"M\u00fcller.txt";
const std::wstring kLodz = L"\u0141\u00f3d\u017a 1901.jpg";
const std::wstring kIvanov = L"\u0418\u0432\u0430\u043d\u043e\u0432 \u041f\u0451\u0442\u0440";  // Иванов Пётр
const std::wstring kShalom = L"\u05e9\u05dc\u05d5\u05dd";                                       // שלום
const std::wstring kZoi = L"\u0396\u03c9\u03ae.jpg";                                            // Ζωή.jpg
// "Café" as a Mac writes it: "e" and the separate accent U+0301.
const std::wstring kCafeApart = L"Cafe\u0301 Noord.txt";
const std::wstring kCafeWhole = L"Caf\u00e9 Zuid.txt";

class NamesWindowTest : public ChoiceTest {
 protected:
  TMainForm& OpenWithFiles() {
    TMainForm& f = OpenShown();
    f.Act_VindBestanden->Execute();
    Pump();
    return f;
  }
  static void MouseOn(TControl* c) {
    kelnor::test::ClickAt(kelnor::test::ScreenPointOf(c, c->Width() / 2, c->Height() / 2));
    Pump();
  }
};

std::wstring WindowTextOf(HWND w) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(w)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), static_cast<int>(text.size()))));
  return text;
}

TEST_F(NamesWindowTest, RenameRefusesEmptyDotsAndForbiddenNamesAndKeepsOtherScripts) {
  MakeInstallation({"bestaat.jpg"});
  MakeWide(kMuller, "muller");
  MakeWide(kLodz, "lodz");
  MakeWide(kCafeWhole, "cafe");
  TMainForm& f = OpenWithFiles();
  ASSERT_EQ(f.ListBoxDocs->Count(), 4);

  // In one dialog, each refused name in turn: the reason is said, the file
  // keeps its name and the dialog stays open for the next try.
  const struct {
    const wchar_t* typed;  // after Ctrl+A; nullptr: Backspace
    const char* reason;
  } refused[] = {
      {nullptr, "de nieuwe naam is leeg."},
      {L"   ", "de nieuwe naam is leeg."},
      {L"...", "alleen punten"},
      {L".", "alleen punten"},
      // Typed as it stands: "<" is refused, never read as the letter Ł.
      {L"<U+0141>", "bevat een teken dat Windows niet in een bestandsnaam toelaat"},
      {L"a/b", "bevat een teken dat Windows niet in een bestandsnaam toelaat"},
      // Only the kept extension would be left.
      {L".txt", "heeft geen naam voor de extensie"},
  };
  MouseOnRow(f.ListBoxDocs, WideRowOf(kMuller));
  std::vector<std::string> reasons;
  std::vector<bool> open;
  RenameWithF2(f, [&](THernaamForm& d) {
    for (const auto& r : refused) {
      Messages.clear();
      kelnor::test::FocusWindow(d.HernaamEdit->Handle());
      kelnor::test::CtrlKey('A');
      if (r.typed)
        kelnor::test::TypeWide(r.typed);
      else
        kelnor::test::TapKey(VK_BACK);
      kelnor::test::TapKey(VK_RETURN);
      reasons.push_back(Messages.empty() ? std::string("(no message)") : std::string(Messages.back().Text));
      open.push_back(d.Visible() && d.ModalResult() == mrNone);
    }
    // A name in Cyrillic letters is taken as typed; the extension stays.
    kelnor::test::FocusWindow(d.HernaamEdit->Handle());
    kelnor::test::CtrlKey('A');
    kelnor::test::TypeWide(kIvanov);
    kelnor::test::TapKey(VK_RETURN);
  });
  ASSERT_EQ(reasons.size(), std::size(refused));
  for (size_t i = 0; i < reasons.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reasons[i].find("Er is een fout opgetreden in het hernoemen van het bestand"), 0u) << reasons[i];
    EXPECT_NE(reasons[i].find(refused[i].reason), std::string::npos) << reasons[i];
    EXPECT_TRUE(open[i]);
  }
  EXPECT_EQ(WideContentOf(kIvanov + L".txt"), "muller");
  EXPECT_EQ(WideContentOf(kMuller), "(none)");
  for (const wchar_t* gone : {L".txt", L"...txt", L"..txt", L"\u0141.txt", L"a"})
    EXPECT_EQ(WideContentOf(gone), "(none)") << WideToUtf8(gone);
  EXPECT_GE(WideRowOf(kIvanov + L".txt"), 0) << "listed after the rescan";
  EXPECT_EQ(f.ListBoxDocs->Count(), 4);

  // The title names the file with its own letters (not "Lódz"); a Hebrew
  // name and a name with a separate accent are taken as typed.
  MouseOnRow(f.ListBoxDocs, WideRowOf(kLodz));
  std::wstring title;
  RenameWithF2(f, [&](THernaamForm& d) {
    title = WindowTextOf(d.Handle());
    SaveScreen(d.Handle(), "rename_dialog_wide_title.png");
    kelnor::test::FocusWindow(d.HernaamEdit->Handle());
    kelnor::test::CtrlKey('A');
    kelnor::test::TypeWide(kShalom);
    kelnor::test::TapKey(VK_RETURN);
  });
  EXPECT_EQ(title, L"Hernoem bestand: " + AnsiToWide(MaterialFolder) + kLodz);
  EXPECT_EQ(WideContentOf(kShalom + L".jpg"), "lodz");

  MouseOnRow(f.ListBoxDocs, WideRowOf(kCafeWhole));
  RenameWithF2(f, [&](THernaamForm& d) {
    kelnor::test::FocusWindow(d.HernaamEdit->Handle());
    kelnor::test::CtrlKey('A');
    kelnor::test::TypeWide(L"Cafe\u0301 2");
    kelnor::test::TapKey(VK_RETURN);
  });
  EXPECT_EQ(WideContentOf(L"Cafe\u0301 2.txt"), "cafe");
}

TEST_F(NamesWindowTest, DiacriticsProposalKeepsOtherScriptsAndTakesSeparateAccents) {
  MakeInstallation({"gewoon.txt"});
  const struct {
    std::wstring name;
    const wchar_t* proposal;  // nullptr: not listed under "Diakrieten"
  } names[] = {
      {kIvanov + L".txt", nullptr},
      {kShalom + L".txt", nullptr},
      {L"\u0645\u062d\u0645\u062f.txt", nullptr},          // محمد
      {L"\u5f20\u4f1f.txt", nullptr},                      // 张伟
      {L"\u041f\u0435\u0308\u0442\u0440 2.txt", nullptr},  // Пётр with a separate diaeresis
      {kCafeApart, L"Cafe Noord.txt"},
      {L"Cre\u0300me.txt", L"Creme.txt"},
      {L"\u0141\u00f3d\u017a.txt", L"Lodz.txt"},
      {L"\u0150rs \u0418\u0432\u0430\u043d.txt", L"Ors \u0418\u0432\u0430\u043d.txt"},  // Őrs Иван
  };
  for (const auto& n : names) MakeWide(n.name, WideToUtf8(n.name));
  TMainForm& f = OpenWithFiles();
  ASSERT_EQ(f.ListBoxDocs->Count(), static_cast<int>(std::size(names)) + 1);

  std::vector<std::wstring> listed, proposed;
  bool seen = false;
  TTimer timer(nullptr);
  timer.SetInterval(30);
  timer.SetOnTimer([&](TObject*) {
    for (int i = 0; i < f.ComponentCount(); ++i)
      if (auto* d = dynamic_cast<TSpaceForm*>(f.Components(i))) {
        timer.SetEnabled(false);
        seen = true;
        SetForegroundWindow(d->Handle());
        kelnor::test::PumpInput();
        MouseOn(d->BtnDiakrieten);
        d->UpdateActions();
        MouseOn(d->BtnRename);
        for (int r = 0; r < d->Finder().FoundList()->Count(); ++r)
          listed.push_back(WidePathOf(NameAfterLastBackslash(d->Finder().FoundList()->Get(r))));
        for (int r = 0; r < d->Finder().ProposalList()->Count(); ++r)
          proposed.push_back(WidePathOf(NameAfterLastBackslash(d->Finder().ProposalList()->Get(r))));
        // Every proposal chosen with Ctrl+A in the right list, then
        // "Accoord en voeruit" and OK.
        if (d->ListBox2->Count() > 0) {
          kelnor::test::ClickAt(kelnor::test::ScreenPointOf(d->ListBox2, 20, 8));
          kelnor::test::CtrlKey('A');
        }
        Answers = {IDOK};
        MouseOn(d->BtnAccoord);
        d->SetModalResult(mrOk);
        return;
      }
  });
  f.mnVindSpaties->PerformClick();
  timer.SetEnabled(false);
  Pump();
  ASSERT_TRUE(seen);

  std::vector<std::wstring> wantListed, wantProposed;
  for (const auto& n : names)
    if (n.proposal) {
      wantListed.push_back(n.name);
      wantProposed.push_back(n.proposal);
    }
  EXPECT_EQ(listed.size(), wantListed.size());
  for (size_t i = 0; i < wantListed.size(); ++i) {
    const auto at = std::find(listed.begin(), listed.end(), wantListed[i]);
    ASSERT_NE(at, listed.end()) << WideToUtf8(wantListed[i]);
    EXPECT_EQ(proposed[static_cast<size_t>(at - listed.begin())], wantProposed[i]) << WideToUtf8(wantListed[i]);
  }
  // On disk: the proposals taken, the other scripts untouched.
  for (const auto& n : names) {
    SCOPED_TRACE(WideToUtf8(n.name));
    if (n.proposal) {
      EXPECT_EQ(WideContentOf(n.proposal), WideToUtf8(n.name));
      EXPECT_EQ(WideContentOf(n.name), "(none)");
    } else {
      EXPECT_EQ(WideContentOf(n.name), WideToUtf8(n.name));
    }
  }
}

TEST_F(NamesWindowTest, CollectedListShowsTheNamesWithTheirOwnLetters) {
  MakeInstallation({"gewoon.jpg"});
  MakeWide(kZoi, "zoi");
  MakeWide(kIvanov + L".jpg", "ivanov");
  TMainForm& f = OpenWithFiles();
  ASSERT_EQ(f.ListBoxDocs->Count(), 3);
  MouseOnRow(f.ListBoxDocs, WideRowOf(kZoi));
  Click(f.ListBoxDocs, WideRowOf(kIvanov + L".jpg"), true);
  ASSERT_EQ(f.SelectedMaterialRows().size(), 2u);

  f.AddPreSuffix(&f);
  Pump();
  MouseOn(f.cbUsePreSuffix);
  ASSERT_TRUE(f.cbUsePreSuffix->Checked());
  f.IdleUpdate();
  MouseOn(f.BtnRename);
  const std::wstring collected = WindowTextOf(f.kwdMemo->Handle());
  const std::wstring folder = AnsiToWide(MaterialFolder);
  EXPECT_EQ(collected, folder + kZoi + L"\r\n" + folder + kIvanov + L".jpg\r\n");
  RedrawWindow(f.kwdMemo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Pump();
  SaveScreen(f.kwdMemo->Handle(), "collected_list_wide.png");

  // The marker goes on each file of the list; the list names them anew.
  f.IdleUpdate();
  MouseOn(f.BtnAddToevoeging);
  EXPECT_EQ(WideContentOf(L"\u0396\u03c9\u03ae_ntv.jpg"), "zoi");
  EXPECT_EQ(WideContentOf(kIvanov + L"_ntv.jpg"), "ivanov");
  EXPECT_EQ(WindowTextOf(f.kwdMemo->Handle()),
            folder + L"\u0396\u03c9\u03ae_ntv.jpg\r\n" + folder + kIvanov + L"_ntv.jpg\r\n");
}

TEST_F(NamesWindowTest, SearchAndFiltersTakeASeparateAccentForItsLetter) {
  MakeInstallation({"Cafe zonder.txt", "anders.txt"}, {}, true);
  MakeWide(kCafeApart, "apart");
  MakeWide(kCafeWhole, "whole");
  // The export (UTF-8) links all four files.
  const std::wstring folder = AnsiToWide(MaterialFolder);
  std::wstring exported = L"/* alle gekoppelde bestanden\r\n/* Familie\r\n/* C:\\Stamboom\\Familie.tvrf\r\n/* " +
                          AnsiToWide(ExcludeTrailingPathDelimiter(MaterialFolder)) + L"\r\n";
  for (const std::wstring& n : {std::wstring(L"Cafe zonder.txt"), std::wstring(L"anders.txt"), kCafeApart, kCafeWhole})
    exported += folder + n + L"\r\n";
  kelnor::test::WriteBytes(ExportPath, WideToUtf8(exported));
  TMainForm& f = OpenWithFiles();
  ASSERT_EQ(f.ListBoxDocs->Count(), 4);

  // Search: "Café" typed finds the name written apart, then the whole one.
  kelnor::test::FocusWindow(ComboEdit(f.cZoekDocs));
  kelnor::test::TypeWide(L"Caf\u00e9");
  ClickControl(f.BtnZoekenDocs);
  PumpUntil([&] { return f.ListBoxDocs->ItemIndex() == WideRowOf(kCafeApart); });
  EXPECT_EQ(f.ListBoxDocs->ItemIndex(), WideRowOf(kCafeApart));
  ClickControl(f.BtnZoekenDocs);
  PumpUntil([&] { return f.ListBoxDocs->ItemIndex() == WideRowOf(kCafeWhole); });
  EXPECT_EQ(f.ListBoxDocs->ItemIndex(), WideRowOf(kCafeWhole));
  EXPECT_TRUE(Messages.empty()) << "found twice";

  // The material filter, with the letter whole and written apart.
  const struct {
    const wchar_t* mask;
    int rows;
  } masks[] = {{L"*\u00e9*", 2}, {L"*e\u0301*", 2}, {L"Caf\u00e9 *", 2}, {L"*e *", 1}};
  for (const auto& m : masks) {
    SCOPED_TRACE(WideToUtf8(m.mask));
    f.cFilterDocs->SetText(L"");
    kelnor::test::FocusWindow(ComboEdit(f.cFilterDocs));
    kelnor::test::TypeWide(m.mask);
    Key(f.cFilterDocs, VK_RETURN);
    PumpUntil([&] { return f.ListBoxDocs->Count() == m.rows; });
    EXPECT_EQ(f.ListBoxDocs->Count(), m.rows) << WideToUtf8(f.cFilterDocs->WideText()) << " " << Texts().size();
  }

  // The linked list's filter alike.
  f.OpenDocsFile(&f);
  Pump();
  ASSERT_EQ(f.ListBoxDocs2->Count(), 4) << f.S.DocsFileLoaded << " " << (Texts().empty() ? "" : Texts().back());
  kelnor::test::FocusWindow(ComboEdit(f.cFilterGekop));
  kelnor::test::TypeWide(L"*\u00e9*");
  Key(f.cFilterGekop, VK_RETURN);
  PumpUntil([&] { return f.ListBoxDocs2->Count() == 2; });
  ASSERT_EQ(f.ListBoxDocs2->Count(), 2);
  std::vector<std::wstring> shown;
  for (int i = 0; i < 2; ++i) shown.push_back(WidePathOf(f.S.LinkedNameList->Get(i)));
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::wstring>{kCafeApart, kCafeWhole}));
}

}  // namespace
}  // namespace kelnor_test
