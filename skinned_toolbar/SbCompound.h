// The compound items controls: a control with an embedded skinned toolbar
// whose root item holds the control's items (the status bar, the title bar
// and the tab row).
#pragma once

#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbItems.h"
#include "skinned_toolbar/SbToolbar.h"

namespace kelnor {

class TSbCompoundItemsControl : public TSbCustomControl {
  KELNOR_CLASS(TSbCompoundItemsControl, TSbCustomControl)
 public:
  explicit TSbCompoundItemsControl(TComponent* owner = nullptr);
  ~TSbCompoundItemsControl() override;
  // The root item of the embedded toolbar's row.
  TTBCustomItem* Items() const;
  TCustomImageList* Images() const;
  void SetImages(TCustomImageList* v);

 protected:
  // The class of the embedded toolbar; it is made on first use, when the
  // object is complete, so every class gets its own kind.
  virtual TSbToolbar* CreateToolbar();
  TSbToolbar* Toolbar() const;
  bool HasToolbar() const { return toolbar_ != nullptr; }

 private:
  mutable TSbToolbar* toolbar_ = nullptr;
};

class TSbCompoundBar : public TSbCompoundItemsControl {
  KELNOR_CLASS(TSbCompoundBar, TSbCompoundItemsControl)
 public:
  explicit TSbCompoundBar(TComponent* owner = nullptr);
  TSbDrawEvent OnDrawDockBackground;
};

class TSbStatusToolbar : public TSbToolbar {
  KELNOR_CLASS(TSbStatusToolbar, TSbToolbar)
 public:
  explicit TSbStatusToolbar(TComponent* owner = nullptr);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool v);

 protected:
  void Paint() override;

 private:
  bool sizeGrip_ = true;
};

class TSbCustomStatusBar : public TSbCompoundBar {
  KELNOR_CLASS(TSbCustomStatusBar, TSbCompoundBar)
 public:
  explicit TSbCustomStatusBar(TComponent* owner = nullptr);
  bool SizeGrip() const;
  void SetSizeGrip(bool v);

 protected:
  TSbToolbar* CreateToolbar() override;
};

class TSbStatusBar : public TSbCustomStatusBar {
  KELNOR_CLASS(TSbStatusBar, TSbCustomStatusBar)
 public:
  using TSbCustomStatusBar::TSbCustomStatusBar;
};

class TSbTitleToolbar : public TSbToolbar {
  KELNOR_CLASS(TSbTitleToolbar, TSbToolbar)
 public:
  explicit TSbTitleToolbar(TComponent* owner = nullptr);
};

// The title bar of a form: its caption, the form's menus (its items) and
// the form's controls as children. Drawn here in the plain look: the form
// keeps its own frame and shows the caption there too.
class TSbCustomTitleBar : public TSbCompoundBar {
  KELNOR_CLASS(TSbCustomTitleBar, TSbCompoundBar)
 public:
  explicit TSbCustomTitleBar(TComponent* owner = nullptr);
  bool Active() const { return active_; }
  void SetActive(bool v) { active_ = v; }
  bool FixedSize() const { return fixedSize_; }
  void SetFixedSize(bool v) { fixedSize_ = v; }
  bool FullScreenMaximize() const { return fullScreenMaximize_; }
  void SetFullScreenMaximize(bool v) { fullScreenMaximize_ = v; }
  void SetParent(TWinControl* parent) override;
  TSbDrawEvent OnDrawBackground;

 protected:
  TSbToolbar* CreateToolbar() override;
  void CaptionChanged() override;
  void AdjustClientRect(RECT& rect) override;
  void Paint() override;

 private:
  void UpdateFormCaption();
  bool active_ = true;
  bool fixedSize_ = false;
  bool fullScreenMaximize_ = false;
};

class TSbTitleBar : public TSbCustomTitleBar {
  KELNOR_CLASS(TSbTitleBar, TSbCustomTitleBar)
 public:
  using TSbCustomTitleBar::TSbCustomTitleBar;
};

}  // namespace kelnor
