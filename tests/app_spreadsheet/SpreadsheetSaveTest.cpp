// "Opslaan" of the shown list as "Excel-bestand" through the main window,
// with a scripted save dialog. Excel is not installed here, so the native
// writer takes the rows; the shell-level check reads the file with xlrd.
#include <windows.h>

#include "MainFormFixture.h"
#include "app/GeneralRoutines.h"
#include "app/SpreadsheetExport.h"
#include "framework/base/Files.h"
#include "tests/common/TempTree.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// The folder the shell-level check reads.
AnsiString WrittenFolder() {
  ForceDirectories("written");
  char full[MAX_PATH];
  GetFullPathNameA("written", MAX_PATH, full, nullptr);
  return AnsiString(full) + "\\";
}

class SpreadsheetSave : public MainFormTest {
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
      Dialogs.push_back(r);
      r.FileName = Chosen;
      return true;
    };
  }
  TMainForm& Computed() {
    TMainForm& f = Open();
    f.BepaalNietgekoppeldeBestanden(&f);
    return f;
  }
  // The save button pressed with the mouse, so that an error reaches the
  // application's error box as it does for the user.
  void PressSave(TMainForm& f) {
    HWND button = f.BtnSaveFiles->Handle();
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
  }
  void ChooseSpreadsheet(TMainForm& f) {
    f.cbTextEditor->SetChecked(false);
    f.rgWelkeTextSoort->SetItemIndex(lftSpreadsheet);
  }

  AnsiString Chosen;
  std::vector<TDialogRequest> Dialogs;
  std::vector<AnsiString> Recycled;
};

TEST_F(SpreadsheetSave, ShownListBecomesAWorksheetAndTheTempFileIsRecycled) {
  // A name longer than 80 characters, a comma and a percent sign in names.
  const AnsiString longName = AnsiString(150, 'n') + ".txt";
  MakeInstallation({"a,b.txt", "100%natuur.jpg", "sub\\" + longName});
  // A file of 3 GB, sparse, so that its size does not fit 32 bits.
  {
    HANDLE h = CreateFileA((MaterialFolder + "groot.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 3000000000LL;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(h));
    CloseHandle(h);
  }
  TMainForm& f = Computed();
  ASSERT_FALSE(f.S.ExcelInstalled);
  ChooseSpreadsheet(f);
  const AnsiString target = WrittenFolder() + "lijst";
  DeleteFileA((target + ".xls").c_str());
  Chosen = target;  // typed without extension
  PressSave(f);

  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Title, "Bewaar als Excel-bestand");
  EXPECT_EQ(Dialogs[0].DefaultExt, "xls");
  EXPECT_TRUE(FileExists(target + ".xls"));
  EXPECT_FALSE(FileExists(target));
  for (const TShown& m : Messages) ADD_FAILURE() << "message: " << m.Text;
  // The rows file went to the Recycle Bin and nothing is left of it.
  ASSERT_EQ(Recycled.size(), 1u);
  EXPECT_EQ(Recycled[0], f.S.SettingsFolder + "_temp_.csv");
  EXPECT_FALSE(FileExists(f.S.SettingsFolder + "_temp_.csv"));
  EXPECT_TRUE(Opened.empty());
  // What the shell-level check expects in the file: the shown rows.
  TStringList expect;
  for (int i = 0; i < f.S.ShownPathList->Count(); ++i) {
    const AnsiString p = Trim(f.S.ShownPathList->Get(i));
    expect.Add(ExtractFileName(p) + "|" + IntToStr(GetFileSizeBytes(p)) + "|" + ExtractFileExt(p) + "|" +
               ExtractFilePath(p));
  }
  EXPECT_EQ(expect.Count(), 4);
  expect.SaveToFile(target + ".expected");
}

// Without Excel the choice of Excel file type is hidden; a stored choice
// other than the first must not take ".xls" off the chosen name.
TEST_F(SpreadsheetSave, AStoredExcelFileTypeDoesNotTakeTheExtensionOffWithoutExcel) {
  MakeInstallation({"a.txt", "b.txt"});
  Setting("options", "rgExcelOutPutTypes", "2");
  TMainForm& f = Computed();
  ASSERT_FALSE(f.S.ExcelInstalled);
  ASSERT_EQ(f.rgExcelOutPutTypes->ItemIndex(), 2);
  ChooseSpreadsheet(f);
  Chosen = Root + "familie.v2.xls";
  PressSave(f);
  for (const TShown& m : Messages) ADD_FAILURE() << "message: " << m.Text;
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].DefaultExt, "xls");
  EXPECT_TRUE(FileExists(Root + "familie.v2.xls"));
  EXPECT_FALSE(FileExists(Root + "familie.v2"));
  EXPECT_EQ(ReadBytes(Root + "familie.v2.xls").substr(0, 2), std::string("\x09\x04", 2));  // BIFF BOF
}

