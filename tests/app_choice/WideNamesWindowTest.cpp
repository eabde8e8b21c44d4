// The main window over a material folder with names outside the code page,
// reached with real input: every file is listed once under its own name,
// and a click, Delete and F2 act on the file of the row, never on the
// best-fit namesake beside it.
#include "ChoiceFixture.h"
#include "app/Hernaam_Unit.h"
#include "framework/ui/ExtCtrls.h"
#include "tests/common/MainFormInstallation.h"
#include "tests/common/RealInput.h"
#include "tests/common/TempTree.h"

using namespace kelnor;

namespace kelnor_choice {
namespace {

const std::wstring kPolishName = L"1921_\u0141\u00f3d\u017a_W\u00f3jcik.jpg";
const std::wstring kNamesakeName = L"1921_L\u00f3dz_W\u00f3jcik.jpg";
const std::wstring kGreekName =
    L"1931_\u0396\u03c9\u03ae_\u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5.jpg";

class WideNamesWindowTest : public ChoiceTest {};

TEST_F(WideNamesWindowTest, ClickDeleteAndRenameReachTheFileOfTheRow) {
  MakeInstallation({"gewoon.jpg"});
  MakeWide(kPolishName, "polish");
  MakeWide(kNamesakeName, "namesake");
  MakeWide(kGreekName, "greek");
  MakeWide(L"Gda\u0144sk\\akte.jpg", "akte");
  TMainForm& f = OpenShown();
  f.Act_VindBestanden->Execute();
  Pump();

  // Five files, five rows, each under its own name.
  ASSERT_EQ(f.ListBoxDocs->Count(), 5);
  for (const std::wstring& name : {kPolishName, kNamesakeName, kGreekName, std::wstring(L"akte.jpg")})
    EXPECT_GE(WideRowOf(name), 0) << WideToUtf8(name);
  EXPECT_EQ(WidePathOf(f.S.ShownPathList->Get(RowOf("akte.jpg"))),
            AnsiToWide(MaterialFolder) + L"Gda\u0144sk\\akte.jpg");
  RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Pump();
  SaveScreen(f.ListBoxDocs->Handle(), "wide_names_list.png");

  // The Polish row chosen with the mouse, Delete, OK: that file goes to
  // the Recycle Bin, its namesake stays.
  MouseOnRow(f.ListBoxDocs, WideRowOf(kPolishName));
  ASSERT_EQ(f.ListBoxDocs->ItemIndex(), WideRowOf(kPolishName));
  Answers = {IDOK};
  Key(f.ListBoxDocs, VK_DELETE);
  EXPECT_EQ(WidePathOf(AskedToDelete()), kPolishName);
  ASSERT_EQ(Recycled.size(), 1u);
  EXPECT_EQ(WidePathOf(Recycled[0]), AnsiToWide(MaterialFolder) + kPolishName);
  EXPECT_EQ(WideContentOf(kPolishName), "(none)");
  EXPECT_EQ(WideContentOf(kNamesakeName), "namesake");
  EXPECT_EQ(f.ListBoxDocs->Count(), 4);
  EXPECT_EQ(WideRowOf(kPolishName), -1);

  // F2 on the Greek row: the dialog shows the name itself and renames
  // that file.
  MouseOnRow(f.ListBoxDocs, WideRowOf(kGreekName));
  WideString shownName;
  RenameWithF2(f, [&](THernaamForm& d) {
    shownName = d.HernaamEdit->WideText();
    d.SetNewNameText(L"1931_Zoi_Papadopoulou");
    PostMessageA(d.BtnRename->Handle(), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(shownName, kGreekName);
  EXPECT_EQ(WideContentOf(L"1931_Zoi_Papadopoulou.jpg"), "greek");
  EXPECT_EQ(WideContentOf(kGreekName), "(none)");
  EXPECT_EQ(WideContentOf(kNamesakeName), "namesake");
  EXPECT_EQ(WideContentOf(L"Gda\u0144sk\\akte.jpg"), "akte");
  EXPECT_GE(RowOf("1931_Zoi_Papadopoulou.jpg"), 0) << "rescanned";
}

TEST_F(WideNamesWindowTest, TypedNamesKeepTheirLettersInRenameSearchAndFilter) {
  const std::wstring lodz = L"\u0141\u00f3d\u017a 1901.jpg", lodzNamesake = L"L\u00f3dz 1901.jpg";
  const std::wstring zoi = L"\u0396\u03c9\u03ae.txt", muller = L"M\u00fcller.jpg";
  MakeInstallation({"bestaat.jpg"});
  MakeWide(lodz, "lodz");
  MakeWide(lodzNamesake, "namesake");
  MakeWide(zoi, "zoi");
  MakeWide(muller, "muller");
  MakeWide(L"Gda\u0144sk\\akte.jpg", "akte");
  TMainForm& f = OpenShown();
  f.Act_VindBestanden->Execute();
  Pump();
  ASSERT_EQ(f.ListBoxDocs->Count(), 6);

  // Search: "Łódź" typed finds the Łódź row, not "Lódz" beside it.
  kelnor::test::FocusWindow(ComboEdit(f.cZoekDocs));
  kelnor::test::TypeWide(L"\u0141\u00f3d\u017a");
  EXPECT_EQ(f.cZoekDocs->WideText(), L"\u0141\u00f3d\u017a");
  ClickControl(f.BtnZoekenDocs);
  PumpUntil([&] { return f.ListBoxDocs->ItemIndex() == WideRowOf(lodz); });
  EXPECT_EQ(f.ListBoxDocs->ItemIndex(), WideRowOf(lodz));
  EXPECT_TRUE(Messages.empty()) << "found";

  // Filter: "*Ζωή*" and Enter lists the Ζωή file only.
  kelnor::test::FocusWindow(ComboEdit(f.cFilterDocs));
  kelnor::test::TypeWide(L"*\u0396\u03c9\u03ae*");
  EXPECT_EQ(f.cFilterDocs->WideText(), L"*\u0396\u03c9\u03ae*");
  Key(f.cFilterDocs, VK_RETURN);
  PumpUntil([&] { return f.ListBoxDocs->Count() == 1; });
  ASSERT_EQ(f.ListBoxDocs->Count(), 1);
  EXPECT_EQ(WidePathOf(f.S.ShownNameList->Get(0)), zoi + L" ");
  // Enter leaves the radio pair as it was: "Filter aan", then "Filter uit".
  ClickControl(f.btnFilterAanDocs);
  EXPECT_EQ(f.ListBoxDocs->Count(), 1);
  ClickControl(f.BtnFilterUitDocs);
  PumpUntil([&] { return f.ListBoxDocs->Count() == 6; });
  ASSERT_EQ(f.ListBoxDocs->Count(), 6);

  // Rename: the field shows "Łódź 1901.jpg"; " kopie" typed before the
  // extension keeps Ł and ź.
  MouseOnRow(f.ListBoxDocs, WideRowOf(lodz));
  WideString shown;
  RenameWithF2(f, [&](THernaamForm& d) {
    shown = d.HernaamEdit->WideText();
    kelnor::test::FocusWindow(d.HernaamEdit->Handle());
    kelnor::test::TapKey(VK_END);
    for (int i = 0; i < 4; ++i) kelnor::test::TapKey(VK_LEFT);
    kelnor::test::TypeWide(L" kopie");
    PostMessageA(d.BtnRename->Handle(), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(shown, lodz);
  EXPECT_EQ(WideContentOf(L"\u0141\u00f3d\u017a 1901 kopie.jpg"), "lodz");
  EXPECT_EQ(WideContentOf(lodz), "(none)");
  EXPECT_EQ(WideContentOf(lodzNamesake), "namesake");

  // Greek typed into the field of "Müller.jpg" is kept; a name that exists
  // already is refused with the reason, and the dialog stays open with the
  // typed text.
  MouseOnRow(f.ListBoxDocs, WideRowOf(muller));
  WideString afterRefusal;
  bool stillOpen = false;
  Messages.clear();
  RenameWithF2(f, [&](THernaamForm& d) {
    kelnor::test::FocusWindow(d.HernaamEdit->Handle());
    d.HernaamEdit->SelectAll();
    kelnor::test::TypeWide(L"bestaat");
    SendMessageA(d.BtnRename->Handle(), BM_CLICK, 0, 0);
    kelnor::test::PumpInput();
    afterRefusal = d.HernaamEdit->WideText();
    stillOpen = d.Visible() && d.ModalResult() == mrNone;
    d.HernaamEdit->SelectAll();
    kelnor::test::TypeWide(L"\u0396\u03c9\u03ae M\u00fcller");
    PostMessageA(d.BtnRename->Handle(), BM_CLICK, 0, 0);
  });
  EXPECT_EQ(afterRefusal, L"bestaat");
  EXPECT_TRUE(stillOpen);
  ASSERT_FALSE(Texts().empty());
  EXPECT_NE(Texts()[0].find("bestaat al een bestand of map met de naam \"bestaat.jpg\""), std::string::npos)
      << Texts()[0];
  EXPECT_EQ(WideContentOf(L"\u0396\u03c9\u03ae M\u00fcller.jpg"), "muller");
  EXPECT_NE(WideContentOf(L"bestaat.jpg"), "(none)") << "the existing file stays";
}

}  // namespace
}  // namespace kelnor_choice
