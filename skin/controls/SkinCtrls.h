// The skinned controls: the windowed and windowless bases that look their
// record up in a loaded skin and compose their picture off-screen (a
// default look of their own without one), the sized bases that follow a
// nine-part record, the panel, paint panel and status bar, the scroll bar
// and the speed button.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/ui/Controls.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ImgList.h"
#include "framework/ui/StdCtrls.h"
#include "skin/data/SPUtils.h"
#include "skin/data/SkinData.h"

namespace kelnor {

// What the skinned controls' default look composes with.
namespace skin_look {
// The default look's frame, pressed fill and hot fill.
constexpr TColor kNavy = static_cast<TColor>(RGB(0, 0, 128));
constexpr TColor kPressedFill = static_cast<TColor>(RGB(133, 147, 181));
constexpr TColor kHotFill = static_cast<TColor>(RGB(182, 189, 210));
// A 24-bit picture of w x h to compose a look in (a negative size gives an
// empty picture).
std::unique_ptr<TBitmap> NewPicture(int w, int h);
}  // namespace skin_look

// Sent (never posted) to skinned controls when the background under
// blended controls has changed: they repaint and pass it to their children.
constexpr UINT WM_SKINBACKGROUNDCHANGED = 1284;

// ---- Timers on the clock ----------------------------------------------------------

// A timer whose due times are read from the clock seam. A window timer
// polls it; tests move the clock and call Poll, so nothing waits.
class TskClockTimer : public TComponent {
  KELNOR_CLASS(TskClockTimer, TComponent)
 public:
  explicit TskClockTimer(TComponent* owner = nullptr);
  // (Re)starts: the first tick is due interval ms from now.
  void Start(unsigned interval);
  void Stop();
  bool Active() const { return active_; }
  unsigned Interval() const { return interval_; }
  // Fires OnTick once when the interval has passed since the start or the
  // last tick; returns whether it fired.
  bool Poll();
  TNotifyEvent OnTick;

 private:
  void WindowTick(TObject*) { Poll(); }
  TTimer* timer_;
  bool active_ = false;
  unsigned interval_ = 0;
  DWORD last_ = 0;
};

// ---- Windowed base ----------------------------------------------------------------

// The title a skinned control's hint shows, kept wide, with its narrowed
// form for ANSI callers: the narrowed form written back keeps the wide one.
class TskHintTitle {
 public:
  AnsiString Ansi() const;
  const WideString& Wide() const { return wide_; }
  void Set(const AnsiString& value);
  void Set(const WideString& value) { wide_ = value; }

 private:
  WideString wide_;
};

class TskSkinControl : public TCustomControl, public TskSkinDataUser {
  KELNOR_CLASS(TskSkinControl, TCustomControl)
 public:
  explicit TskSkinControl(TComponent* owner = nullptr);

  TskSkinData* SkinData() const { return skinData_; }
  virtual void SetSkinData(TskSkinData* value);
  const AnsiString& SkinDataName() const { return skinDataName_; }
  // Stores the name only: the next paint looks it up.
  virtual void SetSkinDataName(const AnsiString& value) { skinDataName_ = value; }
  bool DrawDefault() const { return drawDefault_; }
  void SetDrawDefault(bool value) { drawDefault_ = value; }
  const AnsiString& AreaName() const { return areaName_; }
  void SetAreaName(const AnsiString& value) { areaName_ = value; }
  bool AlphaBlend() const { return alphaBlend_; }
  virtual void SetAlphaBlend(bool value);
  BYTE AlphaBlendValue() const { return alphaBlendValue_; }
  virtual void SetAlphaBlendValue(BYTE value);
  bool UseSkinCursor() const { return useSkinCursor_; }
  void SetUseSkinCursor(bool value) { useSkinCursor_ = value; }
  AnsiString HintTitle() const { return hintTitle_.Ansi(); }
  const WideString& WideHintTitle() const { return hintTitle_.Wide(); }
  void SetHintTitle(const AnsiString& value) { hintTitle_.Set(value); }
  void SetHintTitle(const WideString& value) { hintTitle_.Set(value); }
  int HintImageIndex() const { return hintImageIndex_; }
  void SetHintImageIndex(int value) { hintImageIndex_ = value; }
  TCustomImageList* HintImageList() const { return hintImageList_; }
  void SetHintImageList(TCustomImageList* value);

  int SkinRecordIndex() const { return skinRecordIndex_; }
  int SkinCursorIndex() const { return skinCursorIndex_; }
  bool HasControlRegion() const { return controlRegion_; }
  bool InPaintMessage() const { return inPaintMessage_; }

