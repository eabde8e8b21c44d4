// The preview pane, the backup pages and the file tools reached through the
// window's own controls, the way a user reaches them.
#include <algorithm>

#include "MainFormFixture.h"
#include "app/Hernaam_Unit.h"
#include "app/MyIniUtils.h"
#include "framework/graphics/Graphics.h"
#include "imaging/ImgView32.h"
#include "imaging/PngImage.h"
#include "support/SxMemo.h"
#include "tests/common/PreviewWait.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// The tests share one pattern: put files and settings in place, open the window, act on its
// controls, then compare labels, lists, message texts and the files on disk. Where a control would
// open a system file dialog or use the recycle bin, the test puts a lambda into Seams() that gives
// the answer and records the request.
class WiringTest : public MainFormTest {
 protected:
  // The window over a material folder, its list computed.
  TMainForm& Computed() {
    // The list is computed before this returns, so RowOf can be used at once. The files a test
    // needs must be on disk before the call; one added later would need another computation.
    TMainForm& f = Open();
    f.BepaalNietgekoppeldeBestanden(&f);
    return f;
  }
  // Entries in ShownNameList end in one blank, so the search adds it: "foto.png" is compared as
  // "foto.png ". The index found also serves as the row in ListBoxDocs. An absent name gives -1,
  // which the rename and delete tests use as proof that a file left the list.
  int RowOf(const AnsiString& name) {
    for (int i = 0; i < Form->S.ShownNameList->Count(); ++i)
      if (Form->S.ShownNameList->Get(i) == name + " ") return i;
    return -1;
  }
  // Selects one row of the material list as a click does.
  void ClickRow(int row) { MainFormTest::ClickRow(Form->ListBoxDocs, row); }
  void KeyUp(WORD key) { MainFormTest::KeyUp(Form->ListBoxDocs, key); }
  // A picture of the given size in the PNG format.
  void WritePng(const AnsiString& relative, int width, int height) {
    // No pixel is drawn; the preview test looks at the dimensions alone.
    TBitmap bmp;
    bmp.SetWidth(width);
    bmp.SetHeight(height);
    TPNGObject png;
    png.Assign(&bmp);
    // Write supplies the full path for the relative name, and saving the PNG then replaces the
    // empty text stored there.
    const AnsiString path = Write(relative, "");
    png.SaveToFile(path);
  }
};

// Selects a picture first and a text second, so the second click must also undo what the first one
// showed.
TEST_F(WiringTest, SelectingARowPreviewsPictureAndText) {
  MakeInstallation({"notitie.txt"});
  WritePng("Materiaal\\foto.png", 7, 5);
  TMainForm& f = Computed();
  ASSERT_TRUE(f.Preview);
  // The pane fills the scale combo with its own percentages.
  ASSERT_EQ(f.Preview->ScaleCombo()->Items()->Count(), 17);

  ClickRow(RowOf("foto.png"));
  // The picture can arrive after the click has been handled, so the size, panels and caption are
  // read only when it is there. The text preview further down is checked without such a wait.
  ASSERT_TRUE(kelnor::test::WaitForPreviewPicture(f.Preview));
  EXPECT_EQ(f.Preview->Kind(), TPreviewKind::Image);
  EXPECT_TRUE(f.Preview->PanelImage()->Visible());
  EXPECT_FALSE(f.Preview->PanelText()->Visible());
  // The sides are unequal on purpose of the check: swapping width and height would fail here and
  // in the "7x5" of the caption.
  EXPECT_EQ(f.Preview->Image()->Bitmap()->Width(), 7);
  EXPECT_EQ(f.Preview->Image()->Bitmap()->Height(), 5);
  const AnsiString caption = f.Preview->NaamLabel()->Caption();
  // Eleven characters are two leading blanks, the eight of "foto.png" and one blank after it.
  EXPECT_EQ(caption.substr(0, 11), "  foto.png ") << caption;
  EXPECT_NE(caption.find("[ bxh 7x5 pixels]"), AnsiString::npos) << caption;
  // The big-viewer button moves to the bar of the panel shown.
  EXPECT_EQ(f.Preview->btnGoBigViewer()->Parent(), f.Preview->SbPanel3());

  ClickRow(RowOf("notitie.txt"));
  EXPECT_EQ(f.Preview->Kind(), TPreviewKind::Text);
  EXPECT_TRUE(f.Preview->PanelText()->Visible());
  ASSERT_EQ(f.Preview->Memo()->Lines()->Count(), 1);
  // The test files hold their own name as text, which gives one known line to compare.
  EXPECT_EQ(f.Preview->Memo()->Lines()->Get(0), "notitie.txt");
  EXPECT_EQ(f.Preview->btnGoBigViewer()->Parent(), f.Preview->SbPanel4());

  // The big viewer takes the text view and gives it back.
  f.Preview->btnGoBigViewer()->Click();
  // The memo itself changes parent; no second memo is filled. Until the back button is clicked,
  // the preview's text panel is therefore without it.
  EXPECT_EQ(f.Preview->Memo()->Parent(), f.panelViewer);
  f.btnTerug->Click();
  EXPECT_EQ(f.Preview->Memo()->Parent(), f.Preview->PanelText());
}

