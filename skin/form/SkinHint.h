// Skinned hints: a component that makes the application's hints appear in
// skinned hint windows (with an optional title and picture), and lends its
// own hint window to the skinned form's pieces through delayed hints.
#pragma once

#include <windows.h>

#include "framework/ui/Forms.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/data/SkinData.h"

namespace kelnor {

class TskSkinHint;

class TskSkinHintWindow : public THintWindow, public TskSkinDataUser {
  KELNOR_CLASS(TskSkinHintWindow, THintWindow)
 public:
  explicit TskSkinHintWindow(TComponent* owner = nullptr);
  ~TskSkinHintWindow() override;
  // An ANSI hint shows the wide hint it was narrowed from (see
  // TskSkinHint::WideTextOf).
  void ActivateHint(RECT rect, const AnsiString& text) override;
  void ActivateWideHint(RECT rect, const WideString& text);
  // The window's whole picture into dc.
  void DrawWindow(HDC dc);

  TskSkinHint* ActiveSkinHint = nullptr;
  TskSkinData* SkinInUse = nullptr;
  bool TitledMode = false;
  RECT ClientArea{};
  POINT LeftTop{}, RightTop{}, LeftBottom{}, RightBottom{};
  bool LastAlphaBlend = false;
  int LastAlphaBlendValue = 0;
  bool HasRegion() const { return hasRegion_; }
  // The skin it draws with is about to be cleared or loaded anew: the
  // window falls back to the plain look, as when the skin is freed.
  void SkinDataChanging(TskSkinData* data) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  // Lets go of the skin in use and repaints in the plain look.
  void DropSkin();
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCPAINT, WMNCPaint)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd))
  void WMNCPaint(TMessage&) {}
  void WMEraseBkgnd(TMessage& m) { m.Result = 1; }

 private:
  void SetCanvasFont(TCanvas* c);
  SIZE MeasureText(const WideString& text);
  void FitToSkin(int& w, int& h, int extra);
  void UpdateHintRegion();
  // Sets a kept pointer and follows its removal.
  template <class T>
  void Follow(T*& field, T* value);
  TBitmap* screenCopy_;
  bool hasRegion_ = false;
};

class TskSkinHint : public TComponent {
  KELNOR_CLASS(TskSkinHint, TComponent)
 public:
  explicit TskSkinHint(TComponent* owner = nullptr);
  ~TskSkinHint() override;

  bool Active() const { return active_; }
  void SetActive(bool value);
  TskSkinData* SkinData() const { return skinData_; }
  void SetSkinData(TskSkinData* value);
  TFont* DefaultFont() const { return defaultFont_; }
  void SetDefaultFont(TFont* value) { defaultFont_->Assign(value); }
  bool UseSkinFont = true;
  bool AlphaBlendSupport() const { return alphaBlendSupport_; }
  void SetAlphaBlendSupport(bool value);
  bool AlphaBlend = false;
  BYTE AlphaBlendValue = 200;
  bool AlphaBlendAnimation = false;
  WideString LineSeparator = L"@";
  TShowHintEvent OnShowHint;

  void ShowDelayedHint(const WideString& text);
  // A narrow text (a skin object's hint from the skin or the resource
  // strings) is read in the charset the hint draws in, as its font would.
  void ShowDelayedHint(const AnsiString& text) { ShowDelayedHint(CharsetTextToWide(text, TextCharset())); }
  // The charset of the hint's font: the CharSet of the skin's resource
  // strings when there are some, else the default font's.
  TFontCharset TextCharset() const;
  void HideDelayedHint();
  void ShowHintHook(AnsiString& hintStr, bool& canShow, THintInfo& hintInfo);
  TskSkinHintWindow* OwnHintWindow() const { return ownHintWindow_; }
  TskClockTimer* HintTimer() const { return hintTimer_; }
  // The text a hint window shows for the ANSI hint text it is handed: the
  // wide hint of the control whose hint is shown while the ANSI text is
  // its narrowed form (a shortcut added after it stays), else the wide
  // hint the request carried (TApplication::WideHintOf).
  WideString WideTextOf(const AnsiString& text) const;

  // The title and picture of the control whose hint is being shown.
  WideString CurrentTitle;
  int CurrentImageIndex = 0;
  // Followed by free notification: null once the list is freed.
  TCustomImageList* CurrentImageList() const { return currentImageList_; }
  void SetCurrentImageList(TCustomImageList* value);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void ShowStep(TObject*);
  void HideStep(TObject*) { HideDelayedHint(); }
  void ClearCurrent();
  bool active_ = true;
  TCustomImageList* currentImageList_ = nullptr;
  TskSkinData* skinData_ = nullptr;
  TFont* defaultFont_;
  bool alphaBlendSupport_ = true;
  TskSkinHintWindow* ownHintWindow_;
  TskClockTimer* hintTimer_;
  WideString pendingHintText_;
  // The short hint of the control whose hint is shown, wide and narrowed.
  WideString controlWideHint_;
  AnsiString controlAnsiHint_;
};

// The first active skinned-hint component among the main form's components.
TskSkinHint* FindActiveSkinHint();
// Each occurrence of separator becomes a line feed and a carriage return.
WideString ReplaceLineSeparators(const WideString& text, const WideString& separator);
// Rows from the current cursor's hot spot down to the lowest row its shape covers.
int CursorBottomOffset();

}  // namespace kelnor