  // Looks the record up again (-1 without a loaded skin or record).
  virtual void GetSkinData();
  // The default and the skinned look, into a bitmap of the control's size.
  virtual void CreateControlDefaultImage(TBitmap* bitmap) {}
  virtual void CreateControlSkinImage(TBitmap* bitmap) {}
  // The reaction to a changed skin: record, skin cursor, repaint.
  virtual void ChangeSkinData();
  virtual void ClearSkinIndex() { skinRecordIndex_ = -1; }
  // Told by the skin itself, on whatever form the control sits: its
  // records and pictures are let go before they change, and read again
  // when the control next paints.
  void SkinDataChanging(TskSkinData* data) override;
  void SkinDataChanged(TskSkinData* data) override;
  // With AlphaBlend: repaint, then the children repaint what lies under them.
  virtual void RefreshAlphaBlend();
  // Message WM_SKINBACKGROUNDCHANGED to every child (windows sent, windowless performed).
  void RefreshChildrenAlphaBlend();

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  // The caption is kept wide here, so a skinned control draws every
  // character of it; the window's text gets its narrowed form.
  WideString GetText() override { return caption_; }
  void SetTextValue(const WideString& s) override;
  bool Designing() const { return (ComponentState() & csDesigning) != 0; }
  // The record found by the last lookup, or null.
  TskDataSkinControl* SkinRecord() const;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_PAINT, WMPaint)
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow)
    KELNOR_MESSAGE(WM_SKINBACKGROUNDCHANGED, WMBackgroundChanged))
  void WMPaint(TMessage& m);
  void WMEraseBkgnd(TMessage& m) { m.Result = 1; }
  void WMMove(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  // The hint request turned into a wide one, as the wide controls answer
  // it: the framework's hint window shows the wide hint.
  void CMHintShow(TMessage& m);
  void WMBackgroundChanged(TMessage& m) { RefreshAlphaBlend(); }

  int skinRecordIndex_ = -1;
  int skinCursorIndex_ = -1;
  bool controlRegion_ = false;
  bool inPaintMessage_ = false;

 private:
  WideString caption_;
  TskSkinData* skinData_ = nullptr;
  AnsiString skinDataName_;
  bool drawDefault_ = true;
  AnsiString areaName_;
  bool alphaBlend_ = false;
  BYTE alphaBlendValue_ = 200;
  bool useSkinCursor_ = false;
  TskHintTitle hintTitle_;
  int hintImageIndex_ = 0;
  TCustomImageList* hintImageList_ = nullptr;
};

// ---- Record geometry ----------------------------------------------------------------

// The copy of a sized-control record that a sized skinned control keeps,
// and what it computes from it: the resize mode, the corner points and
// client rectangle for a size, the composed picture and mapped rectangles.
struct TskSkinGeometry {
  TBitmap* SkinPicture = nullptr;      // not owned
  TBitmap* SkinMaskPicture = nullptr;  // not owned
  RECT SkinRect{};
  POINT LTPoint{}, RTPoint{}, LBPoint{}, RBPoint{};
  RECT ClRect{};
  bool LeftStretch = false, TopStretch = false, RightStretch = false, BottomStretch = false;
  bool StretchEffect = false;
  TskStretchType StretchType = stFull;
  int ResizeMode = -1;
  POINT NewLTPoint{}, NewRTPoint{}, NewLBPoint{}, NewRBPoint{};
  RECT NewClRect{};

  // -1 no geometry, 0 fixed, 1 both directions, 2 width only, 3 height only.
  static int ResizeModeOf(const RECT& skinRect, const POINT& rt, const POINT& lb, const POINT& rb);
  // Copies a sized-control record (pictures looked up in data); withMask
  // reads the mask picture too.
  void Copy(TskDataSkinCustomControl* record, TskSkinData* data, bool withMask);
  // A record of another kind: fixed size, no pictures.
  void CopyOther();
  // Adjusts the size to the record and computes the sized points.
  void Fit(int& w, int& h, bool hasRecord);
  // The picture at (w, h) by ResizeMode (nothing for mode 1 with frameParts).
  void Compose(TBitmap* bitmap, TBitmap* picture, const RECT& source, int w, int h, bool frameParts) const;
  // A rectangle in record coordinates mapped to a control of size (w, h).
  RECT Map(const RECT& r, int w, int h) const;
};

// The picture numbered index of the skin's pictures, or null.
TBitmap* SkinActivePicture(TskSkinData* data, int index);

// ---- Default font and size of the sized bases ------------------------------------------

// The default font and size a sized skinned control keeps for the time no
// skin record paints it; the windowed and the windowless base share it.
class TskSizedDefaults {
 public:
  explicit TskSizedDefaults(TNotifyEvent onFontChange);
  ~TskSizedDefaults();
  TskSizedDefaults(const TskSizedDefaults&) = delete;
  TskSizedDefaults& operator=(const TskSizedDefaults&) = delete;

  TFont* Font() const { return font_; }
  // Keeps the size; a control no record paints takes it at once.
  void SetWidth(TControl* control, bool unskinned, int value);
  void SetHeight(TControl* control, bool unskinned, int value);
  // The kept size on control (a side of no size leaves it as it is).
  void ApplySize(TControl* control) const;

