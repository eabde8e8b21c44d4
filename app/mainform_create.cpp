// Construction of the main window's controls, menus and actions, and the
// layout of the list tab. Everything is placed in code for a client area
// of 1130 x 700; the list tab lays its parts out again when it is resized.
#include "app/mainform_unit.h"

#include <algorithm>

#include "app/BusyRun.h"
#include "app/ControlBuilders.h"
#include "browser/WebHost.h"
#include "framework/base/SysUtils.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

KELNOR_IMPLEMENT(TMainForm, TForm)

namespace {

using build::Make;
using build::NewRadioGroup;
using build::NewSheet;

// The filter/search and save pages above the result lists, and where the
// lists start under them.
constexpr int kFilterPanelHeight = 130;
// Comes to 162: the option pages run from 8 to 138, and the 24 below them holds the caption line.
// That line is placed at kListTop - 18 = 144 and is 14 high, so it ends at 158, 4 above the lists.
constexpr int kListTop = 8 + kFilterPanelHeight + 24;
// The lists stay usable however wide the viewer is made.
constexpr int kMinListWidth = 200;

// The meaning of size follows the alignment: a height for alTop and alBottom, a width for alLeft
// and alRight. With alClient it is not used, and callers pass 0.
TSbPanel* NewPanel(TComponent* owner, TWinControl* parent, TAlign align, int size) {
  auto* p = new TSbPanel(owner);
  p->SetParent(parent);
  p->SetAlign(align);
  if (align == alTop || align == alBottom) p->SetHeight(size);
  if (align == alLeft || align == alRight) p->SetWidth(size);
  p->SetBorders(false);
  p->SetShowCaption(false);
  return p;
}

// A plain control on a skinned panel erases with the panel's own background
// (the skin's colour or picture, at the control's place), so the skinned
// controls on it look as they do on the panel itself.
void EraseWithBackgroundOf(TWinControl* control, TWinControl* ground) {
  // The former window procedure is kept in the closure and still gets the messages not handled
  // here. A second call for the same control would wrap the first one rather than replace it.
  TWndMethod inherited = control->WindowProc();
  control->SetWindowProc(TWndMethod([control, ground, inherited](TMessage& m) {
    // Either window may be missing while the form is built or torn down. Both are tested before
    // Handle() is asked for, and without them the control erases itself in its usual way.
    if (m.Msg != WM_ERASEBKGND || control->TearingDown() || !control->HandleAllocated() ||
        !ground->HandleAllocated()) {
      inherited(m);
      return;
    }
    HDC dc = reinterpret_cast<HDC>(m.WParam);
    POINT at{0, 0};
    // Gives the control's corner in the ground's coordinates. For a control at (12, 30) the origin
    // moves by (12, 30), so what the ground draws at its own (12, 30) lands on the control's (0,
    // 0).
    MapWindowPoints(control->Handle(), ground->Handle(), &at, 1);
    POINT old;
    GetWindowOrgEx(dc, &old);
    SetWindowOrgEx(dc, old.x + at.x, old.y + at.y, nullptr);
    SendMessageA(ground->Handle(), WM_ERASEBKGND, m.WParam, m.WParam);
    // The same device context may be used for the painting that follows. Left shifted, the origin
    // would displace that painting by the control's offset.
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
    // Reports the background as erased. The inherited procedure is not called on this path, so it
    // cannot paint its own colour over the ground's.
    m.Result = 1;
  }));
}

}  // namespace

// Builds the window in a fixed order: controls, then the preview that is given pointers to them,
// then the form's own life-cycle events, and last the runs. With OnCreate and OnActivate set after
// the controls, their handlers cannot meet a half-built form through those events.
TMainForm::TMainForm(TComponent* owner, const AnsiString& settingsFolder)
    : TForm(owner), FSettingsOverride(settingsFolder) {
  // The shared state talks to this form from here on; the destructor points it back at
  // S.DefaultView, so that it does not keep a form that is gone.
  S.View = this;
  SetCaption("Kelnor 2.20");
  SetPosition(poDesigned);
  SetClientSize(1130, 700);
  SetKeyPreview(true);
  // Its first paints take a while: it appears once they are done.
  SetAppearWhole(true);
  OnKeyUp = TKeyEvent(this, &TMainForm::FormKeyUp);
  CreateControls();
  // Must follow CreateControls: it copies the pointers of the lists, tabs and check boxes into the
  // preview's links, and before that call they do not point at controls yet.
  ConnectPreview();
  OnCreate = TNotifyEvent(this, &TMainForm::FormCreate);
  OnActivate = TNotifyEvent(this, &TMainForm::ActivateHandler);
  OnDestroy = TNotifyEvent(this, &TMainForm::FormDestroy);
  OnCloseQuery = TCloseQueryEvent(this, &TMainForm::FormCloseQuery);
  ConnectRuns();
}

TMainForm::~TMainForm() {
  // The settings are read from the controls, which go with the base class:
  // save while everything is still there.
  DoDestroy();
  // From here the controls the form owns, the panes' controls included,
  // fire no events (the framework's teardown rule), so none of the form's
  // handlers runs while it goes; the application forgets its idle handler
  // when the form goes, and the drop component lets go of the form when it
  // hears of its removal. The panes go with the base class, before the
  // sheets their controls stand on.
  Destroying();
  S.View = &S.DefaultView;
  // The window is set on the class and not on one run, so it would outlast the form. An empty
  // TRunWindow takes its place.
  TBusyRun::SetWindow(TRunWindow{});
}

