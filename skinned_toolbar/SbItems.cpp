#include "skinned_toolbar/SbItems.h"

#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbCustomItem, TTBCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TSbItem, TSbCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TSbSubmenuItem, TSbItem)
KELNOR_IMPLEMENT_SIMPLE(TSbColorItem, TSbCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomLabelItem, TSbCustomItem)
KELNOR_IMPLEMENT_SIMPLE(TSbLabelItem, TSbCustomLabelItem)
KELNOR_IMPLEMENT_SIMPLE(TSbSeparatorItem, TTBSeparatorItem)
KELNOR_IMPLEMENT_SIMPLE(TSbRadioGroupItem, TTBGroupItem)
KELNOR_IMPLEMENT(TSbSkinGroupItem, TSbRadioGroupItem)

TSbCustomItem::TSbCustomItem(TComponent* owner) : TTBCustomItem(owner) { GetSkinManager()->RegisterControl(this); }

TSbCustomItem::~TSbCustomItem() { GetSkinManager()->UnregisterControl(this); }

void TSbCustomItem::SetCaption(const WideString& v) {
  if (caption_ == v) return;
  caption_ = v;
  TTBCustomItem::ChangeCaption(WideToAnsi(v));
  NotifyChanged(true);
}

void TSbCustomItem::SetHint(const WideString& v) {
  hint_ = v;
  TTBCustomItem::SetHint(WideToAnsi(v));
}

void TSbCustomItem::SkinChanged(TMessage&) { NotifyChanged(false); }

TSbSubmenuItem::TSbSubmenuItem(TComponent* owner) : TSbItem(owner) { itemStyle_ |= isfSubmenu | isfSubitemsEditable; }

TSbColorItem::TSbColorItem(TComponent* owner) : TSbCustomItem(owner) {}

void TSbColorItem::SetColor(TColor v) {
  if (color_ == v) return;
  color_ = v;
  NotifyChanged(false);
}

TSbCustomLabelItem::TSbCustomLabelItem(TComponent* owner) : TSbCustomItem(owner) {
  itemStyle_ |= isfClicksTransparent;
}

TSbRadioGroupItem::TSbRadioGroupItem(TComponent* owner) : TTBGroupItem(owner), strings_(new TStringList) {}

TSbRadioGroupItem::~TSbRadioGroupItem() { delete strings_; }

void TSbRadioGroupItem::Recreate() {
  ClearChildren();
  FillStrings();
  for (int i = 0; i < strings_->Count(); ++i) {
    auto* item = new TSbItem(nullptr);
    item->SetCaption(AnsiToWide(strings_->Get(i)));
    item->SetTag(i);
    item->OnClick = TNotifyEvent(this, &TSbRadioGroupItem::ItemClick);
    item->SetRadioItem(true);
    AppendChild(item);
  }
}

void TSbRadioGroupItem::ItemClick(TObject* sender) {
  if (auto* item = dynamic_cast<TSbItem*>(sender)) DoClick(item);
}

void TSbRadioGroupItem::DoClick(TSbItem* item) {
  item->SetChecked(true);
  for (int i = 0; i < CountChildren(); ++i)
    if (ChildAt(i) != item) ChildAt(i)->SetChecked(false);
  if (OnClick) OnClick(item);
}

TSbSkinGroupItem::TSbSkinGroupItem(TComponent* owner) : TSbRadioGroupItem(owner) {
  GetSkinManager()->RegisterControl(this);
  Recreate();
  CheckCurrent();
}

TSbSkinGroupItem::~TSbSkinGroupItem() { GetSkinManager()->UnregisterControl(this); }

void TSbSkinGroupItem::FillStrings() { GetSkinManager()->SkinsList()->GetSkinNames(strings_); }

void TSbSkinGroupItem::DoClick(TSbItem* item) {
  int i = static_cast<int>(item->Tag());
  if (i >= 0 && i < strings_->Count()) GetSkinManager()->SelectSkin(strings_->Get(i));
  CheckCurrent();
  if (OnClick) OnClick(item);
}

void TSbSkinGroupItem::CheckCurrent() {
  AnsiString cur = GetSkinManager()->CurrentSkinName();
  for (int i = 0; i < CountChildren() && i < strings_->Count(); ++i)
    ChildAt(i)->SetChecked(SameText(strings_->Get(i), cur));
}

void TSbSkinGroupItem::SkinChanged(TMessage&) { CheckCurrent(); }

}  // namespace kelnor
