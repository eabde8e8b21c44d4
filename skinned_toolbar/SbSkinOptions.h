// One skin: colours and fill styles for every visual part (component) of
// the skinned controls in each interaction state, plus a few global
// settings; and the ini-style skin text it is read from and written to.
#pragma once

#include <cstdint>

#include "framework/base/IniFiles.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

enum TSbSkinStatesType : uint8_t {
  sknsNormal,
  sknsDisabled,
  sknsHotTrack,
  sknsPushed,
  sknsChecked,
  sknsCheckedAndHotTrack
};
constexpr int SbSkinStateCount = 6;
// A set of states: bit n stands for state n.
using TSbSkinStates = unsigned;
constexpr TSbSkinStates SkinStateBit(TSbSkinStatesType s) { return 1u << s; }
constexpr TSbSkinStates sknsAllStates = 0x3F;

// The skinned parts, in the order of the skin text's sections.
enum TSbSkinComponentsType : uint8_t {
  skncDock,
  skncDockablePanel,
  skncDockablePanelTitleBar,
  skncGutter,
  skncMenuBar,
  skncOpenToolbarItem,
  skncPanel,
  skncPopup,
  skncSeparator,
  skncSplitter,
  skncStatusBar,
  skncStatusBarGrip,
  skncTabBackground,
  skncTabToolbar,
  skncToolbar,
  skncToolbarGrip,
  skncWindow,
  skncWindowTitleBar,
  skncMenuBarItem,
  skncMenuItem,
  skncToolbarItem,
  skncButton,
  skncCheckBox,
  skncEditButton,
  skncEditFrame,
  skncHeader,
  skncLabel,
  skncListItem,
  skncProgressBar,
  skncRadioButton,
  skncTab,
  skncTrackBar,
  skncTrackBarButton
};
constexpr int SbSkinComponentCount = 33;

struct TSbSkinComponentsIdentEntry {
  const char* Name;
  TSbSkinStates States;
};
extern const TSbSkinComponentsIdentEntry SkinComponentsIdent[SbSkinComponentCount];
// "Normal", "Disabled", ... as the skin text spells them.
const char* SkinStateName(TSbSkinStatesType state);
// The component of a section name (case ignored); false when none.
bool FindSkinComponent(const AnsiString& name, TSbSkinComponentsType& component);

// The 52 named colours of the skin text (the 20 standard colours, then
// the system colours with clDefault and clNone among them), in table order.
int SkinColorNameCount();
const char* SkinColorNameAt(int index, TColor& color);
// Colour text of the skin format: a name of its 52-name table, else "$"
// and eight upper-case hexadecimal digits.
AnsiString SkinColorToString(TColor color);
// A table name (case ignored) or a decimal or "$"/"0x" hexadecimal integer.
bool TrySkinStringToColor(const AnsiString& text, TColor& color);
// As TrySkinStringToColor; raises EConvertError for anything else.
TColor SkinStringToColor(const AnsiString& text);

// One fill (body) or border description.
class TSbSkinOptionEntry : public TPersistent {
  KELNOR_CLASS(TSbSkinOptionEntry, TPersistent)
 public:
  TSbSkinOptionEntry() { Reset(); }

  int SkinType() const { return skinType_; }
  void SetSkinType(int v) { skinType_ = v; }
  TColor Color1() const { return colors_[0]; }
  TColor Color2() const { return colors_[1]; }
  TColor Color3() const { return colors_[2]; }
  TColor Color4() const { return colors_[3]; }
  void SetColor1(TColor c) { colors_[0] = c; }
  void SetColor2(TColor c) { colors_[1] = c; }
  void SetColor3(TColor c) { colors_[2] = c; }
  void SetColor4(TColor c) { colors_[3] = c; }
  // Colour 1 to 4 by index 0 to 3.
  TColor Color(int i) const { return colors_[i]; }
  void SetColor(int i, TColor c) { colors_[i] = c; }
  // All five values at once.
  void Fill(int skinType, TColor c1, TColor c2 = clNone, TColor c3 = clNone, TColor c4 = clNone);

  // Skin type 0 and every colour clNone.
  void Reset();
  // All four colours clNone (the skin type is not looked at).
  bool IsEmpty() const;
  bool IsEqual(const TSbSkinOptionEntry& other) const;
  // Every colour that is not clNone becomes its RGB value with amount added
  // to each channel, clamped.
  void Lighten(int amount);
  void Assign(TPersistent* source) override;

 private:
  int skinType_ = 0;
  TColor colors_[4];
};

// The look of one component in one state.
class TSbSkinOptionCategory : public TPersistent {
  KELNOR_CLASS(TSbSkinOptionCategory, TPersistent)
 public:
  TSbSkinOptionCategory();
  ~TSbSkinOptionCategory() override;
  TSbSkinOptionCategory(const TSbSkinOptionCategory&) = delete;
  TSbSkinOptionCategory& operator=(const TSbSkinOptionCategory&) = delete;