TEST_F(WiringTest, BackupMadeThroughTheButtonIsListed) {
  MakeInstallation({"a.txt", "sub\\b.jpg"});
  // Both settings are stored before Open(), so the window finds them when it starts.
  Setting("backup", "rgZipWhat", "1");
  Setting("backup", "edBackupFileName", "mijn.tvx");
  const AnsiString target = Root + "Backups\\mijn.tvx";
  std::vector<TDialogRequest> dialogs;
  Seams().FileDialog = [&](TDialogRequest& r) {
    // The request is copied before FileName is overwritten. That way dialogs[0].FileName still
    // holds the name the window proposed, "mijn.tvx", and not the full path given as the answer.
    dialogs.push_back(r);
    r.FileName = target;
    return true;
  };
  TMainForm& f = Open();
  ASSERT_TRUE(f.Backup);
  f.MenuShowBackupTab(&f);
  f.Backup->Controls().BtnMaakBackup->Click();

  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Kind, TDialogRequest::dkSave);
  EXPECT_EQ(dialogs[0].FileName, "mijn.tvx");
  EXPECT_TRUE(FileExists(target));
  // The two entries are a.txt and sub\b.jpg, so the file in the subfolder is counted as well.
  EXPECT_EQ(f.Backup->Controls().ListViewBackup->Items()->Count(), 2);
  EXPECT_EQ(f.Backup->Controls().SbLabel13->Caption(), "  2 bestanden in backup-bestand");
  EXPECT_NE(f.Backup->Controls().lbCountFiles->Caption().find("mijn.tvx"), AnsiString::npos);
  EXPECT_EQ(f.Backup->Controls().lbActieveZipZEZ->Caption(), target);
  EXPECT_EQ(f.S.OpenedArchivePath, target);
  EXPECT_EQ(f.ActiveMainTab(), TMainTab::Backup);
  // The expected index is looked up from the tab's own item, so the check holds when tabs change
  // places.
  EXPECT_EQ(f.Backup->Controls().TabControl1->ActiveTabIndex(), f.Backup->Controls().TabControl1->Items()->IndexOfChild(f.Backup->Controls().tabListviewBUp->Item()));
  EXPECT_NE(f.Backup->Controls().lbTime->Caption().find("Benodigde tijd: "), AnsiString::npos);
  EXPECT_FALSE(f.Backup->Controls().ProgressBar->Visible());
  EXPECT_TRUE(f.Act_OpenBackup->Enabled());

  // Closing the archive through its action empties the listing.
  f.Act_Close_VK->Execute();
  EXPECT_EQ(f.Backup->Controls().ListViewBackup->Items()->Count(), 0);
  EXPECT_EQ(f.Backup->Controls().lbActieveZipZEZ->Caption(), "");
  // With no archive open the path in the state is kNone, while the label on the page becomes
  // empty.
  EXPECT_EQ(f.S.OpenedArchivePath, kNone);
}

