// Skinned items: the items of menus, toolbars, the status bar and the title
// bar, with wide captions and hints, colour and label items, and the group
// item that lists the registered skins.
#pragma once

#include "framework/base/Strings.h"
#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "toolbar/TBItem.h"

namespace kelnor {

class TSbCustomItem : public TTBCustomItem {
  KELNOR_CLASS(TSbCustomItem, TTBCustomItem)
 public:
  explicit TSbCustomItem(TComponent* owner = nullptr);
  ~TSbCustomItem() override;
  // Wide caption and hint; writing an empty text clears it and repaints.
  const WideString& Caption() const { return caption_; }
  void SetCaption(const WideString& v);
  const WideString& Hint() const { return hint_; }
  void SetHint(const WideString& v);
  WideString DisplayCaption() const override { return caption_; }

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void SkinChanged(TMessage& m);

 private:
  WideString caption_;
  WideString hint_;
};

class TSbItem : public TSbCustomItem {
  KELNOR_CLASS(TSbItem, TSbCustomItem)
 public:
  using TSbCustomItem::TSbCustomItem;
};

// An item whose children open as a submenu.
class TSbSubmenuItem : public TSbItem {
  KELNOR_CLASS(TSbSubmenuItem, TSbItem)
 public:
  explicit TSbSubmenuItem(TComponent* owner = nullptr);
};

// A status-bar item that shows a colour square.
class TSbColorItem : public TSbCustomItem {
  KELNOR_CLASS(TSbColorItem, TSbCustomItem)
 public:
  explicit TSbColorItem(TComponent* owner = nullptr);
  TColor Color() const { return color_; }
  void SetColor(TColor v);

 private:
  TColor color_ = clWhite;
};

// An item that shows only its caption (status-bar texts).
class TSbCustomLabelItem : public TSbCustomItem {
  KELNOR_CLASS(TSbCustomLabelItem, TSbCustomItem)
 public:
  explicit TSbCustomLabelItem(TComponent* owner = nullptr);
};

class TSbLabelItem : public TSbCustomLabelItem {
  KELNOR_CLASS(TSbLabelItem, TSbCustomLabelItem)
 public:
  using TSbCustomLabelItem::TSbCustomLabelItem;
};

class TSbSeparatorItem : public TTBSeparatorItem {
  KELNOR_CLASS(TSbSeparatorItem, TTBSeparatorItem)
 public:
  using TTBSeparatorItem::TTBSeparatorItem;
};

// A group of radio items made from a list of strings.
class TSbRadioGroupItem : public TTBGroupItem {
  KELNOR_CLASS(TSbRadioGroupItem, TTBGroupItem)
 public:
  explicit TSbRadioGroupItem(TComponent* owner = nullptr);
  ~TSbRadioGroupItem() override;
  TStrings* Strings() const { return strings_; }
  // Makes one radio item per string.
  void Recreate();
  TNotifyEvent OnClick;

 protected:
  virtual void FillStrings() {}
  virtual void DoClick(TSbItem* item);
  void ItemClick(TObject* sender);
  TStringList* strings_;
};

// The skin menu: one radio item per registered skin ("Default" first); the
// current skin is checked; a click selects that skin.
class TSbSkinGroupItem : public TSbRadioGroupItem {
  KELNOR_CLASS(TSbSkinGroupItem, TSbRadioGroupItem)
 public:
  explicit TSbSkinGroupItem(TComponent* owner = nullptr);
  ~TSbSkinGroupItem() override;

 protected:
  void FillStrings() override;
  void DoClick(TSbItem* item) override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(SkinChangedMessage, SkinChanged))
  void SkinChanged(TMessage& m);

 private:
  void CheckCurrent();
};

}  // namespace kelnor