  bool UseSkinFont = true;
  int Width = 0, Height = 0;

 private:
  TFont* font_;
};

// ---- Sized windowed base ------------------------------------------------------------

class TskSkinCustomControl : public TskSkinControl {
  KELNOR_CLASS(TskSkinCustomControl, TskSkinControl)
 public:
  explicit TskSkinCustomControl(TComponent* owner = nullptr);
  ~TskSkinCustomControl() override;

  TFont* DefaultFont() const { return defaults_.Font(); }
  void SetDefaultFont(TFont* value);
  bool UseSkinFont() const { return defaults_.UseSkinFont; }
  void SetUseSkinFont(bool value) { defaults_.UseSkinFont = value; }
  int DefaultWidth() const { return defaults_.Width; }
  void SetDefaultWidth(int value) { defaults_.SetWidth(this, skinRecordIndex_ == -1, value); }
  int DefaultHeight() const { return defaults_.Height; }
  void SetDefaultHeight(int value) { defaults_.SetHeight(this, skinRecordIndex_ == -1, value); }

  int ResizeMode() const { return geo_.ResizeMode; }
  const TskSkinGeometry& Geometry() const { return geo_; }
  RECT NewClientRect() const { return geo_.NewClRect; }
  // A rectangle in record coordinates mapped to the current size.
  RECT MapSkinRect(const RECT& r) const { return geo_.Map(r, Width(), Height()); }

  void SetBounds(int left, int top, int width, int height) override;
  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;
  void ChangeSkinData() override;
  virtual void DefaultFontChanged() {}
  virtual void FitSkinSize(int& w, int& h) { geo_.Fit(w, h, skinRecordIndex_ != -1); }
  virtual void SetControlRegion();

 protected:
  void Paint() override;
  void ComposeControlImage(TBitmap* bitmap, TBitmap* picture, const RECT& source) {
    geo_.Compose(bitmap, picture, source, Width(), Height(), paintingFrameParts_);
  }
  void CreateControlRegion();
  // The frame parts and the tiled or stretched client area straight on the canvas.
  void PaintFrameParts();

  TskSkinGeometry geo_;
  bool drawFrameParts_ = false;
  bool fillClientArea_ = true;
  // True while the frame parts are painted: the top part is then already
  // composed. Any other paint (a blended one) composes the whole picture.
  bool paintingFrameParts_ = false;

 private:
  void FontChanged(TObject*);
  TskSizedDefaults defaults_;
};

// Fills r of canvas with the client picture (cw x ch from picture at
// source's top-left plus client) tiled from r's top-left, or stretched by
// stretchType; a client area of no size is left unfilled.
void FillSkinClientArea(TCanvas* canvas, const RECT& r, TBitmap* picture, const RECT& source, const RECT& client,
                        bool stretch, TskStretchType stretchType);

// ---- Windowless bases -------------------------------------------------------------

class TskGraphicSkinControl : public TGraphicControl, public TskSkinDataUser {
  KELNOR_CLASS(TskGraphicSkinControl, TGraphicControl)
 public:
  explicit TskGraphicSkinControl(TComponent* owner = nullptr);

  TskSkinData* SkinData() const { return skinData_; }
  virtual void SetSkinData(TskSkinData* value);
  const AnsiString& SkinDataName() const { return skinDataName_; }
  void SetSkinDataName(const AnsiString& value) { skinDataName_ = value; }
  bool DrawDefault() const { return drawDefault_; }
  void SetDrawDefault(bool value) { drawDefault_ = value; }
  const AnsiString& AreaName() const { return areaName_; }
  void SetAreaName(const AnsiString& value) { areaName_ = value; }
  bool AlphaBlend() const { return alphaBlend_; }
  virtual void SetAlphaBlend(bool value);
  BYTE AlphaBlendValue() const { return alphaBlendValue_; }
  virtual void SetAlphaBlendValue(BYTE value);
  bool UseSkinCursor() const { return useSkinCursor_; }
  void SetUseSkinCursor(bool value) { useSkinCursor_ = value; }
  AnsiString HintTitle() const { return hintTitle_.Ansi(); }
  const WideString& WideHintTitle() const { return hintTitle_.Wide(); }
  void SetHintTitle(const AnsiString& value) { hintTitle_.Set(value); }
  void SetHintTitle(const WideString& value) { hintTitle_.Set(value); }
  int HintImageIndex() const { return hintImageIndex_; }
  void SetHintImageIndex(int value) { hintImageIndex_ = value; }
  TCustomImageList* HintImageList() const { return hintImageList_; }
  void SetHintImageList(TCustomImageList* value);
  int SkinRecordIndex() const { return skinRecordIndex_; }
  int SkinCursorIndex() const { return skinCursorIndex_; }

