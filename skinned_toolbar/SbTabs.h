// Tab items, the tab row, tab sheets and the skinned tab control.
#pragma once

#include <vector>

#include "skinned_toolbar/SbCompound.h"

namespace kelnor {

class TSbCustomTabControl;
class TSbTabSheet;

using TSbTabChangeEvent = TEvent<void(TObject* Sender, int TabIndex)>;
using TSbTabChangingEvent = TEvent<void(TObject* Sender, int TabIndex, int NewTabIndex, bool& Allow)>;

enum TSbTabPosition { ttpTop, ttpBottom };

// A tab of a tab row: checked means active.
class TSbTabItem : public TSbCustomItem {
  KELNOR_CLASS(TSbTabItem, TSbCustomItem)
 public:
  explicit TSbTabItem(TComponent* owner = nullptr);
  // Leaves its row while it is still a tab item.
  ~TSbTabItem() override;
  // The sheet of the tab in a tab control.
  TControl* Control() const { return control_; }
  void SetControl(TControl* c);
  void PerformClick() override;

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TControl* control_ = nullptr;
};

class TSbTabToolbar : public TSbToolbar {
  KELNOR_CLASS(TSbTabToolbar, TSbToolbar)
 public:
  explicit TSbTabToolbar(TComponent* owner = nullptr);

 protected:
  void PaintItem(TCanvas* canvas, TTBCustomItem* item, const RECT& r) override;
};

class TSbTabSheet : public TCustomControl {
  KELNOR_CLASS(TSbTabSheet, TCustomControl)
 public:
  explicit TSbTabSheet(TComponent* owner = nullptr);
  ~TSbTabSheet() override;
  TSbCustomTabControl* TabControl() const { return tabControl_; }
  TSbTabItem* Item() const { return item_; }
  int ImageIndex() const;
  void SetImageIndex(int v);
  // The tab item's Visible; false without an item.
  bool TabVisible() const;
  void SetTabVisible(bool v);

 protected:
  // The text is the tab item's caption; empty without an item, writes then
  // ignored.
  WideString GetText() override;
  void SetTextValue(const WideString& v) override;
  void Paint() override;

 private:
  friend class TSbCustomTabControl;
  TSbCustomTabControl* tabControl_ = nullptr;
  TSbTabItem* item_ = nullptr;
};

class TSbCustomTabSet : public TSbCompoundItemsControl {
  KELNOR_CLASS(TSbCustomTabSet, TSbCompoundItemsControl)
 public:
  explicit TSbCustomTabSet(TComponent* owner = nullptr);
  ~TSbCustomTabSet() override;
  // Index among the row's items, hidden ones included; -1 none. Writing
  // selects that tab and fires OnActiveTabChange.
  int ActiveTabIndex() const { return activeTabIndex_; }
  void SetActiveTabIndex(int v);
  // The tab row is shown.
  bool TabVisible() const;
  void SetTabVisible(bool v);
  TSbTabPosition TabPosition() const { return tabPosition_; }
  void SetTabPosition(TSbTabPosition v);

  TSbTabChangeEvent OnActiveTabChange;
  TSbTabChangingEvent OnActiveTabChanging;
  TSbDrawEvent OnDrawBackground;

 protected:
  TSbToolbar* CreateToolbar() override;
  virtual bool CanActiveTabChange(int tabIndex, int newTabIndex);
  virtual void DoActiveTabChange(int tabIndex);
  virtual void TabInserted(TSbTabItem* tab) {}
  virtual void TabDeleted(TSbTabItem* tab) {}
  void ItemNotification(TTBCustomItem* sender, bool relayed, TTBItemChangedAction action, int index,
                        TTBCustomItem* item);
  void Paint() override;

  int activeTabIndex_ = -1;
  bool guard_ = false;
  TSbTabPosition tabPosition_ = ttpTop;
};

class TSbCustomTabControl : public TSbCustomTabSet {
  KELNOR_CLASS(TSbCustomTabControl, TSbCustomTabSet)
 public:
  explicit TSbCustomTabControl(TComponent* owner = nullptr);
  ~TSbCustomTabControl() override;
  // Activates the tab of a sheet of this control; other sheets do nothing.
  void ShowSheet(TSbTabSheet* sheet);
  int PagesCount() const { return static_cast<int>(pages_.size()); }
  TSbTabSheet* Pages(int i) const { return pages_.at(static_cast<size_t>(i)); }
  // The sheet of a tab of this control, or null.
  TSbTabSheet* GetPage(TSbTabItem* item) const;
  // Appends a tab with a caption; its sheet is made at once.
  TSbTabItem* Add(const WideString& caption);

 protected:
  void DoActiveTabChange(int tabIndex) override;
  // Makes the sheet of a new tab ("TabSheet Already Exists" when it has one).
  void TabInserted(TSbTabItem* tab) override;
  void TabDeleted(TSbTabItem* tab) override;

 private:
  friend class TSbTabSheet;
  void SheetDestroyed(TSbTabSheet* sheet);
  void UpdateSheets();
  std::vector<TSbTabSheet*> pages_;
};

class TSbTabControl : public TSbCustomTabControl {
  KELNOR_CLASS(TSbTabControl, TSbCustomTabControl)
 public:
  using TSbCustomTabControl::TSbCustomTabControl;
};

// A tab row without sheets.
class TSbTabSet : public TSbCustomTabSet {
  KELNOR_CLASS(TSbTabSet, TSbCustomTabSet)
 public:
  using TSbCustomTabSet::TSbCustomTabSet;
};

}  // namespace kelnor
