// The preview pane: caption, fill scale, the scale combo, zoom, and which
// viewer each file gets.
#include <cmath>

#include "PreviewFixture.h"
#include "tests/common/RealInput.h"
#include "app/GeneralRoutines.h"
#include "framework/base/Files.h"
#include "imaging/LowLevel.h"
#include "browser/WebHost.h"
#include "framework/graphics/Graphics.h"
#include "framework/ole/OleAuto.h"
#include "support/PBClipBoard.h"
#include "support/SxMemo.h"

using namespace kelnor;

namespace kelnor_test {

void PreviewTest::WriteBmp(const std::string& name, int w, int h) {
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(w, h);
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(RECT{0, 0, w, h});
  bmp.SaveToFile(Temp.File(name));
}

namespace {

void SetFileDate(const std::string& path, WORD year, WORD month, WORD day) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = 12;
  FILETIME local, utc;
  SystemTimeToFileTime(&st, &local);
  LocalFileTimeToFileTime(&local, &utc);
  HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  SetFileTime(h, nullptr, nullptr, &utc);
  CloseHandle(h);
}

TEST_F(PreviewTest, ImageInfoCaptionTable) {
  const std::string file = Temp.File("a.txt");
  TempFolder::WriteBytes(file, std::string(10, 'x'));
  SetFileDate(file, 2024, 3, 5);
  struct Case {
    int w, h;
    const char* dims;
  };
  for (const Case& c : {Case{0, 0, "0x0"}, Case{3, 2, "3x2"}, Case{640, 480, "640x480"}}) {
    Pane->Image()->Bitmap()->SetDimensions(c.w, c.h);
    EXPECT_EQ(Pane->ImageInfoCaption(file),
              " [" + FormatSizeText(int64_t(10)) + "] [ bxh " + c.dims + " pixels] [05 mrt 2024]");
  }
}

TEST_F(PreviewTest, FitScaleTable) {
  Pane->Image()->SetAlign(alNone);
  Pane->Image()->SetBounds(0, 0, 400, 300);
  struct Case {
    int w, h;
    float expected;
  };
  const Case cases[] = {
      {200, 100, 2.0f},   // landscape: view width over picture width
      {800, 100, 0.5f},
      {100, 400, 0.75f},  // portrait: view height over picture height
      {30, 60, 5.0f},
      {50, 50, 6.0f},     // square: the shorter side of the view
      {0, 0, 1.0f},       // empty view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Pane->Image()->Bitmap()->SetDimensions(c.w, c.h);
    EXPECT_FLOAT_EQ(Pane->FitScale(), c.expected);
  }
}

TEST_F(PreviewTest, ScaleComboItemsAndParseTable) {
  ASSERT_EQ(Pane->ScaleCombo()->Items()->Count(), 17);
  EXPECT_EQ(WideToAnsi(Pane->ScaleCombo()->Items()->Get(0)), "    20%");
  EXPECT_EQ(WideToAnsi(Pane->ScaleCombo()->Items()->Get(8)), "  100%");
  EXPECT_EQ(WideToAnsi(Pane->ScaleCombo()->Items()->Get(16)), "1600%");
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "50%");

  struct Case {
    const char* typed;
    const char* shown;  // combo text afterwards
    float scale;        // view scale afterwards
  };
  const Case cases[] = {
      {" 150 ", "150%", 1.5f},   {"150%", "150%", 1.5f}, {"% 1 5 0 %", "150%", 1.5f},
      {"2000", "2000%", 20.0f},  {"1", "1%", 0.01f},     {"0", "50%", 0.5f},
      {"2001", "50%", 0.5f},     {"abc", "50%", 0.5f},   {"-5", "50%", 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Pane->Image()->SetScaleMode(smResize);
    Pane->Image()->ApplyScale(0.5f);
    Pane->SetMaterialScale(0.5);
    Pane->ScaleCombo()->SetText(AnsiToWide(c.typed));
    Pane->ScaleComboChange(Pane->ScaleCombo());
    EXPECT_EQ(Pane->Image()->ScaleMode(), smScale);
    EXPECT_EQ(Pane->ScaleCombo()->Text(), c.shown);
    EXPECT_FLOAT_EQ(Pane->Image()->Scale(), c.scale);
    EXPECT_FLOAT_EQ(float(Pane->MaterialScale()), c.scale) << "stored for the material list";
    // The caret stands before the percent sign.
    EXPECT_EQ(Pane->ScaleCombo()->SelStart(), int(std::string(c.shown).size()) - 1);
  }

  // Only blanks and percent signs: nothing but the scale mode changes.
  Pane->Image()->SetScaleMode(smResize);
  Pane->ScaleCombo()->SetText(L" % ");
  Pane->ScaleComboChange(Pane->ScaleCombo());
  EXPECT_EQ(Pane->Image()->ScaleMode(), smScale);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), " % ");

  // The linked list keeps its own scale; other tabs store nothing.
  C.OutputTabControl->SetActiveTabIndex(IndexOf(TOutputTab::Linked));
  Pane->ScaleCombo()->SetText(L"300");
  Pane->ScaleComboChange(Pane->ScaleCombo());
  EXPECT_DOUBLE_EQ(Pane->LinkedScale(), 3.0);
  EXPECT_FLOAT_EQ(float(Pane->MaterialScale()), 0.5f);
  C.OutputTabControl->SetActiveTabIndex(IndexOf(TOutputTab::Info));
  Pane->ScaleCombo()->SetText(L"400");
  Pane->ScaleComboChange(Pane->ScaleCombo());
  EXPECT_DOUBLE_EQ(Pane->LinkedScale(), 3.0);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 4.0f);
}

