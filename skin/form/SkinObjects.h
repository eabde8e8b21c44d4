// The pieces drawn in a skinned form's frame: the skin object base with its
// morphing and glow layer, the user rectangle, buttons (plain, caption and
// animated), value objects (switch, track bar, gauges, frame strips), labels
// (font and bitmap), the frame's main-menu items and the caption. Each is
// made from one skin object record and lives in its form's object list.
#pragma once

#include <windows.h>

#include "framework/base/FreedWatch.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Menus.h"
#include "skin/data/SkinData.h"
#include "skin/data/skEffBmp.h"
#include "skin/form/SkinFormHost.h"

namespace kelnor {

// ---- Base -------------------------------------------------------------------------

class TskActiveSkinObject : public TObject {
  KELNOR_CLASS(TskActiveSkinObject, TObject)
 public:
  // record may be null: only the defaults are set.
  TskActiveSkinObject(TskFormHost* skinForm, TskDataSkinObject* record);

  // X and Y relative to ObjectRect.
  virtual bool HitTest(int x, int y);
  virtual void ShowLayer();
  virtual void HideLayer();
  virtual void CreateObjectImages() {}
  virtual void DrawObjectContent(TCanvas*, TskBitmap*) {}
  virtual void Draw(TCanvas* canvas, bool upDate);
  virtual void DblClick() {}
  // Frame coordinates.
  virtual void MouseDown(int x, int y, TMouseButton button);
  virtual void MouseUp(int x, int y, TMouseButton button);
  virtual void MouseMove(int x, int y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual bool IsMorphing();

  bool CanMorph();
  void StartMorph();
  void MorphStep();
  void SetMorphFactor(double value);
  // The form's skin data is there and not empty.
  bool HasSkin() const;

  TskFormHost* SkinForm;
  double MorphFactor = 0;
  bool MouseOver = false;
  TBitmap* FramePicture = nullptr;
  TBitmap* HoverPicture = nullptr;
  TBitmap* MaskPicture = nullptr;
  TskSkinData* SkinData = nullptr;
  AnsiString IDName;
  AnsiString Hint;
  RECT NormalRect{};
  RECT ActiveRect{};
  RECT InactiveRect{};
  bool MorphEnabled = false;
  TskMorphKind MorphEffect = mkDefault;
  RECT ObjectRect{};
  bool Highlighted = false;
  bool ObjectEnabled = true;
  int SkinCursorIndex = -1;
  bool RollUpObject = false;
  bool ObjectVisible = true;
  bool SkinRectInAPicture = false;
  int GlowLayerPictureIndex = -1;
  // Cleared when the object is freed: code that calls out to a caller's
  // handler (an item's command) reads the object afterwards only while set.
  TAliveFlag Alive;
  int GlowLayerMaskPictureIndex = -1;
  int GlowLayerOffsetX = 0;
  int GlowLayerOffsetY = 0;
  int GlowLayerAlphaBlendValue = 255;

 protected:
  // The picture of the skin's list at index, or none.
  TBitmap* ListPicture(int index) const;
  void Redraw() { SkinForm->RedrawObject(this); }
  // Glow layer through layer manager index.
  void ShowLayerOf(int manager);
  void HideLayerOf(int manager);
  bool GlowPossible() const;
  // Morphs a normal look toward an active look and draws the result.
  void DrawMorph(TCanvas* canvas, TBitmap* normal, TBitmap* active);
};

// Copies a rectangle of a picture stretched into a rectangle of a canvas;
// nothing without a picture or with an empty rectangle.
void CopyPictureRect(TCanvas* canvas, const RECT& dest, TBitmap* picture, const RECT& source);
// Morphs from toward to by k with a morph kind (same sizes).
void MorphSkinBitmaps(TBitmap* from, TBitmap* to, double k, TskMorphKind kind);
// The skin's inactive effect applied to a bitmap.
void ApplyInactiveEffect(TBitmap* bitmap, TskInactiveEffect effect);

// A free rectangle the application paints itself.
class TskUserObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskUserObject, TskActiveSkinObject)
 public:
  using TskActiveSkinObject::TskActiveSkinObject;
  void Draw(TCanvas* canvas, bool upDate) override;
};

// ---- Buttons ------------------------------------------------------------------------

class TskSkinButtonObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinButtonObject, TskActiveSkinObject)
 public:
  TskSkinButtonObject(TskFormHost* skinForm, TskDataSkinButton* record);

  void ShowLayer() override;
  void HideLayer() override;
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseUp(int x, int y, TMouseButton button) override;
  void MouseEnter() override;
  void MouseLeave() override;
  bool IsMorphing() override;

  void SetPressed(bool value);
  void ReleaseGroup();
  void ShowMenu();

  bool Pressed = false;
  bool OpenUpward = false;
  RECT PressedRect{};
  RECT DisabledRect{};
  int GroupIndex = -1;
  TMenuItem* MenuItem = nullptr;
};