// The order of the calls follows who needs whom. Actions come before the buttons and menu entries
// that take them, and leftPanel before the pages on it. CreateBackupPane comes after
// CreateLeftPanel and CreateMainTabs, because it hands on TabSheet2 from the one and tabBackup
// from the other.
void TMainForm::CreateControls() {
  SpecialFolderInfo = new TZqSpecialFolderInfo(this);
  // Lists are saved from a details view at a roomy size; an existing file
  // is only replaced after the user agreed.
  SaveDial = new TSxSaveDialog(this);
  SaveDial->SetActiveStyle(asReport);
  SaveDial->SetUseUserSize(true);
  SaveDial->SetWidth(565);
  SaveDial->SetHeight(439);
  SaveDial->SetOptions(SaveDial->Options() | ofOverwritePrompt);
  OpenDial = new TSxOpenDialog(this);
  OpenDial->SetActiveStyle(asReport);
  SxDragDrop1 = new TSxDragDrop(this);
  SxDragDrop1->SetDropTarget(this);
  ClipBoard = new TPBClipBoard(this);
  // Made in code: it joins the viewer chain here rather than by form loading.
  ClipBoard->Loaded();
  // The title bar first: the main menu goes into it.
  SbTitleBar1 = new TSbTitleBar(this);
  SbTitleBar1->SetParent(this);
  SbTitleBar1->SetColor(clBtnFace);
  CreateMenusAndActions();
  CreateIcons();

  // The large parts all stand on SbTitleBar1 and share its area by alignment: the status bar takes
  // the bottom, the left panel and the splitter take the left side, and the main tabs made later
  // fill what remains.
  StatusBar = new TSbStatusBar(this);
  StatusBar->SetParent(SbTitleBar1);
  StatusBar->SetAlign(alBottom);
  auto label = [&] { return new TSbLabelItem(this); };
  lbMode = label();
  lbVullijst = label();
  lbActDatabase = label();
  lbVKLoaded = label();
  lbZipCount = label();
  lbExcelFound = new TSbColorItem(this);
  lbRenamePreSuffix = label();
  // The items in the order of the sb* indexes, a separator between two.
  for (int i = sbMode; i <= sbRenamePreSuffix; ++i) {
    // The separator goes in front of each item but the first, so the row neither starts nor ends
    // with one.
    if (i > sbMode) StatusBar->Items()->AppendChild(new TSbSeparatorItem(this));
    StatusBar->Items()->AppendChild(StatusItem(i));
  }
  // Stands outside the sb* range, so the loop above does not reach it and it brings its own
  // separator. The duplicate finder writes its status here too, through the OnStatus callback set
  // in CreateMainTabs.
  HintItem = label();
  StatusBar->Items()->AppendChild(new TSbSeparatorItem(this));
  StatusBar->Items()->AppendChild(HintItem);

  leftPanel = NewPanel(this, SbTitleBar1, alLeft, 400);
  // Between the file lists and the preview: dragged as a line; its grip
  // narrows the lists to their least width and gives the width back.
  Splitter1 = new TSbSplitter(this);
  Splitter1->SetParent(SbTitleBar1);
  Splitter1->SetAlign(alLeft);
  // Controls aligned to the same side are ordered by their position. At 401 the splitter comes
  // just right of the 400 wide panel; with a smaller value than the panel's it could end up on the
  // panel's left.
  Splitter1->SetLeft(401);
  Splitter1->SetWidth(5);
  Splitter1->SetMinSize(75);
  Splitter1->SetGripSize(75);
  Splitter1->SetResizeStyle(rsLine);
  CreateLeftPanel();
  CreateMainTabs();
  CreateBackupPane();
  CreateNameTools();
}

// The backup window is spread over three places of this form: its pages on the left tab, its
// progress on the left panel and its results on a main tab. It gets them, and the shared actions
// and dialogs, as plain pointers, so all of these must have been made before this call.
void TMainForm::CreateBackupPane() {
  TBackupParents parents;
  parents.Pages = TabSheet2;
  parents.Progress = leftPanel;
  parents.Results = tabBackup;
  TBackupLinks links;
  links.Act_OpenBackupBestand = Act_OpenBackup;
  links.Act_Close_VK = Act_Close_VK;
  links.Act_Extract = Act_Extract;
  links.Act_ShowLogFile = Act_ShowLogFile;
  links.SxDragDrop1 = SxDragDrop1;
  links.lbZipCount = lbZipCount;
  links.OpenDial = OpenDial;
  // The pane asks for its tab through this callback and so needs no knowledge of the main tab
  // control.
  links.ShowBackupTab = [this] { SelectMainTab(TMainTab::Backup); };
  Backup = new TBackupWindow(this, S, parents, links);
  // The label belongs to the pane, so its click can only be connected once the pane has been
  // constructed.
  Backup->Controls().lbActVK->OnClick = TNotifyEvent(this, &TMainForm::OpenMatMap);
}