TEST_F(PreviewTest, ZoomClampsThroughTimersAndWheel) {
  // The buttons run the timers while held.
  Pane->BtnPlusMouseDown(Pane->BtnPlus(), mbLeft, 0, 1, 1);
  EXPECT_TRUE(Pane->TimerPlus()->Enabled());
  Pane->BtnPlusMouseUp(Pane->BtnPlus(), mbLeft, 0, 1, 1);
  EXPECT_FALSE(Pane->TimerPlus()->Enabled());
  Pane->BtnMinMouseDown(Pane->BtnMin(), mbLeft, 0, 1, 1);
  EXPECT_TRUE(Pane->TimerMin()->Enabled());
  Pane->BtnMinMouseUp(Pane->BtnMin(), mbLeft, 0, 1, 1);
  EXPECT_FALSE(Pane->TimerMin()->Enabled());

  Pane->Image()->SetScaleMode(smResize);
  Pane->Image()->ApplyScale(0.5f);
  for (int i = 0; i < 1200; ++i) Pane->TimerPlusTimer(Pane->TimerPlus());
  EXPECT_EQ(Pane->Image()->ScaleMode(), smScale);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 20.0f);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "2000%");
  EXPECT_FLOAT_EQ(float(Pane->MaterialScale()), 20.0f);
  EXPECT_TRUE(Pane->rbBeeldVullend()->Checked()) << "the timers leave the radio buttons";

  for (int i = 0; i < 1200; ++i) Pane->TimerMinTimer(Pane->TimerMin());
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 0.2f);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "20%");
  EXPECT_FLOAT_EQ(float(Pane->MaterialScale()), 0.2f);

  // One step from 50 %.
  Pane->Image()->ApplyScale(0.5f);
  Pane->TimerPlusTimer(Pane->TimerPlus());
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 0.52f);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "52%");

  // The wheel in fill mode changes nothing.
  bool handled = false;
  Pane->Image()->ApplyScale(1.0f);
  Pane->ImageMouseWheelDown(Pane->Image(), 0, POINT{}, handled);
  Pane->ImageMouseWheelUp(Pane->Image(), 0, POINT{}, handled);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 1.0f);

  // In percentage mode: towards the user zooms in, away zooms out, clamped.
  Pane->rbPercentage()->SetChecked(true);
  ASSERT_FALSE(Pane->rbBeeldVullend()->Checked());
  Pane->Image()->SetScaleMode(smResize);
  Pane->ImageMouseWheelDown(Pane->Image(), 0, POINT{}, handled);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 1.1f);
  EXPECT_EQ(Pane->Image()->ScaleMode(), smResize) << "the wheel keeps the scale mode";
  Pane->Image()->ApplyScale(19.0f);
  Pane->ImageMouseWheelDown(Pane->Image(), 0, POINT{}, handled);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 20.0f);
  Pane->Image()->ApplyScale(0.21f);
  Pane->ImageMouseWheelUp(Pane->Image(), 0, POINT{}, handled);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 0.2f);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "20%");

  // On a tab other than the two lists nothing is stored.
  C.OutputTabControl->SetActiveTabIndex(IndexOf(TOutputTab::Info));
  Pane->SetMaterialScale(0.5);
  Pane->SetLinkedScale(0.5);
  Pane->TimerPlusTimer(Pane->TimerPlus());
  EXPECT_DOUBLE_EQ(Pane->MaterialScale(), 0.5);
  EXPECT_DOUBLE_EQ(Pane->LinkedScale(), 0.5);
}

