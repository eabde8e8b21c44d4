// "Opslaan" as "Excel-bestand" when Excel is installed: the rows go into
// Excel by automation, here into the in-process stand-in that records
// every call.
#include <windows.h>

#include "../export/ExcelFake.h"
#include "MainFormFixture.h"
#include "app/SpreadsheetExport.h"

using namespace kelnor;
using kelnor::test::FakeExcel;
using kelnor::test::FakeExcelGuard;

namespace kelnor_test {
namespace {

std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& l : log)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

class ExcelSave : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Seams().RecycleFiles = [this](HWND, const std::vector<AnsiString>& files, unsigned) {
      for (const AnsiString& f : files) {
        Recycled.push_back(f);
        DeleteFileA(f.c_str());
      }
      return 0;
    };
    Seams().FileDialog = [this](TDialogRequest& r) {
      r.FileName = Chosen;
      return true;
    };
  }
  // The window with Excel taken as installed, the list computed and the
  // spreadsheet type chosen with an Excel file type.
  TMainForm& Ready(int excelType) {
    MakeInstallation({"a.txt", "b.jpg"});
    TMainForm& f = Open();
    f.BepaalNietgekoppeldeBestanden(&f);
    f.S.ExcelInstalled = true;
    f.cbTextEditor->SetChecked(false);
    f.rgWelkeTextSoort->SetItemIndex(lftSpreadsheet);
    f.rgExcelOutPutTypes->SetItemIndex(excelType);
    return f;
  }
  void PressSave(TMainForm& f) {
    HWND button = f.BtnSaveFiles->Handle();
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  }

  FakeExcel Excel;
  AnsiString Chosen;
  std::vector<AnsiString> Recycled;
};

TEST_F(ExcelSave, ListGoesIntoExcelAndIsSavedInTheChosenType) {
  FakeExcelGuard fake(Excel);
  TMainForm& f = Ready(1);  // XLSX
  ASSERT_EQ(f.rgExcelOutPutTypes->Items()->Count(), 4);
  Chosen = Root + "lijst.xls";
  PressSave(f);
  for (const TShown& m : Messages) ADD_FAILURE() << "message: " << m.Text;
  // A new Excel; the sheet named "leeg"; the list title above the titles.
  EXPECT_EQ(Excel.Log.front(), "start Excel.Application");
  EXPECT_EQ(Excel.SheetNames[0], "leeg");
  const auto values = Only(Excel.Log, ".Value2 =");
  ASSERT_GE(values.size(), 7u);
  EXPECT_EQ(values[0], "Range(A2,A2).Value2 = \"Bestandsnaam\"");
  EXPECT_EQ(values[5], "Range(A3,E4).Value2 = array(20x5)");
  EXPECT_EQ(values[6].substr(0, 22), "Range(A1,A1).Value2 = ");
  const auto& rows = Excel.Arrays["Range(A3,E4)"];
  ASSERT_EQ(rows.size(), 20u);
  EXPECT_EQ(rows[0][0], "\"a.txt\"");
  EXPECT_EQ(rows[1][0], "\"b.jpg\"");
  // What the list export adds after the export, in this order, then the
  // save under the name with ".xlsx" in the Open XML format.
  const std::vector<std::string> after = {
      "Range(A1,E1).RowHeight = 45",
      "Range(A2,E2).Interior.Color = 15395562",
      "Range(A2,E2).Font.Size = 13",
      "Range(A2,E2).Borders.Color = 15063249",
      "Range(A2,E2).EntireColumn.AutoFit",
      "Range(A2,E2).EntireRow.HorizontalAlignment = 3",
      "ActiveWindow.FreezePanes = false",
      "ActiveWindow.SplitRow = 2",
      "Excel.DisplayAlerts = false",
      "Sheet1.SaveAs(\"" + Root + "lijst.xlsx\",51)",
  };
  auto at = std::find(Excel.Log.begin(), Excel.Log.end(), "Range(A1,E1).RowHeight = 45");
  ASSERT_NE(at, Excel.Log.end());
  std::vector<std::string> tail;
  for (; at != Excel.Log.end(); ++at)
    if (at->find(" = ") != std::string::npos || at->find("AutoFit") != std::string::npos ||
        at->find("SaveAs") != std::string::npos)
      tail.push_back(*at);
  ASSERT_GE(tail.size(), after.size());
  EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + after.size()), after);
  // Excel was hidden ("Open bestand in standaard editor" off): released, it quits.
  EXPECT_EQ(Excel.Log.back(), "Excel.Quit");
  EXPECT_TRUE(Opened.empty());
  ASSERT_EQ(Recycled.size(), 1u);
  EXPECT_FALSE(FileExists(f.S.SettingsFolder + "_temp_.csv"));
}

TEST_F(ExcelSave, ExcelErrorsAreShownWithTheFileName) {
  struct {
    int excelType;
    const char* failing;
    const char* file;
    const char* error;
  } cases[] = {
      // The 97/95 type with an Excel of 2007 or later is refused.
      {3, "", "lijst.xls", "This action is not supported in this Excel version"},
      {0, "SaveAs", "lijst.xls", ""},
  };
  for (const auto& c : cases) {
    FakeExcel excel;
    excel.Failing = c.failing;
    FakeExcelGuard fake(excel);
    TMainForm& f = Ready(c.excelType);
    Chosen = Root + "lijst.xls";
    Messages.clear();
    PressSave(f);
    ASSERT_EQ(Messages.size(), 1u) << c.excelType;
    const AnsiString& text = Messages[0].Text;
    EXPECT_EQ(text.rfind("Het Excel-bestand \"" + Root + c.file + "\" is niet gemaakt: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.error), AnsiString::npos) << text;
    EXPECT_EQ(Messages[0].Flags & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(FileExists(f.S.SettingsFolder + "_temp_.csv"));
    CloseForm();
    RemoveDirectoryA(Root.c_str());
  }
}

}  // namespace
}  // namespace kelnor_test