// Covers a rename of one selected file, with the list and selection following the new name, and
// then the case of two selected files.
TEST_F(WiringTest, F2RenamesTheSelectedFileThroughTheDialog) {
  MakeInstallation({"a.txt", "foto.jpg", "z.txt"});
  TMainForm& f = Computed();
  ClickRow(RowOf("foto.jpg"));
  ASSERT_EQ(f.ListBoxDocs->SelCount(), 1);

  AnsiString shownFor;
  TTimer timer(nullptr);
  timer.SetInterval(30);
  // The results are checked straight after KeyUp(VK_F2), so the dialog has to be served while that
  // call is still running. The timer does this: it ticks in the dialog's message loop, and must be
  // set up before the key is sent.
  timer.SetOnTimer([&](TObject* t) {
    // Switched off first, so one start of the timer gives one pass and a later tick cannot click
    // again.
    static_cast<TTimer*>(t)->SetEnabled(false);
    for (int i = 0; i < f.ComponentCount(); ++i)
      if (auto* d = dynamic_cast<THernaamForm*>(f.Components(i))) {
        d->FormActivate(d);
        shownFor = d->SourcePath;
        d->SetNewNameText(L"nieuw");
        // The click is posted and not sent, so this handler and its loop over the components
        // finish before the dialog reacts to the button.
        PostMessageA(d->BtnRename->Handle(), BM_CLICK, 0, 0);
      }
  });
  KeyUp(VK_F2);
  EXPECT_EQ(shownFor, MaterialFolder + "foto.jpg");
  // The text typed was "nieuw" without an extension; the file keeps its ".jpg".
  EXPECT_TRUE(FileExists(MaterialFolder + "nieuw.jpg"));
  EXPECT_FALSE(FileExists(MaterialFolder + "foto.jpg"));
  EXPECT_EQ(RowOf("foto.jpg"), -1);
  const int renamed = RowOf("nieuw.jpg");
  ASSERT_GE(renamed, 0) << "the list was computed again";
  EXPECT_TRUE(f.ListBoxDocs->Selected(renamed));

  // With two rows selected F2 shows no dialog (the timer would rename).
  f.ListBoxDocs->SetSelected(0, true);
  f.ListBoxDocs->SetSelected(1, true);
  // A dialog would leave its path in shownFor through the timer's handler. Emptying it and
  // starting the timer again makes the final comparison with "" meaningful.
  shownFor.clear();
  timer.SetEnabled(true);
  KeyUp(VK_F2);
  Application->ProcessMessages();
  timer.SetEnabled(false);
  EXPECT_EQ(shownFor, "");
}

TEST_F(WiringTest, DeleteAsksAndRecyclesTheSelectedFile) {
  MakeInstallation({"a.txt", "b.txt", "c.txt"});
  std::vector<AnsiString> recycled;
  // Takes the place of the recycle bin. It notes the paths and really deletes the files, because
  // the test looks at the disk and the recomputed list afterwards; 0 reports success.
  Seams().RecycleFiles = [&](HWND, const std::vector<AnsiString>& files, unsigned) {
    for (const AnsiString& file : files) {
      recycled.push_back(file);
      DeleteFileA(file.c_str());
    }
    return 0;
  };
  TMainForm& f = Computed();
  const struct {
    int answer;
    bool gone;
  } cases[] = {{IDCANCEL, false}, {IDOK, true}};
  // Cancel has to come before OK: it leaves b.txt in place for the second round, which removes it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ClickRow(RowOf("b.txt"));
    Messages.clear();
    recycled.clear();
    // The reply for the next message box must be ready before the key is sent, since the question
    // is asked during KeyUp.
    Answers = {c.answer};
    KeyUp(VK_DELETE);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "Weet u zeker dat u dit bestand [b.txt] wilt verwijderen?");
    // The mask leaves the button set and drops the icon and default-button bits, which may differ
    // without failing the test.
    EXPECT_EQ(Messages[0].Flags & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(recycled.size(), c.gone ? 1u : 0u);
    EXPECT_EQ(FileExists(MaterialFolder + "b.txt"), !c.gone);
    EXPECT_EQ(RowOf("b.txt") == -1, c.gone);
  }
  // With two rows selected no file is asked about; the message says why.
  f.ListBoxDocs->SetSelected(0, true);
  // After the OK round a.txt and c.txt remain, so rows 0 and 1 exist and the message speaks of 2
  // files.
  f.ListBoxDocs->SetSelected(1, true);
  Messages.clear();
  KeyUp(VK_DELETE);
  // Comparing the whole list of texts also proves that no question followed the message.
  EXPECT_EQ(Texts(), std::vector<AnsiString>{"Er zijn 2 bestanden geselecteerd: Kelnor verwijdert een bestand "
                                             "tegelijk, selecteer alleen het bestand dat u wilt verwijderen."});
}