// The user clicks the picture while the file list has the focus and turns
// the wheel towards them: the picture zooms in (the wheel follows the focus,
// so the click must take it).
TEST_F(PreviewTest, AClickOnThePictureThenTheWheelZoomsIt) {
  WriteBmp("foto.bmp", 40, 20);
  MaterialRows({"foto.bmp"});
  SelectMaterial(0);
  ShowMaterial();
  Pane->rbPercentage()->SetChecked(true);
  ASSERT_TRUE(WaitForPicture()) << "the choice shows the picture again";
  Pane->Image()->ApplyScale(1.0f);
  kelnor::test::ShowInFront(Form.get());
  C.ListBoxDocs->SetFocus();
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return C.ListBoxDocs->Focused(); }));
  kelnor::test::ClickAt(kelnor::test::ScreenPointOf(Pane->Image(), 10, 10));
  ASSERT_TRUE(kelnor::test::PumpUntil([&] { return Pane->Image()->Focused(); }));
  INPUT wheel{};
  wheel.type = INPUT_MOUSE;
  wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
  wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  SendInput(1, &wheel, sizeof(wheel));
  EXPECT_TRUE(kelnor::test::PumpUntil([&] { return Pane->Image()->Scale() > 1.05f; }));
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 1.1f);
  EXPECT_EQ(Pane->Image()->SizeGrip(), sgNone);
  kelnor::test::ParkPointer();
}

TEST_F(PreviewTest, ViewerByExtension) {
  WriteBmp("foto.BMP", 40, 20);
  TempFolder::WriteBytes(Temp.File("notitie.txt"), "regel een\r\nregel twee\r\n");
  TempFolder::WriteBytes(Temp.File("pagina.htm"), "<html></html>");
  TempFolder::WriteBytes(Temp.File("kapot.png"), "geen png");
  MaterialRows({"foto.BMP", "notitie.txt", "pagina.htm", "kapot.png", "weg.jpg"});

  // A picture in fill mode, its extension in capitals.
  SelectMaterial(0);
  ShowMaterial();
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Image);
  EXPECT_TRUE(Pane->PanelImage()->Visible());
  EXPECT_FALSE(Pane->PanelText()->Visible());
  EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 40);
  EXPECT_EQ(Pane->Image()->ScaleMode(), smResize);
  EXPECT_EQ(Pane->Image()->ScrollBars()->Visibility(), svHidden);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), Pane->FitScale());
  EXPECT_EQ(Pane->ScaleCombo()->Text(), IntToStr(RoundHalfEven(Pane->FitScale() * 100.0)) + "%");
  EXPECT_EQ(Pane->NaamLabel()->Caption(), "  foto.BMP " + Pane->ImageInfoCaption(Temp.File("foto.BMP")));
  EXPECT_EQ(Pane->btnGoBigViewer()->Parent(), Pane->SbPanel3());
  EXPECT_EQ(Pane->btnGoBigViewer()->Left(), 10);
  EXPECT_EQ(TPBClipBoard::GetClipboard()->AsText(), "foto.BMP");

  // Percentage mode takes the stored scale.
  Pane->rbPercentage()->SetChecked(true);
  Pane->SetMaterialScale(1.5);
  Pane->rbBeeldVullendClick(Pane->rbPercentage());
  ASSERT_TRUE(WaitForPicture());
  EXPECT_EQ(Pane->Image()->ScaleMode(), smScale);
  EXPECT_EQ(Pane->Image()->ScrollBars()->Visibility(), svAuto);
  EXPECT_FLOAT_EQ(Pane->Image()->Scale(), 1.5f);
  EXPECT_EQ(Pane->ScaleCombo()->Text(), "150%");

  // Text: the memo; the caption names no picture size (the view still
  // holds the picture shown before).
  SelectMaterial(1);
  ShowMaterial();
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Text);
  EXPECT_TRUE(Pane->PanelText()->Visible());
  EXPECT_FALSE(Pane->PanelImage()->Visible());
  EXPECT_EQ(Pane->Memo()->Lines()->Count(), 2);
  EXPECT_EQ(Pane->NaamLabel()->Caption().find("bxh"), std::string::npos);

  // HTML: the browser host.
  SelectMaterial(2);
  ShowMaterial();
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Browser);
  EXPECT_TRUE(Pane->PanelBrowser()->Visible());
  EXPECT_EQ(Pane->BrowserFile(), Temp.File("pagina.htm"));

  // Damaged and missing pictures: the caption says so, no message.
  for (int row : {3, 4}) {
    SelectMaterial(row);
    Pane->NaamLabel()->SetCaption(L"");
    ShowMaterial();
    EXPECT_EQ(Pane->NaamLabel()->Caption(), "  kan bestand niet laden, niet zichtbaar in viewer");
    EXPECT_EQ(Pane->Kind(), TPreviewKind::None);
  }

  // Two rows selected: the view is emptied, caption and clipboard stay.
  SelectMaterial(0);
  ShowMaterial();
  C.ListBoxDocs->SetSelected(1, true);
  const AnsiString caption = Pane->NaamLabel()->Caption();
  TPBClipBoard::GetClipboard()->SetAsText("ongewijzigd");
  ShowMaterial();
  EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 0);
  EXPECT_EQ(Pane->NaamLabel()->Caption(), caption);
  EXPECT_EQ(TPBClipBoard::GetClipboard()->AsText(), "ongewijzigd");

  // Clearing empties the view and the memo and keeps the kind.
  SelectMaterial(1);
  ShowMaterial();
  Pane->ShowPreviewPanel(TPreviewKind::None);
  EXPECT_EQ(Pane->Memo()->Lines()->Count(), 0);
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Text);
  Pane->ShowPreviewPanel(TPreviewKind::Word);
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Text);
}