  virtual void GetSkinData();
  virtual void CreateControlDefaultImage(TBitmap* bitmap) {}
  virtual void CreateControlSkinImage(TBitmap* bitmap) {}
  virtual void ChangeSkinData();
  virtual void ClearSkinIndex() { skinRecordIndex_ = -1; }
  // Told by the skin itself, on whatever form the control sits: its
  // records and pictures are let go before they change, and read again
  // when the control next paints.
  void SkinDataChanging(TskSkinData* data) override;
  void SkinDataChanged(TskSkinData* data) override;

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  WideString GetText() override { return caption_; }
  void SetTextValue(const WideString& s) override { caption_ = s; }
  bool Designing() const { return (ComponentState() & csDesigning) != 0; }
  TskDataSkinControl* SkinRecord() const;
  // The index of the control's record in the loaded skin: the record named
  // SkinDataName, -1 when there is none.
  virtual int FindSkinRecord() const;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd)
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_HINTSHOW, CMHintShow)
    KELNOR_MESSAGE(WM_SKINBACKGROUNDCHANGED, WMBackgroundChanged))
  void WMEraseBkgnd(TMessage& m) { m.Result = 1; }
  void WMMove(TMessage& m);
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  // As TskSkinControl's.
  void CMHintShow(TMessage& m);
  void WMBackgroundChanged(TMessage& m);

  int skinRecordIndex_ = -1;
  int skinCursorIndex_ = -1;

 private:
  WideString caption_;
  TskSkinData* skinData_ = nullptr;
  AnsiString skinDataName_;
  bool drawDefault_ = true;
  AnsiString areaName_;
  bool alphaBlend_ = false;
  BYTE alphaBlendValue_ = 200;
  bool useSkinCursor_ = false;
  TskHintTitle hintTitle_;
  int hintImageIndex_ = 0;
  TCustomImageList* hintImageList_ = nullptr;
};

class TskGraphicSkinCustomControl : public TskGraphicSkinControl {
  KELNOR_CLASS(TskGraphicSkinCustomControl, TskGraphicSkinControl)
 public:
  explicit TskGraphicSkinCustomControl(TComponent* owner = nullptr);
  ~TskGraphicSkinCustomControl() override;

  TFont* DefaultFont() const { return defaults_.Font(); }
  void SetDefaultFont(TFont* value);
  bool UseSkinFont() const { return defaults_.UseSkinFont; }
  void SetUseSkinFont(bool value) { defaults_.UseSkinFont = value; }
  int DefaultWidth() const { return defaults_.Width; }
  void SetDefaultWidth(int value) { defaults_.SetWidth(this, skinRecordIndex_ == -1, value); }
  int DefaultHeight() const { return defaults_.Height; }
  void SetDefaultHeight(int value) { defaults_.SetHeight(this, skinRecordIndex_ == -1, value); }
  int ResizeMode() const { return geo_.ResizeMode; }
  RECT NewClientRect() const { return geo_.NewClRect; }

  void SetBounds(int left, int top, int width, int height) override;
  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;
  void ChangeSkinData() override;
  virtual void DefaultFontChanged() {}
  virtual void FitSkinSize(int& w, int& h) { geo_.Fit(w, h, skinRecordIndex_ != -1); }

 protected:
  TskSkinGeometry geo_;

 private:
  void FontChanged(TObject*);
  TskSizedDefaults defaults_;
};

// A glyph or image of gw x gh (drawn by drawGlyph at its place) and a wide
// caption laid out in rect as the engine's glyph-and-caption routines do
// (layout 0 glyph left, 1 right, 2 above, 3 below; margin -1 centres;
// pressed content moves by one pixel).
void DrawGlyphAndWideCaption(TCanvas* canvas, const RECT& rect, int margin, int spacing, int layout,
                             const WideString& caption, int gw, int gh, bool down,
                             const std::function<void(int x, int y)>& drawGlyph);

// Paints a composed picture onto canvas at (0, 0), or, with alpha,
// blended over what lies under control on its parent (k = 1 - alpha / 255).
void DrawSkinPicture(TControl* control, TCanvas* canvas, TBitmap* picture, bool alpha, BYTE alphaValue);

// ---- Panels -------------------------------------------------------------------------

enum class TskSkinBorderStyle { bvFrame, bvRaised, bvLowered, bvNone };
enum TskImagePosition { spipDefault, spipLeft };

// A container drawn from the record "panel": caption bar with check box,
// image and roll-up arrow; rolls up to its caption, draws as a group box
// over its parent, or fills itself from a background picture.
class TskSkinPanel : public TskSkinCustomControl {
  KELNOR_CLASS(TskSkinPanel, TskSkinCustomControl)
 public:
  explicit TskSkinPanel(TComponent* owner = nullptr);
  ~TskSkinPanel() override;

