// The "Skins" menu. The skin group lists the built-in skins ("Default"
// first, then by name) and checks the current one; it sits in the menu
// itself, so its items are the menu's entries. Choosing an entry selects
// that skin, repaints the whole window and keeps the name for
// "skinnummer", which the settings write when the window closes.
#include "app/mainform_unit.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

void TMainForm::CreateSkinsMenu() {
  SkinGroup = new TSbSkinGroupItem(this);
  // Built before OnClick is set: checking the current skin is no choice.
  SkinGroup->RebuildItems();
  SkinGroup->OnClick = TNotifyEvent(this, &TMainForm::SkinChosen);
  mnSkins->AppendChild(SkinGroup);
}

void TMainForm::SkinChosen(TObject*) {
  SkinName = GetSkinManager()->CurrentSkinName();
  if (HandleAllocated())
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

}  // namespace kelnor
