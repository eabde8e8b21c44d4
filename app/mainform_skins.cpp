// The "Skins" menu. The skin group lists the built-in skins ("Default"
// first, then by name) and checks the current one; the menu bar shows one
// entry per group item. Choosing an entry selects that skin, repaints the
// whole window and keeps the name for "skinnummer", which the settings
// write when the window closes.
#include "app/mainform_unit.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

void TMainForm::CreateSkinsMenu() {
  SkinGroup = new TSbSkinGroupItem(this);
  SkinGroup->OnSkinChange = TNotifyEvent(this, &TMainForm::SyncSkinsMenu);
  // Built before OnClick is set: checking the current skin is no choice.
  SkinGroup->RebuildItems();
  SkinGroup->OnClick = TNotifyEvent(this, &TMainForm::SkinChosen);
  for (int i = 0; i < SkinGroup->CountChildren(); ++i) {
    auto* entry = new TMenuItem(this);
    entry->SetCaption(WideToAnsi(static_cast<TSbCustomItem*>(SkinGroup->ChildAt(i))->Caption()));
    entry->SetRadioItem(true);
    entry->SetTag(i);
    entry->OnClick = TNotifyEvent(this, &TMainForm::SkinMenuClick);
    mnSkins->Add(entry);
  }
  SyncSkinsMenu(nullptr);
}

void TMainForm::SkinMenuClick(TObject* sender) {
  auto* entry = dynamic_cast<TMenuItem*>(sender);
  if (!entry || entry->Tag() < 0 || entry->Tag() >= SkinGroup->CountChildren()) return;
  SkinGroup->ChildAt(static_cast<int>(entry->Tag()))->PerformClick();
}

void TMainForm::SkinChosen(TObject*) {
  SkinName = GetSkinManager()->CurrentSkinName();
  SyncSkinsMenu(nullptr);
  if (HandleAllocated())
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TMainForm::SyncSkinsMenu(TObject*) {
  for (int i = 0; i < mnSkins->Count() && i < SkinGroup->CountChildren(); ++i)
    mnSkins->Items(i)->SetChecked(SkinGroup->ChildAt(i)->Checked());
}

}  // namespace kelnor
