// Actions: commands with a caption, state and shortcut shared by the
// controls and menu items linked to them, kept up to date at idle time.
#pragma once

#include <vector>

#include "framework/base/Component.h"
#include "framework/base/SysUtils.h"
#include "framework/ui/ShortCut.h"

namespace kelnor {

class TBasicAction;
class TCustomActionList;
class TControl;
class TCustomImageList;

// The link between an action and one client (control or menu item).
class TBasicActionLink : public TObject {
  KELNOR_CLASS(TBasicActionLink, TObject)
 public:
  explicit TBasicActionLink(TObject* client) : client_(client) {}
  ~TBasicActionLink() override;
  TBasicAction* Action() const { return action_; }
  virtual void SetAction(TBasicAction* a);
  virtual bool Execute(TComponent* target = nullptr);
  virtual bool Update();
  TNotifyEvent OnChange;

 protected:
  friend class TBasicAction;
  virtual void Change();
  virtual bool IsOnExecuteLinked() { return true; }
  virtual void SetOnExecute(const TNotifyEvent& v) {}
  TObject* client_;
  TBasicAction* action_ = nullptr;
};

class TBasicAction : public TComponent {
  KELNOR_CLASS(TBasicAction, TComponent)
 public:
  explicit TBasicAction(TComponent* owner = nullptr);
  ~TBasicAction() override;
  // Runs OnExecute; false when there is none.
  virtual bool Execute();
  // Runs OnUpdate; false when there is none.
  virtual bool Update();
  virtual bool HandlesTarget(TObject* target) { return false; }
  virtual void UpdateTarget(TObject* target) {}
  virtual void ExecuteTarget(TObject* target) {}
  virtual bool HandleShortCut() { return Execute(); }
  const TNotifyEvent& OnExecute() const { return onExecute_; }
  void SetOnExecute(const TNotifyEvent& v);
  TNotifyEvent OnUpdate;
  TNotifyEvent OnChange;
  TComponent* ActionComponent() const { return actionComponent_; }
  void SetActionComponent(TComponent* c) { actionComponent_ = c; }
  void RegisterChanges(TBasicActionLink* link);
  void UnRegisterChanges(TBasicActionLink* link);
  int ClientCount() const { return static_cast<int>(clients_.size()); }

 protected:
  virtual void Change();
  void Notification(TComponent* c, TOperation op) override;
  std::vector<TBasicActionLink*> clients_;
  TNotifyEvent onExecute_;
  TComponent* actionComponent_ = nullptr;
};

class TContainedAction : public TBasicAction {
  KELNOR_CLASS(TContainedAction, TBasicAction)
 public:
  explicit TContainedAction(TComponent* owner = nullptr) : TBasicAction(owner) {}
  ~TContainedAction() override;
  // The list's OnExecute, then the application's, then OnExecute.
  bool Execute() override;
  bool Update() override;
  TCustomActionList* ActionList() const { return actionList_; }
  void SetActionList(TCustomActionList* list);
  int Index() const;
  void SetIndex(int i);
  const AnsiString& Category() const { return category_; }
  void SetCategory(const AnsiString& c) { category_ = c; }

 private:
  friend class TCustomActionList;
  TCustomActionList* actionList_ = nullptr;
  AnsiString category_;
};

// Changes the hint shown for an action, or rejects it (CanShow false).
using THintEvent = TEvent<void(AnsiString& HintStr, bool& CanShow)>;

class TCustomAction : public TContainedAction {
  KELNOR_CLASS(TCustomAction, TContainedAction)
 public:
  explicit TCustomAction(TComponent* owner = nullptr);
  // Updates first; runs only when enabled.
  bool Execute() override;
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  const AnsiString& Hint() const { return hint_; }
  void SetHint(const AnsiString& v);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int v);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut v);
  // Further shortcuts that run the action too.
  std::vector<TShortCut>& SecondaryShortCuts() { return secondary_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v);
  bool AutoCheck() const { return autoCheck_; }
  void SetAutoCheck(bool v) { autoCheck_ = v; }
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int v);
  bool DisableIfNoHandler() const { return disableIfNoHandler_; }
  void SetDisableIfNoHandler(bool v) { disableIfNoHandler_ = v; }
  void Assign(TPersistent* source) override;
  // The caption and hint as wide text, for clients that show wide text
  // (menu items, toolbar items, the application's hint): the ANSI ones
  // widened here; an action that keeps wide texts answers with those.
  // Setting wide text narrows it here; such an action keeps the wide text
  // beside the ANSI one, which stands while the ANSI text is its narrowed form.
  virtual WideString WideCaption() { return AnsiToWide(caption_); }
  void SetCaption(const WideString& v) { SetWideCaption(v); }
  virtual WideString WideHint() { return AnsiToWide(hint_); }
  void SetHint(const WideString& v) { SetWideHint(v); }
  // While a caption (hint) is being set, the links are told before the ANSI
  // text changes: the text they are to take is this of the widened new ANSI
  // text (an action with wide texts answers with the new wide text).
  virtual WideString WideCaptionOrDefault(const WideString& def) { return def; }
  virtual WideString WideHintOrDefault(const WideString& def) { return def; }
  // Asks OnHint about a hint shown for the action: false rejects it.
  virtual bool DoHint(AnsiString& hintStr);
  THintEvent OnHint;

 protected:
  virtual void SetWideCaption(const WideString& v) { SetCaption(WideToAnsi(v)); }
  virtual void SetWideHint(const WideString& v) { SetHint(WideToAnsi(v)); }

 private:
  AnsiString caption_;
  bool checked_ = false;
  bool enabled_ = true;
  AnsiString hint_;
  int imageIndex_ = -1;
  TShortCut shortCut_ = 0;
  std::vector<TShortCut> secondary_;
  bool visible_ = true;
  int helpContext_ = 0;
  bool autoCheck_ = false;
  int groupIndex_ = 0;
  bool disableIfNoHandler_ = true;
  bool checking_ = false;
};

