// The skin description model: the value syntax of a skin description text,
// the records read from it (one class per control kind and per object
// kind, and the fixed sections), and the resource strings of a skin.
//
// Records are table driven. Each record class lists the keys it adds to its
// parent as a table of key descriptors in writing order (key name, the field
// it fills, its reading default); the value type comes from the field's C++
// type. The constructor gives every field its default from the table,
// LoadFromIni reads the parent's keys and then its own, SaveToIni writes
// them the same way. A class whose reading order differs from its writing
// order passes a few moves ("read this key before that one"); rules that
// follow a read (clamps, copies, forced values) sit in the class's own
// LoadFromIni after the table read.
#pragma once

#include <cstdint>
#include <span>
#include <type_traits>

#include "framework/base/Collection.h"
#include "framework/base/IniFiles.h"
#include "framework/base/List.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

// ---- Value types ----------------------------------------------------------

enum TskStretchType : uint8_t { stFull, stHorz, stVert };
enum TskMorphKind : uint8_t {
  mkDefault, mkGradient, mkLeftGradient, mkRightGradient, mkLeftSlide, mkRightSlide, mkPush
};
enum TskInactiveEffect : uint8_t { ieBrightness, ieDarkness, ieGrayScale, ieNoise, ieSplitBlur, ieInvert };
enum TskFramesPlacement : uint8_t { fpHorizontal, fpVertical };
enum TskRegulatorKind : uint8_t { rkRound, rkHorizontal, rkVertical };
enum TskGaugeKind : uint8_t { gkHorizontal, gkVertical };
// The caption-button commands of standard buttons and animations.
enum TskStdCommand : uint8_t { cmClose, cmMaximize, cmMinimize, cmSysMenu, cmDefault, cmRollUp, cmMinimizeToTray };

// Rect "l,t,r,b" and point "x,y": digits are collected per comma-separated
// field and every other character is dropped (so "-5" reads as 5). A field
// without digits or beyond 32 bits raises EConvertError; numbers after the
// fourth (second) field are ignored.
RECT ParseSkinRect(const AnsiString& text);
POINT ParseSkinPoint(const AnsiString& text);

