// Wide captions and hints of actions, the wide action link that carries
// them to controls, and the action change of controls with wide text.
#pragma once

#include "UniControls.h"
#include "framework/ui/ActnList.h"

namespace kelnor {

// An action that keeps its caption and hint as wide texts (in a
// TCustomActionHelper it owns).
class IWideAction {
 public:
  virtual ~IWideAction() = default;
};

// The wide caption and hint of one wide action, kept beside its ANSI ones.
// While a new caption is being set, the links are updated before the
// action's ANSI caption changes; the pending values answer for the old
// caption meanwhile.
class TCustomActionHelper : public TComponent {
  KELNOR_CLASS(TCustomActionHelper, TComponent)
 public:
  explicit TCustomActionHelper(TCustomAction* action);
  TCustomAction* Action() const { return action_; }
  WideString Caption();
  void SetCaption(const WideString& value);
  WideString Hint();
  void SetHint(const WideString& value);
  // The stored wide caption while a caption is being set and the action's
  // ANSI caption still holds the old value; else def (hint likewise).
  WideString CaptionOrDefault(const WideString& def);
  WideString HintOrDefault(const WideString& def);

 private:
  struct Text {
    WideString stored;
    bool setting = false;
    WideString pendingWide;
    AnsiString pendingAnsi;
  };
  WideString Get(Text& t, const AnsiString& ansi);
  void Set(Text& t, const WideString& value, const std::function<AnsiString()>& ansi,
           const std::function<void(const AnsiString&)>& setAnsi);
  TCustomAction* action_;
  Text caption_;
  Text hint_;
};

class TUniAction : public TAction, public IWideAction {
  KELNOR_CLASS(TUniAction, TAction)
 public:
  explicit TUniAction(TComponent* owner = nullptr) : TAction(owner) {}
  // The platform's assignment, then the wide caption and hint of source.
  void Assign(TPersistent* source) override;
  void DefineProperties(TFiler* filer) override;
  // The wide caption and hint, kept in the action's helper.
  WideString WideCaption() override;
  WideString WideHint() override;
  WideString WideCaptionOrDefault(const WideString& def) override;
  WideString WideHintOrDefault(const WideString& def) override;

 protected:
  void SetWideCaption(const WideString& v) override;
  void SetWideHint(const WideString& v) override;
};

// The application's hint broadcast with the wide hint.
class TUniHintAction : public THintAction, public IWideAction {
  KELNOR_CLASS(TUniHintAction, THintAction)
 public:
  explicit TUniHintAction(TComponent* owner = nullptr) : THintAction(owner) {}
  void Assign(TPersistent* source) override;
  void DefineProperties(TFiler* filer) override;
  // The wide hint (and caption), kept in the action's helper.
  WideString WideCaption() override;
  WideString WideHint() override;
  WideString WideCaptionOrDefault(const WideString& def) override;
  WideString WideHintOrDefault(const WideString& def) override;

 protected:
  void SetWideCaption(const WideString& v) override;
  void SetWideHint(const WideString& v) override;
};

// The action's helper (made on first use); null for other actions.
TCustomActionHelper* FindActionHelper(TCustomAction* action);

WideString ActionWideCaption(TCustomAction* action);
WideString ActionWideHint(TCustomAction* action);
// A plain action gets the narrowed text.
void ActionSetWideCaption(TCustomAction* action, const WideString& value);
void ActionSetWideHint(TCustomAction* action, const WideString& value);
WideString ActionWideCaptionOrDefault(TCustomAction* action, const WideString& def);
WideString ActionWideHintOrDefault(TCustomAction* action, const WideString& def);

// The link of a control with wide text: a caption or hint is linked while
// the control shows the action's wide text, and passes on the wide text.
class TUniControlActionLink : public TControlActionLink {
  KELNOR_CLASS(TUniControlActionLink, TControlActionLink)
 public:
  explicit TUniControlActionLink(TControl* client) : TControlActionLink(client) {}
  bool IsCaptionLinked() override;
  bool IsHintLinked() override;
  void SetCaption(const AnsiString& v) override;
  void SetHint(const AnsiString& v) override;
};

// The wide link class for a control: the framework has one link class for
// every kind of control, so there is one wide link class.
TClass WideActionLinkClass(TControl* control, TClass platformClass);
TControlActionLink* CreateWideActionLink(TControl* control);

// A wide action's caption and hint go to the control (with checkDefaults
// only into an empty caption, or one equal to the control's name, and an
// empty hint). Wide controls call it before the framework's action change.
void WideControlActionChange(TControl* control, TObject* action, bool checkDefaults);
// The wide caption and hint of source (an action or a control) into action.
void ActionAssignWideTexts(TCustomAction* action, TPersistent* source);

}  // namespace kelnor
