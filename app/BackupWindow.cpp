/*
 * Builds the pages for making and unpacking backups and moves values between their controls, the
 * shared state and the backup functions. A click that starts a job goes through Step: SyncPage
 * copies the controls into page_, a free function works on s_ and page_, and ShowTexts puts the
 * resulting texts back on screen. During the job page_.View points at this pane, so progress,
 * enabling and listing changes arrive as TBackupView calls. The constructor only builds the
 * controls, so Connect must follow before they respond. Controls exist only where their parent was
 * given, hence the many null tests.
 */
#include "app/BackupWindow.h"

#include <algorithm>

#include "app/BackupList.h"
#include "app/BackupRestore.h"
#include "app/BusyRun.h"
#include "app/Dialogs.h"
#include "app/ControlBuilders.h"
#include "app/MyIniFiles.h"
#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Forms.h"
#include "unicode/UniStdCtrls.h"


namespace kelnor {

namespace {
// A text may name a file outside the code page (the archive's name): it
// shows with that name's own letters.
void Caption(TSbLabel* l, const AnsiString& text) {
  // Compares first, so a label that already shows the text is not set again each time ShowTexts
  // runs.
  if (l && l->WideCaption() != WidePathOf(text)) l->SetCaption(WidePathOf(text));
}

// A name or folder typed into a wide edit, as the path text the backup
// works with: every character kept. "<" and ">" cannot be part of a name
// and would read as the start of a character the code page lacks.
AnsiString TypedPathText(const WideString& typed) {
  // Works on a copy: the edit itself keeps what the user typed, and only the text handed on is
  // changed.
  WideString text = typed;
  // Typed "foto<1>" becomes "foto_1_" here. This must come before PathTextOf, whose result may
  // hold such brackets on purpose.
  for (wchar_t& c : text)
    if (c == L'<' || c == L'>') c = L'_';
  return PathTextOf(text);
}
// Both overloads accept null, so callers can pass controls that were not built and actions that
// were not linked.
void Enable(TControl* c, bool on) {
  if (c) c->SetEnabled(on);
}
void Enable(TAction* a, bool on) {
  if (a) a->SetEnabled(on);
}
// A check box that was not built leaves the caller's present value standing.
bool Checked(TSbCheckBox* c, bool otherwise) { return c ? c->Checked() : otherwise; }
// A group with no button chosen has index -1 and counts as missing, so the result is then
// "otherwise" and not -1.
int Index(TSbRadioGroup* g, int otherwise) { return g && g->ItemIndex() >= 0 ? g->ItemIndex() : otherwise; }

// Fills the drive list with the logical drives, lower case ("c:\"), as the
// restore into the material folder looks them up.
void FillDrives(TSbComboBox* box) {
  // A scratch page serves only to receive the drive items; the pane's own page_ is not touched.
  TBackupPage drives;
  // GetLogicalDrives gives a bit mask with bit 0 for A:, so a machine with only C: and D: passes
  // 12 (4 + 8).
  GetAllDrives(drives, GetLogicalDrives());
  box->Items()->Clear();
  for (const AnsiString& d : drives.DriveItems) box->Items()->Add(AnsiToWide(d));
}

// A named choice from its radio group's position.
template <class E>
E Choice(TSbRadioGroup* g, E otherwise) {
  // The cast relies on the radio buttons standing in the order of the enum's values. Adding or
  // moving a button in Build without changing the enum would silently select another meaning. The
  // position is not checked against the enum's range.
  return static_cast<E>(Index(g, static_cast<int>(otherwise)));
}

}  // namespace

KELNOR_IMPLEMENT(TBackupWindow, TComponent)
namespace {

using build::Make;
using build::NewRadioGroup;
using build::NewSheet;

// The owner frees the control and the parent shows it; the two are different objects here, the
// pane and a panel of the window.
TSbTabControl* NewTabControl(TComponent* owner, TWinControl* parent) {
  auto* tc = new TSbTabControl(owner);
  tc->SetParent(parent);
  tc->SetAlign(alClient);
  return tc;
}

}  // namespace

// The state is kept by reference and must outlive the pane, while the links are copied. The view
// is set before Build, and handlers are left to Connect, so creating and filling the controls here
// starts no backup work.
TBackupWindow::TBackupWindow(TComponent* owner, TKelnorState& state, const TBackupParents& parents,
                             const TBackupLinks& links)
    : TComponent(owner), s_(state), links_(links) {
  page_.View = this;
  page_.OpenDial = links.OpenDial;
  Build(parents);
}

TBackupWindow::~TBackupWindow() {
  // From here on a call through the page's view reaches the default view and not a pane that is
  // half destroyed.
  page_.View = &page_.DefaultView;
  // The controls go after this body; torn down from here, they call no
  // handler of the pane (tab changes, list rows and drawing alike).
  Destroying();
  // The drop target belongs to the window and lives on, so a handler bound to this pane must not
  // stay in it. It is cleared only if it is still this pane's: another handler assigned in the
  // meantime is kept.
  if (links_.SxDragDrop1 && links_.SxDragDrop1->OnDrop == TSxDropEvent(this, &TBackupWindow::SxDragDrop1Drop))
    links_.SxDragDrop1->OnDrop = nullptr;
}

// Each of the three parents is optional, and a missing one leaves its controls null in c_. The
// controls are owned by the pane whatever parent shows them.
void TBackupWindow::Build(const TBackupParents& parents) {
  // The progress of a backup or restore, under the task panel.
  if (parents.Progress) {
    c_.ProgressBar = new TSbProgressBar(this);
    c_.ProgressBar->SetParent(parents.Progress);
    c_.ProgressBar->SetAlign(alBottom);
    c_.ProgressBar->SetHeight(18);
    // Hidden until a job asks for it through ShowProgress.
    c_.ProgressBar->SetVisible(false);
  }

  if (parents.Pages) {
    c_.TabControl3 = NewTabControl(this, parents.Pages);
    c_.tabBackupMaken = NewSheet(c_.TabControl3, "Backup maken");
    c_.tabBackupUitpakken = NewSheet(c_.TabControl3, "Backup uitpakken");

    TWinControl* p = c_.tabBackupMaken;
    // The order of these three texts is the order of TZipWhat, since SyncPage turns the position
    // straight into that enum.
    c_.rgZipWhat = NewRadioGroup(this, p, 4, 4, 372, 80, " Wat inpakken / comprimeren ",
                                 {"gekoppelde bestanden", "bestanden materiaal-map", "alleen de stamboom (VK)"});
    c_.rgZipWhat->SetItemIndex(IndexOf(TZipWhat::DatabaseOnly));
    c_.cbIncDatabase = Make<TSbCheckBox>(this, p, 12, 88, 250, 18, "Inclusief stamboom");
    c_.rgZipExtensie =
        NewRadioGroup(this, p, 4, 110, 372, 40, " Welke extensie ", {"tvx - standaard Tavrine", "zip"}, 2);
    Make<TSbLabel>(this, p, 8, 156, 250, 14, "Bestandsnaam voor backup:");
    c_.edBackupFileName = Make<TSbEdit>(this, p, 8, 171, 368, 21);
    c_.rgBackupPath =
        NewRadioGroup(this, p, 4, 198, 372, 40, " Pad voor backup ", {"standaard Tavrine VK pad", "anders"}, 2);
    c_.lbZipPath = Make<TSbLabel>(this, p, 8, 244, 150, 14, "Pad voor backup:");
    c_.edBackupPath = Make<TSbEdit>(this, p, 8, 259, 336, 21);
    c_.edBackupPath->SetShowHint(true);
    c_.edBackupPathButton = Make<TSbButton>(this, p, 348, 258, 28, 23, "...");
    c_.edBackupPathButton->SetHint(L"Selecteer pad voor backup-bestand");
    c_.edBackupPathButton->SetShowHint(true);
    Make<TSbLabel>(this, p, 8, 288, 170, 14, "Mate van compressie  0 - 9");
    c_.lbMateCompressie = Make<TSbLabel>(this, p, 184, 288, 60, 14, "[..]");
    c_.tbZipCompression = Make<TSbTrackBar>(this, p, 4, 304, 372, 30);
    // The slider's position is used as the compression level itself, so these bounds are what keep
    // the level within 0 to 9.
    c_.tbZipCompression->SetMin(0);
    c_.tbZipCompression->SetMax(9);
    c_.tbZipCompression->SetTickMarks(tmxBoth);
    c_.cbMaakLog1 = Make<TSbCheckBox>(this, p, 8, 340, 200, 18, "Maak logbestand");
    c_.BtnMaakBackup = Make<TSbButton>(this, p, 8, 364, 182, 30, "   Maak backup");
    c_.lbTime = Make<TSbLabel>(this, p, 8, 402, 368, 14, "Benodigde tijd ...");
    c_.lbActVK = Make<TSbLabel>(this, p, 8, 424, 368, 14, "Actuele materiaalmap:");
    c_.lbActVK->SetShowHint(true);

    TWinControl* q = c_.tabBackupUitpakken;
    Make<TSbLabel>(this, q, 8, 8, 368, 14, "Geopende zip/tvx bestand:");
    c_.lbActieveZipZEZ = Make<TSbLabel>(this, q, 8, 24, 368, 14);
    c_.lbActieveZipZEZ->SetShowHint(true);
    c_.cbStandVKmap = Make<TSbCheckBox>(this, q, 8, 44, 300, 18, "Kijk in standaard Tavrine VK map");
    c_.btnOpenBackup = Make<TSbButton>(this, q, 8, 66, 182, 27);
    // With an action linked, Connect gives the handler to the action and not to the button; the
    // same goes for the close and extract buttons below.
    if (links_.Act_OpenBackupBestand) c_.btnOpenBackup->SetAction(links_.Act_OpenBackupBestand);
    c_.BtnCloseBackup = Make<TSbButton>(this, q, 194, 66, 182, 27);
    if (links_.Act_Close_VK) c_.BtnCloseBackup->SetAction(links_.Act_Close_VK);
    // SyncPage passes the position on as a plain number in OverwriteChoice, so the order of these
    // texts carries the meaning. Position 1, "vragen", is chosen below as the start value.
    c_.rgOptions = NewRadioGroup(this, q, 4, 98, 372, 62, " Overschrijven ",
                                 {"altijd", "vragen", "indien nieuwer", "indien ouder", "nooit"}, 3);
    c_.rgOptions->SetItemIndex(1);
    c_.cbSelectedFiles = Make<TSbCheckBox>(this, q, 8, 166, 300, 18, "Geselecteerde bestanden terugzetten");
    c_.cbInclusiefDatabase = Make<TSbCheckBox>(this, q, 8, 186, 300, 18, "Inclusief database");
    c_.cbMaakLog = Make<TSbCheckBox>(this, q, 8, 206, 300, 18, "Maak een log-bestand");
    c_.cbToMatMap = Make<TSbCheckBox>(this, q, 8, 230, 250, 18, "Terugzetten naar Materiaalmap:");
    Make<TSbLabel>(this, q, 8, 252, 300, 14, "selecteer schijf voor materiaal bestanden");
    c_.edDrive = Make<TSbComboBox>(this, q, 8, 267, 100, 21);
    c_.edDrive->SetStyle(csDropDownList);
    c_.SbLabel14 = Make<TSbLabel>(this, q, 8, 296, 200, 14, " Doelmap voor bestanden:");
    c_.edExtractTo = Make<TSbEdit>(this, q, 8, 311, 336, 21);
    c_.edExtractToButton = Make<TSbButton>(this, q, 348, 310, 28, 23, "...");
    c_.edExtractToButton->SetHint(L"Selecteer folder of drive als doelmap");
    c_.edExtractToButton->SetShowHint(true);
    c_.SbGroupBox6 = Make<TSbGroupBox>(this, q, 4, 338, 372, 44, " Paden ");
    c_.cbUsePaths = Make<TSbCheckBox>(this, q, 16, 356, 200, 18, "Gebruik pad");
    // Over the group box's frame, not hidden behind it.
    c_.cbUsePaths->BringToFront();
    c_.btnExtractFiles = Make<TSbButton>(this, q, 8, 390, 182, 30);
    if (links_.Act_Extract) c_.btnExtractFiles->SetAction(links_.Act_Extract);
    c_.btnShowLogFile = Make<TSbButton>(this, q, 194, 390, 182, 30);
    if (links_.Act_ShowLogFile) c_.btnShowLogFile->SetAction(links_.Act_ShowLogFile);
    c_.lbTime2 = Make<TSbLabel>(this, q, 8, 428, 368, 14, "Benodigde tijd ....");
  }

  if (parents.Results) {
    c_.TabControl1 = NewTabControl(this, parents.Results);
    c_.tabListviewBUp = NewSheet(c_.TabControl1, "Backup-bestand");
    c_.tabLogbestand = NewSheet(c_.TabControl1, "Logbestand");
    c_.tabBackupNames = NewSheet(c_.TabControl1, "Bestandsnamen uit backup-bestand");
    c_.lbCountFiles = Make<TSbLabel>(this, c_.tabListviewBUp, 0, 0, 400, 18);
    c_.lbCountFiles->SetAlign(alTop);
    c_.SbLabel13 = Make<TSbLabel>(this, c_.tabListviewBUp, 0, 0, 400, 18);
    c_.SbLabel13->SetAlign(alBottom);
    c_.ListViewBackup = new TPathListView(this);
    c_.ListViewBackup->SetParent(c_.tabListviewBUp);
    c_.ListViewBackup->SetAlign(alClient);
    c_.ListViewBackup->SetViewStyle(vsReport);
    // The column order is relied on elsewhere: ListViewBackupData puts field i in column i,
    // Connect right-aligns column 2, and the width settings expect five columns.
    for (const char* col : {"Bestandsnaam", "Datum", "Grootte", "Ext", "Pad"})
      c_.ListViewBackup->Columns()->Add()->SetCaption(col);
    // Must come after the list view is made, because it ends by handing the images to it.
    BuildSortImages();
    auto* logButtons = new TSbPanel(this);
    logButtons->SetParent(c_.tabLogbestand);
    logButtons->SetAlign(alBottom);
    logButtons->SetHeight(34);
    logButtons->SetBorders(false);
    logButtons->SetShowCaption(false);
    c_.btnSaveLogFile = Make<TSbButton>(this, logButtons, 6, 4, 170, 26, "  Sla logbestand op ...");
    c_.lbLogFile = Make<TSbLabel>(this, logButtons, 184, 10, 500, 14);
    c_.SxMemo = new TBackupLogMemo(this);
    c_.SxMemo->SetParent(c_.tabLogbestand);
    c_.SxMemo->SetAlign(alClient);
  }
}

// The sort arrows of the listing's header: image 11 ascending, 12
// descending; the images before them are blank.
void TBackupWindow::BuildSortImages() {
  c_.BackupSortImages = new TImageList(16, 16, this);
  // Thirteen images are added so that the arrows land on indexes 11 and 12, the numbers a caller
  // of SetSortImage passes. Dropping the blank ones would shift the arrows to 0 and 1.
  for (int i = 0; i <= 12; ++i) {
    TBitmap bmp;
    bmp.SetWidth(16);
    bmp.SetHeight(16);
    TCanvas* c = bmp.Canvas();
    // Fuchsia is the mask colour given to AddMasked below, so whatever keeps it becomes
    // transparent and images 0 to 10 show nothing.
    c->Brush()->SetColor(clFuchsia);
    RECT r{0, 0, 16, 16};
    c->FillRect(r);
    if (i >= 11) {
      c->Brush()->SetColor(clGray);
      c->Pen()->SetColor(clGray);
      const bool up = i == 11;
      // Image 11 has its base at y = 10 and its tip at y = 5, so it points up; image 12 has its
      // base at y = 6 and its tip at y = 11, so it points down.
      POINT pts[3] = {{4, up ? 10 : 6}, {12, up ? 10 : 6}, {8, up ? 5 : 11}};
      Polygon(c->Handle(), pts, 3);
    }
    c_.BackupSortImages->AddMasked(&bmp, clFuchsia);
  }
  c_.ListViewBackup->SetSmallImages(c_.BackupSortImages);
}

// Wraps the work of a handler. The callable's result is passed through, so the same wrapper serves
// handlers without a result and OpenArchive with its bool.
template <class F>
auto TBackupWindow::Step(F&& f) -> decltype(f()) {
  // A click that reaches the pages while a run is on (a message box of the
  // run hands on what was waiting) is refused aloud, never run inside it.
  if (TBusyRun::Running()) {
    KelnorMessage("Even geduld: Kelnor is nog bezig met de vorige bewerking.", kmInformation);
    // A refused step yields the empty value of its result type: false for OpenArchive, nothing for
    // a void step. Neither SyncPage nor ShowTexts runs, so the page of the running job is left as
    // it is.
    return decltype(f())();
  }
  // Must come before f, which reads the choices from page_ and not from the controls. The guard
  // for ShowTexts is set up only after it, so the texts are shown once the page holds the current
  // values.
  SyncPage();
  auto showTexts = ScopeExit([this] { ShowTexts(); });
  return f();
}

// Call once the controls exist. Until then a click or a drop does nothing and the list view has no
// source for its rows.
void TBackupWindow::Connect() {
  if (TListView* lv = c_.ListViewBackup) {
    lv->SetMultiSelect(true);
    lv->SetRowSelect(true);
    lv->SetGridLines(true);
    lv->SetReadOnly(true);
    // Column 2 is "Grootte"; the count is tested because Items(2) needs at least three columns.
    if (lv->Columns()->Count() > 2) lv->Columns()->Items(2)->SetAlignment(taRightJustify);
    lv->OnData = TLVDataEvent(this, &TBackupWindow::ListViewBackupData);
    lv->OnCustomDrawItem = TLVCustomDrawItemEvent(this, &TBackupWindow::ListViewBackupCustomDrawItem);
    lv->OnColumnClick = TLVColumnClickEvent(this, &TBackupWindow::ListViewBackupColumnClick);
    lv->OnDblClick = TNotifyEvent(this, &TBackupWindow::ListViewBackupDblClick);
    lv->OnKeyUp = TKeyEvent(this, &TBackupWindow::ListViewBackupKeyUp);
  }
  // Both helpers skip null, so the assignments below need no test of their own.
  auto click = [this](TControl* c, void (TBackupWindow::*m)(TObject*)) {
    if (c) c->OnClick = TNotifyEvent(this, m);
  };
  auto execute = [this](TAction* a, void (TBackupWindow::*m)(TObject*)) {
    if (a) a->SetOnExecute(TNotifyEvent(this, m));
  };
  // Ctrl+A selects a field's whole text, which the system's edit leaves
  // undone.
  for (TSbEdit* e : {c_.edBackupFileName, c_.edBackupPath, c_.edExtractTo})
    if (e) e->OnKeyDown = TKeyEvent(this, &TBackupWindow::EditKeyDown);
  click(c_.BtnMaakBackup, &TBackupWindow::BtnMaakBackupClick);
  click(c_.rgBackupPath, &TBackupWindow::rgBackupPathClick);
  click(c_.cbToMatMap, &TBackupWindow::cbToMatMapClick);
  click(c_.btnSaveLogFile, &TBackupWindow::BtnSaveLogFile2Click);
  click(c_.edBackupPathButton, &TBackupWindow::edZipPathSubEditButton0Click);
  click(c_.edExtractToButton, &TBackupWindow::GetDoelMapvoorBestanden);
  // The event also passes a tab index, which the handler has no use for; the lambda drops it.
  if (c_.TabControl3)
    c_.TabControl3->OnActiveTabChange = TSbTabChangeEvent([this](TObject* s, int) { TabControl3ActiveTabChange(s); });
  // Buttons that stand for an action get the action's handler; without the
  // action the button carries it.
  if (links_.Act_OpenBackupBestand)
    execute(links_.Act_OpenBackupBestand, &TBackupWindow::OpenBackupBestand);
  else
    click(c_.btnOpenBackup, &TBackupWindow::OpenBackupBestand);
  if (links_.Act_Close_VK)
    execute(links_.Act_Close_VK, &TBackupWindow::CloseZipFileClick);
  else
    click(c_.BtnCloseBackup, &TBackupWindow::CloseZipFileClick);
  if (links_.Act_Extract)
    execute(links_.Act_Extract, &TBackupWindow::btnExtractFilesClick);
  else
    click(c_.btnExtractFiles, &TBackupWindow::btnExtractFilesClick);
  execute(links_.Act_ShowLogFile, &TBackupWindow::ShowLogBestand);
  if (c_.tbZipCompression) c_.tbZipCompression->OnChange = TNotifyEvent(this, &TBackupWindow::tbZipCompressionChange);
  if (links_.SxDragDrop1) links_.SxDragDrop1->OnDrop = TSxDropEvent(this, &TBackupWindow::SxDragDrop1Drop);
}

// Values whose control is missing or has no choice keep what the page already held, since each
// current value is passed as its own fallback. Typed names go through TypedPathText, so a job
// never sees the raw edit text.
void TBackupWindow::SyncPage() {
  TBackupPage& p = page_;
  p.ZipWhat = Choice(c_.rgZipWhat, p.ZipWhat);
  p.IncludeDatabase = Checked(c_.cbIncDatabase, p.IncludeDatabase);
  p.ZipExtension = Choice(c_.rgZipExtensie, p.ZipExtension);
  if (c_.edBackupFileName) p.FileNameEdit = TypedPathText(c_.edBackupFileName->WideText());
  if (c_.edBackupPath) p.PathEdit = TypedPathText(c_.edBackupPath->WideText());
  // This choice lives in the shared state, not in the page, so it is changed there directly.
  s_.BackupPathChoice = Choice(c_.rgBackupPath, s_.BackupPathChoice);
  if (c_.tbZipCompression) p.CompressionLevel = c_.tbZipCompression->Position();
  p.MakeBackupLog = Checked(c_.cbMaakLog1, p.MakeBackupLog);
  p.StandardBackupFolder = Checked(c_.cbStandVKmap, p.StandardBackupFolder);
  p.OverwriteChoice = Index(c_.rgOptions, p.OverwriteChoice);
  p.SelectedOnly = Checked(c_.cbSelectedFiles, p.SelectedOnly);
  p.IncludeDatabaseFiles = Checked(c_.cbInclusiefDatabase, p.IncludeDatabaseFiles);
  p.MakeRestoreLog = Checked(c_.cbMaakLog, p.MakeRestoreLog);
  p.ToMaterialFolder = Checked(c_.cbToMatMap, p.ToMaterialFolder);
  if (TSbComboBox* d = c_.edDrive) {
    // Emptied first, or each sync would append the whole drive list once more.
    p.DriveItems.clear();
    for (int i = 0; i < d->Items()->Count(); ++i) p.DriveItems.push_back(PathTextOf(d->Items()->Get(i)));
    const int i = d->ItemIndex();
    // With nothing selected the index is -1 and the box's own text is taken instead.
    p.DriveText = PathTextOf(i >= 0 && i < d->Items()->Count() ? d->Items()->Get(i) : d->WideText());
  }
  if (c_.edExtractTo) p.ExtractToEdit = TypedPathText(c_.edExtractTo->WideText());
  p.UsePaths = Checked(c_.cbUsePaths, p.UsePaths);
  // A snapshot: the job works with the rows selected at this moment, even if the selection changes
  // while it runs.
  p.SelectedRows = SelectedListRows();
}

void TBackupWindow::ShowTexts() {
  const TBackupPage& p = page_;
  // The count lines above and below the listing get their height with
  // their first texts: the listing is laid out once for both (each time
  // takes a twentieth of a second or more).
  TWinControl* sheet = c_.tabListviewBUp;
  if (sheet) sheet->DisableAlign();
  auto align = ScopeExit([sheet] {
    if (sheet) sheet->EnableAlign();
  });
  // The comparison uses the cleaned form of the edit's text. If the user typed "a<b", the page
  // holds "a_b", the two count as equal and the edit is left alone; it is rewritten only when the
  // job changed the name.
  if (c_.edBackupFileName && TypedPathText(c_.edBackupFileName->WideText()) != p.FileNameEdit)
    c_.edBackupFileName->SetText(WidePathOf(p.FileNameEdit));
  if (c_.edBackupPath) {
    if (TypedPathText(c_.edBackupPath->WideText()) != p.PathEdit) c_.edBackupPath->SetText(WidePathOf(p.PathEdit));
    c_.edBackupPath->SetHint(WidePathOf(p.PathEdit));
  }
  if (c_.edExtractTo && TypedPathText(c_.edExtractTo->WideText()) != p.ExtractToEdit)
    c_.edExtractTo->SetText(WidePathOf(p.ExtractToEdit));
  Caption(c_.lbTime, p.TimeText);
  Caption(c_.lbTime2, p.TimeText2);
  Caption(c_.lbActieveZipZEZ, p.ActiveArchive);
  if (c_.lbActieveZipZEZ) c_.lbActieveZipZEZ->SetHint(WidePathOf(p.ActiveArchive));
  Caption(c_.lbCountFiles, p.CountFilesLine);
  Caption(c_.SbLabel13, p.CountLine);
  Caption(c_.lbLogFile, p.LogFileLabel);
  SetZipCountStatus(p.ZipCountStatus);
  // Comes last of the texts and is a selection rather than a caption: the page's drive is looked
  // up among the items.
  ShowDriveText();
}

void TBackupWindow::SetZipCountStatus(const AnsiString& text) {
  if (links_.lbZipCount) links_.lbZipCount->SetCaption(AnsiToWide(text));
}

void TBackupWindow::ShowDriveText() {
  TSbComboBox* d = c_.edDrive;
  if (!d || page_.DriveText.empty()) return;
  // A drive that is not in the list gives -1 and the present selection stays. An index equal to
  // the current one is not set again.
  const int i = d->Items()->IndexOf(AnsiToWide(page_.DriveText));
  if (i >= 0 && i != d->ItemIndex()) d->SetItemIndex(i);
}

std::vector<int> TBackupWindow::SelectedListRows() const {
  std::vector<int> rows;
  TListView* lv = c_.ListViewBackup;
  // Without a window handle there is nothing to ask, and reading Handle could create the window
  // just for this question.
  if (!lv || !lv->HandleAllocated()) return rows;
  // LVM_GETNEXTITEM searches after the row it is given, so -1 starts at row 0 and each hit becomes
  // the next start. With rows 2 and 5 selected the calls return 2, 5 and then -1, which ends the
  // loop.
  int i = -1;
  while ((i = static_cast<int>(SendMessageA(lv->Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >=
         0)
    rows.push_back(i);
  return rows;
}

// ---- Handlers

void TBackupWindow::BtnMaakBackupClick(TObject*) {
  Step([&] { MaakBackup(s_, page_); });
}

void TBackupWindow::rgBackupPathClick(TObject*) {
  Step([&] { BackupPathChoiceChanged(s_, page_); });
}

void TBackupWindow::edZipPathSubEditButton0Click(TObject*) {
  Step([&] { ChooseBackupFolder(s_, page_); });
}

void TBackupWindow::tbZipCompressionChange(TObject*) {
  // Needs no Step: it changes only the label beside the slider and touches neither the page nor a
  // job.
  if (c_.tbZipCompression) Caption(c_.lbMateCompressie, CompressionLevelText(c_.tbZipCompression->Position()));
}

bool TBackupWindow::OpenArchive(const AnsiString& path) {
  // False means either that the archive was not opened or that the step was refused because a job
  // is running.
  return Step([&] { return OpenBackupArchive(s_, page_, path); });
}

void TBackupWindow::OpenBackupBestand(TObject*) {
  // The namespace is needed: inside the class the plain name finds the member function, which
  // hides the free function that does the work. The same holds for ShowLogBestand.
  Step([&] { kelnor::OpenBackupBestand(s_, page_); });
}

void TBackupWindow::CloseZipFileClick(TObject*) {
  Step([&] { CloseZipFile(s_, page_); });
}

void TBackupWindow::btnExtractFilesClick(TObject*) {
  Step([&] { BtnExtractFilesClick(s_, page_); });
}

void TBackupWindow::GetDoelMapvoorBestanden(TObject*) {
  Step([&] { ChooseExtractFolder(s_, page_); });
}

void TBackupWindow::cbToMatMapClick(TObject*) {
  // Only ticking the box looks for a drive. Unticking needs no work here, because the next
  // SyncPage picks up the new value.
  if (!Checked(c_.cbToMatMap, false)) return;
  // A material folder on a network path has no drive among the items: the
  // choice is left as it was.
  Step([&] { SelectMaterialDrive(s_, page_); });
}

void TBackupWindow::ShowLogBestand(TObject*) {
  Step([&] { kelnor::ShowLogBestand(page_); });
}

void TBackupWindow::BtnSaveLogFile2Click(TObject*) {
  Step([&] { SaveLogFile(s_, page_); });
}

// Supplies the texts of a row when the virtual list asks for it. A row without data is left blank,
// which also covers a request for a row that is no longer there.
void TBackupWindow::ListViewBackupData(TObject*, TListItem* item) {
  TStringList fields;
  if (!BackupRowFields(s_, item->Index(), &fields) || fields.Count() == 0) return;
  item->SetCaption(fields[0]);
  const int columns = c_.ListViewBackup ? c_.ListViewBackup->Columns()->Count() : fields.Count();
  // Field 0 is the caption, so the subitems start at 1. The loop stops at the shorter of the two
  // counts: with five columns, at most fields 1 to 4 are added.
  for (int i = 1; i < columns && i < fields.Count(); ++i) item->SubItems()->Add(fields[i]);
}

void TBackupWindow::ListViewBackupCustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState,
                                                 bool&) {
  // Only the brush is changed; the list view still draws the row itself, on the colour chosen for
  // its index.
  sender->Canvas()->Brush()->SetColor(static_cast<TColor>(BackupRowColor(item->Index())));
}

void TBackupWindow::ListViewBackupColumnClick(TObject*, TListColumn* column) {
  if (!column) return;
  // Called directly, without Step: sorting needs no values from the option pages. The new order
  // comes back through ListingChanged and SetSortImage if the function reports it to the view.
  BackupColumnClick(s_, page_, column->Index());
}

void TBackupWindow::ListViewBackupDblClick(TObject*) {
  if (!c_.ListViewBackup) return;
  const int row = c_.ListViewBackup->ItemIndex();
  // A double click below the last row can leave no current item, and the index is then -1.
  if (row >= 0) BackupOpenRow(s_, page_, row);
}

void TBackupWindow::ListViewBackupKeyUp(TObject*, WORD& key, TShiftState shift) {
  TListView* lv = c_.ListViewBackup;
  // Key 65 is the letter A, so this is Ctrl+A.
  if (!lv || key != 65 || !(shift & ssCtrl)) return;
  // Held until the end of the method, so selecting thousands of rows counts as one update of the
  // list.
  TUpdateGuard update(lv->Items());
  lv->SelectAll();
}

void TBackupWindow::EditKeyDown(TObject* sender, WORD& key, TShiftState shift) {
  auto* edit = dynamic_cast<TCustomEdit*>(sender);
  // Alt is excluded because AltGr reports itself as Ctrl+Alt, and a character typed with it must
  // not select the text. Ctrl+Shift+A is left alone as well.
  if (!edit || key != 'A' || !(shift & ssCtrl) || (shift & (ssAlt | ssShift))) return;
  edit->SelectAll();
  // Zero marks the key as handled, so the edit does not process it further.
  key = 0;
}

void TBackupWindow::SxDragDrop1Drop(TObject*, POINT, TStrings* names) {
  // The names are copied before the step, so the job has a list of its own. Null names give an
  // empty list, which is still passed on.
  std::vector<AnsiString> list;
  if (names)
    for (int i = 0; i < names->Count(); ++i) list.push_back(names->Get(i));
  Step([&] { BackupFilesDropped(s_, page_, list); });
}

void TBackupWindow::TabControl3ActiveTabChange(TObject*) {
  try {
    // Moves the focus to the listing whenever the user changes between the two option pages.
    if (c_.ListViewBackup && c_.ListViewBackup->CanFocus()) c_.ListViewBackup->SetFocus();
  } catch (...) {
    // The list may not take the focus while the page is hidden; nothing to do.
  }
}

// ---- TBackupView

void TBackupWindow::SetBusy(bool busy) {
  // Global to the application. Ending the busy state sets the default cursor rather than the one
  // shown before, so nested calls do not stack: the first false ends it.
  if (Screen) Screen->SetCursor(busy ? crHourGlass : crDefault);
}

void TBackupWindow::ShowProgress(bool visible) {
  if (c_.ProgressBar) c_.ProgressBar->SetVisible(visible);
}

void TBackupWindow::Progress(int percent) {
  if (c_.ProgressBar) c_.ProgressBar->SetPosition(percent);
}

void TBackupWindow::ProgressCaption(const AnsiString& text) {
  if (!c_.ProgressBar) return;
  c_.ProgressBar->SetCaption(text);
  // An empty text switches the bar back to showing its percentage; any other text is shown in
  // place of it.
  c_.ProgressBar->SetCaptionType(text.empty() ? pctPercentage : pctDefault);
}

void TBackupWindow::SetBackupTabsEnabled(bool on) {
  TSbTabControl* tabs = c_.TabControl3;
  if (!tabs) return;
  // The focus must be read before SetEnabled, since disabling takes it away. It is kept only if it
  // lies inside the option pages; otherwise null is stored and nothing is restored later. Calls
  // should come in pairs, because a second "off" would overwrite the remembered field.
  if (!on && tabs->HandleAllocated()) {
    HWND focus = GetFocus();
    focusBeforeRun_ = focus && IsChild(tabs->Handle(), focus) ? focus : nullptr;
  }
  tabs->SetEnabled(on);
  // Disabling took the focus from the field the user was in: keys given
  // during the run go there once it is over, not nowhere.
  if (on && focusBeforeRun_ && IsWindow(focusBeforeRun_) && !GetFocus()) SetFocus(focusBeforeRun_);
  if (on) focusBeforeRun_ = nullptr;
}

void TBackupWindow::SetExtractEnabled(bool on) {
  // The button and its action are both set, so the result is the same whether or not the button is
  // tied to an action.
  Enable(c_.btnExtractFiles, on);
  Enable(links_.Act_Extract, on);
}

void TBackupWindow::SetArchiveButtonsEnabled(bool on) {
  Enable(c_.btnOpenBackup, on);
  Enable(c_.BtnCloseBackup, on);
  Enable(links_.Act_OpenBackupBestand, on);
  Enable(links_.Act_Close_VK, on);
}

void TBackupWindow::ListingChanged(int count) {
  TListView* lv = c_.ListViewBackup;
  if (!lv) return;
  TUpdateGuard update(lv->Items());
  if (count == 0) {
    // An empty listing leaves virtual mode, as closing the archive asks.
    if (lv->OwnerData()) lv->Items()->SetCount(0);
    lv->SetOwnerData(false);
    lv->Items()->Clear();
  } else {
    // Must be worked out before the two calls below, which change both values it looks at. After
    // sorting 200 listed files it is true and rows 0 to 199 are refreshed; for the first listing
    // of an archive it is false, as the list was not virtual yet.
    const bool sameCount = lv->OwnerData() && lv->Items()->Count() == count;
    lv->SetOwnerData(true);
    lv->Items()->SetCount(count);
    // A new count repaints the rows by itself; rows that changed in place
    // (a sort) are asked for again. Naming thousands of rows one by one
    // costs far more than the one repaint.
    if (sameCount)
      lv->UpdateItems(0, count - 1);
    else
      lv->Invalidate();
  }
}

void TBackupWindow::SetSortImage(int column, int image) {
  TListView* lv = c_.ListViewBackup;
  // A column outside the header is ignored, so callers need not know how many columns there are.
  if (!lv || column < 0 || column >= lv->Columns()->Count()) return;
  lv->Columns()->Items(column)->SetImageIndex(image);
}

void TBackupWindow::ClearSelection() {
  if (c_.ListViewBackup) c_.ListViewBackup->ClearSelection();
}

void TBackupWindow::ShowBackupMainTab() {
  if (links_.ShowBackupTab) links_.ShowBackupTab();
}

void TBackupWindow::ShowListPage() {
  if (c_.TabControl1 && c_.tabListviewBUp) c_.TabControl1->ShowSheet(c_.tabListviewBUp);
}

void TBackupWindow::ShowLogPage() {
  // The tab may have been hidden by HideLogTab, so it is made visible before it is selected.
  if (c_.tabLogbestand) c_.tabLogbestand->SetTabVisible(true);
  if (c_.TabControl1 && c_.tabLogbestand) c_.TabControl1->ShowSheet(c_.tabLogbestand);
  if (c_.SxMemo) c_.SxMemo->BringToFront();
}

void TBackupWindow::ShowLogTab() {
  if (c_.tabLogbestand) c_.tabLogbestand->SetTabVisible(true);
}

void TBackupWindow::HideLogTab() {
  if (c_.tabLogbestand) c_.tabLogbestand->SetTabVisible(false);
}

void TBackupWindow::LogMemoChanged() {
  // The view draws only the lines in sight, so a log of any length shows
  // at once; the names in it are path texts and show their own letters.
  // A log of a hundred thousand lines is copied in slices, with the window
  // answering between them, and handed to the view whole.
  if (!c_.SxMemo) return;
  std::vector<AnsiString> before;
  // The view receives a copy, so page_.LogMemo can go on changing without affecting what is drawn.
  // The lines shown until now come back in "before".
  c_.SxMemo->TakeLines(CopyTextsInSlices(*page_.LogMemo), before);
  // The former lines are released in slices too, since freeing a very long log in one go would
  // hold up the window just as copying it would.
  FreeTextsInSlices(before);
}

// Needs the list view with its five columns, so the pane must have been given a Results parent.
// The keys count from 1 and the columns from 0: "col3" is the width of column 2, 85 by default.
void TBackupWindow::LoadColumnWidths(TIniFile& ini) {
  const int defaults[5] = {355, 150, 85, 60, 440};
  for (int i = 0; i < 5; ++i)
    c_.ListViewBackup->Columns()->Items(i)->SetWidth(ini.ReadInteger("options", "col" + IntToStr(i + 1), defaults[i]));
}

void TBackupWindow::SaveColumnWidths(TIniFile& ini) const {
  for (int i = 0; i < 5; ++i)
    ini.WriteInteger("options", "col" + IntToStr(i + 1), c_.ListViewBackup->Columns()->Items(i)->Width());
}

// Uses the controls without null tests, so both the Pages and the Results parents must have been
// given. The shared state's BackupFolder must be filled beforehand, because it becomes the target
// when the standard folder is chosen.
void TBackupWindow::LoadSettings(TIniFile& ini) {
  c_.cbUsePaths->SetChecked(ini.ReadBool("extract", "cbUsePaths", true));
  c_.cbToMatMap->SetChecked(ini.ReadBool("extract", "cbToMatMap", false));
  c_.cbSelectedFiles->SetChecked(ini.ReadBool("extract", "CBSelectedFiles", false));
  c_.rgOptions->SetItemIndex(ini.ReadInteger("extract", "rgOptions", 1));
  // The settings keep paths as path texts: a folder outside the code page
  // comes back whole, and the edits show it with its own letters.
  c_.edExtractTo->SetText(WidePathOf(ini.ReadString("extract", "edExtractTo", kNone)));
  // Read back from the edit and not from the file, so the state holds the same cleaned text that
  // SyncPage would later take from it.
  s_.ExtractFolder = TypedPathText(c_.edExtractTo->WideText());
  c_.cbMaakLog->SetChecked(ini.ReadBool("extract", "cbMaakLog", false));
  if (!c_.cbMaakLog->Checked()) c_.tabBackupNames->SetTabVisible(false);

  c_.cbMaakLog1->SetChecked(ini.ReadBool("backup", "cbMaakLog1", false));
  c_.rgZipWhat->SetItemIndex(ini.ReadInteger("backup", "rgZipWhat", IndexOf(TZipWhat::DatabaseOnly)));
  c_.rgZipExtensie->SetItemIndex(ini.ReadInteger("backup", "rgZipExtensie", IndexOf(TZipExtension::Tvx)));
  c_.tbZipCompression->SetPosition(ini.ReadInteger("backup", "tbZipCompression", 6));
  // Set here directly, so the label is right even if the slider's change handler is not connected
  // yet.
  c_.lbMateCompressie->SetCaption("[ " + IntToStr(c_.tbZipCompression->Position()) + " ]");
  s_.BackupFileName = ini.ReadString("backup", "cBackupFilename", kNone);
  c_.edBackupFileName->SetText(WidePathOf(s_.BackupFileName));
  c_.cbInclusiefDatabase->SetChecked(ini.ReadBool("backup", "cbInclusiefDatabase", false));
  // The list must be filled before the stored index is applied below.
  FillDrives(c_.edDrive);
  // A stored index from a machine with more drives must not break the start:
  // keep it inside the current list.
  const int drive = ini.ReadInteger("backup", "edDrive", 0);
  const int driveCount = c_.edDrive->Items()->Count();
  // With three drives a stored 5 becomes 2 and a stored -1 becomes 0. An empty list is handled
  // apart, because std::clamp must not be given an upper bound (-1) below its lower one (0).
  c_.edDrive->SetItemIndex(driveCount == 0 ? -1 : std::clamp(drive, 0, driveCount - 1));
  c_.cbIncDatabase->SetChecked(ini.ReadBool("backup", "cbIncDatabase", false));
  c_.rgBackupPath->SetItemIndex(ini.ReadInteger("backup", "rgBackupPath", IndexOf(TBackupPathChoice::TavrineFolder)));
  // Taken from the radio group just set, so a stored index that selects no button falls back to
  // the standard folder.
  s_.BackupPathChoice = Choice(c_.rgBackupPath, TBackupPathChoice::TavrineFolder);
  s_.OwnBackupFolder = ini.ReadString("backup", "CandersPad", kNone);
  if (s_.BackupPathChoice == TBackupPathChoice::OwnFolder)
    s_.BackupTargetFolder = ini.ReadString("backup", "edBackupPath", kNone);
  else
    s_.BackupTargetFolder = s_.BackupFolder;
  // The edit shows the folder that is really in effect, whichever of the two branches supplied it.
  c_.edBackupPath->SetText(WidePathOf(s_.BackupTargetFolder));
  c_.edBackupFileName->SetText(WidePathOf(ini.ReadString("backup", "edBackupFileName", "")));
  c_.cbStandVKmap->SetChecked(ini.ReadBool("backup", "cbStandVKmap", true));
}

// Needs the controls of the option pages. Most values come from the controls as they stand now,
// not from page_, so a change made since the last job is stored too.
void TBackupWindow::SaveSettings(TIniFile& ini) const {
  ini.WriteBool("extract", "cbUsePaths", c_.cbUsePaths->Checked());
  ini.WriteBool("extract", "cbToMatMap", c_.cbToMatMap->Checked());
  ini.WriteBool("extract", "CBSelectedFiles", c_.cbSelectedFiles->Checked());
  ini.WriteInteger("extract", "rgOptions", c_.rgOptions->ItemIndex());
  ini.WriteString("extract", "edExtractTo", TypedPathText(c_.edExtractTo->WideText()));
  ini.WriteBool("extract", "cbMaakLog", c_.cbMaakLog->Checked());

  ini.WriteBool("backup", "cbMaakLog1", c_.cbMaakLog1->Checked());
  ini.WriteInteger("backup", "rgZipWhat", c_.rgZipWhat->ItemIndex());
  ini.WriteInteger("backup", "rgZipExtensie", c_.rgZipExtensie->ItemIndex());
  ini.WriteInteger("backup", "tbZipCompression", c_.tbZipCompression->Position());
  // This one and cBackupPath below come from the shared state, not from a control.
  ini.WriteString("backup", "cBackupFilename", s_.BackupFileName);
  ini.WriteBool("backup", "cbIncDatabase", c_.cbIncDatabase->Checked());
  ini.WriteInteger("backup", "rgBackupPath", c_.rgBackupPath->ItemIndex());
  ini.WriteInteger("backup", "edDrive", c_.edDrive->ItemIndex());
  ini.WriteString("backup", "cBackupPath", s_.BackupFolder);
  // Written only when the own folder is chosen. With the standard choice the edit may hold the
  // standard folder, and storing that would overwrite the user's own folder in the settings.
  if (Choice(c_.rgBackupPath, TBackupPathChoice::TavrineFolder) == TBackupPathChoice::OwnFolder) {
    ini.WriteString("backup", "edBackupPath", TypedPathText(c_.edBackupPath->WideText()));
    ini.WriteString("backup", "cAndersPad", TypedPathText(c_.edBackupPath->WideText()));
  }
  ini.WriteBool("backup", "cbInclusiefDatabase", c_.cbInclusiefDatabase->Checked());
  ini.WriteString("backup", "edBackupFileName", TypedPathText(c_.edBackupFileName->WideText()));
  ini.WriteBool("backup", "cbStandVKmap", c_.cbStandVKmap->Checked());
}

}  // namespace kelnor