RECT ReadSkinRect(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
POINT ReadSkinPoint(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
// True only for the integer 1.
bool ReadSkinBool(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
TFontStyles ReadSkinFontStyle(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
TAlignment ReadSkinAlignment(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
TskStretchType ReadStretchType(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
TskMorphKind ReadMorphKind(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
TskInactiveEffect ReadInactiveEffect(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key);
// Append to list (not cleared first): "<key>linecount" lines "<key>line<i>".
void ReadSkinLines(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TStrings* list);
// Append to list: "<key>count" names under the bare keys "0", "1", ...
void ReadSkinNameList(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TStrings* list);

// A count of a description drives a loop that makes an entry (a line, a
// name, an area, a record) per step, present in the file or not. No count
// may exceed this, and while a skin loads (TSkinCountBudget) all counts
// together may not exceed the lines the description holds: every entry a
// writer writes has a line of its own.
constexpr int kMaxSkinListCount = 10000;
// The description of a packed skin holds at most this many bytes.
constexpr int64_t kMaxSkinDescriptionBytes = 4 << 20;
// A compressed skin inflates to at most this many bytes.
constexpr int64_t kMaxPackedSkinBytes = 64 << 20;
// A packed skin holds at most this many active pictures: each is a bitmap
// with a handle and memory of its own, however few its pixels.
constexpr int kMaxSkinActivePictures = 1000;

// The count read under section/key, checked: a negative count reads as 0;
// one beyond kMaxSkinListCount or beyond what is left of the load's budget
// raises EConvertError, which ends the load like a malformed value.
int CheckedSkinCount(int count, const AnsiString& section, const AnsiString& key);

// While it lives, counts on this thread are charged to a budget of entries.
class TSkinCountBudget {
 public:
  explicit TSkinCountBudget(int64_t entries);
  ~TSkinCountBudget();
  TSkinCountBudget(const TSkinCountBudget&) = delete;
  TSkinCountBudget& operator=(const TSkinCountBudget&) = delete;

 private:
  int64_t left_;
  TSkinCountBudget* outer_;
  friend int CheckedSkinCount(int, const AnsiString&, const AnsiString&);
};

void WriteSkinRect(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, const RECT& value);
void WriteSkinPoint(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, const POINT& value);
void WriteSkinBool(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, bool value);
void WriteSkinFontStyle(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TFontStyles value);
void WriteSkinAlignment(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TAlignment value);
void WriteStretchType(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TskStretchType value);
void WriteMorphKind(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TskMorphKind value);
void WriteSkinLines(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TStrings* list);

// A skin description has the sections VERSION, PICTURES, FORMINFO,
// SKINOBJECTS and SKINCONTROLS.
bool IsSkinIniFile(TCustomIniFile* ini);

// ---- Key tables -----------------------------------------------------------

enum class TskKeyType : uint8_t {
  Integer,  // also colours: both are read and written as decimal integers
  Boolean, Rect, Point, Text, FontStyle, Alignment, StretchType, MorphKind, InactiveEffect,
  FramesPlacement, RegulatorKind, GaugeKind, Command, Lines,
};

// One key of a record: its name, value type, the field it fills and the
// reading default (integers, booleans and enumeration values in Default,
// texts in Text).
struct TskKeyDesc {
  const char* Key;
  TskKeyType Type;
  void* (*Field)(void* record);
  int Default;
  const char* Text;
};

// "Read Key just before Before": how a class's reading order differs from
// the writing order of its table.
struct TskReadMove {
  const char* Key;
  const char* Before;
};

namespace detail {
template <class T> struct SkinKeyTypeOf;
template <> struct SkinKeyTypeOf<int> { static constexpr TskKeyType value = TskKeyType::Integer; };
template <> struct SkinKeyTypeOf<bool> { static constexpr TskKeyType value = TskKeyType::Boolean; };
template <> struct SkinKeyTypeOf<RECT> { static constexpr TskKeyType value = TskKeyType::Rect; };
template <> struct SkinKeyTypeOf<POINT> { static constexpr TskKeyType value = TskKeyType::Point; };
template <> struct SkinKeyTypeOf<AnsiString> { static constexpr TskKeyType value = TskKeyType::Text; };
template <> struct SkinKeyTypeOf<TFontStyles> { static constexpr TskKeyType value = TskKeyType::FontStyle; };
template <> struct SkinKeyTypeOf<TAlignment> { static constexpr TskKeyType value = TskKeyType::Alignment; };
template <> struct SkinKeyTypeOf<TskStretchType> { static constexpr TskKeyType value = TskKeyType::StretchType; };
template <> struct SkinKeyTypeOf<TskMorphKind> { static constexpr TskKeyType value = TskKeyType::MorphKind; };
template <> struct SkinKeyTypeOf<TskInactiveEffect> { static constexpr TskKeyType value = TskKeyType::InactiveEffect; };
template <> struct SkinKeyTypeOf<TskFramesPlacement> {
  static constexpr TskKeyType value = TskKeyType::FramesPlacement;
};
template <> struct SkinKeyTypeOf<TskRegulatorKind> { static constexpr TskKeyType value = TskKeyType::RegulatorKind; };
template <> struct SkinKeyTypeOf<TskGaugeKind> { static constexpr TskKeyType value = TskKeyType::GaugeKind; };
template <> struct SkinKeyTypeOf<TskStdCommand> { static constexpr TskKeyType value = TskKeyType::Command; };
template <> struct SkinKeyTypeOf<TStringList*> { static constexpr TskKeyType value = TskKeyType::Lines; };

template <class M> struct SkinMember;
template <class C, class T> struct SkinMember<T C::*> {
  using Class = C;
  using Type = T;
};
template <auto M>
void* SkinFieldOf(void* record) {
  return &(static_cast<typename SkinMember<decltype(M)>::Class*>(record)->*M);
}
}  // namespace detail

// A key descriptor for field M; the key's type follows the field's type.
template <auto M>
constexpr TskKeyDesc Key(const char* key, int def = 0) {
  return {key, detail::SkinKeyTypeOf<typename detail::SkinMember<decltype(M)>::Type>::value, &detail::SkinFieldOf<M>,
          def, ""};
}
template <auto M>
constexpr TskKeyDesc Key(const char* key, const char* def) {
  static_assert(std::is_same_v<typename detail::SkinMember<decltype(M)>::Type, AnsiString>);
  return {key, TskKeyType::Text, &detail::SkinFieldOf<M>, 0, def};
}

// Every field of the table gets its default (a lines list is made or cleared).
void SkinKeysDefault(void* record, std::span<const TskKeyDesc> keys);
// Reads the keys of section in table order, changed by moves.
void SkinKeysRead(void* record, TCustomIniFile* ini, const AnsiString& section, std::span<const TskKeyDesc> keys,
                  std::span<const TskReadMove> moves = {});
// Writes the keys of section in table order.
void SkinKeysWrite(void* record, TCustomIniFile* ini, const AnsiString& section, std::span<const TskKeyDesc> keys);
// Frees the lists that SkinKeysDefault made.
void SkinKeysFree(void* record, std::span<const TskKeyDesc> keys);

// Declares a record class's constructor, reading, writing and key table.
#define KELNOR_SKIN_RECORD(Cls, Parent)                  \
  KELNOR_CLASS(Cls, Parent)                              \
 public:                                                 \
  explicit Cls(const AnsiString& name);                  \
  void LoadFromIni(TCustomIniFile* ini) override;        \
  void SaveToIni(TCustomIniFile* ini) override;          \
  static std::span<const TskKeyDesc> OwnKeys();          \
                                                         \
 private:

// ---- Control records --------------------------------------------------------

// The base of the records of the SKINCONTROLS list.
class TskDataSkinControl : public TObject {
  KELNOR_CLASS(TskDataSkinControl, TObject)
 public:
  explicit TskDataSkinControl(const AnsiString& name);
  // Reads the section named RecordName; descendants read their parent's keys first.
  virtual void LoadFromIni(TCustomIniFile* ini);
  // Erases the section, then writes the keys, parents first.
  virtual void SaveToIni(TCustomIniFile* ini);
  static std::span<const TskKeyDesc> OwnKeys();

  AnsiString RecordName;
  int PictureIndex{};
  int MaskPictureIndex{};
  RECT SkinRect{};
  int CursorIndex{};
};

// A control picture composed of nine pieces.
class TskDataSkinCustomControl : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinCustomControl, TskDataSkinControl)
 public:
  POINT LeftTopPoint{};
  POINT RightTopPoint{};
  POINT LeftBottomPoint{};
  POINT RightBottomPoint{};
  RECT ClientRect{};
  bool StretchEffect{};
  bool LeftStretch{};
  bool TopStretch{};
  bool RightStretch{};
  bool BottomStretch{};
  TskStretchType StretchType{};
};

// The records of pictures made of frames.
class TskDataSkinFrameControl : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinFrameControl, TskDataSkinControl)
 public:
  int FramesCount{};
  TskFramesPlacement FramesPlacement{};
};

// "bevel"
class TskDataSkinBevel : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinBevel, TskDataSkinControl)
 public:
  TColor LightColor{};
  TColor DarkColor{};
};

// "slider"
class TskDataSkinSlider : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinSlider, TskDataSkinControl)
 public:
  TColor BgColor{};
  RECT HRulerRect{};
  RECT HThumbRect{};
  RECT VRulerRect{};
  RECT VThumbRect{};
  int EdgeSize{};
  TColor PointsColor{};
};

// "treeview"
class TskDataSkinTreeView : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinTreeView, TskDataSkinControl)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor BgColor{};
};

// "listview"
class TskDataSkinListView : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinListView, TskDataSkinControl)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor BgColor{};
};

// "richedit"
class TskDataSkinRichEdit : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinRichEdit, TskDataSkinControl)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor BgColor{};
};

// "stdlabel"
class TskDataSkinStdLabelControl : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinStdLabelControl, TskDataSkinControl)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
};

// "mainmenubar"
class TskDataSkinMainMenuBar : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinMainMenuBar, TskDataSkinControl)
 public:
  RECT ItemsRect{};
  AnsiString MenuBarItem{};
  AnsiString CloseButton{};
  AnsiString MinButton{};
  AnsiString MaxButton{};
  AnsiString SysMenuButton{};
  TColor TrackMarkColor{};
  TColor TrackMarkActiveColor{};
  bool StretchEffect{};
  bool ItemTransparent{};
};

// "tab"
class TskDataSkinTabControl : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinTabControl, TskDataSkinControl)
 public:
  RECT TabRect{};
  RECT ActiveTabRect{};
  RECT FocusTabRect{};
  RECT MouseInTabRect{};
  RECT ClientRect{};
  int BgPictureIndex{};
  POINT LeftTopPoint{};
  POINT RightTopPoint{};
  POINT LeftBottomPoint{};
  POINT RightBottomPoint{};
  int TabLeftOffset{};
  int TabRightOffset{};
  RECT TabsBgRect{};
  bool TabStretchEffect{};
  bool LeftStretch{};
  bool TopStretch{};
  bool RightStretch{};
  bool BottomStretch{};
  bool StretchEffect{};
  TskStretchType StretchType{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor FocusFontColor{};
  TColor MouseInFontColor{};
  AnsiString UpDown{};
  bool ShowFocus{};
  int FocusOffsetX{};
  int FocusOffsetY{};
  RECT CloseButtonRect{};
  RECT CloseButtonActiveRect{};
  RECT CloseButtonDownRect{};
  bool ButtonTransparent{};
  TColor ButtonTransparentColor{};
};