// Makes the actions first, then the main menu and the popup menu that refer to them. One action
// can stand behind several controls: Act_VindBestanden, for example, serves a menu entry and the
// button BtnFindFiles.
void TMainForm::CreateMenusAndActions() {
  ActionList1 = new TActionList(this);
  // A shortcut of 0 means none. A null handler leaves the action without one, to be connected
  // later or elsewhere.
  auto act = [&](const char* caption, TShortCut sc, void (TMainForm::*handler)(TObject*)) {
    auto* a = new TAction(this);
    a->SetActionList(ActionList1);
    a->SetCaption(caption);
    if (sc) a->SetShortCut(sc);
    if (handler) a->SetOnExecute(TNotifyEvent(this, handler));
    return a;
  };
  Act_VindBestanden = act("Vind bestanden", ShortCut('F', ssCtrl), &TMainForm::BepaalNietgekoppeldeBestanden);
  Act_HerlaadMat = act("Laad materiaal", 0, &TMainForm::ReloadMatFolder);
  Act_SluitMateriaal = act("Sluit materiaal", 0, &TMainForm::SluitMateriaal);
  Act_OpenDocsFile = act("Open gekoppelde-documenten", 0, &TMainForm::OpenDocsFile);
  Act_Close_Docs = act("Sluit gekoppelde-documenten", 0, &TMainForm::SluitDocumentenBestand);
  // Ctrl+S sits here without an action of its own: the save button exports.
  Act_BewaarVerschil = act("Opslaan ...", ShortCut('S', ssCtrl), nullptr);
  Act_BewaarVerschil->SetOnExecute(TNotifyEvent([](TObject*) {}));
  Act_SluitProgramma = act("Sluit programma", ShortCut('Q', ssCtrl), &TMainForm::SluitProgramma);
  Act_Zoeken = act("Zoeken", 0, &TMainForm::BtnZoekenDocsClick);
  Act_OpenMateriaalMap = act("Open Materiaalmap", 0, &TMainForm::OpenMatMap);
  Act_OpenContainingFolder = act("Open bevattende map", 0, &TMainForm::OpenContFolder);
  Act_OpenUitvoerMap = act("Open Rapport Uitvoermap", 0, &TMainForm::Act_OpenUitvoerMapExecute);
  // Ends in Act because Act_OpenGekoppeldeBestanden is already the name of the method it runs, and
  // one class cannot have both under one name.
  Act_OpenGekoppeldeBestandenAct =
      act("Open bestand met gekoppelde documenten", 0, &TMainForm::Act_OpenGekoppeldeBestanden);
  Act_Info = act("Info ...", 0, &TMainForm::ShowInfo);
  Act_SetMode = act("Expert mode", 0, &TMainForm::SetMode);
  Act_OutPut = act("Namen of paden", 0, &TMainForm::rgOutPutClick);
  Act_Edit_filtertext = act("Bewerk filterteksten ...", 0, nullptr);
  // Has no handler here and starts disabled, so the menu entry that takes it, mnEditFilter, starts
  // out disabled as well.
  Act_Edit_filtertext->SetEnabled(false);
  // The backup pages give these their handlers.
  Act_ShowLogFile = act("Laat logbestand zien", 0, nullptr);
  Act_OpenBackup = act("Open backup-bestand ...", ShortCut('O', ssCtrl), nullptr);
  Act_Close_VK = act("Sluit backup-bestand", 0, nullptr);
  Act_Extract = act(" Bestanden uitpakken", 0, nullptr);
  Act_DeleteSelectedFile = act("Verwijder bestand", 0, &TMainForm::VerwijderBestand);
  Act_AddPreSuffix = act("Voeg voor- of achtervoegsel toe", 0, &TMainForm::AddPreSuffix);

  // The main menu lives in the title bar: its entries are skinned
  // submenus in the bar's item group, which the bar shows between its
  // caption and its buttons; the bar's row is a menu bar, so Alt and the
  // underlined letters open them and the entries' shortcuts work.
  auto top = [&](const wchar_t* caption) {
    auto* m = new TSbSubmenuItem(this);
    m->SetCaption(caption);
    SbTitleBar1->Items()->AppendChild(m);
    return m;
  };
  // The calls below give either an action, or a caption with a handler. The action is applied
  // first, so a caption or handler passed along with it would be set over what the action brought.
  auto item = [&](TTBCustomItem* parent, TAction* a, const wchar_t* caption = nullptr,
                  void (TMainForm::*handler)(TObject*) = nullptr) {
    auto* m = new TSbItem(this);
    if (a) m->SetAction(a);
    if (caption) m->SetCaption(caption);
    if (handler) m->OnClick = TNotifyEvent(this, handler);
    parent->AppendChild(m);
    return m;
  };
  auto line = [&](TTBCustomItem* parent) { parent->AppendChild(new TSbSeparatorItem(this)); };
  mnBestand = top(L"&Bestand");
  item(mnBestand, Act_VindBestanden);
  item(mnBestand, Act_HerlaadMat);
  item(mnBestand, Act_SluitMateriaal);
  // Created hidden: nothing offers the duplicate finder to the user.
  mnDuplicates = item(mnBestand, nullptr, L"Vind dubbele bestanden ...", &TMainForm::SbItem35Click);
  mnDuplicates->SetVisible(false);
  line(mnBestand);
  item(mnBestand, Act_OpenDocsFile);
  SbItem6 = item(mnBestand, Act_Close_Docs);
  item(mnBestand, Act_OpenGekoppeldeBestandenAct);
  item(mnBestand, Act_OpenUitvoerMap);
  item(mnBestand, Act_OpenMateriaalMap);
  line(mnBestand);
  item(mnBestand, Act_BewaarVerschil);
  item(mnBestand, Act_OpenBackup);
  line(mnBestand);
  mnFrisseStart = item(mnBestand, nullptr, L"Frisse start ...", &TMainForm::FrisseStart);
  item(mnBestand, Act_SluitProgramma);
  mnBeeld = top(L"B&eeld");
  item(mnBeeld, nullptr, L"Bestanden taken en instellingen ...", &TMainForm::MenuShowTakenTab);
  item(mnBeeld, nullptr, L"Backup maken en uitpakken ...", &TMainForm::MenuShowBackupTab);
  item(mnBeeld, nullptr, L"Informatie etc", &TMainForm::GetInformatie);
  item(mnBeeld, nullptr, L"Installeer sjabloon", &TMainForm::InstallSjabloon);
  line(mnBeeld);
  item(mnBeeld, nullptr, L"Herstel vensters", &TMainForm::BtnHerstelVenstersClick);
  mnBewerken = top(L"Be&werken");
  item(mnBewerken, Act_Zoeken);
  item(mnBewerken, Act_OpenContainingFolder);
  mnEditFilter = item(mnBewerken, Act_Edit_filtertext);
  item(mnBewerken, nullptr, L"Voor- en achtervoegsels bewerken ...", &TMainForm::AddPreSuffix);
  mnMode = top(L"&Mode");
  // Both mode entries end in the same SetMode handler, this one directly and the next through
  // Act_SetMode.
  setSimpleMode = item(mnMode, nullptr, L"Eenvoudige mode", &TMainForm::SetMode);
  mnExpertMode = item(mnMode, Act_SetMode);
  mnMode->SetVisible(false);
  mnSkins = top(L"&Skins");
  CreateSkinsMenu();
  mnHelp = top(L"&Help");
  item(mnHelp, nullptr, L"Help ...", &TMainForm::SbItem4Click);
  item(mnHelp, nullptr, L"Help online", &TMainForm::BtnHelpOnlineClick);
  item(mnHelp, nullptr, L"Show Path", &TMainForm::SbItem7Click);
  line(mnHelp);
  item(mnHelp, Act_Info);

  // CreateListTab hangs this menu on ListBoxDocs, so it has to exist before the lists are built.
  PopupListBoxDocs = new TSbPopupMenu(this);
  // Goes through the same helper as the main menu, so the choice between an action and a caption
  // with a handler holds here too.
  auto pop = [&](TAction* a, const wchar_t* caption, void (TMainForm::*handler)(TObject*)) {
    return item(PopupListBoxDocs->Items(), a, caption, handler);
  };
  auto popLine = [&] { line(PopupListBoxDocs->Items()); };
  pop(nullptr, L"Open bestand", &TMainForm::ListBoxDocsDblClick);
  mnHernoem = pop(nullptr, L"Hernoem bestand", &TMainForm::Hernaam);
  mnVerwijder = pop(Act_DeleteSelectedFile, nullptr, nullptr);
  popLine();
  pop(Act_OpenContainingFolder, nullptr, nullptr);
  pop(Act_OpenMateriaalMap, nullptr, nullptr);
  popLine();
  mnAddPreSuffix = pop(Act_AddPreSuffix, nullptr, nullptr);
}