TEST_F(SpreadsheetSave, OpenInEditorOpensTheWrittenFile) {
  MakeInstallation({"a.txt"});
  TMainForm& f = Computed();
  ChooseSpreadsheet(f);
  f.cbTextEditor->SetChecked(true);
  Chosen = Root + "uit.xls";
  PressSave(f);
  EXPECT_TRUE(FileExists(Root + "uit.xls"));
  ASSERT_EQ(Opened.size(), 1u);
  EXPECT_EQ(Opened[0], Root + "uit.xls");
}

TEST_F(SpreadsheetSave, MissingFileShowsTheDateErrorAndRemovesTheTempFile) {
  MakeInstallation({"a.txt", "weg.txt"});
  TMainForm& f = Computed();
  ChooseSpreadsheet(f);
  DeleteFileA((MaterialFolder + "weg.txt").c_str());
  Chosen = Root + "uit.xls";
  PressSave(f);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].Text.find("Invalid argument to date encode"), AnsiString::npos) << Messages[0].Text;
  EXPECT_FALSE(FileExists(Root + "uit.xls"));
  EXPECT_FALSE(FileExists(f.S.SettingsFolder + "_temp_.csv"));
}


// A list with names outside the code page becomes a workbook whose texts
// hold the real letters; the shell-level checks read it with xlrd and
// LibreOffice against "breed.expected" (UTF-8, name|size|extension|folder).
TEST_F(SpreadsheetSave, NamesOutsideTheCodePageKeepTheirLettersInTheWorkbook) {
  MakeInstallation({"M\xfcller.txt"});
  for (const std::wstring& name : {std::wstring(L"\u0141\u00f3d\u017a.jpg"), std::wstring(L"L\u00f3dz.jpg"),
                                   std::wstring(L"\u0396\u03c9\u03ae.txt"), std::wstring(L"Gda\u0144sk\\x.jpg")})
    ASSERT_TRUE(kelnor::test::WriteWideBelow(MaterialFolder, name, "inhoud"));
  TMainForm& f = Computed();
  ChooseSpreadsheet(f);
  const AnsiString target = WrittenFolder() + "breed.xls";
  DeleteFileA(target.c_str());
  Chosen = target;
  PressSave(f);
  for (const TShown& m : Messages) ADD_FAILURE() << "message: " << m.Text;
  ASSERT_TRUE(FileExists(target));
  // A compound file, not the code page's worksheet.
  EXPECT_EQ(ReadBytes(target).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_FALSE(FileExists(target + ".~wb"));
  EXPECT_FALSE(FileExists(f.S.SettingsFolder + "_temp_.csv"));
  std::string expect;
  for (int i = 0; i < f.S.ShownPathList->Count(); ++i) {
    const AnsiString p = Trim(f.S.ShownPathList->Get(i));
    expect += WideToUtf8(WidePathOf(ExtractFileName(p))) + "|" + std::to_string(GetFileSizeBytes(p)) + "|" + WideToUtf8(WidePathOf(ExtractFileExt(p))) + "|" +
              WideToUtf8(WidePathOf(ExtractFilePath(p))) + "\n";
  }
  EXPECT_EQ(f.S.ShownPathList->Count(), 5);
  EXPECT_NE(expect.find("\xc5\x81\xc3\xb3" "d\xc5\xba.jpg"), std::string::npos) << expect;  // Łódź
  kelnor::test::WriteBytes(WrittenFolder() + "breed.expected", expect);
}

// A list whose names all fit the code page is written as the worksheet
// the writer makes, byte for byte: the same rows through the export
// component directly give the same file.
TEST_F(SpreadsheetSave, NamesInTheCodePageKeepTheWorksheetByteForByte) {
  MakeInstallation({"M\xfcller.txt", "caf\xe9.jpg", "sub\\a.txt"});
  TMainForm& f = Computed();
  ChooseSpreadsheet(f);
  Chosen = Root + "ansi.xls";
  PressSave(f);
  for (const TShown& m : Messages) ADD_FAILURE() << "message: " << m.Text;
  const std::string written = ReadBytes(Root + "ansi.xls");
  EXPECT_EQ(written.substr(0, 2), std::string("\x09\x04", 2));

  TSpreadsheetExport direct;
  direct.Settings.SettingsFolder = f.S.SettingsFolder;
  TStringList paths;
  for (int i = 0; i < f.S.ShownPathList->Count(); ++i) paths.Add(f.S.ShownPathList->Get(i));
  ASSERT_TRUE(direct.ExportToXlsFile(Root + "direct.xls", &paths));
  EXPECT_TRUE(written == ReadBytes(Root + "direct.xls"));
}


// A worksheet the conversion cannot carry over (here one holding a drawing
// of pictures, which a list never has), or a workbook that cannot be
// written, leaves the worksheet as written, and the user hears why.
TEST_F(SpreadsheetSave, AWorksheetThatCannotBecomeAWorkbookStaysAsWritten) {
  MakeInstallation({"a.txt"});
  auto record = [](uint16_t code, const std::string& data) {
    return std::string{char(code & 0xFF), char(code >> 8), char(data.size() & 0xFF), char(data.size() >> 8)} + data;
  };
  const std::string cellXF("\0\0\x01\x00\x21\x14\x00\xCE\0\0\0\0", 12);
  const std::string label = record(0x0204, std::string("\0\0\0\0\x01\0\x0B\0", 8) + "<U+0141>\xF3" "dz");
  const std::string begin = record(0x0409, std::string("\0\0\x10\0\xBB\x0D", 6)) +
                            record(0x0042, std::string("\xE4\x04", 2)) + record(0x0443, cellXF) +
                            record(0x0443, cellXF) + label;
  struct Case {
    const char* What;
    std::string Bytes;
    bool Blocked;  // a folder stands where the workbook is written first
    const char* Reason;
  };
  const Case cases[] = {
      {"drawing", begin + record(0x00EC, std::string(24, '\x0F')) + record(0x000A, ""), false, "0x00EC"},
      {"geblokkeerd", begin + record(0x000A, ""), true, ""},
  };
  for (const Case& c : cases) {
    Messages.clear();
    const AnsiString file = Root + c.What + ".xls";
    kelnor::test::WriteBytes(file, c.Bytes);
    if (c.Blocked) CreateDirectoryA((file + ".~wb").c_str(), nullptr);
    TSpreadsheetExport::RewriteAsWorkbook(file);
    if (c.Blocked) {
      EXPECT_TRUE(RemoveDirectoryA((file + ".~wb").c_str())) << c.What;
    }
    EXPECT_TRUE(ReadBytes(file) == c.Bytes) << c.What;
    EXPECT_FALSE(FileExists(file + ".~wb")) << c.What;
    ASSERT_EQ(Messages.size(), 1u) << c.What;
    EXPECT_NE(Messages[0].Text.find(file), AnsiString::npos) << Messages[0].Text;
    EXPECT_NE(Messages[0].Text.find(c.Reason), AnsiString::npos) << Messages[0].Text;
  }
  // The same worksheet without the drawing becomes a workbook.
  const AnsiString file = Root + "goed.xls";
  kelnor::test::WriteBytes(file, cases[1].Bytes);
  TSpreadsheetExport::RewriteAsWorkbook(file);
  EXPECT_EQ(ReadBytes(file).substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4));
}

}  // namespace
}  // namespace kelnor_test