  TSbSkinOptionEntry* Body() const { return body_; }
  TSbSkinOptionEntry* Borders() const { return borders_; }
  TColor TextColor() const { return textColor_; }
  void SetTextColor(TColor c) { textColor_ = c; }
  void Reset();
  bool IsEmpty() const;
  void Assign(TPersistent* source) override;

 private:
  TSbSkinOptionEntry* body_;
  TSbSkinOptionEntry* borders_;
  TColor textColor_ = clNone;
};

struct TSbMenuItemMetrics;
struct TSbMenuItemMargins;

enum TSbSquareSide : unsigned { sqsLeft = 1, sqsTop = 2, sqsRight = 4, sqsBottom = 8 };
using TSbSquareSides = unsigned;
constexpr TSbSquareSides sqsAll = 15;

// One skin. A plain instance is the default skin, named "Default"; the
// built-in skins derive from it and fill the table in FillOptions. Make
// skins through CreateSkinOptions, which runs FillOptions once the object
// is complete.
class TSbSkinOptions : public TPersistent {
  KELNOR_CLASS(TSbSkinOptions, TPersistent)
 public:
  TSbSkinOptions();
  ~TSbSkinOptions() override;
  TSbSkinOptions(const TSbSkinOptions&) = delete;
  TSbSkinOptions& operator=(const TSbSkinOptions&) = delete;

  // Fills the skin's table; the default skin leaves it empty.
  virtual void FillOptions() {}
  void LoadFromText(TStrings* lines);
  void SaveToText(TStrings* lines);
  void SaveToIniFile(TCustomIniFile* ini);

  // Skin painting: see SbSkinPaint.cpp.
  virtual void GetMenuItemMargins(TSbMenuItemMargins& margins);
  virtual void GetMenuItemMetrics(TCanvas* canvas, int imageSize, TSbMenuItemMetrics& metrics);
  virtual TColor GetTextColor(TSbSkinComponentsType component, TSbSkinStatesType state);
  virtual void PaintComponentBackground(TCanvas* canvas, const RECT& r, TSbSkinComponentsType component,
                                        TSbSkinStatesType state, bool background, bool borders,
                                        bool vertical = false, TSbSquareSides squareSides = 0);
  virtual void PaintCheckMark(TCanvas* canvas, const RECT& r, bool checked, bool indeterminate, bool inMenu,
                              TSbSkinStatesType state);
  virtual void PaintRadioMark(TCanvas* canvas, const RECT& r, bool checked, bool inMenu, TSbSkinStatesType state);
  virtual void PaintWindowFrame(TCanvas* canvas, const RECT& r, bool active, bool withBody, int ringCount);

  // Single-state components answer their Normal category for every state.
  TSbSkinOptionCategory* Options(TSbSkinComponentsType component, TSbSkinStatesType state) const;
  TSbSkinOptionCategory* NormalOptions(TSbSkinComponentsType component) const {
    return options_[component][sknsNormal];
  }
  void CopyOptions(TSbSkinComponentsType from, TSbSkinComponentsType to);
  // Runs the manager's broadcast when this object is the current skin.
  void BroadcastIfCurrent();

  static TSbSkinStatesType GetState(bool enabled, bool pushed, bool hot, bool checked);
  static void GetStateFlags(TSbSkinStatesType state, bool& enabled, bool& pushed, bool& hot, bool& checked);

  bool UseOfficeIcons() const;
  bool UseOfficeMenu() const;
  bool UseOfficeStatusBar() const;
  bool HasOpenToolbarItemLook() const;
  int EffectiveFloatingBorderSize() const;

  TColor ColorBtnFace() const { return colorBtnFace_; }
  void SetColorBtnFace(TColor c) { colorBtnFace_ = c; }
  int FloatingWindowBorderSize() const { return floatingWindowBorderSize_; }
  // Clamped to 0..4.
  void SetFloatingWindowBorderSize(int v);
  bool OfficeIcons() const { return officeIcons_; }
  void SetOfficeIcons(bool v) { officeIcons_ = v; }
  bool OfficeMenu() const { return officeMenu_; }
  void SetOfficeMenu(bool v) { officeMenu_ = v; }
  bool OfficeStatusBar() const { return officeStatusBar_; }
  void SetOfficeStatusBar(bool v) { officeStatusBar_ = v; }
  const AnsiString& SkinAuthor() const { return skinAuthor_; }
  void SetSkinAuthor(const AnsiString& v) { skinAuthor_ = v; }
  const AnsiString& SkinName() const { return skinName_; }
  void SetSkinName(const AnsiString& v) { skinName_ = v; }

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  TColor colorBtnFace_ = clBtnFace;
  int floatingWindowBorderSize_ = 4;
  TSbSkinOptionCategory* options_[SbSkinComponentCount][SbSkinStateCount];
  bool officeIcons_ = false;
  bool officeMenu_ = false;
  bool officeStatusBar_ = false;
  AnsiString skinAuthor_;
  AnsiString skinName_ = "Default";
};

// A new skin of the class (TSbSkinOptions or a descendant) with its table
// filled.
TSbSkinOptions* CreateSkinOptions(TClass skinClass);

}  // namespace kelnor