// Fills the left panel with two pages, of which only "taken" gets its controls here; the backup
// window puts its own on TabSheet2. The groups are stacked with 4 between them: the first runs
// from 4 to 174, the second from 178 to 290, the radio groups from 294 to 370, and the options
// start at 374.
void TMainForm::CreateLeftPanel() {
  PageControlEx1 = new TPageControlEx(this);
  PageControlEx1->SetParent(leftPanel);
  PageControlEx1->SetAlign(alClient);
  auto page = [&](const char* caption) {
    auto* sheet = new TTabSheet(this);
    sheet->SetPageControl(PageControlEx1);
    sheet->SetCaption(caption);
    return sheet;
  };
  TabSheet1 = page("taken");
  TabSheet2 = page("backup");
  // All three are tied straight to leftPanel and not to each other. The offset is measured between
  // the two windows themselves, so a sheet lying deeper inside still shows the right part of the
  // panel's background.
  for (TWinControl* c : std::initializer_list<TWinControl*>{PageControlEx1, TabSheet1, TabSheet2})
    EraseWithBackgroundOf(c, leftPanel);
  TWinControl* p = TabSheet1;

  auto* gbT = Make<TSbGroupBox>(this, p, 4, 4, 384, 170, " Tavrine ");
  // A label that nothing refers to later gets no field; the form, as its owner, still keeps it.
  Make<TSbLabel>(this, gbT, 8, 18, 200, 14, "Tavrine-map:");
  edTavrineMap = Make<TSbEdit>(this, gbT, 8, 33, 336, 21);
  edTavrineMap->SetShowHint(true);
  edTavrineMap->OnKeyUp = TKeyEvent(this, &TMainForm::edTavrineMapKeyUp);
  edTavrineMap->OnChange = TNotifyEvent(this, &TMainForm::edTavrineMapChange);
  btnTavrineMap = Make<TSbButton>(this, gbT, 348, 32, 28, 23, "...");
  btnTavrineMap->SetHint(L"Selecteer Tavrine map");
  btnTavrineMap->SetShowHint(true);
  btnTavrineMap->OnClick = TNotifyEvent(this, &TMainForm::GetTarvineMap);
  Make<TSbLabel>(this, gbT, 8, 60, 200, 14, "Materiaalmap:");
  edKelnorMap = Make<TSbEdit>(this, gbT, 8, 75, 368, 21);
  edKelnorMap->SetReadOnly(true);
  edKelnorMap->SetShowHint(true);
  // The user cannot type here, yet the edit carries the same change handler as edTavrineMap above.
  // Whoever changes that handler must reckon with both senders.
  edKelnorMap->OnChange = TNotifyEvent(this, &TMainForm::edTavrineMapChange);
  Make<TSbLabel>(this, gbT, 8, 102, 250, 14, "Bestand gekoppelde-documenten:");
  edGekopDocs = Make<TSbEdit>(this, gbT, 8, 117, 368, 21);
  edGekopDocs->SetReadOnly(true);
  edGekopDocs->SetShowHint(true);
  lbActDB = Make<TSbLabel>(this, gbT, 8, 146, 368, 14, "Stamboom: [none]");
  // Shares the position of lbActDB, so it is kept at 1 by 1 and hidden in order not to cover it.
  lbActVK1 = Make<TSbLabel>(this, gbT, 8, 146, 1, 1);
  lbActVK1->SetVisible(false);

  auto* gbTaken = Make<TSbGroupBox>(this, p, 4, 178, 384, 112, " Taken ");
  // The six buttons form two columns and three rows. Each is 182 wide, at 8 and 194, so 4 lies
  // between them and the right one ends at 376 in a group of 384; rows are 31 apart for a height
  // of 27. They are made without a caption, which comes from the action together with the handler.
  BtnFindFiles = Make<TSbButton>(this, gbTaken, 8, 18, 182, 27);
  BtnFindFiles->SetAction(Act_VindBestanden);
  BtnHerlaad = Make<TSbButton>(this, gbTaken, 194, 18, 182, 27);
  BtnHerlaad->SetAction(Act_HerlaadMat);
  BtnOpenDocFile = Make<TSbButton>(this, gbTaken, 8, 49, 182, 27);
  BtnOpenDocFile->SetAction(Act_OpenDocsFile);
  BtnCloseVK = Make<TSbButton>(this, gbTaken, 194, 49, 182, 27);
  BtnCloseVK->SetAction(Act_Close_Docs);
  BtnSluitMat = Make<TSbButton>(this, gbTaken, 8, 80, 182, 27);
  BtnSluitMat->SetAction(Act_SluitMateriaal);
  BtnClose = Make<TSbButton>(this, gbTaken, 194, 80, 182, 27);
  BtnClose->SetAction(Act_SluitProgramma);

  rgOutPut = NewRadioGroup(this, p, 4, 294, 138, 76, " Bestanden tonen ", {"zonder pad", "met compleet pad"});
  rgOutPut->OnClick = TNotifyEvent(this, &TMainForm::rgOutPutClick);
  // Ends at 146 + 242 = 388, the same right edge as the groups above and below, which start at 4
  // and are 384 wide.
  rgSelecteer = NewRadioGroup(this, p, 146, 294, 242, 76, " Presenteer bestanden in materiaalmap ",
                              {"alle bestanden", "zonder voor- of achtervoegsel", "met voor- of achtervoegsel"});
  rgSelecteer->SetVisible(false);
  rgSelecteer->OnClick = TNotifyEvent(this, &TMainForm::rgSelecteerClick);

  auto* gbOpt = Make<TSbGroupBox>(this, p, 4, 374, 384, 66, " Opties ");
  cbLoadatStart = Make<TSbCheckBox>(this, gbOpt, 8, 18, 200, 18, "Laad materialenlijst bij start");
  cbViewerActief = Make<TSbCheckBox>(this, gbOpt, 214, 18, 160, 18, "Viewer actief");
}

// The tab "Voor- en achtervoegsels": the marker, the collected files and
// the buttons that rename them.
void TMainForm::CreateMarkerTab() {
  TSbPanel* top = NewPanel(this, tabVoorAchterVoegsel, alTop, 130);
  TSbPanel* bottom = NewPanel(this, tabVoorAchterVoegsel, alBottom, 40);
  cbUsePreSuffix = Make<TSbCheckBox>(this, top, 12, 10, 300, 18, "Gebruik van voor- en achtervoegsels");
  SbLabel7 = Make<TSbLabel>(this, top, 12, 46, 70, 14, "Toevoeging:");
  edToevoeging = Make<TSbEdit>(this, top, 86, 42, 120, 21);
  rgToevoeging = NewRadioGroup(this, top, 220, 30, 260, 44, " Gebruik toevoeging als ", {"achtervoegsel", "voorvoegsel"}, 2);
  BtnRename = Make<TSbButton>(this, top, 12, 90, 250, 28, "Verzamel bestanden voor toevoeging");
  BtnRename->OnClick = TNotifyEvent(this, &TMainForm::BtnRenameClick);
  BtnAddToevoeging = Make<TSbButton>(this, top, 268, 90, 170, 28, "  Voeg toevoeging toe");
  BtnAddToevoeging->OnClick = TNotifyEvent(this, &TMainForm::BtnAddToevoegingClick);
  BtnDelToevoeging = Make<TSbButton>(this, top, 444, 90, 170, 28, "  Verwijder toevoeging");
  BtnDelToevoeging->OnClick = TNotifyEvent(this, &TMainForm::BtnDelToevoegingClick);
  BtnClearLijst = Make<TSbButton>(this, bottom, 12, 6, 170, 28, "  Maak lijst leeg");
  BtnClearLijst->OnClick = TNotifyEvent(this, &TMainForm::BtnClearLijstClick);
  BtnSluitVenster = Make<TSbButton>(this, bottom, 188, 6, 170, 28, "  OK sluit venster");
  BtnSluitVenster->OnClick = TNotifyEvent(this, &TMainForm::BtnSluitVensterClick);
  kwdMemo = new TPathListMemo(this);
  kwdMemo->SetParent(tabVoorAchterVoegsel);
  kwdMemo->SetAlign(alClient);
  kwdMemo->SetScrollBars(ssBoth);
  // Without wrapping a path stays on one line however long it is, and the horizontal scroll bar
  // reaches its end.
  kwdMemo->SetWordWrap(false);
}

