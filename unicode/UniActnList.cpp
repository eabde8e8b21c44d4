/*
 * Keeps a wide caption and hint for actions beside their ANSI ones and carries them to linked
 * controls. The texts live in a TCustomActionHelper among the action's components; the free
 * functions find it, or fall back to the ANSI text for an action that is not wide, and the
 * overrides of both action classes go through these functions. While a text is being set, the
 * helper can answer for the old and the new value. A TUniControlActionLink called in that time
 * needs both: the old text to decide whether its control is still linked, the new one to pass on.
 */
#include "UniActnList.h"

#include "UniClasses.h"
#include "UniSysUtils.h"
#include "framework/base/Guards.h"

namespace kelnor {

KELNOR_IMPLEMENT(TCustomActionHelper, TComponent)
KELNOR_IMPLEMENT(TUniAction, TAction)
KELNOR_IMPLEMENT(TUniHintAction, THintAction)
KELNOR_IMPLEMENT(TUniControlActionLink, TControlActionLink)

TCustomActionHelper::TCustomActionHelper(TCustomAction* action) : TComponent(action), action_(action) {}

// An ANSI text that differs from pendingAnsi during a change means the action has not switched
// yet, so the old wide text answers. In a change from "Open" to "Close", the old text is returned
// while the action still says "Open"; once it says "Close", the stored text is used.
WideString TCustomActionHelper::Get(Text& t, const AnsiString& ansi) {
  if (t.setting && ansi != t.pendingAnsi) return t.pendingWide;
  return WideCompanionGet(t.stored, ansi);
}

void TCustomActionHelper::Set(Text& t, const WideString& value, const std::function<AnsiString()>& ansi,
                              const std::function<void(const AnsiString&)>& setAnsi) {
  // The old text must be read before pendingAnsi and setting change, because Get depends on both.
  t.pendingWide = Get(t, ansi());
  t.pendingAnsi = WideToAnsi(value);
  t.setting = true;
  // The flag is lowered on leaving the scope, also when a setter throws. Left up, it would make
  // Get return the outdated text as soon as the ANSI text differed from pendingAnsi.
  auto done = ScopeExit([&] { t.setting = false; });
  // An empty text passed to the setter while the new one is not empty is only a step on the way.
  // The old wide text is cleared after that step, so that Get then matches the emptied action,
  // while links called inside the setter still see the old text.
  WideCompanionSet(value, t.stored, ansi(), [&](const AnsiString& s) {
    setAnsi(s);
    if (s.empty() && !t.pendingAnsi.empty()) t.pendingWide.clear();
  });
}

WideString TCustomActionHelper::Caption() { return Get(caption_, action_->Caption()); }

void TCustomActionHelper::SetCaption(const WideString& value) {
  Set(caption_, value, [this] { return action_->Caption(); },
      [this](const AnsiString& s) { action_->SetCaption(s); });
}

WideString TCustomActionHelper::Hint() { return Get(hint_, action_->Hint()); }

void TCustomActionHelper::SetHint(const WideString& value) {
  Set(hint_, value, [this] { return action_->Hint(); },
      [this](const AnsiString& s) { action_->SetHint(s); });
}

// Uses the same test as Get but returns the other side of the change, stored instead of
// pendingWide.
WideString TCustomActionHelper::CaptionOrDefault(const WideString& def) {
  return caption_.setting && action_->Caption() != caption_.pendingAnsi ? caption_.stored : def;
}

WideString TCustomActionHelper::HintOrDefault(const WideString& def) {
  return hint_.setting && action_->Hint() != hint_.pendingAnsi ? hint_.stored : def;
}

TCustomActionHelper* FindActionHelper(TCustomAction* action) {
  if (!action) throw EUniInternalError("Unicode Internal Error: FindActionHelper was given no action.");
  if (!dynamic_cast<IWideAction*>(action)) return nullptr;
  for (int i = 0; i < action->ComponentCount(); ++i)
    if (auto* h = dynamic_cast<TCustomActionHelper*>(action->Components(i))) return h;
  // The action is the owner, so the search above finds this helper on the next call and no second
  // one is made.
  return new TCustomActionHelper(action);
}

WideString ActionWideCaption(TCustomAction* action) {
  if (TCustomActionHelper* h = FindActionHelper(action)) return h->Caption();
  return AnsiToWide(action->Caption());
}

WideString ActionWideHint(TCustomAction* action) {
  if (TCustomActionHelper* h = FindActionHelper(action)) return h->Hint();
  return AnsiToWide(action->Hint());
}

void ActionSetWideCaption(TCustomAction* action, const WideString& value) {
  if (TCustomActionHelper* h = FindActionHelper(action))
    h->SetCaption(value);
  else
    action->SetCaption(WideToAnsi(value));
}

void ActionSetWideHint(TCustomAction* action, const WideString& value) {
  if (TCustomActionHelper* h = FindActionHelper(action))
    h->SetHint(value);
  else
    action->SetHint(WideToAnsi(value));
}

WideString ActionWideCaptionOrDefault(TCustomAction* action, const WideString& def) {
  // Null is tested here because FindActionHelper throws on it; a null or plain action gives def.
  TCustomActionHelper* h = action ? FindActionHelper(action) : nullptr;
  return h ? h->CaptionOrDefault(def) : def;
}

WideString ActionWideHintOrDefault(TCustomAction* action, const WideString& def) {
  TCustomActionHelper* h = action ? FindActionHelper(action) : nullptr;
  return h ? h->HintOrDefault(def) : def;
}

WideString TUniAction::WideCaption() { return ActionWideCaption(this); }
WideString TUniAction::WideHint() { return ActionWideHint(this); }
WideString TUniAction::WideCaptionOrDefault(const WideString& def) { return ActionWideCaptionOrDefault(this, def); }
WideString TUniAction::WideHintOrDefault(const WideString& def) { return ActionWideHintOrDefault(this, def); }
void TUniAction::SetWideCaption(const WideString& v) { ActionSetWideCaption(this, v); }
void TUniAction::SetWideHint(const WideString& v) { ActionSetWideHint(this, v); }

WideString TUniHintAction::WideCaption() { return ActionWideCaption(this); }
WideString TUniHintAction::WideHint() { return ActionWideHint(this); }
WideString TUniHintAction::WideCaptionOrDefault(const WideString& def) { return ActionWideCaptionOrDefault(this, def); }
WideString TUniHintAction::WideHintOrDefault(const WideString& def) { return ActionWideHintOrDefault(this, def); }
void TUniHintAction::SetWideCaption(const WideString& v) { ActionSetWideCaption(this, v); }
void TUniHintAction::SetWideHint(const WideString& v) { ActionSetWideHint(this, v); }

void TUniAction::Assign(TPersistent* source) {
  TAction::Assign(source);
  ActionAssignWideTexts(this, source);
}

void TUniAction::DefineProperties(TFiler* filer) {
  TAction::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

void TUniHintAction::Assign(TPersistent* source) {
  THintAction::Assign(source);
  ActionAssignWideTexts(this, source);
}

void TUniHintAction::DefineProperties(TFiler* filer) {
  THintAction::DefineProperties(filer);
  DefineWideProperties(filer, this);
}

// A source that is neither an action nor a control leaves both texts as they are. A plain source
// action also works, since its ANSI texts are widened on reading.
void ActionAssignWideTexts(TCustomAction* action, TPersistent* source) {
  // The wide texts themselves: the narrowed forms alone would lose every
  // character outside the code page.
  if (auto* a = dynamic_cast<TCustomAction*>(source)) {
    ActionSetWideCaption(action, ActionWideCaption(a));
    ActionSetWideHint(action, ActionWideHint(a));
  } else if (auto* c = dynamic_cast<TControl*>(source)) {
    ActionSetWideCaption(action, WideControlGetText(c));
    ActionSetWideHint(action, WideControlGetHint(c));
  }
}

// ---- Links ---------------------------------------------------------------------------------------

namespace {
// The result is null for a null action and for one of another kind; the link tests below then
// report "not linked".
TCustomAction* CustomActionOf(TBasicAction* a) { return dynamic_cast<TCustomAction*>(a); }
}  // namespace

bool TUniControlActionLink::IsCaptionLinked() {
  if (!TControlActionLink::IsCaptionLinked()) return false;
  TCustomAction* a = CustomActionOf(action_);
  // Compares the wide texts because two different ones can narrow to the same ANSI text. While the
  // caption is being set, the action side is still the old text, so a control showing it counts as
  // linked.
  return a && ActionWideCaption(a) == WideControlGetText(control_);
}

bool TUniControlActionLink::IsHintLinked() {
  if (!TControlActionLink::IsHintLinked()) return false;
  TCustomAction* a = CustomActionOf(action_);
  return a && ActionWideHint(a) == WideControlGetHint(control_);
}

void TUniControlActionLink::SetCaption(const AnsiString& v) {
  // The link test must come before the control's text changes. During a wide change the stored
  // text is passed on, otherwise v is widened.
  if (IsCaptionLinked()) WideControlSetText(control_, ActionWideCaptionOrDefault(CustomActionOf(action_), AnsiToWide(v)));
}

void TUniControlActionLink::SetHint(const AnsiString& v) {
  if (IsHintLinked()) WideControlSetHint(control_, ActionWideHintOrDefault(CustomActionOf(action_), AnsiToWide(v)));
}

TClass WideActionLinkClass(TControl*, TClass platformClass) {
  TClass wide = TUniControlActionLink::StaticClass();
  // Only the direct parent is compared, so a platform class further up throws as well; a null
  // platformClass skips the test.
  if (platformClass && wide->ClassParent() != platformClass)
    throw EUniInternalError("Unicode Internal Error: the wide action link does not descend from " +
                            platformClass->ClassName());
  return wide;
}

TControlActionLink* CreateWideActionLink(TControl* control) { return new TUniControlActionLink(control); }

// Null and plain actions are left alone. With checkDefaults, a control named "Button1" that shows
// "Button1" takes the action's caption, while one that shows "Save" keeps its text.
void WideControlActionChange(TControl* control, TObject* action, bool checkDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(action);
  if (!a || !dynamic_cast<IWideAction*>(a)) return;
  WideString text = WideControlGetText(control);
  if (!checkDefaults || text.empty() || text == AnsiToWide(control->Name()))
    WideControlSetText(control, ActionWideCaption(a));
  if (!checkDefaults || WideControlGetHint(control).empty()) WideControlSetHint(control, ActionWideHint(a));
}

}  // namespace kelnor
