// The idle-time rules: each row sets the state a rule reads, runs one idle
// pass and checks the property the rule writes.
#include <functional>

#include "MainFormFixture.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using IdleTest = MainFormTest;

// All rows run on one form, in table order, and nothing is reset in between. Many rows set only
// what differs from the row before, so moving, removing or inserting a row can change what later
// rows test.
TEST_F(IdleTest, RulesTable) {
  // A row is a pair of steps around one idle pass: set changes the state, holds reads the
  // properties afterwards. std::function is needed because some rows capture the lines helper,
  // which a plain function pointer could not do.
  struct Rule {
    const char* name;
    std::function<void(TMainForm&)> set;
    std::function<bool(TMainForm&)> holds;
  };
  // Leaves exactly n lines in the list whatever it held before, so rows can test a threshold. The
  // log rows use it this way: 2 lines enable showing the log but not saving it, 3 lines enable
  // saving too.
  auto lines = [](TStrings* l, int n) {
    l->Clear();
    for (int i = 0; i < n; ++i) l->Add("regel");
  };
  const Rule rules[] = {
      {"save disabled without rows", [](TMainForm& f) { f.ListBoxDocs->SetCount(0); },
       [](TMainForm& f) { return !f.Act_BewaarVerschil->Enabled(); }},
      {"save enabled with rows on the files tab",
       [](TMainForm& f) {
         // The two rows set here stay for later entries. The linked-tab row still has them, so
         // there it is the tab alone that disables saving, and the row that selects index 1 needs
         // the second one to exist.
         f.ListBoxDocs->SetCount(2);
         f.SelectOutputTab(TOutputTab::Files);
       },
       [](TMainForm& f) { return f.Act_BewaarVerschil->Enabled(); }},
      {"save disabled on the linked tab", [](TMainForm& f) { f.SelectOutputTab(TOutputTab::Linked); },
       [](TMainForm& f) { return !f.Act_BewaarVerschil->Enabled(); }},
      {"marker controls off", [](TMainForm& f) { f.cbUsePreSuffix->SetChecked(false); },
       [](TMainForm& f) {
         // BtnRename belongs to this group too, but the next two rows show that it needs more than
         // the check box.
         return !f.kwdMemo->Enabled() && !f.edToevoeging->Enabled() && !f.rgToevoeging->Enabled() &&
                !f.BtnAddToevoeging->Enabled() && !f.BtnDelToevoeging->Enabled() && !f.SbLabel7->Enabled() &&
                !f.BtnRename->Enabled();
       }},
      {"marker controls on, nothing selected", [](TMainForm& f) { f.cbUsePreSuffix->SetChecked(true); },
       [](TMainForm& f) {
         // The check box is on and six controls follow it, while BtnRename stays disabled because
         // no row is selected. The next entry selects row 1, leaves the box checked and expects
         // the button to be enabled.
         return f.kwdMemo->Enabled() && f.edToevoeging->Enabled() && f.rgToevoeging->Enabled() &&
                f.BtnAddToevoeging->Enabled() && f.BtnDelToevoeging->Enabled() && f.SbLabel7->Enabled() &&
                !f.BtnRename->Enabled();
       }},
      {"collect button with a selected row", [](TMainForm& f) { f.ListBoxDocs->SetSelected(1, true); },
       [](TMainForm& f) { return f.BtnRename->Enabled(); }},
      {"clear list without lines", [&](TMainForm& f) { lines(f.kwdMemo->Lines(), 0); },
       [](TMainForm& f) { return !f.BtnClearLijst->Enabled(); }},
      {"clear list with a line", [&](TMainForm& f) { lines(f.kwdMemo->Lines(), 1); },
       [](TMainForm& f) { return f.BtnClearLijst->Enabled(); }},
      {"close export without one", [](TMainForm& f) { f.State().LinkedDocsFilePath = kNone; },
       [](TMainForm& f) { return !f.SbItem6->Enabled() && !f.BtnCloseVK->Enabled(); }},
      {"close export with one", [](TMainForm& f) { f.State().LinkedDocsFilePath = "X:\\a.txt"; },
       [](TMainForm& f) { return f.SbItem6->Enabled() && f.BtnCloseVK->Enabled(); }},
      {"list disabled when nothing shown", [](TMainForm& f) { f.State().ShownPathList->Clear(); },
       [](TMainForm& f) { return !f.ListBoxDocs->Enabled(); }},
      {"list enabled when shown", [](TMainForm& f) { f.State().ShownPathList->Add("X:\\a.jpg"); },
       [](TMainForm& f) { return f.ListBoxDocs->Enabled(); }},
      {"viewer off", [](TMainForm& f) { f.cbViewerActief->SetChecked(false); },
       [](TMainForm& f) { return !f.Preview->btnGoBigViewer()->Enabled() && !f.Preview->cbWordWrap()->Enabled() && !f.Splitter1->Visible(); }},
      {"viewer on", [](TMainForm& f) { f.cbViewerActief->SetChecked(true); },
       [](TMainForm& f) { return f.Preview->btnGoBigViewer()->Enabled() && f.Preview->cbWordWrap()->Enabled() && f.Splitter1->Visible(); }},
      {"not scanned",
       [](TMainForm& f) {
         // Both flags are set explicitly, so this row does not depend on what opening the form
         // left in them.
         f.State().MaterialScanned = false;
         f.State().FilterActive = false;
       },
       [](TMainForm& f) {
         // The two filter buttons mirror each other: with the filter off BtnFilterUitDocs is
         // checked and btnFilterAanDocs is not. They show that state even while they are disabled.
         return !f.btnFilterAanDocs->Enabled() && !f.BtnFilterUitDocs->Enabled() &&
                f.Act_HerlaadMat->Caption() == "Laad materiaal" && !f.Act_SluitMateriaal->Enabled() &&
                !f.TABOpslaan1->Item()->Enabled() && f.BtnFilterUitDocs->Checked() && !f.btnFilterAanDocs->Checked();
       }},
      {"scanned and filtered",
       [](TMainForm& f) {
         // Both flags turn over compared with the row before, so every property checked there must
         // now have the opposite value or the other caption.
         f.State().MaterialScanned = true;
         f.State().FilterActive = true;
       },
       [](TMainForm& f) {
         return f.btnFilterAanDocs->Enabled() && f.BtnFilterUitDocs->Enabled() &&
                f.Act_HerlaadMat->Caption() == "Herlaad materiaal" && f.Act_SluitMateriaal->Enabled() &&
                f.TABOpslaan1->Item()->Enabled() && f.btnFilterAanDocs->Checked() && !f.BtnFilterUitDocs->Checked();
       }},
      {"export not loaded", [](TMainForm& f) { f.State().DocsFileLoaded = false; },
       [](TMainForm& f) { return !f.TABOpslaan2->Item()->Enabled() && !f.TabItemGekoppeldeFiles->Item()->Enabled(); }},
      {"export loaded", [](TMainForm& f) { f.State().DocsFileLoaded = true; },
       [](TMainForm& f) { return f.TABOpslaan2->Item()->Enabled() && f.TabItemGekoppeldeFiles->Item()->Enabled(); }},
      {"empty log", [&](TMainForm& f) { lines(f.Backup->Controls().SxMemo->Lines(), 0); },
       [](TMainForm& f) { return !f.Act_ShowLogFile->Enabled() && !f.Backup->Controls().btnSaveLogFile->Enabled(); }},
      {"log of two lines", [&](TMainForm& f) { lines(f.Backup->Controls().SxMemo->Lines(), 2); },
       [](TMainForm& f) { return f.Act_ShowLogFile->Enabled() && !f.Backup->Controls().btnSaveLogFile->Enabled(); }},
      {"log of three lines", [&](TMainForm& f) { lines(f.Backup->Controls().SxMemo->Lines(), 3); },
       [](TMainForm& f) { return f.Backup->Controls().btnSaveLogFile->Enabled(); }},
      {"Tavrine's backup folder", [](TMainForm& f) { f.Backup->Controls().rgBackupPath->SetItemIndex(0); },
       [](TMainForm& f) { return !f.Backup->Controls().lbZipPath->Enabled() && !f.Backup->Controls().edBackupPath->Enabled(); }},
      {"own backup folder", [](TMainForm& f) { f.Backup->Controls().rgBackupPath->SetItemIndex(1); },
       [](TMainForm& f) { return f.Backup->Controls().lbZipPath->Enabled() && f.Backup->Controls().edBackupPath->Enabled(); }},
      {"without paths", [](TMainForm& f) { f.Backup->Controls().cbUsePaths->SetChecked(false); },
       [](TMainForm& f) { return !f.Backup->Controls().SbGroupBox6->Enabled(); }},
      {"with paths", [](TMainForm& f) { f.Backup->Controls().cbUsePaths->SetChecked(true); },
       [](TMainForm& f) { return f.Backup->Controls().SbGroupBox6->Enabled(); }},
      {"extract to the material folder", [](TMainForm& f) { f.Backup->Controls().cbToMatMap->SetChecked(true); },
       [](TMainForm& f) { return !f.Backup->Controls().edExtractTo->Enabled() && !f.Backup->Controls().cbUsePaths->Enabled() && !f.Backup->Controls().SbLabel14->Enabled(); }},
      {"extract elsewhere", [](TMainForm& f) { f.Backup->Controls().cbToMatMap->SetChecked(false); },
       [](TMainForm& f) { return f.Backup->Controls().edExtractTo->Enabled() && f.Backup->Controls().cbUsePaths->Enabled() && f.Backup->Controls().SbLabel14->Enabled(); }},
      {"no missing files", [&](TMainForm& f) { lines(f.NEFiles->Lines(), 0); },
       [](TMainForm& f) { return !f.NEFiles->Enabled() && !f.NEListBox->Enabled(); }},
      {"missing files", [&](TMainForm& f) { lines(f.NEFiles->Lines(), 1); },
       [](TMainForm& f) { return f.NEFiles->Enabled() && f.NEListBox->Enabled(); }},
      {"text export",
       [](TMainForm& f) {
         // The picture box is checked while text export is chosen, which shows that the format
         // alone hides the picture controls. The HTML row further down sets only the format and
         // relies on the box still being checked.
         f.rgWelkeTextSoort->SetItemIndex(0);
         f.cbShowImage->SetChecked(true);
       },
       [](TMainForm& f) {
         return !f.cbSortCols->Visible() && !f.cbShowImage->Visible() && !f.SbLabel9->Visible() &&
                !f.cbDocSize->Visible() && !f.rbWelkeSep->Visible() && !f.rgExcelOutPutTypes->Visible() &&
                !f.cbColAtributes->Visible();
       }},
      {"CSV export", [](TMainForm& f) { f.rgWelkeTextSoort->SetItemIndex(1); },
       [](TMainForm& f) { return f.rbWelkeSep->Visible() && !f.cbSortCols->Visible(); }},
      {"HTML export with pictures", [](TMainForm& f) { f.rgWelkeTextSoort->SetItemIndex(2); },
       [](TMainForm& f) {
         // SbLabel9 and cbDocSize need both this format and the checked picture box. The next row
         // clears the box and expects those two to vanish while cbShowImage itself stays visible.
         return f.cbSortCols->Visible() && f.cbShowImage->Visible() && f.SbLabel9->Visible() && f.cbDocSize->Visible() &&
                !f.rbWelkeSep->Visible();
       }},
      {"HTML export without pictures", [](TMainForm& f) { f.cbShowImage->SetChecked(false); },
       [](TMainForm& f) { return f.cbShowImage->Visible() && !f.SbLabel9->Visible() && !f.cbDocSize->Visible(); }},
      {"spreadsheet without Excel",
       [](TMainForm& f) {
         // The next row changes only ExcelInstalled and keeps index 3, so the two together show
         // that the output types need both the format and Excel. The XML row then leaves Excel
         // installed, so there the format alone must hide them.
         f.rgWelkeTextSoort->SetItemIndex(3);
         f.State().ExcelInstalled = false;
       },
       [](TMainForm& f) { return !f.rgExcelOutPutTypes->Visible(); }},
      {"spreadsheet with Excel", [](TMainForm& f) { f.State().ExcelInstalled = true; },
       [](TMainForm& f) { return f.rgExcelOutPutTypes->Visible(); }},
      {"XML export", [](TMainForm& f) { f.rgWelkeTextSoort->SetItemIndex(4); },
       [](TMainForm& f) { return f.cbColAtributes->Visible() && !f.rgExcelOutPutTypes->Visible(); }},
      {"fill view", [](TMainForm& f) { f.Preview->rbBeeldVullend()->SetChecked(true); },
       [](TMainForm& f) { return !f.Preview->ScaleCombo()->Enabled(); }},
      {"percentage", [](TMainForm& f) { f.Preview->rbPercentage()->SetChecked(true); },
       [](TMainForm& f) { return f.Preview->ScaleCombo()->Enabled(); }},
      {"link panel off", [](TMainForm& f) { f.cbInterneTavrineLink->SetChecked(false); },
       [](TMainForm& f) {
         // With the box off the panel shrinks to a height of 35 and the controls inside it are
         // hidden.
         return f.ntLinkPanel->Height() == 35 && !f.edTavrineLink->Visible() && !f.btnVerwerkWijziging->Visible() &&
                !f.BtnCopyLinktoClipboard->Visible() && !f.SbLabel19->Visible() && !f.ntLinkPanel->Visible();
       }},
      {"link panel on", [](TMainForm& f) { f.cbInterneTavrineLink->SetChecked(true); },
       [](TMainForm& f) {
         // The inner controls report Visible while their panel does not, so Visible here is each
         // control's own setting and not whether it can be seen on screen. The height is compared
         // with PnFilterMat instead of a fixed number, so a change in that panel's size does not
         // break the row.
         return f.ntLinkPanel->Height() == f.PnFilterMat->Height() && f.edTavrineLink->Visible() &&
                f.edEigenText->Visible() && f.SbLabel12->Visible() && f.SbLabel20->Visible() &&
                f.btnVerwerkWijziging->Visible() && f.BtnCopyLinktoClipboard->Visible() && f.SbLabel19->Visible() &&
                !f.ntLinkPanel->Visible();
       }},
  };
  TMainForm& f = Open();
  // Starting with two shown paths gives the row that clears the list something to remove; the row
  // after it adds one path back.
  f.State().ShownPathList->Add("X:\\a.jpg");
  f.State().ShownPathList->Add("X:\\b.jpg");
  // The checks in this loop do not abort, so one failing row still lets the rest run, and the
  // trace puts the row's name in the failure message. A failure can also come from state an
  // earlier row left behind.
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.name);
    r.set(f);
    // Exactly one pass runs between set and holds, so a rule has to reach its result in a single
    // pass and may not count on a second one.
    f.IdleUpdate();
    EXPECT_TRUE(r.holds(f));
  }
}