void TMainForm::CreateMainTabs() {
  TabControl = new TSbTabControl(this);
  TabControl->SetParent(SbTitleBar1);
  TabControl->SetAlign(alClient);
  tabNietGekoppeld = NewSheet(TabControl, "Niet gekoppelde bestanden");
  tabVoorAchterVoegsel = NewSheet(TabControl, "Voor- en achtervoegsels");
  tabGroteViewer = NewSheet(TabControl, "Grote viewer");
  tabBackup = NewSheet(TabControl, "Backup maken of uitpakken");
  tabGevonden = NewSheet(TabControl, "Gevonden Tavrine bestanden");
  tabGevonden->Item()->SetHint(L"gevonden bestanden van Nardivex");
  // The tab row shows the hints of its tabs.
  TabControl->TabToolbar()->SetShowHint(true);
  tabVindDubbeleBestanden = NewSheet(TabControl, "Vind dubbele bestanden");
  // Connected after the six sheets are made, so adding them cannot run the handler while other
  // controls are still missing. The tab number that comes with the event is dropped.
  TabControl->OnActiveTabChange = TSbTabChangeEvent([this](TObject* s, int) { TabControlActiveTabChange(s); });
  Duplicates = new TDuplicateFinderPane(this, S, tabVindDubbeleBestanden, DupFolder);
  Duplicates->RenamePath = &DuplicateRenamePath;
  // The pane has no rename of its own here: it calls back, and the form's Hernaam does the work
  // with the form as sender.
  Duplicates->OnRename = [this] { Hernaam(this); };
  Duplicates->OnStatus = [this](const AnsiString& text) { HintItem->SetCaption(WidePathOf(text)); };
  FoundFiles = new TFoundFilesPane(this, S, tabGevonden);

  // Made before the viewer panel, which is aligned to the client area and so gets the sheet
  // without this 36 high strip.
  buttonPanelGV = NewPanel(this, tabGroteViewer, alBottom, 36);
  buttonPanelGV->OnResize = TNotifyEvent(this, &TMainForm::buttonPanelGVResize);
  btnTerug = Make<TSbButton>(this, buttonPanelGV, 300, 5, 120, 26, "Terug");
  btnTerug->OnClick = TNotifyEvent(this, &TMainForm::btnTerugClick);
  panelViewer = NewPanel(this, tabGroteViewer, alClient, 0);
  WebBrowser2 = new TWebHost(this);
  WebBrowser2->SetParent(panelViewer);
  WebBrowser2->SetAlign(alClient);
  // Starts hidden, so the large viewer is empty until something is shown in it.
  WebBrowser2->SetVisible(false);
  SetMainFormBrowserPrintOptions(WebBrowser2);
  // Created in code, so the run-time set-up (the form's dialog rules) is
  // started here rather than by form loading.
  WebBrowser2->Loaded();
  CreateMarkerTab();

  CreateListTab();
}

