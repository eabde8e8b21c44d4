#include "skin/controls/SkinBoxCtrls.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TskSkinCustomComboBox, TCustomComboBox)
KELNOR_IMPLEMENT_SIMPLE(TskSkinComboBox, TskSkinCustomComboBox)

TskSkinCustomComboBox::TskSkinCustomComboBox(TComponent* owner) : TCustomComboBox(owner) {
  TCustomComboBox::SetStyle(csDropDownList);
  SetAutoComplete(true);
  SetDropDownCount(8);
  SetBounds(Left(), Top(), 125, 21);
}

void TskSkinCustomComboBox::SetStyle(TskSkinCustomComboBoxStyle v) {
  if (skinStyle_ == v) return;
  skinStyle_ = v;
  TCustomComboBox::SetStyle(v == spcbFixedStyle ? csDropDownList : csDropDown);
}

void TskSkinCustomComboBox::SetItemIndex(int v) {
  if (v < -1 || v >= Items()->Count()) v = -1;
  TCustomComboBox::SetItemIndex(v);
  // The text is the chosen item (empty when none).
  if (skinStyle_ == spcbEditStyle) TCustomComboBox::SetText(v >= 0 ? Items()->Strings(v) : AnsiString());
  Invalidate();
}

}  // namespace kelnor