// The idle pass switches the material filter buttons to the filter state
// without running their click handler.
TEST_F(IdleTest, FilterButtonsFollowTheFlagWithoutRecomputing) {
  TMainForm& f = Open();
  // Drops anything recorded while the form was opened, so the check at the end sees only messages
  // from the idle pass.
  Messages.clear();
  f.State().MaterialScanned = true;
  f.State().FilterActive = true;
  f.IdleUpdate();
  EXPECT_TRUE(f.btnFilterAanDocs->Checked());
  // Checking a button from code could run its handler and write the flag back, so the flag is read
  // again after the pass.
  EXPECT_TRUE(f.State().FilterActive);
  // No message and a document list that is still empty are the outward signs that the filter was
  // not computed again.
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(f.ListBoxDocs->Count(), 0);
}

// The link panel is built but never offered: its window stays hidden
// whatever its check box says.
TEST_F(IdleTest, LinkPanelStaysHidden) {
  TMainForm& f = Open();
  // The loop below reads the style of a real window, so the window handles have to exist first.
  f.HandleNeeded();
  // Both values are tried, each followed by its own idle pass, because the pass adjusts the
  // panel's height and contents to the box and must not show the panel while doing so.
  for (bool on : {false, true}) {
    f.cbInterneTavrineLink->SetChecked(on);
    f.IdleUpdate();
    // This asks Windows for the panel's own style bit and not the framework's Visible property.
    // IsWindowVisible would not do, as it is also false when only a parent window is hidden.
    EXPECT_FALSE(GetWindowLongPtrA(f.ntLinkPanel->Handle(), GWL_STYLE) & WS_VISIBLE);
  }
}

}  // namespace
}  // namespace kelnor_test