// Whether a command button shows its restore look for the form's state.
bool InRestoreState(TskFormHost* form, TskStdCommand command);

class TskSkinStdButtonObject : public TskSkinButtonObject {
  KELNOR_CLASS(TskSkinStdButtonObject, TskSkinButtonObject)
 public:
  // record may be null: a default button of the unskinned frame.
  TskSkinStdButtonObject(TskFormHost* skinForm, TskDataSkinStdButton* record);
  ~TskSkinStdButtonObject() override;

  bool HitTest(int x, int y) override;
  void ShowLayer() override;
  void HideLayer() override;
  void CreateObjectImages() override;
  void DrawObjectContent(TCanvas* canvas, TskBitmap* frameImage) override;
  void Draw(TCanvas* canvas, bool upDate) override;
  void DblClick() override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseUp(int x, int y, TMouseButton button) override;
  void MouseEnter() override;
  bool IsMorphing() override;

  void DoCommand();
  bool InRestoreState() const { return kelnor::InRestoreState(SkinForm, Command); }

  bool HasRecord = false;
  TskStdCommand Command = cmDefault;
  RECT RestoreRect{}, RestoreActiveRect{}, RestoreDownRect{}, RestoreInActiveRect{};
  AnsiString RestoreHint;
  AnsiString NormalHint;
  int AlphaMaskIndex = -1, AlphaMaskActiveIndex = -1, AlphaMaskInActiveIndex = -1;
  // Images of the layered frame: normal, active, down, restore, restore
  // active, restore down, inactive, restore inactive.
  TskBitmap* StateImages[8] = {};

 private:
  bool IconCase() const;
  void DrawDefault(TCanvas* canvas);
};

class TskSkinAnimateObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinAnimateObject, TskActiveSkinObject)
 public:
  TskSkinAnimateObject(TskFormHost* skinForm, TskDataSkinAnimate* record);

  void ShowLayer() override;
  void HideLayer() override;
  void Draw(TCanvas* canvas, bool upDate) override;
  void DblClick() override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseUp(int x, int y, TMouseButton button) override;
  void MouseEnter() override;
  void MouseLeave() override;

  void DoCommand();
  void ShowMenu();
  void ShowAnimationFrame(int index);
  void AnimationTick();
  bool InRestoreState() const { return kelnor::InRestoreState(SkinForm, Command); }
  // The rectangle of frame index (1-based) in HoverPicture.
  RECT FrameRect(int index) const;

  bool MenuShown = false;
  int FrameIndex = 1;
  int Elapsed = 25;
  int TimerInterval = 50;
  TMenuItem* MenuItem = nullptr;
  bool Pressed = false;
  bool OpenUpward = false;
  int CountFrames = 1;
  bool Cycle = false;
  bool ButtonStyle = false;
  bool Forward = true;
  TskStdCommand Command = cmDefault;
  RECT PressedRect{}, RestoreRect{}, RestoreActiveRect{}, RestoreInActiveRect{}, RestoreDownRect{};
  AnsiString RestoreHint, NormalHint;

 private:
  void StartOrRedraw();
  void SetHintForState();
};

// ---- Value objects ----------------------------------------------------------------------

class TskSkinSwitchObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinSwitchObject, TskActiveSkinObject)
 public:
  TskSkinSwitchObject(TskFormHost* skinForm, TskDataSkinObject* record) : TskActiveSkinObject(skinForm, record) {}
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void SetSwitchState(TSwitchState state);
  TSwitchState State = swsOff;
};

class TskSkinTrackBarObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinTrackBarObject, TskActiveSkinObject)
 public:
  TskSkinTrackBarObject(TskFormHost* skinForm, TskDataSkinTrackBar* record);
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseUp(int x, int y, TMouseButton button) override;
  void MouseMove(int x, int y) override;

  POINT ValueToPoint(int value) const;
  int PointToValue() const;
  RECT ThumbRectAt(POINT p) const;
  void SetThumbPos(POINT p);

  POINT ThumbPos{};
  int Value = 0;
  bool DragInProgress = false;
  POINT DragPoint{};
  bool Vertical = false;
  RECT ThumbRect{}, ActiveThumbRect{};
  POINT BeginPoint{}, EndPoint{};
  int MinValue = 0, MaxValue = 0;
  bool MouseDownChangeValue = false;
  bool ButtonTransparent = false;
  TColor ButtonTransparentColor = clNone;
};

class TskSkinGaugeObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinGaugeObject, TskActiveSkinObject)
 public:
  TskSkinGaugeObject(TskFormHost* skinForm, TskDataSkinGauge* record);
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseEnter() override;
  void MouseLeave() override;
  POINT ValueToPoint() const;

  POINT ProgressPoint{};
  int Value = 0, MinValue = 0, MaxValue = 0;
  bool Vertical = false;
};

class TskSkinFrameObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinFrameObject, TskActiveSkinObject)
 public:
  using TskActiveSkinObject::TskActiveSkinObject;
  void Draw(TCanvas* canvas, bool upDate) override;
  // The frame sizes from ActiveRect, CountFrames and FrameLayout.
  void CalcFrameSize();
  RECT FrameRectOf(int index) const;

  int FrameIndex = 1;
  int FrameWidth = 0, FrameHeight = 0;
  int CountFrames = 0;
  TskFramesPlacement FrameLayout = fpHorizontal;
};

// The frame of a value between MinValue and MaxValue among CountFrames frames.
int ValueToFrameIndex(int value, int minValue, int maxValue, int countFrames);

class TskSkinFrameGaugeObject : public TskSkinFrameObject {
  KELNOR_CLASS(TskSkinFrameGaugeObject, TskSkinFrameObject)
 public:
  TskSkinFrameGaugeObject(TskFormHost* skinForm, TskDataSkinFrameGaugeObject* record);
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseEnter() override;
  void MouseLeave() override;
  int ValueToFrame() const { return ValueToFrameIndex(Value, MinValue, MaxValue, CountFrames); }
  int Value = 0, MinValue = 0, MaxValue = 0;
};

class TskSkinFrameRegulatorObject : public TskSkinFrameObject {
  KELNOR_CLASS(TskSkinFrameRegulatorObject, TskSkinFrameObject)
 public:
  TskSkinFrameRegulatorObject(TskFormHost* skinForm, TskDataSkinFrameRegulatorObject* record);
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseUp(int x, int y, TMouseButton button) override;
  void MouseMove(int x, int y) override;

  int ValueToFrame() const { return ValueToFrameIndex(Value, MinValue, MaxValue, CountFrames); }
  // Degrees around the centre, 0 below growing clockwise; -1 at the exact
  // centre, which has no angle.
  int PointToAngle(int x, int y) const;
  void SetRegulatorValue(int value);
  void LinearStep();
  void RoundStep();

  int PixelStep = 0, ValueStep = 0;
  bool DragInProgress = false;
  int LastPos = 0, CurPos = 0, WorkValue = 0, PrevPos = 0;
  int Value = 0, MinValue = 0, MaxValue = 0;
  TskRegulatorKind Kind = rkRound;

 private:
  // The position of a frame point for the regulator's kind; false when it has none.
  bool PositionOf(int x, int y, int& pos) const;
  void TakeStep(bool up);
};

// ---- Labels and main-menu items ----------------------------------------------------------------

class TskSkinLabelObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinLabelObject, TskActiveSkinObject)
 public:
  TskSkinLabelObject(TskFormHost* skinForm, TskDataSkinLabel* record);
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseEnter() override;
  void MouseLeave() override;
  // The text image: a rectangle of picture at ObjectRect's size with the text on it.
  void MakeTextImage(TBitmap* b, TBitmap* picture, const RECT& r, TColor color);

  AnsiString TextValue;
  AnsiString FontName;
  TFontStyles FontStyle = 0;
  int FontHeight = 14;
  TColor FontColor = clBlack, ActiveFontColor = clBlack;
  TAlignment Alignment = taLeftJustify;
};

class TskSkinBitLabelObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinBitLabelObject, TskActiveSkinObject)
 public:
  TskSkinBitLabelObject(TskFormHost* skinForm, TskDataSkinBitLabel* record);
  void Draw(TCanvas* canvas, bool upDate) override;

  AnsiString TextValue;
  int SymbolWidth = 0, SymbolHeight = 0;
  TStrings* Symbols = nullptr;  // the record's
  bool Transparent = false;
  TColor TransparentColor = static_cast<TColor>(16711935);
};

class TskSkinMainMenuItem : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinMainMenuItem, TskActiveSkinObject)
 public:
  TskSkinMainMenuItem(TskFormHost* skinForm, TskDataSkinMainMenuItem* record, TMenuItem* menuItem);
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseEnter() override;
  void MouseLeave() override;

  void SetMenuOpen(bool value);
  void ShowMenu();
  RECT CalcItemRect(TCanvas* canvas, bool upDate);
  void LeaveOtherItems();
  bool CloseOtherItem();

  RECT SavedObjectRect{};
  bool MenuOpen = false;
  bool SavedEnabled = true;
  bool Fits = true;
  TMenuItem* MenuItem;
  AnsiString FontName;
  int FontHeight = 14;
  TFontStyles FontStyle = 0;
  TColor UnenabledFontColor = clGray, FontColor = clBlack, ActiveFontColor = clBlack, DownFontColor = clBlack;
  RECT TextArea{};
  RECT PressedRect{};
  int ItemLeftOffset = 0, ItemRightOffset = 0;

 private:
  void MakeItemImage(TBitmap* b, const RECT& r, bool active);
  void SetFont(TCanvas* canvas) const;
};

