// The main window's icons: one 16x16 PNG with alpha per action and menu
// entry, carried by the program as RCDATA resources and gathered in one
// PNG image list shared by the action list and both menus. An icon that
// cannot be read is left out; its action simply shows none.
#include <iterator>
#include <memory>

#include "app/mainform_unit.h"
#include "framework/base/Exception.h"
#include "framework/base/Stream.h"

namespace kelnor {

// Kept in the order and with the names of resources/icons/manifest.txt; the
// resource of "x.png" is ICON_X in resources/icons/icons.rc.
const TIconEntry kIconEntries[] = {
    {"Act_VindBestanden", "ICON_ACT_VINDBESTANDEN"},
    {"Act_OpenDocsFile", "ICON_ACT_OPENDOCSFILE"},
    {"Act_Close_Docs", "ICON_ACT_CLOSE_DOCS"},
    {"Act_Close_VK", "ICON_ACT_CLOSE_VK"},
    {"Act_OpenGekoppeldeBestanden", "ICON_ACT_OPENGEKOPPELDEBESTANDEN"},
    {"Act_HerlaadMat", "ICON_ACT_HERLAADMAT"},
    {"Act_SluitMateriaal", "ICON_ACT_SLUITMATERIAAL"},
    {"Act_OpenMateriaalMap", "ICON_ACT_OPENMATERIAALMAP"},
    {"Act_OpenContainingFolder", "ICON_ACT_OPENCONTAININGFOLDER"},
    {"Act_OpenUitvoerMap", "ICON_ACT_OPENUITVOERMAP"},
    {"Act_DeleteSelectedFile", "ICON_ACT_DELETESELECTEDFILE"},
    {"Act_SluitProgramma", "ICON_ACT_SLUITPROGRAMMA"},
    {"Act_Info", "ICON_ACT_INFO"},
    {"Act_SetMode", "ICON_ACT_SETMODE"},
    {"Act_Zoeken", "ICON_ACT_ZOEKEN"},
    {"Act_Edit_filtertext", "ICON_ACT_EDIT_FILTERTEXT"},
    {"Act_Edit_zoektekst", "ICON_ACT_EDIT_ZOEKTEKST"},
    {"Act_AddPreSuffix", "ICON_ACT_ADDPRESUFFIX"},
    {"Act_BewaarVerschil", "ICON_ACT_BEWAARVERSCHIL"},
    {"Act_OutPut", "ICON_ACT_OUTPUT"},
    {"Act_Extract", "ICON_ACT_EXTRACT"},
    {"Act_ShowLogFile", "ICON_ACT_SHOWLOGFILE"},
    {"Act_OpenBackupBestand", "ICON_ACT_OPENBACKUPBESTAND"},
    {"MaakBackup", "ICON_MAAKBACKUP"},
    {"SluitBackup", "ICON_SLUITBACKUP"},
    {"BackupSorteer", "ICON_BACKUPSORTEER"},
    {"BackupDatabase", "ICON_BACKUPDATABASE"},
    {"ZoomIn", "ICON_ZOOMIN"},
    {"ZoomUit", "ICON_ZOOMUIT"},
    {"BeeldVullend", "ICON_BEELDVULLEND"},
    {"GrooteViewer", "ICON_GROOTEVIEWER"},
    {"Terug", "ICON_TERUG"},
    {"Opslaan", "ICON_OPSLAAN"},
    {"OpslaanAls", "ICON_OPSLAANALS"},
    {"OpslaanTekst", "ICON_OPSLAANTEKST"},
    {"OpslaanCSV", "ICON_OPSLAANCSV"},
    {"OpslaanHTML", "ICON_OPSLAANHTML"},
    {"OpslaanXML", "ICON_OPSLAANXML"},
    {"OpslaanExcel", "ICON_OPSLAANEXCEL"},
    {"SlaLogbestandOp", "ICON_SLALOGBESTANDOP"},
    {"Help", "ICON_HELP"},
    {"HelpOnline", "ICON_HELPONLINE"},
    {"ShowPath", "ICON_SHOWPATH"},
    {"FrisseStart", "ICON_FRISSESTART"},
    {"HerstelVensters", "ICON_HERSTELVENSTERS"},
    {"TakenInstellingen", "ICON_TAKENINSTELLINGEN"},
    {"BackupTab", "ICON_BACKUPTAB"},
    {"InformatieEtc", "ICON_INFORMATIEETC"},
    {"InstalleerSjabloon", "ICON_INSTALLEERSJABLOON"},
    {"SluitInfo", "ICON_SLUITINFO"},
    {"EenvoudigeMode", "ICON_EENVOUDIGEMODE"},
    {"ExpertMode", "ICON_EXPERTMODE"},
    {"FilterAan", "ICON_FILTERAAN"},
    {"FilterUit", "ICON_FILTERUIT"},
    {"Hernoem", "ICON_HERNOEM"},
    {"HerstelNaam", "ICON_HERSTELNAAM"},
    {"VoegToevoegingToe", "ICON_VOEGTOEVOEGINGTOE"},
    {"VerwijderToevoeging", "ICON_VERWIJDERTOEVOEGING"},
    {"MaakLijstLeeg", "ICON_MAAKLIJSTLEEG"},
    {"VerzamelBestanden", "ICON_VERZAMELBESTANDEN"},
    {"VindSpaties", "ICON_VINDSPATIES"},
    {"VindHoofdletters", "ICON_VINDHOOFDLETTERS"},
    {"VindDiakrieten", "ICON_VINDDIAKRIETEN"},
    {"VindKleineLetters", "ICON_VINDKLEINELETTERS"},
    {"VindExtensies", "ICON_VINDEXTENSIES"},
    {"VindDubbeleBestanden", "ICON_VINDDUBBELEBESTANDEN"},
    {"HernoemDubbel", "ICON_HERNOEMDUBBEL"},
    {"OpenDubbel", "ICON_OPENDUBBEL"},
    {"GevondenBestanden", "ICON_GEVONDENBESTANDEN"},
    {"OpenGevonden", "ICON_OPENGEVONDEN"},
    {"KopieerNaar", "ICON_KOPIEERNAAR"},
    {"KopieerLink", "ICON_KOPIEERLINK"},
    {"KopieerNaam", "ICON_KOPIEERNAAM"},
    {"KopieerPad", "ICON_KOPIEERPAD"},
    {"VerwerkWijziging", "ICON_VERWERKWIJZIGING"},
    {"Selecteer", "ICON_SELECTEER"},
    {"SelecteerAlles", "ICON_SELECTEERALLES"},
    {"DeselecteerAlles", "ICON_DESELECTEERALLES"},
    {"OpenBestand", "ICON_OPENBESTAND"},
    {"OpenMetProgramma", "ICON_OPENMETPROGRAMMA"},
    {"Afbreken", "ICON_AFBREKEN"},
    {"Vervang", "ICON_VERVANG"},
    {"Voegsamen", "ICON_VOEGSAMEN"},
    {"VerwijderAlles", "ICON_VERWIJDERALLES"},
    {"Ok", "ICON_OK"},
    {"Skin", "ICON_SKIN"},
    {"Uitpakken", "ICON_UITPAKKEN"},
};
// The count follows the table, so a row added or removed above needs no second change for the loop
// in CreateIcons.
const int kIconEntryCount = static_cast<int>(std::size(kIconEntries));

// Returns the position of the new item, or -1 when nothing was added. Decoding and the size check
// both come before the list is touched, so a refused picture leaves no empty item behind. The
// stream stays the caller's to free.
int AddPngIcon(TPngImageList* list, const AnsiString& name, TStream* stream) {
  if (!list || !stream) return -1;
  // Held here until the item takes it over, so each early return below frees the picture.
  auto png = std::make_unique<TPNGObject>();
  try {
    png->LoadFromStream(stream);
  } catch (const Exception&) {
    // Unreadable data counts as a missing icon: the caller gets -1 and can go on with the next
    // one.
    return -1;
  }
  // A picture of another size would empty the list when it is rebuilt.
  if (png->Width() != list->Width() || png->Height() != list->Height()) return -1;
  TPngImageCollectionItem* item = list->PngImages()->Add(true);
  // release() gives up ownership and leaves png null; the picture must not be reached through png
  // after this line.
  item->AdoptPngImage(png.release());
  item->SetName(name);
  // Comes after the picture and the name are set, so whatever reacts to the change finds the item
  // complete.
  item->ImageChanged();
  return item->Index();
}

// Looks the resource up before opening it, so a missing one ends in -1 without an exception being
// raised. The number 10 is the RCDATA type; an icon stored under another resource type is not
// found.
int AddPngIconResource(TPngImageList* list, HINSTANCE instance, const AnsiString& name, const char* resource) {
  if (!resource || !FindResourceA(instance, resource, MAKEINTRESOURCEA(10))) return -1;  // RT_RCDATA
  try {
    TResourceStream stream(instance, resource, nullptr);
    // The stream lives only until this return, which is enough because AddPngIcon decodes the
    // picture before it comes back.
    return AddPngIcon(list, name, &stream);
  } catch (const Exception&) {
    // AddPngIcon handles its own decoding errors; this catches a stream that cannot be opened and
    // failures while the item is being added.
    return -1;
  }
}

// Searches from the front, so the first of two equal names wins. Positions cannot be taken from
// kIconEntries, because a skipped icon moves the later ones up: if only Act_OpenDocsFile (row 1)
// fails to load, Act_Close_Docs (row 2) ends up at index 1.
int PngIconIndex(TPngImageList* list, const AnsiString& name) {
  if (!list) return -1;
  for (int i = 0; i < list->PngImages()->Count(); ++i)
    if (list->PngImages()->Items(i)->Name() == name) return i;
  return -1;
}

// Fills the list first, then hands it to the action list and menus, and last looks up the indexes
// by name. The actions and menu items must already exist, since their pointers are used here
// without a check.
void TMainForm::CreateIcons() {
  Icons = new TPngImageList(this);
  // Must come before the loading: AddPngIcon compares each picture with this size, so a 32x32
  // picture is turned away with -1.
  Icons->SetSize(16, 16);
  // One rebuild of the system image list for the whole set.
  Icons->BeginPngUpdate();
  // A null name gives the module of the running executable, so the icons have to be linked into
  // the program itself.
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // The result is ignored on purpose of the loop going on: one failed icon does not stop the rest.
  for (int i = 0; i < kIconEntryCount; ++i)
    AddPngIconResource(Icons, instance, kIconEntries[i].Name, kIconEntries[i].Resource);
  Icons->EndPngUpdate();

  ActionList1->SetImages(Icons);
  // The menus get the same list as the actions, so an index found once means the same picture in
  // both.
  for (TSbSubmenuItem* menu : {mnBestand, mnBeeld, mnBewerken, mnMode, mnSkins, mnHelp}) menu->SetSubMenuImages(Icons);
  PopupListBoxDocs->SetImages(Icons);

  // Each action with the name of its icon (the action's member name where
  // the two agree); a menu entry with an action shows the action's icon.
  const struct {
    // Must equal a Name in kIconEntries, not the member's name: Act_OpenBackup uses
    // Act_OpenBackupBestand. A misspelt name gives no error, only index -1.
    const char* name;
    TAction* action;
  } actions[] = {
      {"Act_VindBestanden", Act_VindBestanden},
      {"Act_OpenDocsFile", Act_OpenDocsFile},
      {"Act_Close_Docs", Act_Close_Docs},
      {"Act_Close_VK", Act_Close_VK},
      {"Act_OpenGekoppeldeBestanden", Act_OpenGekoppeldeBestandenAct},
      {"Act_HerlaadMat", Act_HerlaadMat},
      {"Act_SluitMateriaal", Act_SluitMateriaal},
      {"Act_OpenMateriaalMap", Act_OpenMateriaalMap},
      {"Act_OpenContainingFolder", Act_OpenContainingFolder},
      {"Act_OpenUitvoerMap", Act_OpenUitvoerMap},
      {"Act_DeleteSelectedFile", Act_DeleteSelectedFile},
      {"Act_SluitProgramma", Act_SluitProgramma},
      {"Act_Info", Act_Info},
      {"Act_SetMode", Act_SetMode},
      {"Act_Zoeken", Act_Zoeken},
      {"Act_Edit_filtertext", Act_Edit_filtertext},
      {"Act_AddPreSuffix", Act_AddPreSuffix},
      {"Act_BewaarVerschil", Act_BewaarVerschil},
      {"Act_OutPut", Act_OutPut},
      {"Act_Extract", Act_Extract},
      {"Act_ShowLogFile", Act_ShowLogFile},
      {"Act_OpenBackupBestand", Act_OpenBackup},
  };
  // The indexes are set once. Removing or inserting icons ahead of others later would leave these
  // actions pointing at the wrong pictures.
  for (const auto& a : actions) a.action->SetImageIndex(PngIconIndex(Icons, a.name));
  // Menu entries without an action whose icon is named after their member.
  const struct {
    // Again the icon's name, which may differ from the member's: setSimpleMode takes
    // EenvoudigeMode.
    const char* name;
    TSbItem* item;
  } items[] = {
      {"FrisseStart", mnFrisseStart},
      {"EenvoudigeMode", setSimpleMode},
      {"Hernoem", mnHernoem},
  };
  // As with the actions, an icon that was not loaded sets -1 here.
  for (const auto& m : items) m.item->SetImageIndex(PngIconIndex(Icons, m.name));
}

}  // namespace kelnor