TEST_F(WiringTest, PopupAndMarkerTabReachTheTools) {
  MakeInstallation({"a.txt", "b.txt"});
  TMainForm& f = Computed();
  // The menu items are checked before the test has clicked a row.
  EXPECT_TRUE(f.mnHernoem->Enabled());
  EXPECT_TRUE(f.mnVerwijder->Enabled());
  EXPECT_TRUE(f.mnAddPreSuffix->Enabled());
  EXPECT_EQ(f.mnVerwijder->Action(), f.Act_DeleteSelectedFile);

  f.Act_AddPreSuffix->Execute();
  EXPECT_TRUE(f.tabVoorAchterVoegsel->TabVisible());
  EXPECT_EQ(f.ActiveMainTab(), TMainTab::Markers);

  // Collect both rows, add the marker: the status item tells, the files carry it.
  f.cbUsePreSuffix->SetChecked(true);
  f.edToevoeging->SetText(L"_ntv");
  f.rgToevoeging->SetItemIndex(0);
  f.ListBoxDocs->SetSelected(0, true);
  f.ListBoxDocs->SetSelected(1, true);
  // This button collects the selected rows in kwdMemo and changes no names yet; BtnAddToevoeging
  // below does the renaming.
  f.BtnRename->Click();
  EXPECT_EQ(f.kwdMemo->Lines()->Count(), 2);
  EXPECT_EQ(WideToAnsi(f.StatusItem(sbRenamePreSuffix)->WideCaption()), "2 bestanden om te hernamen");
  f.BtnAddToevoeging->Click();
  // The marker goes between name and extension: a.txt with "_ntv" becomes a_ntv.txt.
  EXPECT_TRUE(FileExists(MaterialFolder + "a_ntv.txt"));
  EXPECT_TRUE(FileExists(MaterialFolder + "b_ntv.txt"));
  EXPECT_EQ(WideToAnsi(f.StatusItem(sbRenamePreSuffix)->WideCaption()), "alle voor- of achtervoegsels zijn toegevoegd");
  // A row under the new name shows that the list was computed again after the renaming.
  EXPECT_GE(RowOf("a_ntv.txt"), 0);

  f.BtnSluitVenster->Click();
  EXPECT_FALSE(f.tabVoorAchterVoegsel->TabVisible());
  EXPECT_EQ(f.ActiveMainTab(), TMainTab::Lists);
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

// The type and the separator are chosen separately; the type shows in the dialog's title, the
// separator in the saved lines.
TEST_F(WiringTest, SaveButtonWritesTheShownListInTheChosenType) {
  MakeInstallation({"a.txt", "sub\\b.txt"});
  const AnsiString target = Root + "lijst.csv";
  std::vector<TDialogRequest> dialogs;
  Seams().FileDialog = [&](TDialogRequest& r) {
    dialogs.push_back(r);
    r.FileName = target;
    return true;
  };
  TMainForm& f = Computed();
  f.cbTextEditor->SetChecked(false);
  f.rgWelkeTextSoort->SetItemIndex(1);  // csv
  f.rbWelkeSep->SetItemIndex(1);        // "; puntcomma"
  f.BtnSaveFiles->Click();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Title, "Bewaar als csv-bestand");
  // The system dialog asks before it lets an existing list be replaced.
  EXPECT_EQ(dialogs[0].Kind, TDialogRequest::dkSave);
  EXPECT_TRUE(dialogs[0].Options & ofOverwritePrompt);
  EXPECT_TRUE(dialogs[0].Options & ofEnableSizing);
  TStringList lines;
  lines.LoadFromFile(target);
  // One heading line and one line for each of the two files, the one in the subfolder included.
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Get(0), "bestandsnaam;datum;grootte;ext;pad");
  // Six characters: the five of "a.txt" and the chosen separator directly behind them.
  EXPECT_EQ(lines.Get(1).substr(0, 6), "a.txt;");
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

