// The skin routines of skinned page controls and tab controls: the re-skin,
// the skinned tab scroller that replaces the platform's, and the painter of
// a skinned tab control's page area behind its children. A skinned page or
// tab control keeps a TskSkinTabState and answers TskSkinTabHost, by which
// the routines and the background painting find that state.
#pragma once

#include "framework/ui/ComCtrls.h"
#include "framework/ui/ImgList.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skin/data/SkinData.h"

namespace kelnor {

enum TskTabPosition { tpTop, tpBottom, tpLeft, tpRight };

// The copy of a skin's "tab" record that a control works from.
struct TskTabSkinCopy {
  TBitmap* Picture = nullptr;  // not owned
  RECT SkinRect{}, ClRect{}, TabRect{}, ActiveTabRect{}, FocusTabRect{}, MouseInTabRect{}, TabsBgRect{};
  POINT LTPoint{}, RTPoint{}, LBPoint{}, RBPoint{};
  int TabLeftOffset = 0, TabRightOffset = 0;
  AnsiString FontName;
  int FontHeight = 0;
  TFontStyles FontStyle = 0;
  TColor FontColor = clBtnText, ActiveFontColor = clBtnText, FocusFontColor = clBtnText, MouseInFontColor = clBtnText;
  AnsiString UpDown;
  int BgPictureIndex = -1;
  bool TabStretchEffect = false, ShowFocus = false;
  int FocusOffsetX = 0, FocusOffsetY = 0;
  bool LeftStretch = false, TopStretch = false, RightStretch = false, BottomStretch = false;
  bool StretchEffect = false;
  TskStretchType StretchType = stFull;
  RECT CloseButtonRect{}, CloseButtonActiveRect{}, CloseButtonDownRect{};
  bool ButtonTransparent = false;
  TColor ButtonTransparentColor = clNone;
};

// The state a skinned page or tab control keeps, with its copy of the record.
struct TskSkinTabState : TskTabSkinCopy {
  // The tab geometry the platform control is given.
  TskTabPosition TabPosition = tpTop;
  int TabWidth = 0, TabHeight = 0;  // 0: automatic
  TskSkinData* SkinData = nullptr;  // not owned
  AnsiString SkinDataName = "tab";
  int SkinRecordIndex = -1;
  TFont* DefaultFont = nullptr;  // not owned
  bool UseSkinFont = true;
  int DefaultTabHeight = 20;
  // Close buttons in the tabs: the room each tab keeps for one is carried
  // by the width (tabs at the top or bottom) or height of this image list.
  bool CloseButtonsShown = false;
  TCustomImageList* TabImages = nullptr;  // not owned
  int CloseButtonExtra = 0;               // the room currently added
  // The skinned scroller, owned by the control; none while all tabs show.
  TskSkinUpDown* TabScroller = nullptr;
  bool NoTabScroller = false;  // page control: make no scroller
};

// What a skinned page control or tab control answers.
class TskSkinTabHost {
 public:
  virtual ~TskSkinTabHost() = default;
  virtual TskSkinTabState& SkinTabState() = 0;
};

// Looks the record up and takes its copy.
void ReadTabSkinData(TskSkinTabState& state);
// The room a tab keeps for its close button.
int CloseButtonExtra(const TskSkinTabState& state);
void ReskinSkinPageControl(TPageControl* control, TskSkinTabState& state);
void ReskinSkinTabControl(TTabControl* control, TskSkinTabState& state);
// The platform's rectangle of tab i (the first tab of one row one pixel narrower at the left).
RECT GetTabItemRect(TCustomTabControl* control, int i);
// Tabs not wholly shown, and those of them scrolled out to the left.
int HiddenTabCount(TCustomTabControl* control, const TskSkinTabState& state);
int HiddenLeftTabCount(TCustomTabControl* control, const TskSkinTabState& state);
// Replaces the platform's scroller by the skinned one, made or freed as tabs hide.
void CheckTabScroller(TCustomTabControl* control, TskSkinTabState& state);
void CreateTabScroller(TCustomTabControl* control, TskSkinTabState& state);
void TabScrollerChange(TCustomTabControl* control, TskSkinTabState& state);
// Fills the skinned tab control's area behind its children.
void DrawTabSheetBackground(TTabControl* control, HDC dc);

// Lets the painting of a parent's background use DrawTabSheetBackground
// for skinned tab controls.
void InstallTabSheetBackgroundHook();
void RemoveTabSheetBackgroundHook();
// The unit's start (the hook installed) and stop.
void RegisterSkinTabsUnit();

}  // namespace kelnor
