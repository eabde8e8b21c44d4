// The main window's side of the file-name finder ("Vind- en
// hernoemstation") and of the history editors of the filter and search
// combo boxes: the menu entries, the editors' actions and the small buttons
// beside the combos. The dialogs do the work (NameFinder, HistoryEditors).
#include "app/HistoryEditors.h"
#include "app/NameFinder.h"
#include "app/mainform_unit.h"

namespace kelnor {

namespace {

// The position of the entry that carries action in menu, or -1.
int IndexOfAction(TTBCustomItem* menu, TBasicAction* action) {
  for (int i = 0; i < menu->CountChildren(); ++i)
    if (menu->ChildAt(i)->Action() == action) return i;
  return -1;
}

TSbItem* NewEntry(TComponent* owner, TBasicAction* action, const wchar_t* caption = nullptr) {
  auto* m = new TSbItem(owner);
  if (action) m->SetAction(action);
  if (caption) m->SetCaption(caption);
  return m;
}

}  // namespace

void TMainForm::CreateNameTools() {
  Act_Edit_filtertext->SetCaption("Bewerk filtertekst ...");
  Act_Edit_filtertext->SetHint("Bewerk filteritems");
  Act_Edit_filtertext->SetOnExecute(TNotifyEvent(this, &TMainForm::EditFilterTekst));
  Act_Edit_zoektekst = new TAction(this);
  Act_Edit_zoektekst->SetActionList(ActionList1);
  Act_Edit_zoektekst->SetCaption("Bewerk zoektekst ...");
  Act_Edit_zoektekst->SetHint("Bewerk zoekitems");
  Act_Edit_zoektekst->SetOnExecute(TNotifyEvent(this, &TMainForm::EditZoekTekst));
  Act_Edit_zoektekst->SetImageIndex(PngIconIndex(Icons, "Act_Edit_zoektekst"));

  // "Bestand": the finder after the folder entries.
  mnVindSpaties = NewEntry(this, nullptr, L"Vind bestanden met spaties etc ...");
  mnVindSpaties->OnClick = TNotifyEvent(this, &TMainForm::BtnFindFileswithSpacesClick);
  mnVindSpaties->SetImageIndex(PngIconIndex(Icons, "VindSpaties"));
  const int after = IndexOfAction(mnBestand, Act_OpenMateriaalMap);
  mnBestand->InsertChild(after >= 0 ? after + 1 : mnBestand->CountChildren(), mnVindSpaties);

  // "Bewerken": both editors together.
  mnEditZoek = NewEntry(this, Act_Edit_zoektekst);
  mnBewerken->InsertChild(mnBewerken->IndexOfChild(mnEditFilter) + 1, mnEditZoek);

  // The task panel's popup menu.
  PopupTaken = new TSbPopupMenu(this);
  PopupTaken->SetImages(Icons);
  PopupTaken->Items()->AppendChild(NewEntry(this, Act_Edit_filtertext));
  PopupTaken->Items()->AppendChild(NewEntry(this, Act_Edit_zoektekst));
  TabSheet1->SetPopupMenu(PopupTaken);

  // A small button right of each combo; the combos give up the room.
  auto button = [&](TsbHstcbo* combo, TAction* action) {
    combo->SetWidth(combo->Width() - 24);
    auto* b = new TSbSpeedButton(this);
    b->SetParent(combo->Parent());
    b->SetBounds(combo->Left() + combo->Width() + 2, combo->Top(), 22, combo->Height());
    b->SetAction(action);
    b->SetCaption(L"...");
    b->SetHint(AnsiToWide(action->Hint()));
    b->SetShowHint(true);
    return b;
  };
  BtnEditFilterDocs = button(cFilterDocs, Act_Edit_filtertext);
  BtnEditZoekDocs = button(cZoekDocs, Act_Edit_zoektekst);
  BtnEditFilterGekop = button(cFilterGekop, Act_Edit_filtertext);
}

void TMainForm::BtnFindFileswithSpacesClick(TObject*) {
  SyncState();
  auto reload = [this] { ReloadMatFolder(this); };
  ShowNameFinder(S, this, reload, reload);
}

void TMainForm::EditFilterTekst(TObject*) {
  EditFilterHistory(this, cFilterDocs, cFilterGekop, IndexOf(ActiveOutputTab()));
}

void TMainForm::EditZoekTekst(TObject*) { EditSearchHistory(this, cZoekDocs); }

}  // namespace kelnor