  bool CaptionMode() const { return captionMode_; }
  virtual void SetCaptionMode(bool value);
  int DefaultCaptionHeight() const { return defaultCaptionHeight_; }
  virtual void SetDefaultCaptionHeight(int value);
  TAlignment DefaultAlignment() const { return defaultAlignment_; }
  void SetDefaultAlignment(TAlignment value);
  TskSkinBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TskSkinBorderStyle value);
  bool RibbonStyle() const { return ribbonStyle_; }
  void SetRibbonStyle(bool value);
  bool CheckedMode() const { return checkedMode_; }
  void SetCheckedMode(bool value);
  bool Checked() const { return checked_; }
  void SetChecked(bool value);
  bool AutoEnabledControls() const { return autoEnabledControls_; }
  void SetAutoEnabledControls(bool value) { autoEnabledControls_ = value; }
  bool RollUpMode() const { return rollUpMode_; }
  void SetRollUpMode(bool value);
  bool RollUpState() const { return rollUpState_; }
  void SetRollUpState(bool value);
  int RealHeight() const { return realHeight_; }
  TBitmap* Glyph() const { return glyph_; }
  void SetGlyph(TBitmap* value);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  TCustomImageList* CaptionImageList() const { return captionImageList_; }
  void SetCaptionImageList(TCustomImageList* value);
  int CaptionImageIndex() const { return captionImageIndex_; }
  void SetCaptionImageIndex(int value);
  TskImagePosition ImagePosition() const { return imagePosition_; }
  void SetImagePosition(TskImagePosition value);
  bool TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(bool value);
  // The caption rectangle of the last skinned or group-box drawing.
  RECT CaptionArea() const { return captionArea_; }
  TNotifyEvent OnChecked;
  TNotifyEvent OnChangeRollUpState;

  void SetBounds(int left, int top, int width, int height) override;
  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;
  void ChangeSkinData() override;
  void SetAlphaBlend(bool value) override;
  void SetAlphaBlendValue(BYTE value) override;

 protected:
  virtual void PaintTransparentContent(TCanvas* canvas) {}
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void AdjustClientRect(RECT& rect) override;
  void CreateParams(TCreateParams& params) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  TskDataSkinPanelControl* PanelRecord() const { return dynamic_cast<TskDataSkinPanelControl*>(SkinRecord()); }
  // The caption font: the record's with UseSkinFont, else DefaultFont; the
  // skin's resource charset wins.
  void SetCaptionFont(TCanvas* canvas, bool fromRecord);
  // The caption image size and drawing (image list while Glyph is empty).
  SIZE CaptionImageSize() const;
  void DrawCaptionImage(TCanvas* canvas, int x, int y);
  void DrawGroupBox(TBitmap* picture);

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_MOVE, WMMove)
    KELNOR_MESSAGE(WM_SKINBACKGROUNDCHANGED, WMBackgroundChanged)
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged))
  void WMMove(TMessage& m);
  void WMBackgroundChanged(TMessage& m);
  void CMTextChanged(TMessage& m);

  // The copy of the panel record.
  int bgPictureIndex_ = -1;
  RECT captionRect_{};
  TAlignment alignment_ = taLeftJustify;
  AnsiString fontName_ = "Arial";
  int fontHeight_ = 14;
  TFontStyles fontStyle_ = 0;
  TColor fontColor_ = clBtnText;
  RECT checkImageRect_{}, uncheckImageRect_{}, markFrameRect_{}, frameRect_{}, frameTextRect_{};
  int frameLeftOffset_ = 0, frameRightOffset_ = 0;
  RECT captionArea_{};

 private:
  void DoRoll();
  bool captionMode_ = false;
  int defaultCaptionHeight_ = 22;
  TAlignment defaultAlignment_ = taLeftJustify;
  TskSkinBorderStyle borderStyle_ = TskSkinBorderStyle::bvFrame;
  bool ribbonStyle_ = false;
  bool checkedMode_ = false;
  bool checked_ = false;
  bool autoEnabledControls_ = true;
  bool rollUpMode_ = false;
  bool rollUpState_ = false;
  int realHeight_ = -1;
  TBitmap* glyph_;
  int numGlyphs_ = 1;
  int spacing_ = 2;
  TCustomImageList* captionImageList_ = nullptr;
  int captionImageIndex_ = -1;
  TskImagePosition imagePosition_ = spipDefault;
  bool transparentMode_ = false;
  int savedMaxWidth_ = 0, savedMinWidth_ = 0, savedMaxHeight_ = 0, savedMinHeight_ = 0;
  bool constraintsSaved_ = false;
  bool rolling_ = false;
};

using TskPaintPanelEvent = TEvent<void(TCanvas* Canvas, RECT Rect)>;

// A panel whose owner paints the content through OnPanelPaint.
class TskSkinPaintPanel : public TskSkinPanel {
  KELNOR_CLASS(TskSkinPaintPanel, TskSkinPanel)
 public:
  explicit TskSkinPaintPanel(TComponent* owner = nullptr);
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;
  TskPaintPanelEvent OnPanelPaint;

 protected:
  void PaintTransparentContent(TCanvas* canvas) override;
  RECT PanelClientRect();

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_ERASEBKGND, WMEraseBkgnd))
  void WMEraseBkgnd(TMessage& m);
};

