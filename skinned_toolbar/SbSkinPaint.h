// How a skinned part is drawn in each skin kind: the classic look, the
// visual-style services, or the current skin's table. The skin options'
// own painting operations live in SbSkinPaint.cpp next to the painters of
// the standard control parts, the item information record and the
// per-item font settings.
#pragma once

#include <cstdint>

#include "framework/graphics/Graphics.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

class TControl;
class TWinControl;

// Margins of a menu-style item, its image column and three gaps.
struct TSbMenuItemMetrics {
  int MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int ImageColumnSize = 0;
  int ImageGap = 0, TextGap = 0, RightGap = 0;
};

// The widths of drop-down arrows.
struct TSbMenuItemMargins {
  int ArrowWidth = 0;
  int ArrowMargin = 0;
  int SplitArrowWidth = 0;
};

// The painting record of an item.
#pragma pack(push, 1)
struct TSbMenuItemInfo {
  bool Enabled;
  bool HotTrack;
  bool Pushed;
  bool Checked;
  bool HasArrow;
  bool ImageShown;
  bool ImageOrCheckShown;
  SIZE ImageSize;
  SIZE RightImageSize;
  bool IsDesigning;
  bool IsOnMenuBar;
  bool IsOnToolBoxPopup;
  bool ThemeHandlesOpen;
  bool IsSplit;
  bool IsSunkenCaption;
  bool IsVertical;
  TSbMenuItemMetrics MenuMargins;
  uint8_t ComboPart;
  RECT ComboRect;
  TSbSkinStatesType ComboState;
  bool ToolbarStyle;
  TSbSkinStatesType State;
  uint8_t SkinType;
};
#pragma pack(pop)

// A visual-style element: theme class, part and state.
struct TSbThemedElement {
  const wchar_t* ClassName = nullptr;
  int Part = 0;
  int State = 0;
};

// The element that draws a component; false where the component has none.
bool GetThemedElementDetails(TSbSkinComponentsType component, bool enabled, bool pushed, bool hot, bool checked,
                             bool extra1, bool extra2, bool extra3, TSbThemedElement& element);
bool GetThemedStateElementDetails(TSbSkinComponentsType component, TSbSkinStatesType state,
                                  TSbThemedElement& element);
void PaintThemedElement(TCanvas* canvas, const RECT& r, const TSbThemedElement& element);
void PaintThemedComponent(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component, bool enabled,
                          bool pushed, bool hot, bool checked, bool extra1 = false, bool extra2 = false,
                          bool extra3 = false);
SIZE GetThemePartSizeOf(TCanvas* canvas, const TSbThemedElement& element);
// Leaves color alone when the style defines no text colour.
void GetThemedTextColor(const TSbThemedElement& element, TColor& color);
// Releases the cached theme handles (a theme change or shutdown).
void CloseSkinThemeHandles();

// Fills r with the body of the skin type (0..10), exchanging the
// horizontal and vertical variants when vertical is asked for.
void PaintSkinBody(TCanvas* canvas, const RECT& r, const TSbSkinOptionEntry* body, bool vertical);

enum TSbCheckState { sbcsUnchecked, sbcsChecked, sbcsGrayed };

void PaintSkinnedButtonFrame(TCanvas* canvas, const RECT& r, bool enabled, bool isDefault, bool focused,
                             bool checked, bool hot, bool pushed);
void PaintSkinnedCheckBox(TCanvas* canvas, const RECT& r, bool enabled, bool pushed, bool hot,
                          TSbCheckState state);
void PaintSkinnedRadioButton(TCanvas* canvas, const RECT& r, bool enabled, bool pushed, bool hot, bool checked);
void PaintSkinnedEditFrame(TCanvas* canvas, const RECT& r, bool enabled, bool singleRing, bool excludeInside,
                           bool hot);
void PaintControlBorder(TWinControl* control, bool hot, bool singleRing, bool fillWithControlColor);
void PaintListItemBackground(TCanvas* canvas, const RECT& r, bool selected, bool borders, bool squareCorners,
                             bool focusRect, bool hot);
// comboPart: 0 none, 1 drop-down arrow, 2 split item, 3 arrow half.
void PaintToolbarItemBackground(TCanvas* canvas, const RECT& r, TSbSkinStatesType state, int comboPart);
void PaintHintBackground(TCanvas* canvas, const RECT& r);
// The parent's background behind the control. False when one of the
// parent's draw handlers freed the control meanwhile (with its parent or
// its form): nothing of it is to be read then.
bool DrawParentBackground(TControl* control, HDC dc, const RECT& r);

// Font adjustments of one item: colour, face, size in per cent, style.
class TSbFontSettings : public TPersistent {
  KELNOR_CLASS(TSbFontSettings, TPersistent)
 public:
  TSbFontSettings() = default;
  TColor Color() const { return color_; }
  void SetColor(TColor v);
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& v);
  // 25 to 1000 per cent.
  int Size() const { return size_; }
  void SetSize(int v);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles v);
  void Apply(TFont* font) const;
  void Assign(TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  void Changed();
  TColor color_ = clNone;
  AnsiString name_;
  int size_ = 100;
  TFontStyles style_ = 0;
};

}  // namespace kelnor
