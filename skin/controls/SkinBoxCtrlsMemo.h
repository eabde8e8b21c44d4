// The re-skin of skinned multi-line edits. A memo class that takes its look
// from a skin keeps a TskSkinMemoState beside itself and hands both to these
// routines when the skin changes.
#pragma once

#include "framework/ui/StdCtrls.h"
#include "skin/controls/SkinCtrls.h"

namespace kelnor {

// What the re-skin reads and writes of a skinned memo besides the memo.
struct TskSkinMemoState {
  TskSkinData* SkinData = nullptr;  // not owned
  AnsiString SkinDataName = "memo";
  int SkinRecordIndex = -1;
  TFont* DefaultFont = nullptr;  // not owned; the look without a record
  bool UseSkinFont = true;
  bool UseSkinFontColor = true;
  TskSkinScrollBar* VScrollBar = nullptr;  // not owned, may be none
  TskSkinScrollBar* HScrollBar = nullptr;

  // The copy of the "memo" record.
  AnsiString FontName;
  int FontHeight = 0;
  TFontStyles FontStyle = 0;
  TColor FontColor = clWindowText, ActiveFontColor = clWindowText;
  TColor BgColor = clWindow, ActiveBgColor = clWindow;
  // Framed memo only: the frame's picture and geometry.
  TBitmap* SkinPicture = nullptr;  // not owned
  RECT SkinRect{}, ActiveSkinRect{};
  POINT LTPoint{}, RTPoint{}, LBPoint{}, RBPoint{};
  RECT ClRect{};
  bool LeftStretch = false, TopStretch = false, RightStretch = false, BottomStretch = false;
  bool StretchEffect = false;
  TskStretchType StretchType = stFull;
  // A flat frame leaves the text closer to the edges.
  bool FlatFrame = false;
  // The formatting rectangle last given to the memo.
  RECT FormatRect{};
};

// A memo that draws its own skinned frame: record, font, colour, scroll
// bars and the text's formatting rectangle.
void ReskinEditControl(TCustomMemo* memo, TskSkinMemoState& state);
// A memo without a frame of its own: record, font, colour and scroll bars.
void ReskinMemoControl(TCustomMemo* memo, TskSkinMemoState& state);

}  // namespace kelnor