class TAction : public TCustomAction {
  KELNOR_CLASS(TAction, TCustomAction)
 public:
  explicit TAction(TComponent* owner = nullptr) : TCustomAction(owner) {}
};

// The application's hint, announced to whoever handles actions (the
// application's OnActionExecute, the main window's hooks, the forms) when
// the application has no OnHint handler.
class THintAction : public TCustomAction {
  KELNOR_CLASS(THintAction, TCustomAction)
 public:
  explicit THintAction(TComponent* owner = nullptr) : TCustomAction(owner) { SetDisableIfNoHandler(false); }
};

using TActionEvent = TEvent<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
  KELNOR_CLASS(TCustomActionList, TComponent)
 public:
  explicit TCustomActionList(TComponent* owner = nullptr);
  // Frees the actions in the list.
  ~TCustomActionList() override;
  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TContainedAction* Actions(int i) const { return actions_.at(i); }
  int IndexOf(TContainedAction* a) const;
  // Runs the action with this shortcut (enabled or not decides the action).
  virtual bool IsShortCut(TShortCut sc);
  virtual bool ExecuteAction(TBasicAction* action);
  virtual bool UpdateAction(TBasicAction* action);
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* il);
  TActionEvent OnExecute;
  TActionEvent OnUpdate;
  TNotifyEvent OnChange;

 protected:
  friend class TContainedAction;
  void AddAction(TContainedAction* a);
  void RemoveAction(TContainedAction* a);
  void Notification(TComponent* c, TOperation op) override;
  std::vector<TContainedAction*> actions_;
  TCustomImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
  KELNOR_CLASS(TActionList, TCustomActionList)
 public:
  explicit TActionList(TComponent* owner = nullptr) : TCustomActionList(owner) {}
};

// An action link whose client shows the action's properties. Each
// Is...Linked says whether the client still follows the action for that
// property; each Set... passes a new value on when it does.
class TActionLink : public TBasicActionLink {
  KELNOR_CLASS(TActionLink, TBasicActionLink)
 public:
  explicit TActionLink(TObject* client) : TBasicActionLink(client) {}
  virtual bool IsCaptionLinked();
  virtual bool IsCheckedLinked();
  virtual bool IsEnabledLinked();
  virtual bool IsHelpContextLinked();
  virtual bool IsHintLinked();
  virtual bool IsImageIndexLinked();
  virtual bool IsShortCutLinked();
  virtual bool IsVisibleLinked();
  bool IsOnExecuteLinked() override;
  virtual void SetCaption(const AnsiString& v) {}
  virtual void SetChecked(bool v) {}
  virtual void SetEnabled(bool v) {}
  virtual void SetHelpContext(int v) {}
  virtual void SetHint(const AnsiString& v) {}
  virtual void SetImageIndex(int v) {}
  virtual void SetShortCut(TShortCut v) {}
  virtual void SetVisible(bool v) {}
  void SetOnExecute(const TNotifyEvent& v) override {}
};

class TControlActionLink : public TActionLink {
  KELNOR_CLASS(TControlActionLink, TActionLink)
 public:
  explicit TControlActionLink(TControl* client);
  TControl* Client() const { return control_; }
  bool IsCaptionLinked() override;
  bool IsEnabledLinked() override;
  bool IsHelpContextLinked() override;
  bool IsHintLinked() override;
  bool IsVisibleLinked() override;
  bool IsOnExecuteLinked() override;
  void SetCaption(const AnsiString& v) override;
  void SetEnabled(bool v) override;
  void SetHelpContext(int v) override;
  void SetHint(const AnsiString& v) override;
  void SetVisible(bool v) override;
  void SetOnExecute(const TNotifyEvent& v) override;

 protected:
  TControl* control_;
};

}  // namespace kelnor
