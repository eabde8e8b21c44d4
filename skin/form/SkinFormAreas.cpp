// Skinned child controls placed on named areas of the skin picture, for a
// form whose frame is drawn in its client area.
#include "skin/controls/SkinCtrls.h"
#include "skin/form/SkinnedForm.h"

namespace kelnor {

namespace {

const AnsiString* AreaNameOf(TControl* control) {
  if (auto* c = dynamic_cast<TskSkinControl*>(control)) return &c->AreaName();
  if (auto* g = dynamic_cast<TskGraphicSkinControl*>(control)) return &g->AreaName();
  return nullptr;
}

}  // namespace

void TskSkinnedForm::AddAreaControl(const AnsiString& areaName, TControl* control) {
  TskSkinData* d = NonEmptySkin();
  if (!d || !control) return;
  const int i = d->FindSkinAreaIndex(areaName);
  const RECT r = i >= 0 ? d->SkinArea(i)->AreaRect : RECT{};
  // A name the skin does not know leaves the control where it is.
  if (IsRectEmpty(&r)) return;
  control->SetAlign(alNone);
  areaControls_.push_back({control, r});
}

void TskSkinnedForm::RegisterAreaControls() {
  areaControls_.clear();
  if (!owner_ || supportNCArea_) return;
  for (int i = 0; i < owner_->ControlCount(); ++i) {
    TControl* c = owner_->Controls(i);
    const AnsiString* name = AreaNameOf(c);
    if (name && !name->empty()) AddAreaControl(*name, c);
  }
}

void TskSkinnedForm::PlaceAreaControls() {
  const bool stretch = IsStretchableFrame();
  for (const TskAreaControl& a : areaControls_) {
    a.Control->SetBoundsRect(stretch ? MapSkinRect(a.Rect) : a.Rect);
    if (auto* w = dynamic_cast<TWinControl*>(a.Control)) w->Realign();
  }
}

void TskSkinnedForm::ForgetAreaControl(TComponent* component) {
  std::erase_if(areaControls_, [&](const TskAreaControl& a) { return a.Control == component; });
  std::erase(hiddenControls_, component);
}

}  // namespace kelnor