TEST_F(PreviewTest, ViewerOffCopiesAndCaptionsOnly) {
  WriteBmp("foto.bmp", 4, 4);
  MaterialRows({"foto.bmp"});
  LinkedRows({"foto.bmp"});
  C.cbViewerActief->SetChecked(false);
  SelectMaterial(0);
  C.rgOutPut = nullptr;
  S.ShowPaths = true;
  TPreviewPane paths(Form.get(), S, Form.get(), C);
  paths.SetKind(TPreviewKind::Browser);
  paths.ShowImage();
  EXPECT_EQ(paths.Kind(), TPreviewKind::None);
  EXPECT_EQ(TPBClipBoard::GetClipboard()->AsText(), Temp.File("foto.bmp"));
  EXPECT_EQ(C.lbMateriaal->Caption(), "  foto.bmp " + paths.ImageInfoCaption(Temp.File("foto.bmp")));
  EXPECT_EQ(paths.Image()->Bitmap()->Width(), 0) << "nothing loaded";

  // The linked list changes nothing but the kind.
  C.lbMateriaal->SetCaption(L"x");
  paths.NaamLabel()->SetCaption(L"y");
  paths.ShowImageDocs();
  EXPECT_EQ(C.lbMateriaal->Caption(), "x");
  EXPECT_EQ(paths.NaamLabel()->Caption(), "y");

  // Switching the viewer empties both captions.
  paths.cbViewerActiefClick(C.cbViewerActief);
  EXPECT_EQ(C.lbMateriaal->Caption(), "");
  EXPECT_EQ(paths.NaamLabel()->Caption(), "");
}

TEST_F(PreviewTest, WordDocumentsGoToWordAndFailQuietly) {
  TempFolder::WriteBytes(Temp.File("brief.docx"), "PK");
  MaterialRows({"brief.docx"});
  SelectMaterial(0);
  TOleSeamGuard guard;
  std::vector<AnsiString> asked;
  OleSeams().ConnectObject = [&](const AnsiString& progId) -> IDispatch* {
    asked.push_back(progId);
    throw EOleSysError("Invalid class string", CO_E_CLASSSTRING);
  };
  Pane->SetKind(TPreviewKind::Image);
  ShowMaterial();
  EXPECT_EQ(asked, std::vector<AnsiString>{"Word.Application"});
  EXPECT_EQ(Pane->Kind(), TPreviewKind::None);
  EXPECT_EQ(Pane->NaamLabel()->Caption(), "  kan bestand niet laden, niet zichtbaar in viewer");

  // Without the hook: no Word on this machine either.
  OleSeams() = DefaultOleSeams();
  Pane->NaamLabel()->SetCaption(L"");
  ShowMaterial();
  EXPECT_EQ(Pane->NaamLabel()->Caption(), "  kan bestand niet laden, niet zichtbaar in viewer");
}

TEST_F(PreviewTest, WordAndWrapSettings) {
  Pane->cbWordWrap()->SetChecked(true);
  Pane->cbWordWrapClick(Pane->cbWordWrap());
  EXPECT_TRUE(Pane->Memo()->WordWrap());
  EXPECT_EQ(Pane->Memo()->ScrollBars(), ssVertical);
  Pane->cbWordWrap()->SetChecked(false);
  Pane->ApplyWordWrap();
  EXPECT_FALSE(Pane->Memo()->WordWrap());
  EXPECT_EQ(Pane->Memo()->ScrollBars(), ssBoth);
}