// "grid"
class TskDataSkinGridControl : public TskDataSkinControl {
  KELNOR_SKIN_RECORD(TskDataSkinGridControl, TskDataSkinControl)
 public:
  RECT FixedCellRect{};
  RECT SelectCellRect{};
  RECT FocusCellRect{};
  int FixedCellLeftOffset{};
  int FixedCellRightOffset{};
  RECT FixedCellTextRect{};
  int CellLeftOffset{};
  int CellRightOffset{};
  RECT CellTextRect{};
  TColor LinesColor{};
  TColor BgColor{};
  int BgPictureIndex{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor SelectFontColor{};
  TColor FocusFontColor{};
  AnsiString FixedFontName{};
  int FixedFontHeight{};
  TFontStyles FixedFontStyle{};
  TColor FixedFontColor{};
  bool CellStretchEffect{};
  bool FixedCellStretchEffect{};
  bool ShowFocus{};
};

// "animate"
class TskDataSkinAnimateControl : public TskDataSkinFrameControl {
  KELNOR_SKIN_RECORD(TskDataSkinAnimateControl, TskDataSkinFrameControl)
};

// "switch"
class TskDataSkinSwitchControl : public TskDataSkinFrameControl {
  KELNOR_SKIN_RECORD(TskDataSkinSwitchControl, TskDataSkinFrameControl)
};

// "framegauge"
class TskDataSkinFrameGauge : public TskDataSkinFrameControl {
  KELNOR_SKIN_RECORD(TskDataSkinFrameGauge, TskDataSkinFrameControl)
};

// "frameregulator"
class TskDataSkinFrameRegulator : public TskDataSkinFrameControl {
  KELNOR_SKIN_RECORD(TskDataSkinFrameRegulator, TskDataSkinFrameControl)
 public:
  TskRegulatorKind Kind{};
};

// "updown"
class TskDataSkinUpDownControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinUpDownControl, TskDataSkinCustomControl)
 public:
  RECT UpButtonRect{};
  RECT ActiveUpButtonRect{};
  RECT DownUpButtonRect{};
  RECT DownButtonRect{};
  RECT ActiveDownButtonRect{};
  RECT DownDownButtonRect{};

 private:
  void ClearNinePieces();
};

// "listbox"
class TskDataSkinListBox : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinListBox, TskDataSkinCustomControl)
 public:
  RECT ItemRect{};
  RECT ActiveItemRect{};
  RECT FocusItemRect{};
  int ItemLeftOffset{};
  int ItemRightOffset{};
  RECT ItemTextRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor FocusFontColor{};
  RECT CaptionRect{};
  AnsiString CaptionFontName{};
  int CaptionFontHeight{};
  TFontStyles CaptionFontStyle{};
  TColor CaptionFontColor{};
  RECT UpButtonRect{};
  RECT ActiveUpButtonRect{};
  RECT DownUpButtonRect{};
  RECT DownButtonRect{};
  RECT ActiveDownButtonRect{};
  RECT DownDownButtonRect{};
  RECT CheckButtonRect{};
  RECT ActiveCheckButtonRect{};
  RECT DownCheckButtonRect{};
  AnsiString VScrollBarName{};
  AnsiString HScrollBarName{};
  AnsiString BothHScrollBarName{};
  bool ShowFocus{};
  RECT DisabledButtonsRect{};
  RECT ButtonsArea{};
};

// "checklistbox"
class TskDataSkinCheckListBox : public TskDataSkinListBox {
  KELNOR_SKIN_RECORD(TskDataSkinCheckListBox, TskDataSkinListBox)
 public:
  RECT ItemCheckRect{};
  RECT UncheckImageRect{};
  RECT CheckImageRect{};
};

// "combobox"
class TskDataSkinComboBox : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinComboBox, TskDataSkinCustomControl)
 public:
  RECT ActiveSkinRect{};
  RECT ItemRect{};
  RECT ActiveItemRect{};
  RECT FocusItemRect{};
  int ItemLeftOffset{};
  int ItemRightOffset{};
  RECT ItemTextRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor FocusFontColor{};
  TColor ActiveFontColor{};
  RECT ButtonRect{};
  RECT ActiveButtonRect{};
  RECT DownButtonRect{};
  RECT UnenabledButtonRect{};
  AnsiString ListBoxName{};
  bool ItemStretchEffect{};
  bool FocusItemStretchEffect{};
  bool ShowFocus{};
};

// "controlbar"
class TskDataSkinControlBar : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinControlBar, TskDataSkinCustomControl)
 public:
  RECT ItemRect{};
  int BgPictureIndex{};
  RECT HGripRect{};
  RECT VGripRect{};
  int GripOffset1{};
  int GripOffset2{};
  int ItemOffset1{};
  int ItemOffset2{};
  bool ItemStretchEffect{};
  bool ItemTransparent{};
  TColor ItemTransparentColor{};
  bool GripTransparent{};
  TColor GripTransparentColor{};
};

// "scrollbar"
class TskDataSkinScrollBarControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinScrollBarControl, TskDataSkinCustomControl)
 public:
  RECT TrackArea{};
  RECT UpButtonRect{};
  RECT ActiveUpButtonRect{};
  RECT DownUpButtonRect{};
  RECT DownButtonRect{};
  RECT ActiveDownButtonRect{};
  RECT DownDownButtonRect{};
  RECT ThumbRect{};
  RECT ActiveThumbRect{};
  RECT DownThumbRect{};
  int ThumbOffset1{};
  int ThumbOffset2{};
  bool ThumbTransparent{};
  TColor ThumbTransparentColor{};
  bool ThumbStretchEffect{};
  int ThumbMinSize{};
  int ThumbMinPageSize{};
  RECT GlyphRect{};
  RECT ActiveGlyphRect{};
  RECT DownGlyphRect{};
  bool GlyphTransparent{};
  TColor GlyphTransparentColor{};
};

// "spinedit"
class TskDataSkinSpinEditControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinSpinEditControl, TskDataSkinCustomControl)
 public:
  RECT ActiveSkinRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor DisabledFontColor{};
  RECT UpButtonRect{};
  RECT ActiveUpButtonRect{};
  RECT DownUpButtonRect{};
  RECT DownButtonRect{};
  RECT ActiveDownButtonRect{};
  RECT DownDownButtonRect{};
};

// "edit"
class TskDataSkinEditControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinEditControl, TskDataSkinCustomControl)
 public:
  RECT ActiveSkinRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor DisabledFontColor{};
  RECT ButtonRect{};
  RECT ActiveButtonRect{};
  RECT DownButtonRect{};
  RECT UnenabledButtonRect{};
};