// A bottom-aligned bar from the record "statusbar" with a size grip that
// sizes the form.
class TskSkinStatusBar : public TskSkinPanel {
  KELNOR_CLASS(TskSkinStatusBar, TskSkinPanel)
 public:
  explicit TskSkinStatusBar(TComponent* owner = nullptr);
  bool SizeGrip() const { return sizeGrip_; }
  void SetSizeGrip(bool value);
  bool SizeGripVisible() const { return sizeGripVisible_; }
  // The skinned form hides the grip while its form is maximized.
  void SetSizeGripVisible(bool value);
  // The grip rectangle in client coordinates.
  RECT GripRect();

  void SetSkinData(TskSkinData* value) override;
  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;

 protected:
  void AdjustClientRect(RECT& rect) override;
  bool GripShown() const { return sizeGrip_ && sizeGripVisible_; }

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(WM_NCHITTEST, WMNCHitTest)
    KELNOR_MESSAGE(WM_NCLBUTTONDOWN, WMNCLButtonDown))
  void WMNCHitTest(TMessage& m);
  void WMNCLButtonDown(TMessage& m);

 private:
  bool sizeGrip_ = false;
  bool sizeGripVisible_ = true;
  RECT gripperRect_{};
  bool gripperTransparent_ = false;
  TColor gripperTransparentColor_ = clNone;
};

// The default size grip in rect: diagonal shadow and highlight lines.
void DrawDefaultSizeGrip(TCanvas* canvas, const RECT& rect, TColor highlight, TColor shadow);

// ---- Scroll bar ---------------------------------------------------------------------


// One part of the scroll bar: its rectangle and state.
struct TskScrollBarPart {
  RECT R{};
  bool MouseIn = false;
  bool Down = false;
};

// A scroll bar drawn from "hscrollbar", "vscrollbar" or "bothhscrollbar"
// or in its default look. The up button increases Position, the down
// button decreases it.
class TskSkinScrollBar : public TskSkinCustomControl {
  KELNOR_CLASS(TskSkinScrollBar, TskSkinCustomControl)
 public:
  enum : int { ptNone = -1, ptThumb = 0, ptUpButton = 1, ptDownButton = 2 };
  // Repeat modes.
  enum : int { rmNone = 0, rmDownButton = 1, rmUpButton = 2, rmPageToMin = 3, rmPageToMax = 4 };

  explicit TskSkinScrollBar(TComponent* owner = nullptr);

  TScrollBarKind Kind() const { return kind_; }
  void SetKind(TScrollBarKind value);
  int Min() const { return min_; }
  void SetMin(int value);
  int Max() const { return max_; }
  void SetMax(int value);
  int Position() const { return position_; }
  void SetPosition(int value);
  int PageSize() const { return pageSize_; }
  void SetPageSize(int value);
  int SmallChange() const { return smallChange_; }
  void SetSmallChange(int value);
  int LargeChange() const { return largeChange_; }
  void SetLargeChange(int value);
  bool Both() const { return both_; }
  void SetBoth(bool value);
  int BothMarkerWidth() const { return bothMarkerWidth_; }
  void SetBothMarkerWidth(int value);
  const AnsiString& BothSkinDataName() const { return bothSkinDataName_; }
  void SetBothSkinDataName(const AnsiString& value) { bothSkinDataName_ = value; }
  bool CanFocused() const { return canFocused_; }
  void SetCanFocused(bool value);
  // All four at once, the position clamped; no event.
  void SetScrollParams(int min, int max, int pageSize, int position);

  TNotifyEvent OnChange;
  TNotifyEvent OnLastChange;
  TNotifyEvent OnUpButtonClick;
  TNotifyEvent OnDownButtonClick;
  TNotifyEvent OnPageUp;
  TNotifyEvent OnPageDown;

  // The part layout for the current state (computed before every drawing and press).
  void CalcRects();
  const TskScrollBarPart& Part(int index) const { return parts_[index]; }
  const RECT& TrackRect() const { return track_; }
  int RepeatMode() const { return repeatMode_; }
  bool Dragging() const { return dragging_; }
  // The repeat timer (500 ms first, then 50 ms); tests poll it.
  TskClockTimer* RepeatTimer() const { return timer_; }