// Builds the list tab from top to bottom: the option pages, the caption line, the result tabs with
// their lists, and two text lines underneath. The positions given here are starting values;
// LayoutPreview moves the result tabs and the lower lines as soon as the preview exists.
void TMainForm::CreateListTab() {
  TWinControl* t = tabNietGekoppeld;

  PnFilterMat = Make<TSbTabControl>(this, t, 8, 8, 427, kFilterPanelHeight);
  tabFilterZoek = NewSheet(PnFilterMat, "Filteren / zoeken");
  TABOpslaan1 = NewSheet(PnFilterMat, "Opslaan");
  lbFilterDocs = Make<TSbLabel>(this, tabFilterZoek, 4, 8, 36, 14, "Filter:");
  cFilterDocs = Make<TsbHstcbo>(this, tabFilterZoek, 42, 4, 120, 21);
  // cFilterGekop below uses the same prefix F_, so the section name is what tells the two filter
  // histories apart.
  cFilterDocs->SetSaveSection(L"FilterTextDocs");
  cFilterDocs->SetPrefix(L"F_");
  cFilterDocs->SetMaxHistoryLength(20);
  cFilterDocs->SetShowText(true);
  cFilterDocs->OnKeyUp = TKeyEvent(this, &TMainForm::cFilterDocsKeyUp);
  btnFilterAanDocs = Make<TSbRadioButton>(this, tabFilterZoek, 168, 6, 72, 18, "Filter aan");
  // Both radio buttons share cbFilterClick and differ in their tag: 0 for filter on, 1 for filter
  // off.
  btnFilterAanDocs->SetTag(0);
  btnFilterAanDocs->OnClick = TNotifyEvent(this, &TMainForm::cbFilterClick);
  BtnFilterUitDocs = Make<TSbRadioButton>(this, tabFilterZoek, 242, 6, 70, 18, "Filter uit");
  BtnFilterUitDocs->SetTag(1);
  // Checked before OnClick is assigned, so setting the starting state does not run the filter
  // handler during construction. BtnFilterUitGekop below keeps the same order.
  BtnFilterUitDocs->SetChecked(true);
  BtnFilterUitDocs->OnClick = TNotifyEvent(this, &TMainForm::cbFilterClick);
  cbFilterCaseSensDocs = Make<TSbCheckBox>(this, tabFilterZoek, 314, 6, 100, 18, "Aa-gevoelig");
  // This handler is shared by three check boxes: this one, cbSearchCaseSensDocs and
  // cbFilterCaseGekop. A change in it touches filtering and searching in both lists.
  cbFilterCaseSensDocs->OnClick = TNotifyEvent(this, &TMainForm::cbSearchCaseSensDocsClick);
  lbZoekDocs = Make<TSbLabel>(this, tabFilterZoek, 4, 36, 36, 14, "Zoek:");
  cZoekDocs = Make<TsbHstcbo>(this, tabFilterZoek, 42, 32, 120, 21);
  cZoekDocs->SetSaveSection(L"ZoekText");
  cZoekDocs->SetPrefix(L"Z_");
  cZoekDocs->SetMaxHistoryLength(20);
  cZoekDocs->SetShowText(true);
  cZoekDocs->OnChange = TNotifyEvent(this, &TMainForm::cZoekDocsChange);
  BtnZoekenDocs = Make<TSbButton>(this, tabFilterZoek, 168, 31, 72, 24);
  BtnZoekenDocs->SetAction(Act_Zoeken);
  cbSearchCaseSensDocs = Make<TSbCheckBox>(this, tabFilterZoek, 246, 34, 170, 18, "Hoofdlettergevoelig zoeken");
  cbSearchCaseSensDocs->OnClick = TNotifyEvent(this, &TMainForm::cbSearchCaseSensDocsClick);

  // Takes exactly the same rectangle as PnFilterMat and is hidden at the end of its set-up. The
  // two are alternatives: code that shows one has to hide the other, or they cover each other.
  PnFilterDocs = Make<TSbTabControl>(this, t, 8, 8, 427, kFilterPanelHeight);
  tabFilterGekop = NewSheet(PnFilterDocs, "Filteren");
  TABOpslaan2 = NewSheet(PnFilterDocs, "Opslaan");
  Make<TSbLabel>(this, tabFilterGekop, 4, 8, 36, 14, "Filter:");
  cFilterGekop = Make<TsbHstcbo>(this, tabFilterGekop, 42, 4, 140, 21);
  cFilterGekop->SetSaveSection(L"FilterTextGekop");
  cFilterGekop->SetPrefix(L"F_");
  cFilterGekop->SetMaxHistoryLength(20);
  cFilterGekop->SetShowText(true);
  cFilterGekop->OnKeyUp = TKeyEvent(this, &TMainForm::cFilterGekopKeyUp);
  BtnFilterAanGekop = Make<TSbRadioButton>(this, tabFilterGekop, 188, 6, 80, 18, "  Filter aan");
  BtnFilterAanGekop->OnClick = TNotifyEvent(this, &TMainForm::BtnFilterAanGekopClick);
  BtnFilterUitGekop = Make<TSbRadioButton>(this, tabFilterGekop, 270, 6, 80, 18, "  Filter uit");
  BtnFilterUitGekop->SetChecked(true);
  BtnFilterUitGekop->OnClick = TNotifyEvent(this, &TMainForm::BtnFilterUitGekopClick);
  cbFilterCaseGekop = Make<TSbCheckBox>(this, tabFilterGekop, 42, 34, 200, 18, "Hoofdlettergevoelig filteren");
  cbFilterCaseGekop->OnClick = TNotifyEvent(this, &TMainForm::cbSearchCaseSensDocsClick);
  PnFilterDocs->SetVisible(false);

  CreateSaveControls();
  CreateLinkPanel();

  lbNietGekopFiles = Make<TSbLabel>(this, t, 8, kListTop - 18, 240, 14, "Bestanden in Materiaalmap:");
  lbDocsAantal = Make<TSbLabel>(this, t, 200, kListTop - 18, 230, 14);
  // The count follows the list caption on its line, however long the
  // caption grows ("(gefilterd)"), and is cut with an ellipsis at the
  // list's right edge rather than drawn over the caption.
  lbNietGekopFiles->SetAutoSize(true);
  lbDocsAantal->SetWrapping(twEndEllipsis);
  // The handler below tests this pointer. It is set to null first because the label may change
  // size before the tab control has been made.
  OutputTabControl = nullptr;
  // Gives the count the room between the caption and the right edge of the list. With the tab
  // control at 4 and 427 wide that edge is 431; a caption at 8 that is 130 wide puts the count at
  // 142 with a width of 289. A caption reaching past the edge would give a negative width, so it
  // stops at 0.
  lbNietGekopFiles->OnResize = TNotifyEvent([this](TObject*) {
    if (!OutputTabControl) return;
    const int left = lbNietGekopFiles->Left() + lbNietGekopFiles->Width() + 4;
    const int right = OutputTabControl->Left() + OutputTabControl->Width();
    lbDocsAantal->SetBounds(left, lbDocsAantal->Top(), std::max(0, right - left), lbDocsAantal->Height());
  });
  OutputTabControl = Make<TSbTabControl>(this, t, 4, kListTop, 427, 460);
  // The space for the count depends on two controls, the caption and the tab control, so both run
  // the same handler.
  OutputTabControl->OnResize = lbNietGekopFiles->OnResize;
  // Called once by hand: the tab control got its bounds in Make, before the handler was attached
  // to it.
  lbNietGekopFiles->OnResize(lbNietGekopFiles);
  TabItemBestanden = NewSheet(OutputTabControl, "Bestanden");
  TabItemGekoppeldeFiles = NewSheet(OutputTabControl, "Gekoppelde documenten");
  TabItemInfo = NewSheet(OutputTabControl, "Informatie");
  TabInstSjabloon = NewSheet(OutputTabControl, "Sjabloon gekoppelde-bestanden");
  TabNEFiles = NewSheet(OutputTabControl, "Niet bestaande/foute bestanden");
  OutputTabControl->OnActiveTabChange =
      TSbTabChangeEvent([this](TObject* s, int) { OutputTabControlActiveTabChange(s); });
  lbMateriaal = Make<TSbLabel>(this, t, 8, 610, 420, 14);
  SbLabel13 = Make<TSbLabel>(this, t, 8, 626, 420, 14);

  // Makes a virtual list: it holds no texts, only a number of rows, and asks for a row through
  // OnData when it needs one. Each list therefore needs its own OnData from the caller, while the
  // drawing is shared. Extended selection goes with multi, so that Shift and Ctrl pick ranges and
  // single rows.
  auto listBox = [&](TWinControl* parent, bool multi) {
    auto* b = new TListBox(this);
    b->SetParent(parent);
    b->SetAlign(alClient);
    b->SetStyle(lbVirtualOwnerDraw);
    b->SetItemHeight(16);
    b->SetMultiSelect(multi);
    b->SetExtendedSelect(multi);
    b->OnDrawItem = TDrawItemEvent(this, &TMainForm::ListBoxDocsDrawItem);
    return b;
  };
  ListBoxDocs = listBox(TabItemBestanden, true);
  ListBoxDocs->OnData = TLBGetDataEvent(this, &TMainForm::ListBoxDocsData);
  ListBoxDocs->OnClick = TNotifyEvent(this, &TMainForm::ListBoxDocsClick);
  ListBoxDocs->OnMouseDown = TMouseEvent(this, &TMainForm::ListBoxDocsMouseDown);
  ListBoxDocs->OnMouseUp = TMouseEvent(this, &TMainForm::ListBoxDocsMouseUp);
  ListBoxDocs->OnDblClick = TNotifyEvent(this, &TMainForm::ListBoxDocsDblClick);
  ListBoxDocs->OnKeyUp = TKeyEvent(this, &TMainForm::ListBoxKup);
  ListBoxDocs->SetPopupMenu(PopupListBoxDocs);
  lbGekoppeldeBestanden = Make<TSbLabel>(this, TabItemGekoppeldeFiles, 4, 2, 300, 16);
  lbGekoppeldeBestanden->SetAlign(alTop);
  // Single selection, unlike ListBoxDocs: the preview works with one linked row, which it asks for
  // through the LinkedRow callback.
  ListBoxDocs2 = listBox(TabItemGekoppeldeFiles, false);
  ListBoxDocs2->OnData = TLBGetDataEvent(this, &TMainForm::ListBoxDocs2Data);
  ListBoxDocs2->OnClick = TNotifyEvent(this, &TMainForm::ListBoxDocs2Click);
  ListBoxDocs2->OnMouseDown = TMouseEvent(this, &TMainForm::ListBoxDocs2MouseDown);
  ListBoxDocs2->OnMouseUp = TMouseEvent(this, &TMainForm::ListBoxDocs2MouseUp);
  ListBoxDocs2->OnKeyUp = TKeyEvent(this, &TMainForm::ListBoxDocs2KeyUp);
  ListBoxDocs2->OnDblClick = TNotifyEvent(this, &TMainForm::ListBoxDocs2DblClick);

  auto* infoButtons = NewPanel(this, TabItemInfo, alBottom, 34);
  BtnVerversInfo = Make<TSbButton>(this, infoButtons, 6, 4, 110, 26, "Ververs info");
  BtnVerversInfo->OnClick = TNotifyEvent(this, &TMainForm::GetInformatie);
  BtnSluitInfo = Make<TSbButton>(this, infoButtons, 122, 4, 110, 26, "Sluit deze info");
  BtnSluitInfo->OnClick = TNotifyEvent(this, &TMainForm::BtnSluitInfoClick);
  Memo1 = new TPathListMemo(this);
  Memo1->SetParent(TabItemInfo);
  Memo1->SetAlign(alClient);
  Memo1->SetFlat(true);
  Memo1->SetHideCaret(true);
  Memo1->SetReadOnly(true);
  Memo1->SetScrollBars(ssBoth);
  Memo1->Font()->SetName("Courier New");

  SbEdit1 = Make<TSbEdit>(this, TabInstSjabloon, 0, 0, 400, 21);
  SbEdit1->SetAlign(alTop);
  SbEdit1->SetReadOnly(true);
  SbEdit1->SetText(L"https://www.kelnor.nl/download/gekoppelde_bestanden_a.txt");
  SbEdit1->SetHint("Klik om het adres naar het klembord te kopiëren");
  SbEdit1->SetShowHint(true);
  SbEdit1->OnClick = TNotifyEvent(this, &TMainForm::SbEdit1Click);
  auto* sjButtons = NewPanel(this, TabInstSjabloon, alBottom, 34);
  BtnSluitInfoSjabloon = Make<TSbButton>(this, sjButtons, 6, 4, 110, 26, "Sluit deze info");
  BtnSluitInfoSjabloon->OnClick = TNotifyEvent(this, &TMainForm::BtnSluitInfoSjabloonClick);
  SxMemo1 = new TSxMemo(this);
  SxMemo1->SetParent(TabInstSjabloon);
  SxMemo1->SetAlign(alClient);
  SxMemo1->SetReadOnly(true);
  SxMemo1->SetWordWrap(true);
  SxMemo1->SetFlat(true);
  SxMemo1->SetTransparent(true);
  SxMemo1->Lines()->SetText(
      "Het sjabloon gekoppelde_bestanden_a schrijft voor Kelnor de lijst met alle gekoppelde bestanden.\r\n\r\n"
      "1. Kopieer het adres hierboven (klik erop: het gaat naar het klembord).\r\n"
      "2. Ga in Tavrine via menu Help - Versiebeheer invoegtoepassingen ... en installeer het sjabloon "
      "vanaf dat adres.\r\n"
      "3. Kies in Tavrine in het menu Rapporten het rapport gekoppelde_bestanden_a en voer het uit.\r\n\r\n"
      "Tavrine schrijft dan alle_gekoppelde_bestanden.txt in de map gekoppelde_bestanden van de "
      "rapportuitvoer; Kelnor vindt het bestand daar vanzelf.");

  NEFiles = new TPathListMemo(this);
  NEFiles->SetParent(TabNEFiles);
  NEFiles->SetAlign(alTop);
  NEFiles->SetHeight(76);
  NEFiles->SetReadOnly(true);
  auto* neButtons = NewPanel(this, TabNEFiles, alBottom, 34);
  BtnSaveNEFiles = Make<TSbButton>(this, neButtons, 6, 4, 110, 26, "   Bewaar ...");
  BtnSaveNEFiles->OnClick = TNotifyEvent(this, &TMainForm::BtnSaveNEFilesClick);
  BtnCloseNEFiles = Make<TSbButton>(this, neButtons, 122, 4, 130, 26, "   Sluit deze info");
  BtnCloseNEFiles->OnClick = TNotifyEvent(this, &TMainForm::BtnCloseNEFilesClick);
  NEListBox = new TListBox(this);
  NEListBox->SetParent(TabNEFiles);
  NEListBox->SetAlign(alClient);
  // Drawn by the form, so that a missing file's name shows its own letters.
  NEListBox->SetStyle(lbOwnerDrawFixed);
  NEListBox->SetItemHeight(16);
  NEListBox->OnDrawItem = TDrawItemEvent(this, &TMainForm::NEListBoxDrawItem);
  NEListBox->OnClick = TNotifyEvent(this, &TMainForm::NEListBoxClick);
  NEListBox->OnDblClick = TNotifyEvent(this, &TMainForm::NEListBoxDblClick);

  // The sheet may be resized before ConnectPreview has run. LayoutPreview then finds no Preview
  // and returns, so connecting it this early does no harm.
  t->OnResize = TNotifyEvent([this](TObject*) { LayoutPreview(); });
}