// "memo"
class TskDataSkinMemoControl : public TskDataSkinEditControl {
  KELNOR_SKIN_RECORD(TskDataSkinMemoControl, TskDataSkinEditControl)
 public:
  TColor BgColor{};
  TColor ActiveBgColor{};
};

// "label"
class TskDataSkinLabelControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinLabelControl, TskDataSkinCustomControl)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
};

// "bitlabel"
class TskDataSkinBitLabelControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinBitLabelControl, TskDataSkinCustomControl)
 public:
  ~TskDataSkinBitLabelControl() override;
  RECT SkinTextRect{};
  int SymbolWidth{};
  int SymbolHeight{};
  TStringList* Symbols{};
};

// "trackbar"
class TskDataSkinTrackBarControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinTrackBarControl, TskDataSkinCustomControl)
 public:
  RECT ActiveSkinRect{};
  RECT TrackArea{};
  RECT ButtonRect{};
  RECT ActiveButtonRect{};
  bool Vertical{};
  bool ButtonTransparent{};
  TColor ButtonTransparentColor{};
};

// "splitter"
class TskDataSkinSplitterControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinSplitterControl, TskDataSkinCustomControl)
 public:
  RECT GripperRect{};
  bool GripperTransparent{};
  TColor GripperTransparentColor{};
};

// "gauge"
class TskDataSkinGaugeControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinGaugeControl, TskDataSkinCustomControl)
 public:
  RECT ProgressArea{};
  RECT ProgressRect{};
  int BeginOffset{};
  int EndOffset{};
  bool Vertical{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  bool ProgressTransparent{};
  TColor ProgressTransparentColor{};
  bool ProgressStretch{};
  RECT AnimationSkinRect{};
  int AnimationCountFrames{};
  int AnimationTimerInterval{};
  RECT ProgressAnimationSkinRect{};
  int ProgressAnimationCountFrames{};
  int ProgressAnimationTimerInterval{};
  int AnimationBeginOffset{};
  int AnimationEndOffset{};
};

// "scrollbox"
class TskDataSkinScrollBoxControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinScrollBoxControl, TskDataSkinCustomControl)
 public:
  int BgPictureIndex{};
};

// "panel"
class TskDataSkinPanelControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinPanelControl, TskDataSkinCustomControl)
 public:
  int BgPictureIndex{};
  RECT CaptionRect{};
  TAlignment Alignment{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  RECT CheckImageRect{};
  RECT UncheckImageRect{};
  RECT MarkFrameRect{};
  RECT FrameRect{};
  RECT FrameTextRect{};
  int FrameLeftOffset{};
  int FrameRightOffset{};
  RECT GripperRect{};
  bool GripperTransparent{};
  TColor GripperTransparentColor{};
};

// "expanel"
class TskDataSkinExPanelControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinExPanelControl, TskDataSkinCustomControl)
 public:
  RECT RollHSkinRect{};
  RECT RollVSkinRect{};
  int RollLeftOffset{};
  int RollRightOffset{};
  int RollTopOffset{};
  int RollBottomOffset{};
  RECT RollVCaptionRect{};
  RECT RollHCaptionRect{};
  RECT CloseButtonRect{};
  RECT CloseButtonActiveRect{};
  RECT CloseButtonDownRect{};
  RECT HRollButtonRect{};
  RECT HRollButtonActiveRect{};
  RECT HRollButtonDownRect{};
  RECT HRestoreButtonRect{};
  RECT HRestoreButtonActiveRect{};
  RECT HRestoreButtonDownRect{};
  RECT VRollButtonRect{};
  RECT VRollButtonActiveRect{};
  RECT VRollButtonDownRect{};
  RECT VRestoreButtonRect{};
  RECT VRestoreButtonActiveRect{};
  RECT VRestoreButtonDownRect{};
  RECT CaptionRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  bool ButtonsTransparent{};
  TColor ButtonsTransparentColor{};
};

// "checkradio"
class TskDataSkinCheckRadioControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinCheckRadioControl, TskDataSkinCustomControl)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor UnenabledFontColor{};
  TColor FrameFontColor{};
  bool Morphing{};
  TskMorphKind MorphKind{};
  RECT ActiveSkinRect{};
  RECT CheckImageArea{};
  RECT TextArea{};
  RECT CheckImageRect{};
  RECT UncheckImageRect{};
  RECT ActiveCheckImageRect{};
  RECT ActiveUncheckImageRect{};
  RECT UnenabledCheckImageRect{};
  RECT UnenabledUncheckImageRect{};
  RECT GrayedCheckImageRect{};
  RECT ActiveGrayedCheckImageRect{};
};

// "button"
class TskDataSkinButtonControl : public TskDataSkinCustomControl {
  KELNOR_SKIN_RECORD(TskDataSkinButtonControl, TskDataSkinCustomControl)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor DownFontColor{};
  TColor DisabledFontColor{};
  bool Morphing{};
  TskMorphKind MorphKind{};
  RECT ActiveSkinRect{};
  RECT DownSkinRect{};
  RECT FocusedSkinRect{};
  RECT DisabledSkinRect{};
  RECT AnimateSkinRect{};
  int FrameCount{};
  int AnimateInterval{};
  bool ShowFocus{};
  RECT MenuMarkerFlatRect{};
  RECT MenuMarkerRect{};
  RECT MenuMarkerActiveRect{};
  RECT MenuMarkerDownRect{};
  TColor MenuMarkerTransparentColor{};
  int GlowLayerPictureIndex{};
  int GlowLayerMaskPictureIndex{};
  int GlowLayerOffsetLeft{};
  int GlowLayerOffsetRight{};
  int GlowLayerOffsetTop{};
  int GlowLayerOffsetBottom{};
  int GlowLayerShowOffsetX{};
  int GlowLayerShowOffsetY{};
  int GlowLayerAlphaBlendValue{};
};

// "menubutton"
class TskDataSkinMenuButtonControl : public TskDataSkinButtonControl {
  KELNOR_SKIN_RECORD(TskDataSkinMenuButtonControl, TskDataSkinButtonControl)
 public:
  RECT TrackButtonRect{};
};

// ---- Object records -------------------------------------------------------

// The base of the records of the SKINOBJECTS list: a piece of a skinned
// form's frame or of the skinned menus.
class TskDataSkinObject : public TObject {
  KELNOR_CLASS(TskDataSkinObject, TObject)
 public:
  explicit TskDataSkinObject(const AnsiString& name);
  virtual void LoadFromIni(TCustomIniFile* ini);
  virtual void SaveToIni(TCustomIniFile* ini);
  static std::span<const TskKeyDesc> OwnKeys();

