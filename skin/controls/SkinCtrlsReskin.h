// The re-skin routines of further kinds of skinned controls that do not
// derive from the skinned bases: labels, splitter, control bar, list view,
// button and bevel. A control class of such a kind keeps the state of its
// kind beside itself and hands both to its routine when the skin changes;
// the routine reads the record named by SkinDataName and sets the state.
#pragma once

#include <functional>

#include "framework/ui/ComCtrls.h"
#include "skin/controls/SkinCtrls.h"

namespace kelnor {

// What every routine looks the record up with.
struct TskReskinState {
  TskSkinData* SkinData = nullptr;  // not owned
  AnsiString SkinDataName;
  int SkinRecordIndex = -1;
};

// The record index for the state: -1 without skin data, with an empty skin
// or without a record of that name.
int LookUpReskinRecord(TskReskinState& state);

struct TskStdLabelState : TskReskinState {
  AnsiString FontName;
  int FontHeight = 0;
  TFontStyles FontStyle = 0;
  TColor FontColor = clWindowText, ActiveFontColor = clWindowText;
  // The label's bounds adjustment, run after the re-skin when it sizes itself.
  std::function<void()> AdjustBounds;
};
// The four label kinds; the first three change nothing without a record.
void ReskinStdLabelControl1(TControl* label, TskStdLabelState& state);
void ReskinStdLabelControl2(TControl* label, TskStdLabelState& state);
void ReskinStdLabelControl3(TControl* label, TskStdLabelState& state);
void ReskinStdLabelControl4(TControl* label, TskStdLabelState& state);

struct TskSplitterState : TskReskinState {
  TskSkinGeometry Geometry;  // picture, skin rectangle, corner points, stretch effect
  RECT GripperRect{};
  bool GripperTransparent = false;
  TColor GripperTransparentColor = clNone;
  bool UseDefaultSize = false;
  int DefaultSize = 0;  // its thickness without a record
};
// Top or bottom aligned: the height follows the picture; otherwise the width.
void ReskinSplitterControl(TControl* splitter, TskSplitterState& state);

struct TskControlBarState : TskReskinState {
  TskSkinGeometry Geometry;
  RECT ItemRect{};
  int BgPictureIndex = -1;
  RECT HGripRect{}, VGripRect{};
  int GripOffset1 = 0, GripOffset2 = 0;
  bool ItemStretchEffect = false;
  int ItemOffset1 = 0, ItemOffset2 = 0;
  bool ItemTransparent = false;
  TColor ItemTransparentColor = clNone;
  bool GripTransparent = false;
  TColor GripTransparentColor = clNone;
  bool NoRecord = true;
  // A bar whose window must be made anew for a new skin.
  bool RecreateOnReskin = false;
};
void ReskinControlBar(TWinControl* bar, TskControlBarState& state);

struct TskListViewState : TskReskinState {
  TFont* DefaultFont = nullptr;  // not owned
  TColor DefaultColor = clWindow;
  bool UseSkinFont = true;
  TskSkinScrollBar* VScrollBar = nullptr;  // not owned, may be none
  TskSkinScrollBar* HScrollBar = nullptr;
  // The list view is being updated itself: the bars wait.
  bool Updating = false;
  // Set while the routine changes a bar's visibility, so that the list view
  // can ignore its own reaction to that.
  bool ChangingScrollBars = false;
  TColor FontColor = clWindowText, BgColor = clWindow;
};
void ReskinListViewControl(TCustomListView* listView, TskListViewState& state);
// The bars follow the list view's own scroll state by its view style.
void UpdateListViewScrollBars(TCustomListView* listView, TskListViewState& state);

struct TskButtonState : TskReskinState {
  TskSkinGeometry Geometry;
  AnsiString FontName;
  int FontHeight = 0;
  TFontStyles FontStyle = 0;
  TColor FontColor = clBtnText, ActiveFontColor = clBtnText, DownFontColor = clBtnText;
  RECT ActiveSkinRect{}, DownSkinRect{};
  int DefaultHeight = 0;  // 0: none
};
void ReskinButtonControl(TControl* button, TskButtonState& state);

struct TskBevelState : TskReskinState {
  TColor LightColor = clBtnHighlight, DarkColor = clBtnShadow;
};
void ReskinBevelControl(TControl* bevel, TskBevelState& state);

}  // namespace kelnor