// Files named outside the code page: the row's own file is shown, not its
// best-fit namesake, under its own name; one that cannot be loaded leaves
// neither the previous picture nor the previous text in view.
TEST_F(PreviewTest, NamesOutsideTheCodePageShowTheirOwnFile) {
  const std::wstring root = AnsiToWide(Temp.Path());
  auto moveTo = [&](const std::string& from, const std::wstring& to) {
    ASSERT_TRUE(MoveFileW((root + AnsiToWide(from)).c_str(), (root + to).c_str()));
  };
  const std::wstring polish = L"1921_\u0141\u00f3d\u017a.bmp", namesake = L"1921_L\u00f3dz.bmp";
  const std::wstring greek = L"\u0396\u03c9\u03ae.txt", broken = L"\u0396\u03c9\u03ae.png";
  WriteBmp("a.bmp", 40, 20);
  moveTo("a.bmp", polish);
  WriteBmp("b.bmp", 10, 10);
  moveTo("b.bmp", namesake);
  TempFolder::WriteBytes(Temp.File("c.txt"), "een\r\ntwee\r\n");
  moveTo("c.txt", greek);
  TempFolder::WriteBytes(Temp.File("d.png"), "geen png");
  moveTo("d.png", broken);
  MaterialRows({PathTextOf(polish), PathTextOf(namesake), PathTextOf(greek), PathTextOf(broken)});

  SelectMaterial(0);
  ShowMaterial();
  EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 40);
  const WideString caption = Pane->NaamLabel()->WideCaption();
  EXPECT_EQ(caption.substr(0, polish.size() + 2), L"  " + polish) << WideToUtf8(caption);
  EXPECT_NE(caption.find(L"[ bxh 40x20 pixels]"), WideString::npos);

  SelectMaterial(3);
  ShowMaterial();
  EXPECT_EQ(Pane->NaamLabel()->Caption(), "  kan bestand niet laden, niet zichtbaar in viewer");
  EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 0) << "the previous picture is gone";

  SelectMaterial(2);
  ShowMaterial();
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Text);
  EXPECT_EQ(Pane->Memo()->Lines()->Count(), 2);
  SelectMaterial(3);
  ShowMaterial();
  EXPECT_EQ(Pane->Memo()->Lines()->Count(), 0) << "the previous text is gone";
}

// A text file in UTF-8, with or without its byte-order mark, shows its own
// letters in the memo; a file in the code page, or ASCII alone, as before.
TEST_F(PreviewTest, Utf8TextShowsItsOwnLetters) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring shown;  // the memo's wide text
  };
  const Case cases[] = {
      {"utf8.txt", "Gda\xC5\x84sk\n\xCE\x96\xCF\x89\xCE\xAE \xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\xCE\xB4\xCE\xBF\xCF\x80\xCE\xBF\xCF\x8D\xCE\xBB\xCE\xBF\xCF\x85\n",
       L"Gda\u0144sk\r\n\u0396\u03c9\u03ae \u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5\r\n"},
      {"bom.txt", "\xEF\xBB\xBF\xC5\x81\xC3\xB3" "d\xC5\xBA\r\nM\xC3\xBCller", L"\u0141\u00f3d\u017a\r\nM\u00fcller"},
      {"bomascii.txt", "\xEF\xBB\xBFplain\rtext", L"plain\r\ntext"},
      // Code page 1252: "Müller" with one byte for ü is no UTF-8.
      {"ansi.txt", "M\xFCller\r\n", L"M\u00fcller\r\n"},
      // An overlong form is no UTF-8 either: read in the code page.
      {"overlong.txt", "a\xC0\xAFz\r\n", AnsiToWide("a\xC0\xAFz\r\n")},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    TempFolder::WriteBytes(Temp.File(c.name), c.bytes);
    names.push_back(c.name);
  }
  MaterialRows(names);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    SelectMaterial(static_cast<int>(i));
    ShowMaterial();
    ASSERT_EQ(Pane->Kind(), TPreviewKind::Text);
    EXPECT_EQ(Pane->Memo()->WideText(), cases[i].shown);
    // The window itself holds the letters.
    const int length = GetWindowTextLengthW(Pane->Memo()->Handle());
    std::wstring window(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(Pane->Memo()->Handle(), window.data(), length + 1);
    window.resize(static_cast<size_t>(length));
    EXPECT_EQ(window, cases[i].shown);
  }
}

}  // namespace
}  // namespace kelnor_test