  AnsiString RecordName;
  AnsiString Hint;
  bool SkinRectInAPicture{};
  RECT SkinRect{};
  RECT ActiveSkinRect{};
  RECT InactiveSkinRect{};
  bool Morphing{};
  TskMorphKind MorphKind{};
  int ActivePictureIndex{};
  int ActiveMaskPictureIndex{};
  int CursorIndex{};
  bool RollUp{};
  int GlowLayerPictureIndex{};
  int GlowLayerMaskPictureIndex{};
  int GlowLayerOffsetX{};
  int GlowLayerOffsetY{};
  int GlowLayerAlphaBlendValue{};
};

// "button"
class TskDataSkinButton : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinButton, TskDataSkinObject)
 public:
  RECT DownRect{};
  RECT DisableSkinRect{};
  int GroupIndex{};
  int AlphaMaskPictureIndex{};
  int AlphaMaskActivePictureIndex{};
  int AlphaMaskInactivePictureIndex{};
};

// "stdbutton"
class TskDataSkinStdButton : public TskDataSkinButton {
  KELNOR_SKIN_RECORD(TskDataSkinStdButton, TskDataSkinButton)
 public:
  TskStdCommand Command{};
  RECT RestoreRect{};
  RECT RestoreActiveRect{};
  RECT RestoreDownRect{};
  RECT RestoreInactiveRect{};
  AnsiString RestoreHint{};
};

// "mainmenubarbutton"
class TskDataSkinMainMenuBarButton : public TskDataSkinStdButton {
  KELNOR_SKIN_RECORD(TskDataSkinMainMenuBarButton, TskDataSkinStdButton)
};

// "animate"
class TskDataSkinAnimate : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinAnimate, TskDataSkinObject)
 public:
  int CountFrames{};
  bool Cycle{};
  bool ButtonStyle{};
  int TimerInterval{};
  TskStdCommand Command{};
  RECT DownSkinRect{};
  RECT RestoreRect{};
  RECT RestoreActiveRect{};
  RECT RestoreDownRect{};
  RECT RestoreInactiveRect{};
  AnsiString RestoreHint{};
};

// "switch"
class TskDataSkinSwitch : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinSwitch, TskDataSkinObject)
};

// "gauge"
class TskDataSkinGauge : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinGauge, TskDataSkinObject)
 public:
  int MinValue{};
  int MaxValue{};
  TskGaugeKind Kind{};
};

// "framegauge"
class TskDataSkinFrameGaugeObject : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinFrameGaugeObject, TskDataSkinObject)
 public:
  int MinValue{};
  int MaxValue{};
  int CountFrames{};
  TskFramesPlacement FramesPlacement{};
};

// "frameregulator"
class TskDataSkinFrameRegulatorObject : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinFrameRegulatorObject, TskDataSkinObject)
 public:
  int MinValue{};
  int MaxValue{};
  int CountFrames{};
  TskFramesPlacement FramesPlacement{};
  TskRegulatorKind Kind{};
};

// "trackbar"
class TskDataSkinTrackBar : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinTrackBar, TskDataSkinObject)
 public:
  RECT ButtonRect{};
  RECT ActiveButtonRect{};
  POINT BeginPoint{};
  POINT EndPoint{};
  int MinValue{};
  int MaxValue{};
  bool MouseDownChangeValue{};
  bool ButtonTransparent{};
  TColor ButtonTransparentColor{};
};

// "label"
class TskDataSkinLabel : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinLabel, TskDataSkinObject)
 public:
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TAlignment Alignment{};
  AnsiString TextValue{};
};

// "bitlabel"
class TskDataSkinBitLabel : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinBitLabel, TskDataSkinObject)
 public:
  ~TskDataSkinBitLabel() override;
  AnsiString TextValue{};
  int SymbolWidth{};
  int SymbolHeight{};
  TStringList* Symbols{};
  bool Transparent{};
  TColor TransparentColor{};
};

// "caption"
class TskDataSkinCaption : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinCaption, TskDataSkinObject)
 public:
  bool DefaultCaption{};
  RECT TextRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TAlignment Alignment{};
  bool Light{};
  TColor LightColor{};
  TColor ActiveLightColor{};
  bool Shadow{};
  TColor ShadowColor{};
  TColor ActiveShadowColor{};
  RECT FrameRect{};
  RECT ActiveFrameRect{};
  RECT FrameTextRect{};
  int FrameLeftOffset{};
  int FrameRightOffset{};
  bool StretchEffect{};
  RECT AnimateSkinRect{};
  int FrameCount{};
  int AnimateInterval{};
  bool InactiveAnimation{};
  bool FullFrame{};
  bool VistaGlowEffect{};
  bool VistaGlowInactiveEffect{};
  bool GlowEffect{};
  bool GlowInactiveEffect{};
  int GlowSize{};
  TColor GlowColor{};
  TColor GlowActiveColor{};
  int GlowOffset{};
  bool ReflectionEffect{};
  TColor ReflectionColor{};
  TColor ReflectionActiveColor{};
  int ReflectionOffset{};
  RECT DividerRect{};
  bool DividerTransparent{};
  TColor DividerTransparentColor{};
};

// "menuitem"
class TskDataSkinMenuItem : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinMenuItem, TskDataSkinObject)
 public:
  int ItemLeftOffset{};
  int ItemRightOffset{};
  RECT DividerRect{};
  int DividerLeftOffset{};
  int DividerRightOffset{};
  RECT TextRect{};
  RECT ImageRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor UnenabledFontColor{};
  bool StretchEffect{};
  bool InactiveStretchEffect{};
  bool DividerStretchEffect{};
  RECT AnimateSkinRect{};
  int FrameCount{};
  int AnimateInterval{};
  bool InactiveAnimation{};
  bool UseImageColor{};
  TColor ImageColor{};
  TColor ActiveImageColor{};
  bool InactiveTransparent{};
  RECT CheckImageRect{};
  RECT ActiveCheckImageRect{};
  RECT RadioImageRect{};
  RECT ActiveRadioImageRect{};
  RECT ArrowImageRect{};
  RECT ActiveArrowImageRect{};
};

// "mainmenuitem"
class TskDataSkinMainMenuItem : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataSkinMainMenuItem, TskDataSkinObject)
 public:
  int ItemLeftOffset{};
  int ItemRightOffset{};
  RECT DownRect{};
  RECT TextRect{};
  AnsiString FontName{};
  int FontHeight{};
  TFontStyles FontStyle{};
  TColor FontColor{};
  TColor ActiveFontColor{};
  TColor DownFontColor{};
  TColor UnenabledFontColor{};
  bool StretchEffect{};
  RECT AnimateSkinRect{};
  int FrameCount{};
  int AnimateInterval{};
  bool InactiveAnimation{};
};