void TMainForm::CreateSaveControls() {
  pnSaveControls = NewPanel(this, TABOpslaan1, alClient, 0);
  TWinControl* p = pnSaveControls;
  // The types on the left; the button, the editor choice and the chosen
  // type's options on the right (the idle rules show only those of the
  // chosen type); the picture size of HTML pages under the types.
  rgWelkeTextSoort = NewRadioGroup(this, p, 2, 0, 210, 66, " als ",
                                   {"plattetekst", "csv-bestand", "html-bestand", "Excel-bestand", "XML-bestand"}, 2);
  BtnSaveFiles = Make<TSbButton>(this, p, 216, 4, 110, 25, "    Opslaan ...");
  BtnSaveFiles->OnClick = TNotifyEvent(this, &TMainForm::BtnSaveFilesClick);
  cbTextEditor = Make<TSbCheckBox>(this, p, 216, 32, 206, 18, "Open bestand in standaard editor");
  // From here on the options of the different types lie over each other at x 216: the separators
  // start at y 50, the Excel list at 54, the first HTML option and the XML option at 56. They only
  // work one type at a time, so an option added here also needs a rule that hides it for the other
  // types.
  rbWelkeSep = NewRadioGroup(this, p, 216, 50, 206, 52, " Separator ", {", comma", "; puntcomma", "tab chr(9)"}, 2);
  rbWelkeSep->SetHint(L"Kies het scheidingsteken");
  cbSortCols = Make<TSbCheckBox>(this, p, 216, 56, 206, 18, "Maak sorteerbare HTML tabel");
  cbShowImage = Make<TSbCheckBox>(this, p, 216, 76, 206, 18, "Laat afbeeldingen zien");
  rgExcelOutPutTypes = Make<TSbComboBox>(this, p, 216, 54, 200, 21);
  // The user can pick from the list but not type. Code that reads the choice by index depends on
  // the order below: 0 standard, 1 XLSX, 2 XLS, 3 XL97. No choice is made here.
  rgExcelOutPutTypes->SetStyle(csDropDownList);
  for (const wchar_t* s : {L"Standaard [97/2000/XP/2003 -> XLS and 2007 -> XLSX]", L"XLSX [Excel 2007 Open XML formaat]",
                           L"XLS [Excel 2000/XP/2003 formaat]",
                           L"XL97 [Excel 95 and 97 compatible formaat, werkt niet in Excel 2007]"})
    rgExcelOutPutTypes->Items()->Add(s);
  cbColAtributes = Make<TSbCheckBox>(this, p, 216, 56, 206, 18, "Gegevens als atribuut");
  // The size box is wide enough for its longest item; it goes under its
  // label, where the type options on the right leave room for it.
  SbLabel9 = Make<TSbLabel>(this, p, 6, 68, 136, 14, "max breedte en hoogte:");
  cbDocSize = Make<TskSkinComboBox>(this, p, 4, 84, 125, 21);
  cbDocSize->SetStyle(spcbFixedStyle);
  cbDocSize->SetUseSkinSize(false);
  for (const char* s : {"480x320", "600x480", "720x600", "800x480", "800x600", "1024x768", "1280x720"})
    cbDocSize->Items()->Add(s);
}

// Builds the link panel right of the option pages, at 8 + 427 + 16 = 451. It starts hidden and 35
// high, while its controls reach down to 120 (the copy button at 96, 24 high). At this height only
// the check box shows in full; the rest needs a taller panel.
void TMainForm::CreateLinkPanel() {
  ntLinkPanel = Make<TSbPanel>(this, tabNietGekoppeld, 8 + 427 + 16, 8, 400, 35);
  ntLinkPanel->SetVisible(false);
  TWinControl* p = ntLinkPanel;
  cbInterneTavrineLink = Make<TSbCheckBox>(this, p, 6, 8, 250, 18, "Maak link voor gebruik in Tavrine");
  cbInterneTavrineLink->OnClick = TNotifyEvent(this, &TMainForm::cbInterneTavrineLinkClick);
  SbLabel19 = Make<TSbLabel>(this, p, 6, 30, 380, 14, "<nt><a href=\"pad\">eigen tekst</a></nt>");
  SbLabel12 = Make<TSbLabel>(this, p, 6, 48, 40, 14, "Link:");
  // The link wraps over several lines and takes no Enter of its own.
  edTavrineLink = Make<TEditAlign>(this, p, 50, 46, 340, 22);
  edTavrineLink->SetMultiLine(true);
  edTavrineLink->SetWordWrap(true);
  SbLabel20 = Make<TSbLabel>(this, p, 6, 74, 70, 14, "Eigen tekst:");
  edEigenText = Make<TSbEdit>(this, p, 80, 70, 200, 21);
  btnVerwerkWijziging = Make<TSbButton>(this, p, 284, 69, 30, 23, "+");
  btnVerwerkWijziging->SetHint(L"Voeg eigen tekst toe aan link");
  btnVerwerkWijziging->OnClick = TNotifyEvent(this, &TMainForm::btnVerwerkWijzigingClick);
  BtnCopyLinktoClipboard = Make<TSbButton>(this, p, 6, 96, 200, 24, "Kopieer link naar klembord");
  BtnCopyLinktoClipboard->OnClick = TNotifyEvent(this, &TMainForm::BtnCopyLinktoClipboardClick);
  cbCopyLink = Make<TSbCheckBox>(this, p, 210, 98, 60, 18, "kopie");
  // Checked but hidden: while it stays so, code that reads it finds it on and the user cannot
  // switch it off.
  cbCopyLink->SetChecked(true);
  cbCopyLink->SetVisible(false);
  lbTest001 = Make<TSbLabel>(this, leftPanel, 0, 0, 1, 1);
  lbTest001->SetVisible(false);
}

