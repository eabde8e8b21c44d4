// The skinned combo box. Without skin data it draws the default look; here
// it is a drop-down list over the standard combo box.
#pragma once

#include "framework/ui/StdCtrls.h"

namespace kelnor {

enum TskSkinCustomComboBoxStyle { spcbEditStyle, spcbFixedStyle };

class TskSkinCustomComboBox : public TCustomComboBox {
  KELNOR_CLASS(TskSkinCustomComboBox, TCustomComboBox)
 public:
  explicit TskSkinCustomComboBox(TComponent* owner = nullptr);
  TskSkinCustomComboBoxStyle Style() const { return skinStyle_; }
  void SetStyle(TskSkinCustomComboBoxStyle v);
  // Writing sets the index, copies that item to the text and repaints.
  int ItemIndex() { return TCustomComboBox::ItemIndex(); }
  void SetItemIndex(int v);
  const AnsiString& SkinDataName() const { return skinDataName_; }
  void SetSkinDataName(const AnsiString& v) { skinDataName_ = v; }
  bool UseSkinSize() const { return useSkinSize_; }
  void SetUseSkinSize(bool v) { useSkinSize_ = v; }

 private:
  TskSkinCustomComboBoxStyle skinStyle_ = spcbFixedStyle;
  AnsiString skinDataName_ = "combobox";
  bool useSkinSize_ = true;
};

class TskSkinComboBox : public TskSkinCustomComboBox {
  KELNOR_CLASS(TskSkinComboBox, TskSkinCustomComboBox)
 public:
  using TskSkinCustomComboBox::TskSkinCustomComboBox;
};

}  // namespace kelnor