// "mainmenubaritem"
class TskDataSkinMainMenuBarItem : public TskDataSkinMainMenuItem {
  KELNOR_SKIN_RECORD(TskDataSkinMainMenuBarItem, TskDataSkinMainMenuItem)
};

// "userobject"
class TskDataUserObject : public TskDataSkinObject {
  KELNOR_SKIN_RECORD(TskDataUserObject, TskDataSkinObject)
};

// ---- Factories --------------------------------------------------------------

// A new record of the kind word (exact, lower case) named name, or null for
// a word that names no kind. The caller owns the record.
TskDataSkinControl* CreateSkinControlRecord(const AnsiString& kind, const AnsiString& name);
TskDataSkinObject* CreateSkinObjectRecord(const AnsiString& kind, const AnsiString& name);
// The kind words, in table order (33 control kinds, 16 object kinds).
std::span<const char* const> SkinControlKinds();
std::span<const char* const> SkinObjectKinds();

// ---- Fixed sections -----------------------------------------------------------

// The fixed records share the reading and writing of the list records; each
// reads and writes its own section.
#define KELNOR_SKIN_SECTION(Cls)                         \
  KELNOR_CLASS(Cls, TObject)                             \
 public:                                                 \
  Cls();                                                 \
  void LoadFromIni(TCustomIniFile* ini);                 \
  void SaveToIni(TCustomIniFile* ini);                   \
  static std::span<const TskKeyDesc> OwnKeys();          \
                                                         \
 private:

// Section "POPUPWINDOW": the frame of skinned popup menus.
class TskDataSkinPopupWindow : public TObject {
  KELNOR_SKIN_SECTION(TskDataSkinPopupWindow)
 public:
  int WindowPictureIndex{};
  int MaskPictureIndex{};
  POINT LeftTopPoint{}, RightTopPoint{}, LeftBottomPoint{}, RightBottomPoint{};
  RECT ItemsRect{};
  TColor ScrollMarkerColor{};
  TColor ScrollMarkerActiveColor{};
  int CursorIndex{};
  bool TopStretch{}, LeftStretch{}, RightStretch{}, BottomStretch{};
  bool StretchEffect{};
  TskStretchType StretchType{};
};

// Section "HINTWINDOW": the frame and font of skinned hints.
class TskDataSkinHintWindow : public TObject {
  KELNOR_SKIN_SECTION(TskDataSkinHintWindow)
 public:
  int WindowPictureIndex{};
  int MaskPictureIndex{};
  POINT LeftTopPoint{}, RightTopPoint{}, LeftBottomPoint{}, RightBottomPoint{};
  RECT ClientRect{};
  AnsiString FontName;
  TFontStyles FontStyle{};
  int FontHeight{};
  TColor FontColor{};
  bool TopStretch{}, LeftStretch{}, RightStretch{}, BottomStretch{};
  bool StretchEffect{};
  TskStretchType StretchType{};
};

// Section "LAYERFRAME": the layered border around a skinned form; absent
// while PictureIndex is -1.
class TskDataSkinLayerFrame : public TObject {
  KELNOR_SKIN_SECTION(TskDataSkinLayerFrame)
 public:
  int PictureIndex{};
  int MaskPictureIndex{};
  int InactivePictureIndex{};
  int InactiveMaskPictureIndex{};
  POINT LeftTopPoint{}, RightTopPoint{}, LeftBottomPoint{}, RightBottomPoint{};
  RECT ClientRect{};
  int AlphaBlendValue{};
  int InactiveAlphaBlendValue{};
  RECT BorderRect{};
  bool HitTestEnable{};
  bool FullBorder{};
  int HitTestSize{};
  RECT CaptionRect{};
  POINT HitTestLeftTopPoint{}, HitTestRightTopPoint{}, HitTestLeftBottomPoint{}, HitTestRightBottomPoint{};
  RECT ButtonsRect{};
  RECT SysMenuButtonRect{};
  bool FullStretch{};
  int RollUpFormHeight{};
  int ButtonsTopOffset{};
  int SysButtonTopOffset{};
  int BlurMaskPictureIndex{};
  RECT IntersectBlurMaskRect{};
  RECT ExcludeBlurMaskRect{};
  int LeftOffset{}, TopOffset{}, WidthOffset{}, HeightOffset{};
};

// Section "SKINCOLORS": ten colours that stand in for the system colours.
// Until a skin is read (and after SetDefault) they are those system colours.
class TskSkinColors : public TObject {
  KELNOR_SKIN_SECTION(TskSkinColors)
 public:
  void SetDefault();
  TColor cBtnFace{}, cBtnText{}, cWindow{}, cWindowText{}, cHighLight{}, cHighLightText{}, cBtnHighLight{},
      cBtnShadow{}, c3DLight{}, c3DDkShadow{};
};

// Section "FORMINFO": the skinned form's frame. Reading it applies the two
// corrections of the frame: with a mask picture the mask area holds the
// client rect and hit-test corners without a coordinate take the corner
// points; a frame whose corners are set has them pulled into the client rect.
class TskSkinFormInfo : public TObject {
  KELNOR_SKIN_SECTION(TskSkinFormInfo)
 public:
  // Reads the section; maskName is the "mask" picture name of section PICTURES.
  void LoadFromIni(TCustomIniFile* ini, const AnsiString& maskName);

  POINT LeftTopPoint{}, RightTopPoint{}, LeftBottomPoint{}, RightBottomPoint{};
  RECT ClientRect{};
  int BgPictureIndex{};
  int MDIBgPictureIndex{};
  bool LeftStretch{}, RightStretch{}, TopStretch{}, BottomStretch{};
  bool StretchEffect{};
  TskStretchType StretchType{};
  bool MDIBgStretchEffect{};
  TskStretchType MDIBgStretchType{};
  RECT ButtonsRect{};
  RECT CaptionRect{};
  int ButtonsOffset{};
  bool ButtonsInLeft{};
  RECT MaskRectArea{};
  POINT HitTestLeftTopPoint{}, HitTestRightTopPoint{}, HitTestLeftBottomPoint{}, HitTestRightBottomPoint{};
  POINT RollUpLeftPoint{}, RollUpRightPoint{};
  RECT MainMenuRect{};
  RECT IconRect{};
  bool MainMenuPopupUp{};
  int BorderWidth{};
  int FormMinWidth{}, FormMinHeight{};
  bool MDITabsTransparent{}, MainMenuBarTransparent{};
  int CursorIndex{};
  bool AutoRenderingInactiveImage{};
  TskInactiveEffect InactiveEffect{};
  RECT SizeGripArea{};
  AnsiString StatusBarName;
};