// Collects what the preview needs from the form in one struct, makes the preview with it, and then
// moves the preview's views onto RightPanel. The links have to be complete before the constructor
// call, as they are passed along with it.
void TMainForm::ConnectPreview() {
  TPreviewLinks links;
  links.lbMateriaal = lbMateriaal;
  links.cbViewerActief = cbViewerActief;
  links.ListBoxDocs = ListBoxDocs;
  links.ListBoxDocs2 = ListBoxDocs2;
  links.OutputTabControl = OutputTabControl;
  links.rgOutPut = rgOutPut;
  links.WebBrowser2 = WebBrowser2;
  // The top of 103 is the one to keep in mind: LayoutPreview reads it back from the panel and
  // leaves it as it is, whereas left, width and height are worked out again.
  RightPanel = Make<TSbPanel>(this, tabNietGekoppeld, ListWidth + 4, 103, 280, 520);
  RightPanel->SetShowCaption(false);
  RightPanel->SetBorders(false);
  links.RightPanel = RightPanel;
  links.SetLeftWidth = [this](int width) {
    // A request for 150 becomes 200, so the lists cannot be squeezed away; a larger width is taken
    // as it is. The new layout must follow the assignment, since it reads ListWidth.
    ListWidth = std::max(kMinListWidth, width);
    LayoutPreview();
  };
  links.TabControl = TabControl;
  // Reads the field at each call, so the preview gets the row that is selected then and not the
  // one from the time of connecting.
  links.LinkedRow = [this] { return SelectedLinkedIndex; };
  Preview = new TPreviewPane(this, S, tabNietGekoppeld, links);
  // The views fill the right panel above the caption line.
  Preview->NaamLabel()->SetParent(RightPanel);
  Preview->NaamLabel()->SetAlign(alBottom);
  // The three views fill the same area, above the caption line, and lie on top of each other.
  // Which one is seen depends on their order and visibility, which is why the text view is brought
  // to the front afterwards.
  for (TSbPanel* pn : {Preview->PanelImage(), Preview->PanelBrowser(), Preview->PanelText()}) {
    pn->SetParent(RightPanel);
    pn->SetAlign(alClient);
  }
  Preview->PanelText()->BringToFront();
  SxSpecialImage1 = Make<TSxSpecialImage>(this, RightPanel, 0, 0, 105, 105);
  SxSpecialImage1->SendToBack();
  Preview->btnGoBigViewer()->OnClick = TNotifyEvent(this, &TMainForm::btnGoBigViewerClick);
  // The big viewer zooms the picture it took over with the preview's buttons' handlers.
  BtnPlusGV = Make<TSbButton>(this, buttonPanelGV, 8, 5, 62, 26, "Zoom in");
  BtnMinGV = Make<TSbButton>(this, buttonPanelGV, 74, 5, 62, 26, "Zoom uit");
  BtnPlusGV->SetHint(L"Zoom in");
  BtnMinGV->SetHint(L"Zoom uit");
  for (TSbButton* b : {BtnPlusGV, BtnMinGV}) b->SetShowHint(true);
  // These events are bound to the preview object and not to the form, so the buttons can only be
  // connected after Preview has been made.
  BtnPlusGV->OnMouseDown = TMouseEvent(Preview, &TPreviewPane::BtnPlusMouseDown);
  BtnPlusGV->OnMouseUp = TMouseEvent(Preview, &TPreviewPane::BtnPlusMouseUp);
  BtnMinGV->OnMouseDown = TMouseEvent(Preview, &TPreviewPane::BtnMinMouseDown);
  BtnMinGV->OnMouseUp = TMouseEvent(Preview, &TPreviewPane::BtnMinMouseUp);
  // The first layout that takes effect: until Preview was set, LayoutPreview returned at its first
  // test.
  LayoutPreview();
}

void TMainForm::ConnectBackup() {
  // An archive dropped on the window is listed.
  SxDragDrop1->SetAcceptDrag(true);
  // Connect goes before the date format, so the form's format is the one that stands even if
  // connecting sets one.
  Backup->Connect();
  Backup->Page().ListDateFormat = BackupListDateFormat;
}

// The list tab: option panels on top, lists on the left, preview on the right.
void TMainForm::LayoutPreview() {
  // A sheet resized while the window goes must not lay out freed controls.
  if (!Preview || IsDestroying()) return;
  const int w = tabNietGekoppeld->ClientWidth();
  const int h = tabNietGekoppeld->ClientHeight();
  // A sheet without a size gives nothing to divide; the controls keep their last bounds until a
  // resize brings real numbers.
  if (w <= 0 || h <= 0) return;
  const int top = RightPanel->Top();
  // Leaves 36 for the two text lines under the lists. With a sheet 640 high the lists end at 604;
  // the lines stand at 608 and 622, each 14 high, and end at 636.
  const int listBottom = h - 36;
  // The right edge comes out at ListWidth itself, because the left is 4 and the width is 4 less.
  // The lower limit of 60 keeps both sizes positive in a very small window. Changing the bounds
  // here can also run the OnResize handler that fits the count label to the new edge.
  OutputTabControl->SetBounds(4, kListTop, std::max(60, ListWidth - 4), std::max(60, listBottom - kListTop));
  // The right panel is what the main tab control leaves beside the lists, so
  // the width the viewer toggle keeps comes back unchanged.
  if (RightPanel->Visible()) {
    // With ListWidth 431 and a tab control 725 wide this gives 725 - 440 = 285. The panel starts
    // at 435 and ends at 720, which leaves 5 at the right. The height runs 18 past the lists, next
    // to the first text line: with a top of 103 and listBottom 604 it is 519.
    const int width = std::max(40, TabControl->Width() - (ListWidth + 9));
    RightPanel->SetBounds(ListWidth + 4, top, width, std::max(60, listBottom + 18 - top));
  }
  lbMateriaal->SetBounds(8, listBottom + 4, 420, 14);
  SbLabel13->SetBounds(8, listBottom + 18, 420, 14);
}

}  // namespace kelnor