// A new presentation can shift the rows, so the current file is remembered by name in the settings
// and found again in the new list.
TEST_F(WiringTest, PresentationChoiceKeepsTheCurrentFileSelected) {
  MakeInstallation({"a.txt", "b.txt", "c_ntv.txt"});
  TMainForm& f = Computed();
  const int row = RowOf("b.txt");
  ASSERT_GE(row, 0);
  ClickRow(row);
  f.edToevoeging->SetText(L"_ntv");
  Choose(f.rgSelecteer, 1);  // without the marker
  AnsiString remembered;
  // The default "leeg" would come back if the name had not been stored, so it cannot be mistaken
  // for a stored one.
  IniReadString("options", "cNew", "leeg", remembered, f.S.SettingsFilePath);
  EXPECT_EQ(remembered, "b.txt");  // the ini file keeps no trailing blank
  const int again = RowOf("b.txt");
  ASSERT_GE(again, 0);
  EXPECT_TRUE(f.ListBoxDocs->Selected(again));

  // Without a current row the list is only recomputed.
  f.ListBoxDocs->SetItemIndex(-1);
  Choose(f.rgSelecteer, 0);
  IniReadString("options", "cNew", "leeg", remembered, f.S.SettingsFilePath);
  // Still the name from the first choice: without a current row nothing new is stored over it.
  EXPECT_EQ(remembered, "b.txt");  // the ini file keeps no trailing blank
  // All three files are back, c_ntv.txt among them, which the choice without the marker had left
  // out.
  EXPECT_EQ(f.S.ShownNameList->Count(), 3);
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

TEST_F(WiringTest, ViewerSizeBoxSetsThePictureSizeOfHtmlPages) {
  MakeInstallation({"a.jpg"});
  const AnsiString target = Root + "lijst.html";
  Seams().FileDialog = [&](TDialogRequest& r) {
    r.FileName = target;
    return true;
  };
  TMainForm& f = Computed();
  f.cbTextEditor->SetChecked(false);
  f.rgWelkeTextSoort->SetItemIndex(2);  // html
  f.cbShowImage->SetChecked(true);
  // The box is chosen with the keys as a user would: one down from the default.
  EXPECT_EQ(f.cbDocSize->ItemIndex(), 1);
  // Perform hands the key to the control directly, so the test needs neither focus nor a message
  // loop. The index goes from 1 to 2, whose text is "720x600".
  f.cbDocSize->Perform(WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(f.cbDocSize->Text(), "720x600");
  f.BtnSaveFiles->Click();
  TStringList lines;
  lines.LoadFromFile(target);
  // Both halves of the chosen text arrive in the page: 720 as the maximum width, 600 as the
  // maximum height.
  EXPECT_NE(lines.Text().find("max-width:720px;max-height:600px"), std::string::npos);
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

TEST_F(WiringTest, ViewerSizeBoxIsTheDefaultLookComboWithItsList) {
  MakeInstallation({"a.jpg"});
  TMainForm& f = Computed();
  f.rgWelkeTextSoort->SetItemIndex(2);
  f.cbShowImage->SetChecked(true);
  f.IdleUpdate();
  // The panel around the box can have width 0 while its page has not been shown. The loop
  // activates the pages in turn and stops as soon as the panel has a width, or when the pages run
  // out.
  for (int i = 0; i < f.PnFilterMat->PagesCount() && f.cbDocSize->Parent()->Width() == 0; ++i)
    f.PnFilterMat->SetActiveTabIndex(i);
  TskSkinComboBox* c = f.cbDocSize;
  EXPECT_EQ(c->SkinData(), nullptr);
  EXPECT_TRUE(c->DrawDefault());
  EXPECT_FALSE(c->UseSkinSize());
  EXPECT_EQ(c->Style(), spcbFixedStyle);
  EXPECT_EQ(c->DropDownCount(), 8);
  EXPECT_EQ(c->Width(), 125);
  EXPECT_EQ(c->Height(), 21);
  // The box is 125 by 21. A margin of 2 leaves 2..123 across and 2..19 down; the button takes the
  // last 17 pixels, from 106, and the text area ends at 105, one pixel before it.
  EXPECT_TRUE(IsEqualRects(c->ButtonArea(), RECT{106, 2, 123, 19}));
  EXPECT_TRUE(IsEqualRects(c->ItemArea(), RECT{2, 2, 105, 19}));
  // Inside its panel, clear of the options on the right.
  EXPECT_LE(c->Top() + c->Height(), c->Parent()->Height());
  EXPECT_LT(c->Left() + c->Width(), f.cbShowImage->Left());
  // The list must be open before its window is measured.
  c->OpenList();
  RECT r;
  GetWindowRect(c->DropDownList()->Handle(), &r);
  EXPECT_EQ(r.right - r.left, 125);
  EXPECT_EQ(r.bottom - r.top, 144);
  c->CloseList(false);
  // The save options as the user sees them, the size box among them.
  TWinControl* panel = c->Parent();
  TBitmap shot;
  shot.SetPixelFormat(pf24bit);
  shot.SetSize(panel->Width(), panel->Height());
  panel->PaintTo(shot.Canvas()->Handle(), 0, 0);
  TPNGObject png;
  png.Assign(&shot);
  // Nothing is asserted about this picture. It is saved under a relative name, so it lands in the
  // working folder.
  png.SaveToFile("save_options_docsize.png");
}

}  // namespace
}  // namespace kelnor_test

namespace kelnor_test {
namespace {

TEST_F(WiringTest, ABackupIsOpenedThroughTheWindowsOpenDialog) {
  MakeInstallation({"a.txt"});
  const AnsiString archive = Root + "Backups\\oud.tvx";
  Setting("backup", "rgZipWhat", "1");
  Setting("backup", "edBackupFileName", "oud.tvx");
  std::vector<TDialogRequest> dialogs;
  Seams().FileDialog = [&](TDialogRequest& r) {
    dialogs.push_back(r);
    r.FileName = archive;
    return true;
  };
  TMainForm& f = Open();
  f.MenuShowBackupTab(&f);
  // Makes the archive that is opened later; the same lambda answers the save dialog and the open
  // dialog with the same path.
  f.Backup->Controls().BtnMaakBackup->Click();
  ASSERT_TRUE(FileExists(archive));
  // Closed first, so the archive path checked at the end must come from opening it and not from
  // making it.
  f.Backup->Controls().BtnCloseBackup->Click();
  // Drops the save request, so the count of 1 below concerns the open dialog alone.
  dialogs.clear();

  f.Act_OpenBackup->Execute();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Kind, TDialogRequest::dkOpen);
  EXPECT_EQ(dialogs[0].Title, "Open backup-bestand (zip of tvx)");
  // The window's own open dialog asked (it opens in the details view).
  EXPECT_EQ(f.OpenDial->Title(), "Open backup-bestand (zip of tvx)");
  EXPECT_EQ(f.OpenDial->ActiveStyle(), asReport);
  EXPECT_EQ(f.S.OpenedArchivePath, archive);
  EXPECT_EQ(f.Backup->Controls().ListViewBackup->Items()->Count(), 1);
}

}  // namespace
}  // namespace kelnor_test