  void GetSkinData() override;
  void FitSkinSize(int& w, int& h) override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap* bitmap) override;

 protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  bool DoMouseWheel(TShiftState shift, int delta, POINT pos) override;

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(CM_WANTSPECIALKEY, CMWantSpecialKey)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(WM_SETFOCUS, WMSetFocus)
    KELNOR_MESSAGE(WM_KILLFOCUS, WMKillFocus)
    KELNOR_MESSAGE(CN_COMMAND, CNCommand))
  void CMEnabledChanged(TMessage& m);
  void CMWantSpecialKey(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void WMSetFocus(TMessage& m);
  void WMKillFocus(TMessage& m);
  void CNCommand(TMessage& m);

 private:
  void TimerTick(TObject*);
  void ButtonStep(int part);
  void UpdateHover(int x, int y);
  int PartAt(int x, int y) const;
  int Along(int x, int y) const { return kind_ == sbHorizontal ? x : y; }
  int ClampPosition(int value) const;
  void DrawDefaultPart(TCanvas* c, int part);
  void DrawSkinThumb(TBitmap* bitmap);

  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0;
  int smallChange_ = 1, largeChange_ = 1;
  bool both_ = false;
  int bothMarkerWidth_ = 0;
  AnsiString bothSkinDataName_ = "bothhscrollbar";
  AnsiString savedSkinDataName_;
  bool canFocused_ = false;
  // True while a click moves the focus to the bar.
  bool takingFocus_ = false;

  TskScrollBarPart parts_[3];
  RECT track_{};
  int travelStart_ = 0, travelEnd_ = 0, thumbOffset_ = 0;
  int activePart_ = ptNone, pressedPart_ = ptNone;
  int repeatMode_ = rmNone;
  bool firstTick_ = false;
  bool mouseDown_ = false;
  bool dragging_ = false;
  int pressCoord_ = 0, pressOffset_ = 0;
  POINT lastMouse_{};
  TskClockTimer* timer_;
  TskDataSkinScrollBarControl rec_{""};
  bool hasScrollRecord_ = false;
};

// ---- Speed button -------------------------------------------------------------------

// The images menu of a skinned form lives in a later part of the engine,
// which fills this hook in. Until then no menu has a selected item and a
// speed button shows its own image and caption.
class TskImagesMenuHook {
 public:
  virtual ~TskImagesMenuHook() = default;
  // True when menu has a selected item: its image list, image index and caption.
  virtual bool SelectedItem(TComponent* menu, TCustomImageList*& images, int& imageIndex, WideString& caption) = 0;
};
// The hook in force (null: none); the caller keeps it alive while set.
TskImagesMenuHook* ImagesMenuHook();
void SetImagesMenuHook(TskImagesMenuHook* hook);

enum TskButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

using TskButtonPaintEvent =
    TEvent<void(TObject* Sender, TCanvas* Canvas, RECT R, bool IsDown, bool IsMouseIn, bool& DrawDefault)>;

// A windowless tool button from the record "toolbutton" or a default look:
// glyph or image-list image and caption, groups, auto-repeat, flat mode,
// a hover morph and a frame animation.
class TskSkinSpeedButton : public TskGraphicSkinCustomControl {
  KELNOR_CLASS(TskSkinSpeedButton, TskGraphicSkinCustomControl)
 public:
  explicit TskSkinSpeedButton(TComponent* owner = nullptr);
  ~TskSkinSpeedButton() override;