// One entry of section "SKINAREAS": a named rectangle of the frame.
class TskDataSkinArea : public TObject {
  KELNOR_CLASS(TskDataSkinArea, TObject)
 public:
  TskDataSkinArea(const AnsiString& name, const RECT& rect) : RecordName(name), AreaRect(rect) {}
  // An entry "name:l,t,r,b" (no ":" gives an empty name); a malformed rect raises.
  static TskDataSkinArea* FromEntry(const AnsiString& entry);
  AnsiString RecordName;
  RECT AreaRect;
};

// ---- Resource strings -------------------------------------------------------

// The user-visible texts of the skinned form and controls as NAME=text lines.
class TskResourceStrData : public TComponent {
  KELNOR_CLASS(TskResourceStrData, TComponent)
 public:
  explicit TskResourceStrData(TComponent* owner = nullptr);
  ~TskResourceStrData() override;
  TStrings* ResStrings() const { return resStrings_; }
  // Copies the lines of value.
  void SetResStrings(TStrings* value);
  TFontCharset CharSet() const { return charSet_; }
  void SetCharSet(TFontCharset value) { charSet_ = value; }
  // The text after the first "=" of the first line whose name is name
  // (without regard to case); empty when there is none.
  AnsiString GetResStr(const AnsiString& name) const;
  // That text widened as a font of CharSet reads its bytes, so that a
  // translation keeps its script wherever it is shown wide.
  WideString GetWideResStr(const AnsiString& name) const;

 private:
  TStringList* resStrings_;
  TFontCharset charSet_ = 1;
};

// The code page in which a font of charset reads the bytes of narrow text
// (the system's for the default character set, and for a charset Windows
// names no code page of).
UINT CharsetCodePage(TFontCharset charset);
// Narrow text widened as a font of charset would read it: the skin's and
// the resource strings' texts keep the script their charset gives them.
WideString CharsetTextToWide(const AnsiString& text, TFontCharset charset);

// The item of a PNG image collection at index (EListError outside it).
TCollectionItem* GetPngImageItem(TCollection* collection, int index);

// ---- Skin stores --------------------------------------------------------------

// A packed or compressed skin that cannot be read: the compressed data is
// damaged or ends early.
KELNOR_EXCEPTION(ESkinDecompressionError, EReadError)

// Compresses the whole source, from its start, into dest as one zlib
// stream at level 9.
void CompressSkinStream(TStream* source, TStream* dest);
// Inflates the source from its start and appends the output to dest.
// Raises ESkinDecompressionError for damaged or truncated data.
void DecompressSkinStream(TStream* dest, TStream* source);

// One compressed skin (the packed skin stream compressed with zlib), kept
// in the form resource that places it under the property "CompressedData".
class TskCompressedStoredSkin : public TComponent {
  KELNOR_CLASS(TskCompressedStoredSkin, TComponent)
 public:
  explicit TskCompressedStoredSkin(TComponent* owner = nullptr);
  ~TskCompressedStoredSkin() override;

  const AnsiString& Description() const { return description_; }
  void SetDescription(const AnsiString& v) { description_ = v; }
  // In the designer, setting a name packs (or loads) the skin from the full
  // path and keeps the name part; otherwise only the text is stored.
  const AnsiString& FileName() const { return fileName_; }
  void SetFileName(const AnsiString& v);
  const AnsiString& CompressedFileName() const { return compressedFileName_; }
  void SetCompressedFileName(const AnsiString& v);

  // Builds a packed stream from a description file and the BMP pictures
  // beside it and keeps it compressed. Not a skin description: nothing
  // changes. A picture that cannot be read raises; the store is then empty.
  void PackSkinFromIni(const AnsiString& fileName);
  // A container: version 2, the compressed size, the compressed bytes.
  void SaveToCompressedStream(TStream* stream);
  // Reads a container from the start of stream. A version above 3 leaves
  // the store empty; a length that is negative or runs past the end of
  // the stream raises EReadError and leaves the store empty.
  void LoadFromCompressedStream(TStream* stream);
  void LoadFromCompressedFile(const AnsiString& fileName);
  bool Empty() const;
  TMemoryStream* CompressedStream() const { return compressedStream_; }

  // The form-resource property "CompressedData": the raw compressed bytes.
  void ReadCompressedData(TStream* stream);
  void WriteCompressedData(TStream* stream);

  void DeclareProperties(TPropTable& t) override;

 protected:
  void DefineProperties(TFiler* filer) override;

 private:
  AnsiString description_, fileName_, compressedFileName_;
  TMemoryStream* compressedStream_;
};

// Inflates the store's compressed skin into dest (appended).
void DecompressStoredSkin(TskCompressedStoredSkin* store, TStream* dest);

class TskCompressedSkinList;

// An item of a skin list: one compressed skin, kept in the form resource
// as a complete container under the property "Skin".
class TskSkinListItem : public TCollectionItem {
  KELNOR_CLASS(TskSkinListItem, TCollectionItem)
 public:
  explicit TskSkinListItem(TCollection* collection = nullptr);
  ~TskSkinListItem() override;

  const AnsiString& Description() const { return description_; }
  void SetDescription(const AnsiString& v) { description_ = v; }
  const AnsiString& FileName() const { return fileName_; }
  void SetFileName(const AnsiString& v);
  const AnsiString& CompressedFileName() const { return compressedFileName_; }
  void SetCompressedFileName(const AnsiString& v);
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& v) { name_ = v; }
  TskCompressedStoredSkin* StoredSkin() const { return storedSkin_; }
  AnsiString DisplayName() const override { return name_; }

  // The form-resource property "Skin".
  void ReadSkin(TStream* stream) { storedSkin_->LoadFromCompressedStream(stream); }
  void WriteSkin(TStream* stream) { storedSkin_->SaveToCompressedStream(stream); }

  void DeclareProperties(TPropTable& t) override;

 protected:
  void DefineProperties(TFiler* filer) override;

 private:
  bool Designing() const;
  AnsiString description_, fileName_, compressedFileName_, name_;
  TskCompressedStoredSkin* storedSkin_;
};

class TskSkinListItems : public TOwnedCollection {
  KELNOR_CLASS(TskSkinListItems, TOwnedCollection)
 public:
  explicit TskSkinListItems(TskCompressedSkinList* owner);
  TskSkinListItem* Items(int index) const { return static_cast<TskSkinListItem*>(TCollection::Items(index)); }
  TskSkinListItem* Add() { return static_cast<TskSkinListItem*>(TCollection::Add()); }
  TskCompressedSkinList* SkinList() const { return skinList_; }

 private:
  TskCompressedSkinList* skinList_;
};

// A component holding a collection of compressed skins.
class TskCompressedSkinList : public TComponent {
  KELNOR_CLASS(TskCompressedSkinList, TComponent)
 public:
  explicit TskCompressedSkinList(TComponent* owner = nullptr);
  ~TskCompressedSkinList() override;
  TskSkinListItems* Skins() const { return skins_; }
  // Items cannot be copied one to another: a non-empty source raises the
  // assignment error; an empty one empties the list.
  void SetSkins(TskSkinListItems* value);

