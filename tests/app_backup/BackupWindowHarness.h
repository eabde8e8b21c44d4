// The backup pane on a test form, placed as the main window places it: its
// pages on the left, the main window's tabs on the right with the backup
// tab that the pane's listing fills, and the values the window's settings
// would give.
#pragma once

#include "BackupFixture.h"
#include "app/BackupWindow.h"
#include "framework/ui/Forms.h"

namespace kelnor::test {

class BackupWindowHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    form = new TForm(nullptr);
    form->SetBounds(0, 0, 900, 700);
    form->HandleNeeded();
    mainTabs = new TSbTabControl(form);
    mainTabs->SetParent(form);
    mainTabs->SetBounds(400, 0, 480, 600);
    mainTabs->GetPage(mainTabs->Add(L"Niet gekoppelde bestanden"));
    tabBackup = mainTabs->GetPage(mainTabs->Add(L"Backup maken of uitpakken"));
    auto* pages = new TPanel(form);
    pages->SetParent(form);
    pages->SetBounds(0, 0, 390, 600);
    TBackupParents parents;
    parents.Pages = pages;
    parents.Progress = form;
    parents.Results = tabBackup;
    TBackupLinks links;
    links.lbZipCount = new TSbLabelItem(form);
    links.ShowBackupTab = [this] { mainTabs->ShowSheet(tabBackup); };
    window = new TBackupWindow(form, s, parents, links);
    c = window->Controls();
    c.rgZipExtensie->SetItemIndex(0);
    c.rgBackupPath->SetItemIndex(0);
    c.tbZipCompression->SetPosition(6);
    c.cbMaakLog1->SetChecked(true);
    c.cbStandVKmap->SetChecked(true);
    c.cbMaakLog->SetChecked(true);
    c.cbUsePaths->SetChecked(true);
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
    Application->SetTerminated(false);
  }

  BackupFixture f;
  Scripted sc;
  TKelnorState s;
  TForm* form = nullptr;
  TSbTabControl* mainTabs = nullptr;
  TSbTabSheet* tabBackup = nullptr;
  TBackupWindow* window = nullptr;  // owned by the form
  TBackupControls c;                // the pane's controls
};

}  // namespace kelnor::test
