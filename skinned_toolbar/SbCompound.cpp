#include "skinned_toolbar/SbCompound.h"

#include <algorithm>

#include "framework/base/SysUtils.h"
#include "framework/ui/Forms.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSbCompoundItemsControl, TSbCustomControl)
KELNOR_IMPLEMENT_SIMPLE(TSbCompoundBar, TSbCompoundItemsControl)
KELNOR_IMPLEMENT_SIMPLE(TSbStatusToolbar, TSbToolbar)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomStatusBar, TSbCompoundBar)
KELNOR_IMPLEMENT_SIMPLE(TSbStatusBar, TSbCustomStatusBar)
KELNOR_IMPLEMENT_SIMPLE(TSbTitleToolbar, TSbToolbar)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomTitleBar, TSbCompoundBar)
KELNOR_IMPLEMENT_SIMPLE(TSbTitleBar, TSbCustomTitleBar)

// ---- Compound items control ------------------------------------------------

TSbCompoundItemsControl::TSbCompoundItemsControl(TComponent* owner) : TSbCustomControl(owner) {
  controlStyle_ |= csAcceptsControls;
  GetSkinManager()->RegisterControl(this);
}

TSbCompoundItemsControl::~TSbCompoundItemsControl() {
  GetSkinManager()->UnregisterControl(this);
  delete toolbar_;
  toolbar_ = nullptr;
}

TSbToolbar* TSbCompoundItemsControl::CreateToolbar() { return new TSbToolbar(nullptr); }

TSbToolbar* TSbCompoundItemsControl::Toolbar() const {
  if (!toolbar_) {
    auto* self = const_cast<TSbCompoundItemsControl*>(this);
    toolbar_ = self->CreateToolbar();
    toolbar_->SetAlign(alTop);
    // The embedded row never hides items behind a chevron.
    toolbar_->SetShrinkMode(tbsmNone);
    toolbar_->SetParent(self);
  }
  return toolbar_;
}

TTBCustomItem* TSbCompoundItemsControl::Items() const { return Toolbar()->Items(); }
TCustomImageList* TSbCompoundItemsControl::Images() const { return Toolbar()->Images(); }
void TSbCompoundItemsControl::SetImages(TCustomImageList* v) { Toolbar()->SetImages(v); }

TSbCompoundBar::TSbCompoundBar(TComponent* owner) : TSbCompoundItemsControl(owner) { SetHeight(23); }

// ---- Status bar ------------------------------------------------------------

TSbStatusToolbar::TSbStatusToolbar(TComponent* owner) : TSbToolbar(owner) {}

void TSbStatusToolbar::SetSizeGrip(bool v) {
  if (sizeGrip_ == v) return;
  sizeGrip_ = v;
  Invalidate();
}

void TSbStatusToolbar::Paint() {
  TSbToolbar::Paint();
  RECT r = ClientRect();
  HDC dc = Canvas()->Handle();
  RECT top = r;
  DrawEdge(dc, &top, BDR_SUNKENOUTER, BF_TOP);
  if (sizeGrip_) {
    RECT g{r.right - 14, r.bottom - 14, r.right, r.bottom};
    DrawFrameControl(dc, &g, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
}

TSbCustomStatusBar::TSbCustomStatusBar(TComponent* owner) : TSbCompoundBar(owner) { SetAlign(alBottom); }

TSbToolbar* TSbCustomStatusBar::CreateToolbar() {
  auto* t = new TSbStatusToolbar(nullptr);
  t->SetAlign(alClient);
  return t;
}

bool TSbCustomStatusBar::SizeGrip() const { return static_cast<TSbStatusToolbar*>(Toolbar())->SizeGrip(); }
void TSbCustomStatusBar::SetSizeGrip(bool v) { static_cast<TSbStatusToolbar*>(Toolbar())->SetSizeGrip(v); }

// ---- Title bar -------------------------------------------------------------

TSbTitleToolbar::TSbTitleToolbar(TComponent* owner) : TSbToolbar(owner) { SetMenuBar(true); }

TSbCustomTitleBar::TSbCustomTitleBar(TComponent* owner) : TSbCompoundBar(owner) {
  SetAlign(alClient);
  SetColor(clWindow);
  SetParentColor(false);
}

TSbToolbar* TSbCustomTitleBar::CreateToolbar() { return new TSbTitleToolbar(nullptr); }

void TSbCustomTitleBar::SetParent(TWinControl* parent) {
  TSbCompoundBar::SetParent(parent);
  UpdateFormCaption();
}

void TSbCustomTitleBar::CaptionChanged() {
  TSbCompoundBar::CaptionChanged();
  UpdateFormCaption();
}

void TSbCustomTitleBar::UpdateFormCaption() {
  // The form keeps its own frame here, so its caption shows the title.
  if (TCustomForm* f = GetParentForm(this)) {
    const WideString caption = WideCaption();
    if (!caption.empty()) f->SetCaption(caption);
  }
}

void TSbCustomTitleBar::AdjustClientRect(RECT& rect) {
  // The menu row is aligned to the top first; aligned children follow below.
  TSbCompoundBar::AdjustClientRect(rect);
}

void TSbCustomTitleBar::Paint() {
  RECT r = ClientRect();
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(r);
  bool def = true;
  if (OnDrawBackground) {
    OnDrawBackground(this, Canvas(), r, pstPrePaint, def);
    OnDrawBackground(this, Canvas(), r, pstPostPaint, def);
  }
}

}  // namespace kelnor
