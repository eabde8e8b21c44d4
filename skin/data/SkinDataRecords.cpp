/*
 * Defines the records that describe skin controls and objects, and moves each of them to and from
 * the ini section named after it. One static key table per class gives the constructor its
 * defaults and drives reading and writing. Each level handles its parent's keys before its own;
 * TskDataUserObject is the exception and uses a short table in place of the parent's. Some classes
 * limit, clear or derive fields once the keys are read. The factories at the end turn a kind word
 * into a new record, which the caller owns and fills by calling LoadFromIni.
 */
#include <algorithm>
#include <vector>

#include "SkinData.h"

namespace kelnor {

// A class with own keys: constructor (defaults from the table) and table.
#define SKIN_RECORD_KEYS(Cls)                                                            \
  KELNOR_IMPLEMENT(Cls, Cls::inherited)                                            \
  Cls::Cls(const AnsiString& name) : inherited(name) { SkinKeysDefault(this, OwnKeys()); } \
  std::span<const TskKeyDesc> Cls::OwnKeys() {                                            \
    using R = Cls;                                                                        \
    static const TskKeyDesc keys[] = {
// SKIN_RECORD_KEYS leaves a function and its array open, so the entries stand between the two
// macros, each ending in a comma, and this one closes both. Inside them R is the class itself. The
// array is static: it is built on the first call, shared by all records of the class and lives
// until the program ends, which keeps the returned span valid.
#define SKIN_RECORD_END \
  }                     \
  ;                     \
  return keys;          \
  }

// Writing: the parent's keys (the base erases the section first), then the own.
#define SKIN_RECORD_SAVE(Cls)                                 \
  void Cls::SaveToIni(TCustomIniFile* ini) {                  \
    inherited::SaveToIni(ini);                                \
    SkinKeysWrite(this, ini, RecordName, OwnKeys());          \
  }

// Reading in table order, or in table order changed by moves.
#define SKIN_RECORD_IO(Cls)                                   \
  SKIN_RECORD_SAVE(Cls)                                       \
  void Cls::LoadFromIni(TCustomIniFile* ini) {                \
    inherited::LoadFromIni(ini);                              \
    SkinKeysRead(this, ini, RecordName, OwnKeys());           \
  }
// The moves have to be variadic: the preprocessor splits {"a", "b"} at its comma into two
// arguments, and __VA_ARGS__ joins them again. They change the order of reading only, since
// SKIN_RECORD_SAVE does not see them and writes in table order. The words in a move name keys of
// the class's own table.
#define SKIN_RECORD_IO_MOVES(Cls, ...)                        \
  SKIN_RECORD_SAVE(Cls)                                       \
  void Cls::LoadFromIni(TCustomIniFile* ini) {                \
    static constexpr TskReadMove moves[] = {__VA_ARGS__};     \
    inherited::LoadFromIni(ini);                              \
    SkinKeysRead(this, ini, RecordName, OwnKeys(), moves);    \
  }

// A class that adds no key of its own.
#define SKIN_RECORD_NO_KEYS(Cls)                                                   \
  KELNOR_IMPLEMENT(Cls, Cls::inherited)                                      \
  Cls::Cls(const AnsiString& name) : inherited(name) {}                            \
  std::span<const TskKeyDesc> Cls::OwnKeys() { return {}; }                        \
  void Cls::LoadFromIni(TCustomIniFile* ini) { inherited::LoadFromIni(ini); }      \
  void Cls::SaveToIni(TCustomIniFile* ini) { inherited::SaveToIni(ini); }

namespace {

// A rectangle counts as null when its width or height is zero or negative, not only when all four
// sides are 0. So {10, 10, 10, 30} is null, with width 0, and {10, 10, 11, 11} is not.
bool IsNullRect(const RECT& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }

// A caption button that maximizes, minimizes or rolls up shows "Restore" as
// its hint in the restored state unless the skin names another.
AnsiString SkinRestoreHint(const AnsiString& hint, TskStdCommand command, const AnsiString& restoreHint) {
  // A hint named by the skin wins, whatever the command is.
  if (!restoreHint.empty()) return restoreHint;
  // Hint and command must agree, and the text must match exactly. "Maximize" with cmMaximize gives
  // "Restore"; "Maximize" with cmMinimize, or "maximize" in lower case, gives nothing. Only the
  // roll-up command accepts two spellings.
  if ((hint == "Maximize" && command == cmMaximize) || (hint == "Minimize" && command == cmMinimize) ||
      ((hint == "RollUp" || hint == "Roll Up") && command == cmRollUp))
    return "Restore";
  // A hint that is not empty has already been returned above, so the result here is empty text.
  return restoreHint;
}

}  // namespace

// ---- Control record bases ------------------------------------------------------

SKIN_RECORD_KEYS(TskDataSkinCustomControl)
    Key<&R::LeftTopPoint>("lefttoppoint"),
    Key<&R::RightTopPoint>("righttoppoint"),
    Key<&R::LeftBottomPoint>("leftbottompoint"),
    Key<&R::RightBottomPoint>("rightbottompoint"),
    Key<&R::ClientRect>("clientrect"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::LeftStretch>("leftstretch"),
    Key<&R::TopStretch>("topstretch"),
    Key<&R::RightStretch>("rightstretch"),
    Key<&R::BottomStretch>("bottomstretch"),
    Key<&R::StretchType>("stretchtype"),
SKIN_RECORD_END
SKIN_RECORD_IO_MOVES(TskDataSkinCustomControl, {"stretcheffect", "stretchtype"})

SKIN_RECORD_KEYS(TskDataSkinFrameControl)
    Key<&R::FramesCount>("framescount", 1),
    Key<&R::FramesPlacement>("framesplacement"),
SKIN_RECORD_END
SKIN_RECORD_SAVE(TskDataSkinFrameControl)

void TskDataSkinFrameControl::LoadFromIni(TCustomIniFile* ini) {
  // Written out by hand because a check follows the read. That is why the class uses
  // SKIN_RECORD_SAVE: SKIN_RECORD_IO would define LoadFromIni a second time.
  inherited::LoadFromIni(ini);
  SkinKeysRead(this, ini, RecordName, OwnKeys());
  // A loaded record has at least one frame: framescount=0 or framescount=-3 both end up as 1. The
  // check runs on loading only, so code that sets the field itself must keep to the same rule.
  if (FramesCount < 1) FramesCount = 1;
}

// ---- Control and object records ------------------------------------------------------

SKIN_RECORD_KEYS(TskDataSkinBevel)
    Key<&R::LightColor>("lightcolor"),
    Key<&R::DarkColor>("darkcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinBevel)

SKIN_RECORD_KEYS(TskDataSkinSlider)
    Key<&R::BgColor>("bgcolor"),
    Key<&R::HRulerRect>("hrulerrect"),
    Key<&R::HThumbRect>("hthumbrect"),
    Key<&R::VRulerRect>("vrulerrect"),
    Key<&R::VThumbRect>("vthumbrect"),
    Key<&R::EdgeSize>("edgesize"),
    Key<&R::PointsColor>("pointscolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinSlider)

SKIN_RECORD_KEYS(TskDataSkinTreeView)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::BgColor>("bgcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinTreeView)

SKIN_RECORD_KEYS(TskDataSkinListView)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::BgColor>("bgcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinListView)

SKIN_RECORD_KEYS(TskDataSkinRichEdit)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::BgColor>("bgcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinRichEdit)

SKIN_RECORD_KEYS(TskDataSkinStdLabelControl)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor", 16711680),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinStdLabelControl)

SKIN_RECORD_KEYS(TskDataSkinMainMenuBar)
    Key<&R::ItemsRect>("itemsrect"),
    Key<&R::MenuBarItem>("menubaritem"),
    Key<&R::CloseButton>("closebutton"),
    Key<&R::MinButton>("minbutton"),
    Key<&R::MaxButton>("maxbutton"),
    Key<&R::SysMenuButton>("sysmenubutton"),
    Key<&R::TrackMarkColor>("trackmarkcolor"),
    Key<&R::TrackMarkActiveColor>("trackmarkactivecolor"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::ItemTransparent>("itemtransparent"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinMainMenuBar)

SKIN_RECORD_KEYS(TskDataSkinTabControl)
    Key<&R::TabRect>("tabrect"),
    Key<&R::ActiveTabRect>("activetabrect"),
    Key<&R::FocusTabRect>("focustabrect"),
    Key<&R::MouseInTabRect>("mouseintabrect"),
    Key<&R::ClientRect>("clientrect"),
    Key<&R::BgPictureIndex>("bgpictureindex", -1),
    Key<&R::LeftTopPoint>("lefttoppoint"),
    Key<&R::RightTopPoint>("righttoppoint"),
    Key<&R::LeftBottomPoint>("leftbottompoint"),
    Key<&R::RightBottomPoint>("rightbottompoint"),
    Key<&R::TabLeftOffset>("tableftoffset"),
    Key<&R::TabRightOffset>("tabrightoffset"),
    Key<&R::TabsBgRect>("tabsbgrect"),
    Key<&R::TabStretchEffect>("tabstretcheffect"),
    Key<&R::LeftStretch>("leftstretch"),
    Key<&R::TopStretch>("topstretch"),
    Key<&R::RightStretch>("rightstretch"),
    Key<&R::BottomStretch>("bottomstretch"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::StretchType>("stretchtype"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::FocusFontColor>("focusfontcolor"),
    Key<&R::MouseInFontColor>("mouseinfontcolor"),
    Key<&R::UpDown>("updown"),
    Key<&R::ShowFocus>("showfocus"),
    Key<&R::FocusOffsetX>("focusoffsetx"),
    Key<&R::FocusOffsetY>("focusoffsety"),
    Key<&R::CloseButtonRect>("closebuttonrect"),
    Key<&R::CloseButtonActiveRect>("closebuttonactiverect"),
    Key<&R::CloseButtonDownRect>("closebuttondownrect"),
    Key<&R::ButtonTransparent>("buttontransparent"),
    Key<&R::ButtonTransparentColor>("buttontransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinTabControl)

SKIN_RECORD_KEYS(TskDataSkinGridControl)
    Key<&R::FixedCellRect>("fixedcellrect"),
    Key<&R::SelectCellRect>("selectcellrect"),
    Key<&R::FocusCellRect>("focuscellrect"),
    Key<&R::FixedCellLeftOffset>("fixedcellleftoffset"),
    Key<&R::FixedCellRightOffset>("fixedcellrightoffset"),
    Key<&R::FixedCellTextRect>("fixedcelltextrect"),
    Key<&R::CellLeftOffset>("cellleftoffset"),
    Key<&R::CellRightOffset>("cellrightoffset"),
    Key<&R::CellTextRect>("celltextrect"),
    Key<&R::LinesColor>("linescolor"),
    Key<&R::BgColor>("bgcolor"),
    Key<&R::BgPictureIndex>("bgpictureindex", -1),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::SelectFontColor>("selectfontcolor"),
    Key<&R::FocusFontColor>("focusfontcolor"),
    Key<&R::FixedFontName>("fixedfontname", "Arial"),
    Key<&R::FixedFontHeight>("fixedfontheight", 14),
    Key<&R::FixedFontStyle>("fixedfontstyle"),
    Key<&R::FixedFontColor>("fixedfontcolor"),
    Key<&R::CellStretchEffect>("cellstretcheffect"),
    Key<&R::FixedCellStretchEffect>("fixedcellstretcheffect"),
    Key<&R::ShowFocus>("showfocus"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinGridControl)

SKIN_RECORD_NO_KEYS(TskDataSkinAnimateControl)

SKIN_RECORD_NO_KEYS(TskDataSkinSwitchControl)

SKIN_RECORD_NO_KEYS(TskDataSkinFrameGauge)

SKIN_RECORD_KEYS(TskDataSkinFrameRegulator)
    Key<&R::Kind>("kind"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinFrameRegulator)

SKIN_RECORD_KEYS(TskDataSkinUpDownControl)
    Key<&R::UpButtonRect>("upbuttonrect"),
    Key<&R::ActiveUpButtonRect>("activeupbuttonrect"),
    Key<&R::DownUpButtonRect>("downupbuttonrect"),
    Key<&R::DownButtonRect>("downbuttonrect"),
    Key<&R::ActiveDownButtonRect>("activedownbuttonrect"),
    Key<&R::DownDownButtonRect>("downdownbuttonrect"),
SKIN_RECORD_END
void TskDataSkinUpDownControl::LoadFromIni(TCustomIniFile* ini) {
  // The parent's read may fill the corner points and the client rectangle from the section, so it
  // has to come before they are cleared.
  inherited::LoadFromIni(ini);
  // Whatever the skin gives for these fields is dropped here. Clearing before the inherited read
  // would have no effect, as that read could set them again.
  ClearNinePieces();
  // The own table holds button rectangles only and none of the cleared fields, so this read cannot
  // bring them back.
  SkinKeysRead(this, ini, RecordName, OwnKeys());
}

// Saving changes the record: nine-piece values that code has set since the load are gone from the
// object afterwards, not just left out of the file.
void TskDataSkinUpDownControl::SaveToIni(TCustomIniFile* ini) {
  ClearNinePieces();
  // The fields must be zero by now, because it is the parent that writes them.
  inherited::SaveToIni(ini);
  // The own keys go last. The base erases the section when its turn comes, so keys written before
  // the inherited call would be lost.
  SkinKeysWrite(this, ini, RecordName, OwnKeys());
}

// An up-down picture is never composed from nine pieces.
void TskDataSkinUpDownControl::ClearNinePieces() {
  // Only the four corners and the client rectangle are reset; other inherited fields keep the
  // values they were given.
  LeftTopPoint = RightTopPoint = LeftBottomPoint = RightBottomPoint = POINT{0, 0};
  ClientRect = RECT{0, 0, 0, 0};
}

// The three scroll bar names default to real words instead of empty text, so a list box section
// without these keys still refers to "vscrollbar", "hscrollbar" and "bothhscrollbar". Nothing here
// checks that the skin has records with those names. TskDataSkinCheckListBox below has a table of
// its own with just three item and check image keys.
SKIN_RECORD_KEYS(TskDataSkinListBox)
    Key<&R::ItemRect>("itemrect"),
    Key<&R::ActiveItemRect>("activeitemrect"),
    Key<&R::FocusItemRect>("focusitemrect"),
    Key<&R::ItemLeftOffset>("itemleftoffset"),
    Key<&R::ItemRightOffset>("itemrightoffset"),
    Key<&R::ItemTextRect>("itemtextrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::FocusFontColor>("focusfontcolor"),
    Key<&R::CaptionRect>("captionrect"),
    Key<&R::CaptionFontName>("captionfontname", "Arial"),
    Key<&R::CaptionFontHeight>("captionfontheight", 14),
    Key<&R::CaptionFontStyle>("captionfontstyle"),
    Key<&R::CaptionFontColor>("captionfontcolor"),
    Key<&R::UpButtonRect>("upbuttonrect"),
    Key<&R::ActiveUpButtonRect>("activeupbuttonrect"),
    Key<&R::DownUpButtonRect>("downupbuttonrect"),
    Key<&R::DownButtonRect>("downbuttonrect"),
    Key<&R::ActiveDownButtonRect>("activedownbuttonrect"),
    Key<&R::DownDownButtonRect>("downdownbuttonrect"),
    Key<&R::CheckButtonRect>("checkbuttonrect"),
    Key<&R::ActiveCheckButtonRect>("activecheckbuttonrect"),
    Key<&R::DownCheckButtonRect>("downcheckbuttonrect"),
    Key<&R::VScrollBarName>("vscrollbarname", "vscrollbar"),
    Key<&R::HScrollBarName>("hscrollbarname", "hscrollbar"),
    Key<&R::BothHScrollBarName>("bothhscrollbarname", "bothhscrollbar"),
    Key<&R::ShowFocus>("showfocus"),
    Key<&R::DisabledButtonsRect>("disabledbuttonsrect"),
    Key<&R::ButtonsArea>("buttonsarea"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinListBox)

SKIN_RECORD_KEYS(TskDataSkinCheckListBox)
    Key<&R::ItemCheckRect>("itemcheckrect"),
    Key<&R::UncheckImageRect>("uncheckimagerect"),
    Key<&R::CheckImageRect>("checkimagerect"),
SKIN_RECORD_END
SKIN_RECORD_IO_MOVES(TskDataSkinCheckListBox, {"checkimagerect", "itemcheckrect"})

SKIN_RECORD_KEYS(TskDataSkinComboBox)
    Key<&R::ActiveSkinRect>("activeskinrect"),
    Key<&R::ItemRect>("itemrect"),
    Key<&R::ActiveItemRect>("activeitemrect"),
    Key<&R::FocusItemRect>("focusitemrect"),
    Key<&R::ItemLeftOffset>("itemleftoffset"),
    Key<&R::ItemRightOffset>("itemrightoffset"),
    Key<&R::ItemTextRect>("itemtextrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::FocusFontColor>("focusfontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::ButtonRect>("buttonrect"),
    Key<&R::ActiveButtonRect>("activebuttonrect"),
    Key<&R::DownButtonRect>("downbuttonrect"),
    Key<&R::UnenabledButtonRect>("unenabledbuttonrect"),
    Key<&R::ListBoxName>("listboxname"),
    Key<&R::ItemStretchEffect>("itemstretcheffect"),
    Key<&R::FocusItemStretchEffect>("focusitemstretcheffect"),
    Key<&R::ShowFocus>("showfocus"),
SKIN_RECORD_END
SKIN_RECORD_IO_MOVES(TskDataSkinComboBox, {"listboxname", "buttonrect"})

SKIN_RECORD_KEYS(TskDataSkinControlBar)
    Key<&R::ItemRect>("itemrect"),
    Key<&R::BgPictureIndex>("bgpictureindex", -1),
    Key<&R::HGripRect>("hgriprect"),
    Key<&R::VGripRect>("vgriprect"),
    Key<&R::GripOffset1>("gripoffset1"),
    Key<&R::GripOffset2>("gripoffset2"),
    Key<&R::ItemOffset1>("itemoffset1", 3),
    Key<&R::ItemOffset2>("itemoffset2", 3),
    Key<&R::ItemStretchEffect>("itemstretcheffect"),
    Key<&R::ItemTransparent>("itemtransparent"),
    Key<&R::ItemTransparentColor>("itemtransparentcolor"),
    Key<&R::GripTransparent>("griptransparent"),
    Key<&R::GripTransparentColor>("griptransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO_MOVES(TskDataSkinControlBar, {"itemstretcheffect", "itemoffset1"})

SKIN_RECORD_KEYS(TskDataSkinScrollBarControl)
    Key<&R::TrackArea>("trackarea"),
    Key<&R::UpButtonRect>("upbuttonrect"),
    Key<&R::ActiveUpButtonRect>("activeupbuttonrect"),
    Key<&R::DownUpButtonRect>("downupbuttonrect"),
    Key<&R::DownButtonRect>("downbuttonrect"),
    Key<&R::ActiveDownButtonRect>("activedownbuttonrect"),
    Key<&R::DownDownButtonRect>("downdownbuttonrect"),
    Key<&R::ThumbRect>("thumbrect"),
    Key<&R::ActiveThumbRect>("activethumbrect"),
    Key<&R::DownThumbRect>("downthumbrect"),
    Key<&R::ThumbOffset1>("thumboffset1"),
    Key<&R::ThumbOffset2>("thumboffset2"),
    Key<&R::ThumbTransparent>("thumbtransparent"),
    Key<&R::ThumbTransparentColor>("thumbtransparentcolor"),
    Key<&R::ThumbStretchEffect>("thumbstretcheffect"),
    Key<&R::ThumbMinSize>("thumbminsize"),
    Key<&R::ThumbMinPageSize>("thumbminpagesize"),
    Key<&R::GlyphRect>("glyphrect"),
    Key<&R::ActiveGlyphRect>("activeglyphrect"),
    Key<&R::DownGlyphRect>("downglyphrect"),
    Key<&R::GlyphTransparent>("glyphtransparent"),
    Key<&R::GlyphTransparentColor>("glyphtransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinScrollBarControl)

SKIN_RECORD_KEYS(TskDataSkinSpinEditControl)
    Key<&R::ActiveSkinRect>("activeskinrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::DisabledFontColor>("disabledfontcolor"),
    Key<&R::UpButtonRect>("upbuttonrect"),
    Key<&R::ActiveUpButtonRect>("activeupbuttonrect"),
    Key<&R::DownUpButtonRect>("downupbuttonrect"),
    Key<&R::DownButtonRect>("downbuttonrect"),
    Key<&R::ActiveDownButtonRect>("activedownbuttonrect"),
    Key<&R::DownDownButtonRect>("downdownbuttonrect"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinSpinEditControl)

SKIN_RECORD_KEYS(TskDataSkinEditControl)
    Key<&R::ActiveSkinRect>("activeskinrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::DisabledFontColor>("disabledfontcolor"),
    Key<&R::ButtonRect>("buttonrect"),
    Key<&R::ActiveButtonRect>("activebuttonrect"),
    Key<&R::DownButtonRect>("downbuttonrect"),
    Key<&R::UnenabledButtonRect>("unenabledbuttonrect"),
SKIN_RECORD_END
SKIN_RECORD_IO_MOVES(TskDataSkinEditControl, {"disabledfontcolor", "activefontcolor"})

SKIN_RECORD_KEYS(TskDataSkinMemoControl)
    Key<&R::BgColor>("bgcolor"),
    Key<&R::ActiveBgColor>("activebgcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinMemoControl)

SKIN_RECORD_KEYS(TskDataSkinLabelControl)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinLabelControl)

SKIN_RECORD_KEYS(TskDataSkinBitLabelControl)
    Key<&R::SkinTextRect>("skintextrect"),
    Key<&R::SymbolWidth>("symbolwidth"),
    Key<&R::SymbolHeight>("symbolheight"),
    Key<&R::Symbols>("symbols"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinBitLabelControl)

SKIN_RECORD_KEYS(TskDataSkinTrackBarControl)
    Key<&R::ActiveSkinRect>("activeskinrect"),
    Key<&R::TrackArea>("trackarea"),
    Key<&R::ButtonRect>("buttonrect"),
    Key<&R::ActiveButtonRect>("activebuttonrect"),
    Key<&R::Vertical>("vertical"),
    Key<&R::ButtonTransparent>("buttontransparent"),
    Key<&R::ButtonTransparentColor>("buttontransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinTrackBarControl)

SKIN_RECORD_KEYS(TskDataSkinSplitterControl)
    Key<&R::GripperRect>("gripperrect"),
    Key<&R::GripperTransparent>("grippertransparent"),
    Key<&R::GripperTransparentColor>("grippertransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinSplitterControl)

SKIN_RECORD_KEYS(TskDataSkinGaugeControl)
    Key<&R::ProgressArea>("progressarea"),
    Key<&R::ProgressRect>("progressrect"),
    Key<&R::BeginOffset>("beginoffset"),
    Key<&R::EndOffset>("endoffset"),
    Key<&R::Vertical>("vertical"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ProgressTransparent>("progresstransparent"),
    Key<&R::ProgressTransparentColor>("progresstransparentcolor"),
    Key<&R::ProgressStretch>("progressstretch"),
    Key<&R::AnimationSkinRect>("animationskinrect"),
    Key<&R::AnimationCountFrames>("animationcountframes"),
    Key<&R::AnimationTimerInterval>("animationtimerinterval"),
    Key<&R::ProgressAnimationSkinRect>("progressanimationskinrect"),
    Key<&R::ProgressAnimationCountFrames>("progressanimationcountframes"),
    Key<&R::ProgressAnimationTimerInterval>("progressanimationtimerinterval"),
    Key<&R::AnimationBeginOffset>("animationbeginoffset"),
    Key<&R::AnimationEndOffset>("animationendoffset"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinGaugeControl)

SKIN_RECORD_KEYS(TskDataSkinScrollBoxControl)
    Key<&R::BgPictureIndex>("bgpictureindex", -1),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinScrollBoxControl)

SKIN_RECORD_KEYS(TskDataSkinPanelControl)
    Key<&R::BgPictureIndex>("bgpictureindex", -1),
    Key<&R::CaptionRect>("captionrect"),
    Key<&R::Alignment>("alignment", taCenter),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::CheckImageRect>("checkimagerect"),
    Key<&R::UncheckImageRect>("uncheckimagerect"),
    Key<&R::MarkFrameRect>("markframerect"),
    Key<&R::FrameRect>("framerect"),
    Key<&R::FrameTextRect>("frametextrect"),
    Key<&R::FrameLeftOffset>("frameleftoffset"),
    Key<&R::FrameRightOffset>("framerightoffset"),
    Key<&R::GripperRect>("gripperrect"),
    Key<&R::GripperTransparent>("grippertransparent"),
    Key<&R::GripperTransparentColor>("grippertransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinPanelControl)

SKIN_RECORD_KEYS(TskDataSkinExPanelControl)
    Key<&R::RollHSkinRect>("rollhskinrect"),
    Key<&R::RollVSkinRect>("rollvskinrect"),
    Key<&R::RollLeftOffset>("rollleftoffset"),
    Key<&R::RollRightOffset>("rollrightoffset"),
    Key<&R::RollTopOffset>("rolltopoffset"),
    Key<&R::RollBottomOffset>("rollbottomoffset"),
    Key<&R::RollVCaptionRect>("rollvcaptionrect"),
    Key<&R::RollHCaptionRect>("rollhcaptionrect"),
    Key<&R::CloseButtonRect>("closebuttonrect"),
    Key<&R::CloseButtonActiveRect>("closebuttonactiverect"),
    Key<&R::CloseButtonDownRect>("closebuttondownrect"),
    Key<&R::HRollButtonRect>("hrollbuttonrect"),
    Key<&R::HRollButtonActiveRect>("hrollbuttonactiverect"),
    Key<&R::HRollButtonDownRect>("hrollbuttondownrect"),
    Key<&R::HRestoreButtonRect>("hrestorebuttonrect"),
    Key<&R::HRestoreButtonActiveRect>("hrestorebuttonactiverect"),
    Key<&R::HRestoreButtonDownRect>("hrestorebuttondownrect"),
    Key<&R::VRollButtonRect>("vrollbuttonrect"),
    Key<&R::VRollButtonActiveRect>("vrollbuttonactiverect"),
    Key<&R::VRollButtonDownRect>("vrollbuttondownrect"),
    Key<&R::VRestoreButtonRect>("vrestorebuttonrect"),
    Key<&R::VRestoreButtonActiveRect>("vrestorebuttonactiverect"),
    Key<&R::VRestoreButtonDownRect>("vrestorebuttondownrect"),
    Key<&R::CaptionRect>("captionrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ButtonsTransparent>("buttonstransparent"),
    Key<&R::ButtonsTransparentColor>("buttonstransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinExPanelControl)

SKIN_RECORD_KEYS(TskDataSkinCheckRadioControl)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::UnenabledFontColor>("unenabledfontcolor"),
    Key<&R::FrameFontColor>("framefontcolor"),
    Key<&R::Morphing>("morphing"),
    Key<&R::MorphKind>("morphkind"),
    Key<&R::ActiveSkinRect>("activeskinrect"),
    Key<&R::CheckImageArea>("checkimagearea"),
    Key<&R::TextArea>("textarea"),
    Key<&R::CheckImageRect>("checkimagerect"),
    Key<&R::UncheckImageRect>("uncheckimagerect"),
    Key<&R::ActiveCheckImageRect>("activecheckimagerect"),
    Key<&R::ActiveUncheckImageRect>("activeuncheckimagerect"),
    Key<&R::UnenabledCheckImageRect>("unenabledcheckimagerect"),
    Key<&R::UnenabledUncheckImageRect>("unenableduncheckimagerect"),
    Key<&R::GrayedCheckImageRect>("grayedcheckimagerect"),
    Key<&R::ActiveGrayedCheckImageRect>("activegrayedcheckimagerect"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinCheckRadioControl)

SKIN_RECORD_KEYS(TskDataSkinButtonControl)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::DownFontColor>("downfontcolor"),
    Key<&R::DisabledFontColor>("disabledfontcolor"),
    Key<&R::Morphing>("morphing"),
    Key<&R::MorphKind>("morphkind"),
    Key<&R::ActiveSkinRect>("activeskinrect"),
    Key<&R::DownSkinRect>("downskinrect"),
    Key<&R::FocusedSkinRect>("focusedskinrect"),
    Key<&R::DisabledSkinRect>("disabledskinrect"),
    Key<&R::AnimateSkinRect>("animateskinrect"),
    Key<&R::FrameCount>("framecount"),
    Key<&R::AnimateInterval>("animateinterval", 25),
    Key<&R::ShowFocus>("showfocus"),
    Key<&R::MenuMarkerFlatRect>("menumarkerflatrect"),
    Key<&R::MenuMarkerRect>("menumarkerrect"),
    Key<&R::MenuMarkerActiveRect>("menumarkeractiverect"),
    Key<&R::MenuMarkerDownRect>("menumarkerdownrect"),
    Key<&R::MenuMarkerTransparentColor>("menumarkertransparentcolor"),
    Key<&R::GlowLayerPictureIndex>("glowlayerpictureindex", -1),
    Key<&R::GlowLayerMaskPictureIndex>("glowlayermaskpictureindex", -1),
    Key<&R::GlowLayerOffsetLeft>("glowlayeroffsetleft"),
    Key<&R::GlowLayerOffsetRight>("glowlayeroffsetright"),
    Key<&R::GlowLayerOffsetTop>("glowlayeroffsettop"),
    Key<&R::GlowLayerOffsetBottom>("glowlayeroffsetbottom"),
    Key<&R::GlowLayerShowOffsetX>("glowlayershowoffsetx"),
    Key<&R::GlowLayerShowOffsetY>("glowlayershowoffsety"),
    Key<&R::GlowLayerAlphaBlendValue>("glowlayeralphablendvalue", 255),
SKIN_RECORD_END
SKIN_RECORD_IO_MOVES(TskDataSkinButtonControl, {"disabledfontcolor", "downfontcolor"},
                     {"glowlayeroffsettop", "glowlayeroffsetright"})

SKIN_RECORD_KEYS(TskDataSkinMenuButtonControl)
    Key<&R::TrackButtonRect>("trackbuttonrect"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinMenuButtonControl)

SKIN_RECORD_KEYS(TskDataSkinButton)
    Key<&R::DownRect>("downrect"),
    Key<&R::DisableSkinRect>("disableskinrsect"),
    Key<&R::GroupIndex>("groupindex", -1),
    Key<&R::AlphaMaskPictureIndex>("alphamaskpictureindex", -1),
    Key<&R::AlphaMaskActivePictureIndex>("alphamaskactivepictureindex", -1),
    Key<&R::AlphaMaskInactivePictureIndex>("alphamaskinactivepictureindex", -1),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinButton)

SKIN_RECORD_KEYS(TskDataSkinStdButton)
    Key<&R::Command>("command", cmDefault),
    Key<&R::RestoreRect>("restorerect"),
    Key<&R::RestoreActiveRect>("restoreactiverect"),
    Key<&R::RestoreDownRect>("restoredownrect"),
    Key<&R::RestoreInactiveRect>("restoreinactiverect"),
    Key<&R::RestoreHint>("restorehint"),
SKIN_RECORD_END
SKIN_RECORD_SAVE(TskDataSkinStdButton)

void TskDataSkinStdButton::LoadFromIni(TCustomIniFile* ini) {
  // Hint is not in this class's table, so it has to come from the parent's read, and the last step
  // needs it.
  inherited::LoadFromIni(ini);
  // Reads Command and RestoreHint, the other two values that the last step works on. A section
  // without a command leaves cmDefault, which matches none of the cases in SkinRestoreHint.
  SkinKeysRead(this, ini, RecordName, OwnKeys());
  // Has to run after both reads. With the hint "Minimize", the command cmMinimize and no
  // restorehint key, RestoreHint becomes "Restore". The result replaces the field, so a later
  // SaveToIni works with the filled-in text and not with the empty one.
  RestoreHint = SkinRestoreHint(Hint, Command, RestoreHint);
}

// Adds no key but is still a type of its own, which the object factory creates for the word
// "mainmenubarbutton". Its defaults, reading and writing are those of its parent, including any
// step the parent takes after its read.
SKIN_RECORD_NO_KEYS(TskDataSkinMainMenuBarButton)

SKIN_RECORD_KEYS(TskDataSkinAnimate)
    Key<&R::CountFrames>("countframes", 1),
    Key<&R::Cycle>("cycle"),
    Key<&R::ButtonStyle>("buttonstyle"),
    Key<&R::TimerInterval>("timerinterval", 50),
    Key<&R::Command>("command", cmDefault),
    Key<&R::DownSkinRect>("downskinrect"),
    Key<&R::RestoreRect>("restorerect"),
    Key<&R::RestoreActiveRect>("restoreactiverect"),
    Key<&R::RestoreDownRect>("restoredownrect"),
    Key<&R::RestoreInactiveRect>("restoreinactiverect"),
    Key<&R::RestoreHint>("restorehint"),
SKIN_RECORD_END
SKIN_RECORD_SAVE(TskDataSkinAnimate)

void TskDataSkinAnimate::LoadFromIni(TCustomIniFile* ini) {
  // Fills the inherited fields first. Hint and Morphing are not in this class's table, and both
  // are used below.
  inherited::LoadFromIni(ini);
  // Sets Command and RestoreHint among others. The frame values have defaults in the table: a
  // section that names neither countframes nor timerinterval gives 1 frame and an interval of 50.
  SkinKeysRead(this, ini, RecordName, OwnKeys());
  // Switches morphing off whatever the section says. The line must stay below the inherited read,
  // which could set the field again.
  Morphing = false;
  // Follows the same rule as TskDataSkinStdButton: an empty hint turns into "Restore" only when
  // hint and command agree. With the default command cmDefault it stays empty.
  RestoreHint = SkinRestoreHint(Hint, Command, RestoreHint);
}

// Has an empty table, so constructor, load and save all fall through to the parent. To give the
// class a key, replace this macro with a key table and one of the IO macros; using both would
// define the same members twice.
SKIN_RECORD_NO_KEYS(TskDataSkinSwitch)

SKIN_RECORD_KEYS(TskDataSkinGauge)
    Key<&R::MinValue>("minvalue"),
    Key<&R::MaxValue>("maxvalue"),
    Key<&R::Kind>("kind"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinGauge)

SKIN_RECORD_KEYS(TskDataSkinFrameGaugeObject)
    Key<&R::MinValue>("minvalue"),
    Key<&R::MaxValue>("maxvalue"),
    Key<&R::CountFrames>("countframes"),
    Key<&R::FramesPlacement>("framesplacement"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinFrameGaugeObject)

SKIN_RECORD_KEYS(TskDataSkinFrameRegulatorObject)
    Key<&R::MinValue>("minvalue"),
    Key<&R::MaxValue>("maxvalue"),
    Key<&R::CountFrames>("countframes"),
    Key<&R::FramesPlacement>("framesplacement"),
    Key<&R::Kind>("kind"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinFrameRegulatorObject)

SKIN_RECORD_KEYS(TskDataSkinTrackBar)
    Key<&R::ButtonRect>("buttonrect"),
    Key<&R::ActiveButtonRect>("activebuttonrect"),
    Key<&R::BeginPoint>("beginpoint"),
    Key<&R::EndPoint>("endpoint"),
    Key<&R::MinValue>("minvalue"),
    Key<&R::MaxValue>("maxvalue"),
    Key<&R::MouseDownChangeValue>("mousedownchangevalue"),
    Key<&R::ButtonTransparent>("buttontransparent"),
    Key<&R::ButtonTransparentColor>("buttontransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_SAVE(TskDataSkinTrackBar)

void TskDataSkinTrackBar::LoadFromIni(TCustomIniFile* ini) {
  // The parent's keys come first, and Morphing is among the inherited fields, since the table
  // above does not list it.
  inherited::LoadFromIni(ini);
  SkinKeysRead(this, ini, RecordName, OwnKeys());
  // A track bar object does not morph, even if its section asks for it. The constructor does not
  // do this, so the rule holds only once the record has been loaded.
  Morphing = false;
}

// The second argument of an entry is the field's default. The constructor applies it, so a label
// that was created but never loaded already has Arial at height 14 and centred text. An entry
// without a second argument leaves the default to the key type.
SKIN_RECORD_KEYS(TskDataSkinLabel)
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::Alignment>("alignment", taCenter),
    Key<&R::TextValue>("textvalue"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinLabel)

SKIN_RECORD_KEYS(TskDataSkinBitLabel)
    Key<&R::TextValue>("textvalue"),
    Key<&R::SymbolWidth>("symbolwidth"),
    Key<&R::SymbolHeight>("symbolheight"),
    Key<&R::Symbols>("symbols"),
    Key<&R::Transparent>("transparent"),
    Key<&R::TransparentColor>("transparentcolor", 16711935),
SKIN_RECORD_END
SKIN_RECORD_SAVE(TskDataSkinBitLabel)

void TskDataSkinBitLabel::LoadFromIni(TCustomIniFile* ini) {
  // Runs before the own keys and before Morphing is overruled, as the inherited part is where that
  // field is set.
  inherited::LoadFromIni(ini);
  // The own keys include symbols, the list that the destructor further down releases through the
  // same table.
  SkinKeysRead(this, ini, RecordName, OwnKeys());
  // Overrules the inherited value, as TskDataSkinAnimate and TskDataSkinTrackBar do; it has to
  // stay after the inherited read.
  Morphing = false;
}

// Light and shadow each have a switch and a pair of colours in this table. When the record is
// read, both "shadow" and "shadowcolor" are moved relative to "light"; when it is written they
// stay where the table has them. Keep the words in the moves in step with the key texts if an
// entry is renamed. AnimateInterval starts at 25 and GlowSize at 3 when the skin gives no value.
SKIN_RECORD_KEYS(TskDataSkinCaption)
    Key<&R::DefaultCaption>("defaultcaption"),
    Key<&R::TextRect>("textrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::Alignment>("alignment", taCenter),
    Key<&R::Light>("light"),
    Key<&R::LightColor>("lightcolor"),
    Key<&R::ActiveLightColor>("activelightcolor"),
    Key<&R::Shadow>("shadow"),
    Key<&R::ShadowColor>("shadowcolor"),
    Key<&R::ActiveShadowColor>("activeshadowcolor"),
    Key<&R::FrameRect>("framerect"),
    Key<&R::ActiveFrameRect>("activeframerect"),
    Key<&R::FrameTextRect>("frametextrect"),
    Key<&R::FrameLeftOffset>("frameleftoffset"),
    Key<&R::FrameRightOffset>("framerightoffset"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::AnimateSkinRect>("animateskinrect"),
    Key<&R::FrameCount>("framecount"),
    Key<&R::AnimateInterval>("animateinterval", 25),
    Key<&R::InactiveAnimation>("inactiveanimation"),
    Key<&R::FullFrame>("fullframe"),
    Key<&R::VistaGlowEffect>("vistagloweffect"),
    Key<&R::VistaGlowInactiveEffect>("vistaglowinactiveeffect"),
    Key<&R::GlowEffect>("gloweffect"),
    Key<&R::GlowInactiveEffect>("glowinactiveeffect"),
    Key<&R::GlowSize>("glowsize", 3),
    Key<&R::GlowColor>("glowcolor"),
    Key<&R::GlowActiveColor>("glowactivecolor"),
    Key<&R::GlowOffset>("glowoffset"),
    Key<&R::ReflectionEffect>("reflectioneffect"),
    Key<&R::ReflectionColor>("reflactioncolor"),
    Key<&R::ReflectionActiveColor>("reflactionactivecolor"),
    Key<&R::ReflectionOffset>("reflectionoffset"),
    Key<&R::DividerRect>("dividerrect"),
    Key<&R::DividerTransparent>("dividertransparent"),
    Key<&R::DividerTransparentColor>("dividertransparentcolor"),
SKIN_RECORD_END
SKIN_RECORD_IO_MOVES(TskDataSkinCaption, {"shadow", "light"}, {"shadowcolor", "light"})

SKIN_RECORD_KEYS(TskDataSkinMenuItem)
    Key<&R::ItemLeftOffset>("itemleftoffset"),
    Key<&R::ItemRightOffset>("itemrightoffset"),
    Key<&R::DividerRect>("dividerrect"),
    Key<&R::DividerLeftOffset>("dividerleftoffset"),
    Key<&R::DividerRightOffset>("dividerrightoffset"),
    Key<&R::TextRect>("textrect"),
    Key<&R::ImageRect>("imagerect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::UnenabledFontColor>("unenabledfontcolor"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::InactiveStretchEffect>("inactivestretcheffect"),
    Key<&R::DividerStretchEffect>("dividerstretcheffect"),
    Key<&R::AnimateSkinRect>("animateskinrect"),
    Key<&R::FrameCount>("framecount"),
    Key<&R::AnimateInterval>("animateinterval", 25),
    Key<&R::InactiveAnimation>("inactiveanimation"),
    Key<&R::UseImageColor>("useimagecolor"),
    Key<&R::ImageColor>("imagecolor"),
    Key<&R::ActiveImageColor>("activeimagecolor"),
    Key<&R::InactiveTransparent>("inactivetransparent"),
    Key<&R::CheckImageRect>("checkimagerect"),
    Key<&R::ActiveCheckImageRect>("activecheckimagerect"),
    Key<&R::RadioImageRect>("radioimagerect"),
    Key<&R::ActiveRadioImageRect>("activeradioimagerect"),
    Key<&R::ArrowImageRect>("arrowimagerect"),
    Key<&R::ActiveArrowImageRect>("activearrowimagerect"),
SKIN_RECORD_END
SKIN_RECORD_SAVE(TskDataSkinMenuItem)

void TskDataSkinMenuItem::LoadFromIni(TCustomIniFile* ini) {
  // Loads the inherited part of the item. The three fallbacks below do not depend on it, as the
  // rectangles they use are all in this class's table.
  inherited::LoadFromIni(ini);
  // All six image rectangles must be read before the fallbacks compare them. Copying earlier would
  // take over a normal rectangle that has not been loaded yet.
  SkinKeysRead(this, ini, RecordName, OwnKeys());
  // An active look that is not given shows the normal one.
  if (IsNullRect(ActiveCheckImageRect)) ActiveCheckImageRect = CheckImageRect;
  // For example, radioimagerect given as 0,0,16,16 without activeradioimagerect leaves the active
  // one at zero width, so it takes over 0,0,16,16. If the normal rectangle is null as well, the
  // active one stays null and the item has no radio image.
  if (IsNullRect(ActiveRadioImageRect)) ActiveRadioImageRect = RadioImageRect;
  // Like the two above, the copy is stored in the record itself, so SaveToIni afterwards works
  // with the copied rectangle as if the skin had given it. Changing ArrowImageRect later does not
  // change the active one.
  if (IsNullRect(ActiveArrowImageRect)) ActiveArrowImageRect = ArrowImageRect;
}

// This table repeats many keys of TskDataSkinMenuItem but stands by itself; a key added to one is
// not added to the other. It has entries for a pressed look, downrect and downfontcolor, and none
// for check, radio or arrow images, so the load needs no fallback step and the plain
// SKIN_RECORD_IO is enough.
SKIN_RECORD_KEYS(TskDataSkinMainMenuItem)
    Key<&R::ItemLeftOffset>("itemleftoffset"),
    Key<&R::ItemRightOffset>("itemrightoffset"),
    Key<&R::DownRect>("downrect"),
    Key<&R::TextRect>("textrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::ActiveFontColor>("activefontcolor"),
    Key<&R::DownFontColor>("downfontcolor"),
    Key<&R::UnenabledFontColor>("unenabledfontColor"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::AnimateSkinRect>("animateskinrect"),
    Key<&R::FrameCount>("framecount"),
    Key<&R::AnimateInterval>("animateinterval", 25),
    Key<&R::InactiveAnimation>("inactiveanimation"),
SKIN_RECORD_END
SKIN_RECORD_IO(TskDataSkinMainMenuItem)

SKIN_RECORD_NO_KEYS(TskDataSkinMainMenuBarItem)

KELNOR_IMPLEMENT(TskDataUserObject, TskDataSkinObject)

TskDataUserObject::TskDataUserObject(const AnsiString& name) : inherited(name) {}

// Stands in for the parent's table instead of adding to it. The constructor of this class applies
// no defaults from here, unlike those made by SKIN_RECORD_KEYS, and leaves that to the base
// constructor.
std::span<const TskKeyDesc> TskDataUserObject::OwnKeys() {
  // Only these three base keys; the other base fields keep their defaults.
  using R = TskDataSkinObject;
  // The entries are made from members of TskDataSkinObject, because R names the base here. Load
  // and save therefore pass the object as that type.
  static const TskKeyDesc keys[] = {
      Key<&R::RollUp>("rollup"),
      Key<&R::SkinRect>("skinrect"),
      Key<&R::CursorIndex>("cursorindex", -1),
  };
  return keys;
}

// Deliberately does not call the inherited version, which would read all the base keys. A section
// that also holds a hint, for instance, loads without it and the field keeps its default.
void TskDataUserObject::LoadFromIni(TCustomIniFile* ini) {
  // The cast gives SkinKeysRead the type that the table was built for.
  SkinKeysRead(static_cast<TskDataSkinObject*>(this), ini, RecordName, OwnKeys());
}

// Writes the same three keys that LoadFromIni reads, so loading and saving again keeps rollup,
// skinrect and cursorindex.
void TskDataUserObject::SaveToIni(TCustomIniFile* ini) {
  // In the other records the inherited save erases the section. It is not called here, so the
  // section is erased directly; without this line old keys would survive next to the new ones.
  // Keys that LoadFromIni skipped are lost from the section at this point.
  ini->EraseSection(RecordName);
  // Has to follow the erase, which would otherwise remove what was just written.
  SkinKeysWrite(static_cast<TskDataSkinObject*>(this), ini, RecordName, OwnKeys());
}


// ---- Bit-label lists ------------------------------------------------------------------

TskDataSkinBitLabelControl::~TskDataSkinBitLabelControl() { SkinKeysFree(this, OwnKeys()); }
// The two bit-label classes are the ones here with a "symbols" key, a list that has to be released
// with the record. SkinKeysFree finds it through the class's own table, so the call belongs in
// this class's destructor, while its fields still exist. If symbols were taken out of the table,
// it would no longer be found.
TskDataSkinBitLabel::~TskDataSkinBitLabel() { SkinKeysFree(this, OwnKeys()); }

// ---- Factories ----------------------------------------------------------------------------

namespace {

// Creates an R and returns it as Base. All instances with the same Base have the same function
// type, whatever R is, so their addresses fit into one table. R must derive from Base or the
// return does not compile.
template <class R, class Base>
Base* MakeRecord(const AnsiString& name) {
  // The record has its name and default values only; nothing is read from an ini file here. The
  // caller owns it. ReadPackedStream puts it into an owning list first and loads it afterwards, so
  // an error while loading does not leak it.
  return new R(name);
}

// One row of the control table: the word used in a skin description and the function that makes
// the record for it.
struct TskControlKind {
  // Points at a string literal, so it stays valid for the whole run and may be handed out without
  // a copy.
  const char* Word;
  TskDataSkinControl* (*Make)(const AnsiString& name);
};
// The same pair for objects. It is a separate type because Make returns another base class, which
// also stops a control from being entered in the object table by mistake.
struct TskObjectKind {
  const char* Word;
  TskDataSkinObject* (*Make)(const AnsiString& name);
};

// To make a new control kind loadable, add its row here; a record class without a row cannot be
// created from a skin. Each word may appear once, since the search takes the first match and would
// never reach a second. The order of the rows is also the order of the words that SkinControlKinds
// returns.
constexpr TskControlKind kControlKinds[] = {
    {"bevel", &MakeRecord<TskDataSkinBevel, TskDataSkinControl>},
    {"slider", &MakeRecord<TskDataSkinSlider, TskDataSkinControl>},
    {"treeview", &MakeRecord<TskDataSkinTreeView, TskDataSkinControl>},
    {"listview", &MakeRecord<TskDataSkinListView, TskDataSkinControl>},
    {"richedit", &MakeRecord<TskDataSkinRichEdit, TskDataSkinControl>},
    {"stdlabel", &MakeRecord<TskDataSkinStdLabelControl, TskDataSkinControl>},
    {"mainmenubar", &MakeRecord<TskDataSkinMainMenuBar, TskDataSkinControl>},
    {"tab", &MakeRecord<TskDataSkinTabControl, TskDataSkinControl>},
    {"grid", &MakeRecord<TskDataSkinGridControl, TskDataSkinControl>},
    {"animate", &MakeRecord<TskDataSkinAnimateControl, TskDataSkinControl>},
    {"switch", &MakeRecord<TskDataSkinSwitchControl, TskDataSkinControl>},
    {"framegauge", &MakeRecord<TskDataSkinFrameGauge, TskDataSkinControl>},
    {"frameregulator", &MakeRecord<TskDataSkinFrameRegulator, TskDataSkinControl>},
    {"updown", &MakeRecord<TskDataSkinUpDownControl, TskDataSkinControl>},
    {"listbox", &MakeRecord<TskDataSkinListBox, TskDataSkinControl>},
    {"checklistbox", &MakeRecord<TskDataSkinCheckListBox, TskDataSkinControl>},
    {"combobox", &MakeRecord<TskDataSkinComboBox, TskDataSkinControl>},
    {"controlbar", &MakeRecord<TskDataSkinControlBar, TskDataSkinControl>},
    {"scrollbar", &MakeRecord<TskDataSkinScrollBarControl, TskDataSkinControl>},
    {"spinedit", &MakeRecord<TskDataSkinSpinEditControl, TskDataSkinControl>},
    {"edit", &MakeRecord<TskDataSkinEditControl, TskDataSkinControl>},
    {"memo", &MakeRecord<TskDataSkinMemoControl, TskDataSkinControl>},
    {"label", &MakeRecord<TskDataSkinLabelControl, TskDataSkinControl>},
    {"bitlabel", &MakeRecord<TskDataSkinBitLabelControl, TskDataSkinControl>},
    {"trackbar", &MakeRecord<TskDataSkinTrackBarControl, TskDataSkinControl>},
    {"splitter", &MakeRecord<TskDataSkinSplitterControl, TskDataSkinControl>},
    {"gauge", &MakeRecord<TskDataSkinGaugeControl, TskDataSkinControl>},
    {"scrollbox", &MakeRecord<TskDataSkinScrollBoxControl, TskDataSkinControl>},
    {"panel", &MakeRecord<TskDataSkinPanelControl, TskDataSkinControl>},
    {"expanel", &MakeRecord<TskDataSkinExPanelControl, TskDataSkinControl>},
    {"checkradio", &MakeRecord<TskDataSkinCheckRadioControl, TskDataSkinControl>},
    {"button", &MakeRecord<TskDataSkinButtonControl, TskDataSkinControl>},
    {"menubutton", &MakeRecord<TskDataSkinMenuButtonControl, TskDataSkinControl>},
};

// Several words also stand in the control table but lead to other classes: "button" makes a
// TskDataSkinButton here and a TskDataSkinButtonControl there. The section an entry comes from,
// SKINOBJECTS or SKINCONTROLS, decides which table is asked. Others, such as "caption" and
// "menuitem", exist only as objects.
constexpr TskObjectKind kObjectKinds[] = {
    {"button", &MakeRecord<TskDataSkinButton, TskDataSkinObject>},
    {"stdbutton", &MakeRecord<TskDataSkinStdButton, TskDataSkinObject>},
    {"mainmenubarbutton", &MakeRecord<TskDataSkinMainMenuBarButton, TskDataSkinObject>},
    {"animate", &MakeRecord<TskDataSkinAnimate, TskDataSkinObject>},
    {"switch", &MakeRecord<TskDataSkinSwitch, TskDataSkinObject>},
    {"gauge", &MakeRecord<TskDataSkinGauge, TskDataSkinObject>},
    {"framegauge", &MakeRecord<TskDataSkinFrameGaugeObject, TskDataSkinObject>},
    {"frameregulator", &MakeRecord<TskDataSkinFrameRegulatorObject, TskDataSkinObject>},
    {"trackbar", &MakeRecord<TskDataSkinTrackBar, TskDataSkinObject>},
    {"label", &MakeRecord<TskDataSkinLabel, TskDataSkinObject>},
    {"bitlabel", &MakeRecord<TskDataSkinBitLabel, TskDataSkinObject>},
    {"caption", &MakeRecord<TskDataSkinCaption, TskDataSkinObject>},
    {"menuitem", &MakeRecord<TskDataSkinMenuItem, TskDataSkinObject>},
    {"mainmenuitem", &MakeRecord<TskDataSkinMainMenuItem, TskDataSkinObject>},
    {"mainmenubaritem", &MakeRecord<TskDataSkinMainMenuBarItem, TskDataSkinObject>},
    {"userobject", &MakeRecord<TskDataUserObject, TskDataSkinObject>},
};


}  // namespace

// Looks for the kind among the control words and returns a new record of the matching class, which
// the caller must load and free. The kind comes first and the name second, the other way round
// from SplitNameKind; both are strings, so the compiler does not notice if they are swapped.
TskDataSkinControl* CreateSkinControlRecord(const AnsiString& kind, const AnsiString& name) {
  // A plain search from the top is enough for a table this short. The comparison is exact, so
  // "Button" or "button " with a space finds nothing.
  for (const TskControlKind& k : kControlKinds)
    if (kind == k.Word) return k.Make(name);
  // An unknown kind is not an error: callers test for null and skip the entry, as ReadPackedStream
  // does, so a skin with a kind unknown to this table still loads. An empty kind, from an entry
  // without a colon, ends here too.
  return nullptr;
}

// Does the same for objects with their own table. For the entry "close:stdbutton" the caller
// passes kind "stdbutton" and name "close" and gets a TskDataSkinStdButton whose keys are in the
// section "close".
TskDataSkinObject* CreateSkinObjectRecord(const AnsiString& kind, const AnsiString& name) {
  for (const TskObjectKind& k : kObjectKinds)
    if (kind == k.Word) return k.Make(name);
  // Null again means an unknown kind; no record was created, so there is nothing to free.
  return nullptr;
}

namespace {
// Collects the words of either table in row order. The array is taken by reference, so its length
// N comes from the type and a new row is picked up without a count to maintain.
template <class Kind, size_t N>
std::vector<const char*> WordsOf(const Kind (&kinds)[N]) {
  std::vector<const char*> words;
  // Only the pointers are copied. They lead to the literals in the table and not to the row being
  // visited.
  for (const Kind& k : kinds) words.push_back(k.Word);
  return words;
}
}  // namespace

// Lists the control words that CreateSkinControlRecord understands. It is built from the same
// table, so the two cannot drift apart.
std::span<const char* const> SkinControlKinds() {
  // The vector has to be static, as the function returns a span that merely points into it; with a
  // local one the span would dangle on return. It is filled on the first call and not changed
  // afterwards, so callers may keep the span.
  static const std::vector<const char*> words = WordsOf(kControlKinds);
  return words;
}

// The counterpart for CreateSkinObjectRecord. A word found in this list is not necessarily a
// control kind, so check a kind against the list for the section it is used in.
std::span<const char* const> SkinObjectKinds() {
  // Static for the same reason as in SkinControlKinds: the returned span does not own the words.
  static const std::vector<const char*> words = WordsOf(kObjectKinds);
  return words;
}

}  // namespace kelnor