// ---- Caption ----------------------------------------------------------------------------------

class TskSkinCaptionObject : public TskActiveSkinObject {
  KELNOR_CLASS(TskSkinCaptionObject, TskActiveSkinObject)
 public:
  TskSkinCaptionObject(TskFormHost* skinForm, TskDataSkinCaption* record);

  void DrawObjectContent(TCanvas* canvas, TskBitmap* frameImage) override;
  void Draw(TCanvas* canvas, bool upDate) override;
  void MouseDown(int x, int y, TMouseButton button) override;
  void MouseUp(int x, int y, TMouseButton button) override;
  void MouseMove(int x, int y) override;
  void MouseEnter() override;
  void MouseLeave() override;

  void SetCaptionText(const WideString& text);
  bool AnimationAvailable() const;
  void UpdateHotButton(int x, int y);
  void RepaintCaption();
  // One animation tick; true when the frame changed.
  bool AnimationTick();
  // Starts the activation (or deactivation) animation.
  void RestartAnimation();
  // Placement kind of the background: 0 none, 1 top, 2 bottom, 3 left, 4 right.
  int PlacementKind() const;
  bool QuickButtonsShown() const;
  // The text rectangle for this draw (quick buttons and decoration taken off).
  RECT TextRect();
  // The text drawn in a pass (after the maximized-child suffix), for tests.
  WideString PassText();
  WideString LastDrawnText;
  // Where that text was drawn, in the coordinates of the canvas, for tests.
  RECT LastTextRect{};

  int HotButton = -1, OldHotButton = -1;
  WideString CaptionText;
  AnsiString FontName;
  TFontStyles FontStyle = 0;
  int FontHeight = 14;
  TColor CaptionFontColor = clBlack, CaptionActiveFontColor = clBlack;
  TColor ShadowColor = clBlack, ActiveShadowColor = clBlack;
  bool Shadow = false;
  int Alignment = 0;  // 0 left, 1 right, 2 centre
  RECT TextArea{};
  bool UseFormCaption = false;
  RECT FrameRect{}, ActiveFrameRect{};
  int FrameLeftOffset = 0, FrameRightOffset = 0;
  RECT FrameTextRect{};
  TColor CaptionLightColor = clWhite, CaptionActiveLightColor = clWhite;
  bool Light = false;
  bool StretchMiddle = false;
  int AnimElapsed = 25;
  RECT AnimationRect{};
  int AnimationFrameCount = 0;
  int AnimationInterval = 25;
  int AnimFrame = 0;
  bool ReverseAnimation = false, FullFrame = false, VistaGlowEffect = false, VistaGlowInActiveEffect = false,
       GlowEffect = false, GlowInActiveEffect = false;
  int GlowSize = 3;
  TColor GlowColor = clWhite, GlowActiveColor = clWhite;
  int GlowOffset = 0;
  bool ReflectionEffect = false;
  TColor ReflectionColor = clGray, ReflectionActiveColor = clGray;
  int ReflectionOffset = 0;
  RECT DividerRect{};
  bool DividerTransparent = false;
  TColor DividerTransparentColor = clNone;

 private:
  // horizontalOnly: the ends are kept only along the width; a caption on a
  // side of the frame is stretched whole.
  void Background(TBitmap* b, TBitmap* picture, const RECT& source, bool horizontalOnly = false);
  // layered: the frame picture of a layered border, whose alpha the text
  // keeps (the text drawn on canvas otherwise).
  void TextPass(TCanvas* canvas, const RECT& tr, int x, int y, bool active, TColor color, TskBitmap* layered = nullptr);
  void DrawQuickButtons(TCanvas* canvas, TskBitmap* layered = nullptr);
  void SetFont(TCanvas* canvas, TColor color) const;
  void DrawImage(TBitmap* b, TBitmap* picture, const RECT& source, const RECT& tr, bool active, TColor color,
                 bool horizontalOnly = false);
};

// The one object of each kind that the form makes from a skin record (none
// for records of other kinds).
TskActiveSkinObject* CreateSkinObject(TskFormHost* form, TskDataSkinObject* record);

}  // namespace kelnor