  bool ShowCaption() const { return showCaption_; }
  void SetShowCaption(bool value);
  int WidthWithCaption() const { return widthWithCaption_; }
  void SetWidthWithCaption(int value) { widthWithCaption_ = value; }
  int WidthWithoutCaption() const { return widthWithoutCaption_; }
  void SetWidthWithoutCaption(int value) { widthWithoutCaption_ = value; }
  TBitmap* Glyph() const { return glyph_; }
  void SetGlyph(TBitmap* value);
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int value);
  TCustomImageList* ImageList() const { return imageList_; }
  void SetImageList(TCustomImageList* value);
  int ImageIndex() const { return imageIndex_; }
  void SetImageIndex(int value);
  TskButtonLayout Layout() const { return layout_; }
  void SetLayout(TskButtonLayout value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  int Spacing() const { return spacing_; }
  void SetSpacing(int value);
  bool Down() const { return down_; }
  void SetDown(bool value);
  int GroupIndex() const { return groupIndex_; }
  void SetGroupIndex(int value) { groupIndex_ = value; }
  bool AllowAllUp() const { return allowAllUp_; }
  void SetAllowAllUp(bool value) { allowAllUp_ = value; }
  bool Flat() const { return flat_; }
  void SetFlat(bool value);
  bool RepeatMode() const { return repeatMode_; }
  void SetRepeatMode(bool value) { repeatMode_ = value; }
  int RepeatInterval() const { return repeatInterval_; }
  void SetRepeatInterval(int value) { repeatInterval_ = value; }
  bool UseSkinSize() const { return useSkinSize_; }
  void SetUseSkinSize(bool value) { useSkinSize_ = value; }
  bool UseSkinFontColor() const { return useSkinFontColor_; }
  void SetUseSkinFontColor(bool value) { useSkinFontColor_ = value; }
  // The images menu whose selected item the button shows (published by the menu speed button).
  TComponent* SkinImagesMenu() const { return skinImagesMenu_; }
  void SetSkinImagesMenu(TComponent* value);
  bool UseImagesMenuImage() const { return useImagesMenuImage_; }
  void SetUseImagesMenuImage(bool value) { useImagesMenuImage_ = value; }
  bool UseImagesMenuCaption() const { return useImagesMenuCaption_; }
  void SetUseImagesMenuCaption(bool value) { useImagesMenuCaption_ = value; }
  TskButtonPaintEvent OnPaint;

  bool MouseInControl() const { return mouseIn_; }
  double MorphFactor() const { return morph_; }
  int AnimateFrame() const { return animFrame_; }
  // The timers (tests poll them): repeat, morph (20 ms), frame animation.
  TskClockTimer* RepeatTimer() const { return repeatTimer_; }
  TskClockTimer* MorphTimer() const { return morphTimer_; }
  TskClockTimer* AnimateTimer() const { return animTimer_; }

  void Click() override;
  void GetSkinData() override;
  void CreateControlDefaultImage(TBitmap* bitmap) override;
  void CreateControlSkinImage(TBitmap*) override {}
  void ChangeSkinData() override;
  void FitSkinSize(int& w, int& h) override;
  virtual void DrawButtonFace(TBitmap* picture, const RECT& source, bool isDown, bool isMouseIn);

 protected:
  void Paint() override;
  void Notification(TComponent* component, TOperation operation) override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void ActionChange(TObject* sender, bool checkDefaults) override;
  bool MorphingActive() const;
  bool InGroup() const { return groupIndex_ != 0; }
  bool PressedLook() const { return down_ && ((mouseIn_ && !InGroup()) || InGroup()); }

  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave)
    KELNOR_MESSAGE(CM_TEXTCHANGED, CMTextChanged)
    KELNOR_MESSAGE(CM_ENABLEDCHANGED, CMEnabledChanged)
    KELNOR_MESSAGE(CM_DIALOGCHAR, CMDialogChar))
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);
  void CMTextChanged(TMessage& m);
  void CMEnabledChanged(TMessage& m);
  void CMDialogChar(TMessage& m);

 protected:
  // Shared with the menu speed button, which draws its own faces.
  void RepeatTick(TObject*);
  void MorphTick(TObject*);
  void AnimateTick(TObject*);
  void HoverChange();
  void StartAnimation(int direction);
  void StopAnimation();
  RECT FrameRect(int frame) const;
  // Image and caption in rect: the images menu item, the image list image or the glyph frame.
  void DrawContent(TCanvas* canvas, const RECT& rect, const WideString& caption, bool isDown, bool isMouseIn);
  bool CallOnPaint(TCanvas* canvas, const RECT& rect, bool isDown, bool isMouseIn);
  void SetContentFont(TCanvas* canvas, bool isDown, bool isMouseIn);
  // The content straight onto the canvas, in rect when given.
  void PaintFlatContent(const RECT* rect = nullptr);
  WideString ShownCaption() { return showCaption_ ? WideCaption() : WideString(); }

  bool showCaption_ = true;
  int widthWithCaption_ = 0, widthWithoutCaption_ = 0;
  TBitmap* glyph_;
  int numGlyphs_ = 1;
  TCustomImageList* imageList_ = nullptr;
  int imageIndex_ = 0;
  TskButtonLayout layout_ = blGlyphLeft;
  int margin_ = -1;
  int spacing_ = 1;
  bool down_ = false;
  int groupIndex_ = 0;
  bool allowAllUp_ = false;
  bool flat_ = false;
  bool repeatMode_ = false;
  int repeatInterval_ = 100;
  bool useSkinSize_ = true;
  bool useSkinFontColor_ = true;
  TComponent* skinImagesMenu_ = nullptr;
  bool useImagesMenuImage_ = false;
  bool useImagesMenuCaption_ = false;

  bool mouseIn_ = false;
  bool held_ = false;
  bool secondPress_ = false;
  bool repeatFirst_ = false;
  double morph_ = 0.0;
  int animDirection_ = 0;  // 1 forwards, -1 backwards, 0 stopped
  int animFrame_ = 0;
  TskClockTimer* repeatTimer_;
  TskClockTimer* morphTimer_;
  TskClockTimer* animTimer_;
  // The copy of the button record.
  bool hasButtonRecord_ = false;
  AnsiString fontName_;
  int fontHeight_ = 0;
  TFontStyles fontStyle_ = 0;
  TColor fontColor_ = clBtnText, activeFontColor_ = clBtnText, downFontColor_ = clBtnText,
         disabledFontColor_ = clGray;
  bool morphing_ = false;
  TskMorphKind morphKind_ = mkDefault;
  RECT skinRect_{}, activeSkinRect_{}, downSkinRect_{}, disabledSkinRect_{}, animateSkinRect_{};
  int frameCount_ = 0, animateInterval_ = 0;
  RECT menuMarkerRect_{}, menuMarkerActiveRect_{}, menuMarkerDownRect_{}, menuMarkerFlatRect_{};
  TColor menuMarkerTransparentColor_ = clNone;
};

}  // namespace kelnor
