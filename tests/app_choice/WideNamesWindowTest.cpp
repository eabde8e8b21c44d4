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

class WideNamesWindowTest : public ChoiceTest {
 protected:
  // A file of the material folder made through the wide calls.
  void MakeWide(const std::wstring& relative, const std::string& content) {
    ASSERT_TRUE(kelnor::test::WriteWideBelow(MaterialFolder, relative, content));
  }
  std::string WideContentOf(const std::wstring& relative) const {
    return kelnor::test::ReadWideBelow(MaterialFolder, relative);
  }
  int WideRowOf(const std::wstring& name) const { return RowOf(PathTextOf(name)); }
  // A left click on a row as the mouse gives it.
  void MouseOnRow(TListBox* box, int row) {
    const LPARAM at = kelnor::test::ListRowPoint(box, row, 20);
    SetForegroundWindow(Form->Handle());
    Pump();
    kelnor::test::ClickAt(kelnor::test::ScreenPointOf(box, LOWORD(at), HIWORD(at)));
    PumpUntil([&] { return box->ItemIndex() == row; }, 400);
    Pump();
  }
};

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

}  // namespace
}  // namespace kelnor_choice