  void DeclareProperties(TPropTable& t) override;

 private:
  TskSkinListItems* skins_;
};

// ---- Skin data component --------------------------------------------------------

// The messages a skin sends to every form (first parameter the sending
// TskSkinData, second 1000).
enum : UINT {
  WM_BEFORECHANGESKINDATA = 1225,  // a skin is about to change: forget records
  WM_CHANGESKINDATA = 1226,        // the skin is loaded: read records again
  WM_AFTERCHANGESKINDATA = 1227,   // the change has finished
  WM_CHANGERESSTRDATA = 1274,      // the resource strings were set
  WM_UPDATESKINNABLEFORM = 1294,   // SkinnableForm changed
  WM_UPDATELAYEREDBORDERS = 1427,  // ShowLayeredBorders changed
  WM_UPDATEAEROBLUR = 1428,        // AeroBlurEnabled changed
};

class TskSkinData;

// A component that keeps a skin's records or pictures past the message
// that gave them (an open menu, a shown hint). It watches the skin by free
// notification, which tells it when the skin is freed; the skin tells it,
// before its records and pictures are cleared or loaded anew, to let go of
// them, whatever form it sits on.
class TskSkinDataUser {
 public:
  virtual void SkinDataChanging(TskSkinData* data) = 0;
  // The new skin is loaded (or the load failed and the skin is empty).
  virtual void SkinDataChanged(TskSkinData*) {}

 protected:
  // Every user is known while it lives: a skin tells all of them, and each
  // answers for the skin it draws with.
  TskSkinDataUser();
  ~TskSkinDataUser();
  TskSkinDataUser(const TskSkinDataUser&) = delete;
  TskSkinDataUser& operator=(const TskSkinDataUser&) = delete;
};

// One loaded skin: its pictures, the fixed sections and the lists of area,
// object and control records, loaded from a compressed skin store and
// announced to every form around each load.
class TskSkinData : public TComponent {
  KELNOR_CLASS(TskSkinData, TComponent)
 public:
  explicit TskSkinData(TComponent* owner = nullptr);
  ~TskSkinData() override;

  TskCompressedStoredSkin* CompressedStoredSkin() const { return compressedStoredSkin_; }
  void SetCompressedStoredSkin(TskCompressedStoredSkin* value);
  TskCompressedSkinList* SkinList() const { return skinList_; }
  void SetSkinList(TskCompressedSkinList* value);
  int SkinIndex() const { return skinIndex_; }
  void SetSkinIndex(int value);
  TskResourceStrData* ResourceStrData() const { return resourceStrData_; }
  void SetResourceStrData(TskResourceStrData* value);
  bool SkinnableForm() const { return skinnableForm_; }
  void SetSkinnableForm(bool value);
  bool ShowLayeredBorders() const { return showLayeredBorders_; }
  void SetShowLayeredBorders(bool value);
  bool AeroBlurEnabled() const { return aeroBlurEnabled_; }
  void SetAeroBlurEnabled(bool value);
  bool EnableSkinEffects = true;
  bool ShowButtonGlowFrames = true;
  bool ShowCaptionButtonGlowFrames = true;
  bool AnimationForAllWindows = false;
  // Fired after each successful load, before WM_CHANGESKINDATA.
  TNotifyEvent OnLoadData;

  int FindSkinAreaIndex(const AnsiString& name) const;
  int FindSkinObjectIndex(const AnsiString& name) const;
  int FindSkinControlIndex(const AnsiString& name) const;
  TskDataSkinArea* SkinArea(int i) const { return static_cast<TskDataSkinArea*>(SkinAreas->Items(i)); }
  TskDataSkinObject* SkinObject(int i) const { return static_cast<TskDataSkinObject*>(SkinObjects->Items(i)); }
  TskDataSkinControl* SkinControl(int i) const { return static_cast<TskDataSkinControl*>(SkinControls->Items(i)); }
  TBitmap* ActivePicture(int i) const { return static_cast<TBitmap*>(ActivePictures->Items(i)); }

  // Loads the skin of a store. An empty store changes nothing. A failure
  // part way clears the half-read skin, ends the change (its closing
  // messages are sent) and raises the error for the caller.
  void LoadPackedSkin(TskCompressedStoredSkin* store);
  void ClearSkinObjects();
  void ClearAll();
  void BroadcastSkinMessage(UINT message);
  // Tells every user of skins (TskSkinDataUser) that this skin's records
  // and pictures are about to go, or (changed) that the new ones are in.
  void NotifySkinDataUsers(bool changed = false);
  // The text before and after the first ":"; without ":" both are empty.
  static void SplitNameKind(const AnsiString& entry, AnsiString& name, AnsiString& kind);

  bool EmptySkin = true;
  bool SkinChangeInProgress = false;
  TBitmap* Picture;
  TBitmap* InactivePicture;
  TBitmap* Mask;
  TBitmap* RollUpPicture;
  TBitmap* RollUpMask;
  AnsiString PictureName, MaskName, RollUpPictureName, RollUpMaskName;
  TObjectList* ActivePictures;  // TBitmap, owned
  TStringList* ActivePictureNames;
  TObjectList* SkinAreas;       // TskDataSkinArea, owned, in file order
  TObjectList* SkinObjects;     // TskDataSkinObject
  TObjectList* SkinControls;    // TskDataSkinControl
  TskDataSkinPopupWindow* PopupWindow;
  TskDataSkinHintWindow* HintWindow;
  TskDataSkinLayerFrame* LayerFrame;
  TskSkinColors* SkinColors;
  TskSkinFormInfo* FormInfo;    // the values of section FORMINFO
  AnsiString SkinName, SkinAuthor, AuthorEmail, AuthorURL, SkinComments;
  int StartCursorIndex = 1;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Steps 3 to 9 of a load: the packed stream into pictures and records.
  void ReadPackedStream(TStream* packed);
  bool Designing() const { return (ComponentState() & csDesigning) != 0; }
  bool DesigningOrLoading() const { return (ComponentState() & (csDesigning | csLoading)) != 0; }

  TskCompressedStoredSkin* compressedStoredSkin_ = nullptr;
  TskCompressedSkinList* skinList_ = nullptr;
  int skinIndex_ = 0;
  TskResourceStrData* resourceStrData_ = nullptr;
  bool skinnableForm_ = true;
  bool showLayeredBorders_ = true;
  bool aeroBlurEnabled_ = true;
};

// Reads one BMP image from a packed skin stream into bitmap. The image's
// length comes from its headers and is checked against what the stream
// still holds: a length beyond it is a stream read error.
void ReadPackedBitmap(TStream* stream, TBitmap* bitmap);

}  // namespace kelnor
