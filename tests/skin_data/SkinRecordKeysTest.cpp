// The keys of every record kind, written out here by hand from the skin
// format's tables (name, type and default, in writing order), not taken
// from the records themselves: a record that writes or reads a misspelt
// key, leaves one out, adds one or writes them out of order fails here.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "skin/data/SkinData.h"
#include "tests/common/SkinFixture.h"

namespace kelnor {
namespace {

using test::SkinIni;

// One key: its name, its type letter and its default as written.
//   R rect, P point, B boolean, I integer, C colour, T text, F font style,
//   S stretch type, M morph kind, A alignment, L lines, E enumeration word.
struct KeySpec {
  // Compared letter for letter, case included, with the name a record writes, so the tables keep
  // each key's exact spelling.
  std::string name;
  // Decides both the default that Keys fills in and the test value that Given makes. L is handled
  // apart, in CheckKeys, because one such key stands for several written lines.
  char type;
  // Stays empty for T, F and L keys unless the name ends in fontname or the item gives a default
  // after an equals sign.
  std::string def;
  // An E key needs at least two words, since Given picks among those after the first and takes a
  // remainder by their number less one.
  std::vector<std::string> words;  // E: every word, the default first
};

// "name:T", "name:I=-1", "name:E=first|second": defaults by type unless
// given; font-name keys default to Arial and font-height keys to 14.
std::vector<KeySpec> Keys(const std::string& keyText) {
  std::vector<KeySpec> out;
  size_t at = 0;
  while (at < keyText.size()) {
    size_t end = keyText.find(' ', at);
    if (end == std::string::npos) end = keyText.size();
    const std::string item = keyText.substr(at, end - at);
    // After the last item this is one past the end of the text, which ends the loop.
    at = end + 1;
    // Skips what lies between two blanks in a row, so joined fragments may have a blank too many.
    // One too few is different: "a:Bb:I" reads as the single key a of type B, and b is lost.
    if (item.empty()) continue;
    const size_t colon = item.find(':');
    // Only the one letter after the colon is the type. An item has to contain a colon, otherwise
    // the type would be taken from the first letter of its name.
    KeySpec k{item.substr(0, colon), item[colon + 1], "", {}};
    const size_t eq = item.find('=');
    // The length is tested first because the subtraction is unsigned: for a name shorter than the
    // tail it would wrap to a huge position, and compare would throw.
    const auto endsWith = [&](const char* tail) {
      const std::string t = tail;
      return k.name.size() >= t.size() && k.name.compare(k.name.size() - t.size(), t.size(), t) == 0;
    };
    switch (k.type) {
      case 'R': k.def = "0,0,0,0"; break;
      case 'P': k.def = "0,0"; break;
      case 'B': case 'I': case 'C': k.def = "0"; break;
      case 'S': k.def = "stfull"; break;
      case 'M': k.def = "mkdefault"; break;
      case 'A': k.def = "tacenter"; break;
      default: break;
    }
    // Matches the end of the name, so captionfontname and fixedfontname get Arial as well, while
    // text keys such as hint or menubaritem stay empty.
    if (k.type == 'T' && endsWith("fontname")) k.def = "Arial";
    if (k.type == 'I' && endsWith("fontheight")) k.def = "14";
    // Comes after the defaults by type and by name, so that a default written in the item
    // overrides them: glowlayeralphablendvalue:I=255 replaces the 0 set for I.
    if (eq != std::string::npos) {
      const std::string value = item.substr(eq + 1);
      if (k.type == 'E') {
        // Splits at the bars. With "fphorizontal|fpvertical", 23 letters long, the first word ends
        // at 12, the second starts at 13 and ends at 23, and p becomes 24, which stops the loop.
        // Because the test is "up to and including" the size, even an empty value yields one empty
        // word, so front() below has something to return.
        for (size_t p = 0; p <= value.size();) {
          size_t bar = value.find('|', p);
          if (bar == std::string::npos) bar = value.size();
          k.words.push_back(value.substr(p, bar - p));
          p = bar + 1;
        }
        k.def = k.words.front();
      } else {
        k.def = value;
      }
    }
    out.push_back(k);
  }
  return out;
}

// The fragments here end in a blank so that further keys can be appended directly. They are
// initialised from top to bottom, so a fragment has to stand above the ones built from it.
const std::string kControlBase = "pictureindex:I=-1 maskpictureindex:I=-1 cursorindex:I=-1 skinrect:R ";
// Adds the corner points, the client rect and the stretching keys. Kinds that write only part of
// these, or write them in another order, start from kControlBase and spell out their own, as tab
// does.
const std::string kCustomBase = kControlBase +
                                "lefttoppoint:P righttoppoint:P leftbottompoint:P rightbottompoint:P clientrect:R "
                                "stretcheffect:B leftstretch:B topstretch:B rightstretch:B bottomstretch:B "
                                "stretchtype:S ";
const std::string kFontKeys = "fontname:T fontheight:I fontstyle:F fontcolor:C ";
// Followed directly by the next key in frameregulator, which is why the blank after the last
// enumeration word matters: without it, the following key would become part of that word.
const std::string kFrameKeys = "framescount:I=1 framesplacement:E=fphorizontal|fpvertical ";
// Shared by listbox and checklistbox; the latter appends its check image keys at the end, so a key
// added here moves those along in the expected order.
const std::string kListBoxKeys =
    "itemrect:R activeitemrect:R focusitemrect:R itemleftoffset:I itemrightoffset:I itemtextrect:R " + kFontKeys +
    "activefontcolor:C focusfontcolor:C captionrect:R captionfontname:T captionfontheight:I captionfontstyle:F "
    "captionfontcolor:C upbuttonrect:R activeupbuttonrect:R downupbuttonrect:R downbuttonrect:R "
    "activedownbuttonrect:R downdownbuttonrect:R checkbuttonrect:R activecheckbuttonrect:R downcheckbuttonrect:R "
    "vscrollbarname:T=vscrollbar hscrollbarname:T=hscrollbar bothhscrollbarname:T=bothhscrollbar showfocus:B "
    "disabledbuttonsrect:R buttonsarea:R ";
const std::string kEditKeys = "activeskinrect:R " + kFontKeys +
                              "activefontcolor:C disabledfontcolor:C buttonrect:R activebuttonrect:R "
                              "downbuttonrect:R unenabledbuttonrect:R ";
// Shared by button and menubutton of the controls. The button of SKINOBJECTS has a different set,
// kButtonObjectKeys.
const std::string kButtonKeys =
    kFontKeys +
    "activefontcolor:C downfontcolor:C disabledfontcolor:C morphing:B morphkind:M activeskinrect:R downskinrect:R "
    "focusedskinrect:R disabledskinrect:R animateskinrect:R framecount:I animateinterval:I=25 showfocus:B "
    "menumarkerflatrect:R menumarkerrect:R menumarkeractiverect:R menumarkerdownrect:R "
    "menumarkertransparentcolor:C glowlayerpictureindex:I=-1 glowlayermaskpictureindex:I=-1 "
    "glowlayeroffsetleft:I glowlayeroffsetright:I glowlayeroffsettop:I glowlayeroffsetbottom:I "
    "glowlayershowoffsetx:I glowlayershowoffsety:I glowlayeralphablendvalue:I=255 ";
const std::string kTreeKeys = kFontKeys + "bgcolor:C ";

// The SKINCONTROLS kinds and their keys in writing order.
const std::map<std::string, std::string>& ControlKeyTable() {
  // Built on the first call, which comes from a running test, when the fragments above already
  // have their values. The map keeps the kinds sorted by name, and the comparison with the sorted
  // list of kinds in the test relies on that. The order of keys inside each string is the writing
  // order and must not be sorted.
  static const std::map<std::string, std::string> table = {
      {"bevel", kControlBase + "lightcolor:C darkcolor:C"},
      {"slider", kControlBase + "bgcolor:C hrulerrect:R hthumbrect:R vrulerrect:R vthumbrect:R edgesize:I "
                                "pointscolor:C"},
      {"treeview", kControlBase + kTreeKeys},
      {"listview", kControlBase + kTreeKeys},
      {"richedit", kControlBase + kTreeKeys},
      {"stdlabel", kControlBase + kFontKeys + "activefontcolor:C=16711680"},
      {"mainmenubar", kControlBase + "itemsrect:R menubaritem:T closebutton:T minbutton:T maxbutton:T "
                                     "sysmenubutton:T trackmarkcolor:C trackmarkactivecolor:C stretcheffect:B "
                                     "itemtransparent:B"},
      {"tab", kControlBase +
                  "tabrect:R activetabrect:R focustabrect:R mouseintabrect:R clientrect:R bgpictureindex:I=-1 "
                  "lefttoppoint:P righttoppoint:P leftbottompoint:P rightbottompoint:P tableftoffset:I "
                  "tabrightoffset:I tabsbgrect:R tabstretcheffect:B leftstretch:B topstretch:B rightstretch:B "
                  "bottomstretch:B stretcheffect:B stretchtype:S " +
                  kFontKeys +
                  "activefontcolor:C focusfontcolor:C mouseinfontcolor:C updown:T showfocus:B focusoffsetx:I "
                  "focusoffsety:I closebuttonrect:R closebuttonactiverect:R closebuttondownrect:R "
                  "buttontransparent:B buttontransparentcolor:C"},
      {"grid", kControlBase +
                   "fixedcellrect:R selectcellrect:R focuscellrect:R fixedcellleftoffset:I fixedcellrightoffset:I "
                   "fixedcelltextrect:R cellleftoffset:I cellrightoffset:I celltextrect:R linescolor:C bgcolor:C "
                   "bgpictureindex:I=-1 " +
                   kFontKeys +
                   "selectfontcolor:C focusfontcolor:C fixedfontname:T fixedfontheight:I fixedfontstyle:F "
                   "fixedfontcolor:C cellstretcheffect:B fixedcellstretcheffect:B showfocus:B"},
      {"animate", kControlBase + kFrameKeys},
      {"switch", kControlBase + kFrameKeys},
      {"framegauge", kControlBase + kFrameKeys},
      {"frameregulator", kControlBase + kFrameKeys + "kind:E=rkround|rkhorizontal|rkvertical"},
      {"updown", kCustomBase + "upbuttonrect:R activeupbuttonrect:R downupbuttonrect:R downbuttonrect:R "
                               "activedownbuttonrect:R downdownbuttonrect:R"},
      {"listbox", kCustomBase + kListBoxKeys},
      {"checklistbox", kCustomBase + kListBoxKeys + "itemcheckrect:R uncheckimagerect:R checkimagerect:R"},
      {"combobox", kCustomBase +
                       "activeskinrect:R itemrect:R activeitemrect:R focusitemrect:R itemleftoffset:I "
                       "itemrightoffset:I itemtextrect:R " +
                       kFontKeys +
                       "focusfontcolor:C activefontcolor:C buttonrect:R activebuttonrect:R downbuttonrect:R "
                       "unenabledbuttonrect:R listboxname:T itemstretcheffect:B focusitemstretcheffect:B "
                       "showfocus:B"},
      {"controlbar", kCustomBase + "itemrect:R bgpictureindex:I=-1 hgriprect:R vgriprect:R gripoffset1:I "
                                   "gripoffset2:I itemoffset1:I=3 itemoffset2:I=3 itemstretcheffect:B "
                                   "itemtransparent:B itemtransparentcolor:C griptransparent:B "
                                   "griptransparentcolor:C"},
      {"scrollbar", kCustomBase +
                        "trackarea:R upbuttonrect:R activeupbuttonrect:R downupbuttonrect:R downbuttonrect:R "
                        "activedownbuttonrect:R downdownbuttonrect:R thumbrect:R activethumbrect:R downthumbrect:R "
                        "thumboffset1:I thumboffset2:I thumbtransparent:B thumbtransparentcolor:C "
                        "thumbstretcheffect:B thumbminsize:I thumbminpagesize:I glyphrect:R activeglyphrect:R "
                        "downglyphrect:R glyphtransparent:B glyphtransparentcolor:C"},
      {"spinedit", kCustomBase + "activeskinrect:R " + kFontKeys +
                       "activefontcolor:C disabledfontcolor:C upbuttonrect:R activeupbuttonrect:R "
                       "downupbuttonrect:R downbuttonrect:R activedownbuttonrect:R downdownbuttonrect:R"},
      {"edit", kCustomBase + kEditKeys},
      {"memo", kCustomBase + kEditKeys + "bgcolor:C activebgcolor:C"},
      {"label", kCustomBase + kFontKeys},
      {"bitlabel", kCustomBase + "skintextrect:R symbolwidth:I symbolheight:I symbols:L"},
      {"trackbar", kCustomBase + "activeskinrect:R trackarea:R buttonrect:R activebuttonrect:R vertical:B "
                                 "buttontransparent:B buttontransparentcolor:C"},
      {"splitter", kCustomBase + "gripperrect:R grippertransparent:B grippertransparentcolor:C"},
      {"gauge", kCustomBase + "progressarea:R progressrect:R beginoffset:I endoffset:I vertical:B " + kFontKeys +
                    "progresstransparent:B progresstransparentcolor:C progressstretch:B animationskinrect:R "
                    "animationcountframes:I animationtimerinterval:I progressanimationskinrect:R "
                    "progressanimationcountframes:I progressanimationtimerinterval:I animationbeginoffset:I "
                    "animationendoffset:I"},
      {"scrollbox", kCustomBase + "bgpictureindex:I=-1"},
      {"panel", kCustomBase + "bgpictureindex:I=-1 captionrect:R alignment:A " + kFontKeys +
                    "checkimagerect:R uncheckimagerect:R markframerect:R framerect:R frametextrect:R "
                    "frameleftoffset:I framerightoffset:I gripperrect:R grippertransparent:B "
                    "grippertransparentcolor:C"},
      {"expanel", kCustomBase +
                      "rollhskinrect:R rollvskinrect:R rollleftoffset:I rollrightoffset:I rolltopoffset:I "
                      "rollbottomoffset:I rollvcaptionrect:R rollhcaptionrect:R closebuttonrect:R "
                      "closebuttonactiverect:R closebuttondownrect:R hrollbuttonrect:R hrollbuttonactiverect:R "
                      "hrollbuttondownrect:R hrestorebuttonrect:R hrestorebuttonactiverect:R "
                      "hrestorebuttondownrect:R vrollbuttonrect:R vrollbuttonactiverect:R vrollbuttondownrect:R "
                      "vrestorebuttonrect:R vrestorebuttonactiverect:R vrestorebuttondownrect:R captionrect:R " +
                      kFontKeys + "buttonstransparent:B buttonstransparentcolor:C"},
      {"checkradio", kCustomBase + kFontKeys +
                         "activefontcolor:C unenabledfontcolor:C framefontcolor:C morphing:B morphkind:M "
                         "activeskinrect:R checkimagearea:R textarea:R checkimagerect:R uncheckimagerect:R "
                         "activecheckimagerect:R activeuncheckimagerect:R unenabledcheckimagerect:R "
                         "unenableduncheckimagerect:R grayedcheckimagerect:R activegrayedcheckimagerect:R"},
      {"button", kCustomBase + kButtonKeys},
      {"menubutton", kCustomBase + kButtonKeys + "trackbuttonrect:R"},
  };
  return table;
}

// Starts the keys of the object kinds except userobject, which has just three of its own. It holds
// 16 keys, so a kind's own first key is at position 16, and its generated test value follows from
// that position.
const std::string kObjectBase =
    "hint:T rollup:B activepictureindex:I=-1 activemaskpictureindex:I=-1 skinrectinapicture:B cursorindex:I=-1 "
    "skinrect:R activeskinrect:R inactiveskinrect:R morphing:B morphkind:M glowlayerpictureindex:I=-1 "
    "glowlayermaskpictureindex:I=-1 glowlayeroffsetx:I glowlayeroffsety:I glowlayeralphablendvalue:I=255 ";
// The default comes first, the other six words are what Given chooses from. In stdbutton command
// is at position 22; 22 % 6 is 4, so word 5, cmrollup, is the one tested.
const std::string kCommand = "command:E=cmdefault|cmclose|cmmaximize|cmminimize|cmsysmenu|cmrollup|cmminimizetotray ";
const std::string kButtonObjectKeys =
    "downrect:R disableskinrsect:R groupindex:I=-1 alphamaskpictureindex:I=-1 alphamaskactivepictureindex:I=-1 "
    "alphamaskinactivepictureindex:I=-1 ";
const std::string kStdButtonKeys = kButtonObjectKeys + kCommand +
                                   "restorerect:R restoreactiverect:R restoredownrect:R restoreinactiverect:R "
                                   "restorehint:T";
const std::string kMainMenuItemKeys = "itemleftoffset:I itemrightoffset:I downrect:R textrect:R " + kFontKeys +
                                      "activefontcolor:C downfontcolor:C unenabledfontColor:C stretcheffect:B "
                                      "animateskinrect:R framecount:I animateinterval:I=25 inactiveanimation:B";

// The SKINOBJECTS kinds and their keys in writing order.
const std::map<std::string, std::string>& ObjectKeyTable() {
  // Kept apart from the control table because names such as button, switch, gauge and label occur
  // in both with different keys.
  static const std::map<std::string, std::string> table = {
      {"button", kObjectBase + kButtonObjectKeys},
      {"stdbutton", kObjectBase + kStdButtonKeys},
      {"mainmenubarbutton", kObjectBase + kStdButtonKeys},
      {"animate", kObjectBase + "countframes:I=1 cycle:B buttonstyle:B timerinterval:I=50 " + kCommand +
                      "downskinrect:R restorerect:R restoreactiverect:R restoredownrect:R restoreinactiverect:R "
                      "restorehint:T"},
      {"switch", kObjectBase},
      {"gauge", kObjectBase + "minvalue:I maxvalue:I kind:E=gkhorizontal|gkvertical"},
      {"framegauge", kObjectBase + "minvalue:I maxvalue:I countframes:I framesplacement:E=fphorizontal|fpvertical"},
      {"frameregulator", kObjectBase + "minvalue:I maxvalue:I countframes:I "
                                       "framesplacement:E=fphorizontal|fpvertical "
                                       "kind:E=rkround|rkhorizontal|rkvertical"},
      {"trackbar", kObjectBase + "buttonrect:R activebuttonrect:R beginpoint:P endpoint:P minvalue:I maxvalue:I "
                                 "mousedownchangevalue:B buttontransparent:B buttontransparentcolor:C"},
      {"label", kObjectBase + kFontKeys + "activefontcolor:C alignment:A textvalue:T"},
      {"bitlabel", kObjectBase + "textvalue:T symbolwidth:I symbolheight:I symbols:L transparent:B "
                                 "transparentcolor:C=16711935"},
      {"caption", kObjectBase + "defaultcaption:B textrect:R " + kFontKeys +
                      "activefontcolor:C alignment:A light:B lightcolor:C activelightcolor:C shadow:B "
                      "shadowcolor:C activeshadowcolor:C framerect:R activeframerect:R frametextrect:R "
                      "frameleftoffset:I framerightoffset:I stretcheffect:B animateskinrect:R framecount:I "
                      "animateinterval:I=25 inactiveanimation:B fullframe:B vistagloweffect:B "
                      "vistaglowinactiveeffect:B gloweffect:B glowinactiveeffect:B glowsize:I=3 glowcolor:C "
                      "glowactivecolor:C glowoffset:I reflectioneffect:B reflactioncolor:C "
                      "reflactionactivecolor:C reflectionoffset:I dividerrect:R dividertransparent:B "
                      "dividertransparentcolor:C"},
      {"menuitem", kObjectBase + "itemleftoffset:I itemrightoffset:I dividerrect:R dividerleftoffset:I "
                                 "dividerrightoffset:I textrect:R imagerect:R " +
                       kFontKeys +
                       "activefontcolor:C unenabledfontcolor:C stretcheffect:B inactivestretcheffect:B "
                       "dividerstretcheffect:B animateskinrect:R framecount:I animateinterval:I=25 "
                       "inactiveanimation:B useimagecolor:B imagecolor:C activeimagecolor:C inactivetransparent:B "
                       "checkimagerect:R activecheckimagerect:R radioimagerect:R activeradioimagerect:R "
                       "arrowimagerect:R activearrowimagerect:R"},
      {"mainmenuitem", kObjectBase + kMainMenuItemKeys},
      {"mainmenubaritem", kObjectBase + kMainMenuItemKeys},
      {"userobject", "rollup:B skinrect:R cursorindex:I=-1"},
  };
  return table;
}

// The section as written, key by key.
std::vector<std::pair<std::string, std::string>> Written(TCustomIniFile* ini, const std::string& section) {
  // Returns the pairs in the order in which the ini file lists them, without sorting, so that
  // comparing the result with an expected list also checks the writing order.
  TStringList lines;
  ini->ReadSectionValues(section.c_str(), &lines);
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Names(i), lines.ValueFromIndex(i));
  return out;
}

// A value of key k unlike its default, distinct for each position i.
std::string Given(const KeySpec& k, int i) {
  // Position i is built into the value so that two keys read under each other's names show up. Key
  // 3 of type R gets 3,4,5,6, of type I 103 and of type C 70003. A boolean has a single value
  // unlike its default, and the word types F, S, M and A alternate between two.
  const std::string n = std::to_string(i);
  switch (k.type) {
    case 'R': return n + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) + "," + std::to_string(i + 3);
    // Starts at i + 1, so that even at position 0 the point is 1,2 and both its coordinates differ
    // from the default.
    case 'P': return std::to_string(i + 1) + "," + std::to_string(i + 2);
    case 'B': return "1";
    case 'I': return std::to_string(100 + i);
    case 'C': return std::to_string(70000 + i);
    case 'T': return "Tekst" + n;
    // Two styles at once, so that reading and writing a set of several is tested, not just a
    // single style.
    case 'F': return i % 2 ? "fsbold,fsstrikeout" : "fsitalic,fsunderline";
    case 'S': return i % 2 ? "sthorz" : "stvert";
    case 'M': return i % 2 ? "mkpush" : "mkleftslide";
    case 'A': return i % 2 ? "taleftjustify" : "tarightjustify";
    // Skips word 0, the default. With two words the remainder is 0 whatever i is, so the second
    // word is taken; with more words the choice moves on with the position.
    case 'E': return k.words[1 + i % (k.words.size() - 1)];
    // Reached for a letter not listed above. L keys do not get here, as CheckKeys supplies their
    // lines itself.
    default: return "";
  }
}

// What is checked: a record or a fixed section, read from and written to
// its section of a description.
struct Subject {
  // Has to be the section that load and save themselves use: CheckKeys writes its input under this
  // name and looks for the output there.
  std::string section;
  // Called twice per check, for two separate objects. It may return null, which CheckKeys reports
  // as a failure.
  std::function<std::unique_ptr<TObject>()> make;
  // Both cast the TObject to its real type without a check, so they may only be given objects from
  // make of the same Subject.
  std::function<void(TObject*, TCustomIniFile*)> load, save;
  // The value a key keeps whatever the file says (by default the one given).
  std::function<std::string(const KeySpec&, const std::string&)> forced = [](const KeySpec&, const std::string& v) {
    // Passes the given value through, for subjects that write back exactly what they read.
    return v;
  };
  // Values given in place of the generated ones.
  std::map<std::string, std::string> given = {};
};

// Makes two passes over the subject: one reading a description that lacks its section, which shows
// the defaults, and one reading a value for each key, which shows that names and values survive
// the round trip. Both compare whole lists of pairs, so a missing key, an extra one and a wrong
// order all fail.
void CheckKeys(const Subject& subject, const std::string& keyText) {
  const std::vector<KeySpec> keys = Keys(keyText);
  // Read from a description without its section, the subject writes
  // exactly the table's keys, in order, with their defaults.
  std::vector<std::pair<std::string, std::string>> defaults, given;
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeySpec& k = keys[i];
    // One L key of the table becomes a line count and that many numbered lines. For symbols the
    // default is just symbolslinecount=0, while the given text has symbolslinecount=2,
    // symbolsline0=ab and symbolsline1=cd. The given list therefore grows by three where the list
    // of keys advances by one.
    if (k.type == 'L') {
      defaults.emplace_back(k.name + "linecount", "0");
      given.emplace_back(k.name + "linecount", "2");
      given.emplace_back(k.name + "line0", "ab");
      given.emplace_back(k.name + "line1", "cd");
      continue;
    }
    defaults.emplace_back(k.name, k.def);
    // A value set by the subject wins over the generated one. It is looked up by key name, so a
    // name that is not in the table has no effect.
    const auto own = subject.given.find(k.name);
    given.emplace_back(k.name, own != subject.given.end() ? own->second : Given(k, static_cast<int>(i)));
  }
  std::unique_ptr<TObject> fresh = subject.make();
  // Stops here because load would otherwise be called on a null object. The assertion leaves only
  // this function, so the caller goes on with its next kind or section.
  ASSERT_TRUE(fresh) << "nothing reads this";
  // Has only a VERSION section, so whatever the subject reads has to come from its own defaults.
  auto none = SkinIni("[VERSION]\r\nskinname=Leeg\r\n");
  subject.load(fresh.get(), none.get());
  // The output goes into a separate ini object, so that what is compared is what save wrote and
  // not what was loaded.
  TMemIniFile out("");
  subject.save(fresh.get(), &out);
  EXPECT_EQ(defaults, Written(&out, subject.section));

  // Every key given a value of its own is read under its name and written back.
  std::string text = "[" + subject.section + "]\r\n";
  for (const auto& [k, v] : given) text += k + "=" + v + "\r\n";
  auto in = SkinIni(text.c_str());
  // A new object rather than the first one, so that nothing left from the first pass can hide a
  // key that this load fails to read.
  std::unique_ptr<TObject> record = subject.make();
  subject.load(record.get(), in.get());
  TMemIniFile back("");
  subject.save(record.get(), &back);
  std::vector<std::pair<std::string, std::string>> expected;
  // Index into the given list, which runs ahead of the keys after an L key. In the object kind
  // bitlabel symbols is key 19 and uses entries 19 to 21, so transparent, key 20, is entry 22.
  size_t g = 0;
  for (const KeySpec& k : keys) {
    if (k.type == 'L') {
      for (int j = 0; j < 3; ++j, ++g) expected.push_back(given[g]);
      continue;
    }
    // The expected value is what the subject makes of the given one, which for a few keys is a
    // fixed value. The post-increment moves g on once for each key that is not of type L.
    expected.emplace_back(k.name, subject.forced(k, given[g++].second));
  }
  EXPECT_EQ(expected, Written(&back, subject.section));
}

// Wraps one record kind in a Subject and checks it. The flag chooses between the two families of
// records, which have separate creating functions and base classes. The lambdas hold references to
// the parameters, which is fine because the Subject does not outlive this call.
void CheckKind(bool control, const std::string& kind, const std::string& keyText) {
  // Adds the kind to each failure message below, as all kinds go through the same checks and the
  // messages would not tell them apart.
  SCOPED_TRACE(kind);
  Subject s;
  s.section = "rec";
  s.make = [&]() -> std::unique_ptr<TObject> {
    // The second argument is the record's name, which is also the section it reads and writes, so
    // it has to equal the section set above. The unique_ptr takes over the pointer and deletes the
    // record.
    if (control) return std::unique_ptr<TObject>(CreateSkinControlRecord(kind.c_str(), "rec"));
    return std::unique_ptr<TObject>(CreateSkinObjectRecord(kind.c_str(), "rec"));
  };
  s.save = [&](TObject* r, TCustomIniFile* ini) {
    if (control)
      static_cast<TskDataSkinControl*>(r)->SaveToIni(ini);
    else
      static_cast<TskDataSkinObject*>(r)->SaveToIni(ini);
  };
  s.load = [&](TObject* r, TCustomIniFile* ini) {
    if (control)
      static_cast<TskDataSkinControl*>(r)->LoadFromIni(ini);
    else
      static_cast<TskDataSkinObject*>(r)->LoadFromIni(ini);
  };
  // What a kind makes of a given value whatever the file says.
  s.forced = [&](const KeySpec& k, const std::string& v) {
    // An updown record keeps its corner points and client rect at the default. Its lefttoppoint,
    // key 4, is given as 5,6 and is expected back as 0,0; its clientrect, key 8, is given as
    // 8,9,10,11 and comes back as 0,0,0,0. Its other keys come back as given.
    if (control && kind == "updown" && (k.type == 'P' || k.name == "clientrect")) return k.def;
    // These three object kinds write morphing as 0 even though the description says 1.
    if (!control && k.name == "morphing" && (kind == "animate" || kind == "bitlabel" || kind == "trackbar"))
      return std::string("0");
    return v;
  };
  CheckKeys(s, keyText);
}

TEST(SkinRecordKeys, ControlKindsReadAndWriteTheKeysOfTheFormat) {
  // The map silently drops a second entry with the same kind, so a kind entered twice by mistake
  // instead of another shows up in this count.
  ASSERT_EQ(33u, ControlKeyTable().size());
  // Every kind of the format has a record, and no other kind does.
  std::vector<std::string> kinds;
  for (const char* k : SkinControlKinds()) kinds.push_back(k);
  // SkinControlKinds has an order of its own, while the map is walked in ascending order of name.
  // Sorting makes the two lists comparable.
  std::sort(kinds.begin(), kinds.end());
  std::vector<std::string> table;
  for (const auto& [kind, keyText] : ControlKeyTable()) table.push_back(kind);
  EXPECT_EQ(table, kinds);
  // Runs after the comparison of names. A kind that cannot be created fails its own check, and the
  // loop continues with the rest.
  for (const auto& [kind, keyText] : ControlKeyTable()) CheckKind(true, kind, keyText);
}

TEST(SkinRecordKeys, ObjectKindsReadAndWriteTheKeysOfTheFormat) {
  // The same three steps as for the controls: the count, the set of kinds, then the keys of each
  // kind.
  ASSERT_EQ(16u, ObjectKeyTable().size());
  std::vector<std::string> kinds;
  for (const char* k : SkinObjectKinds()) kinds.push_back(k);
  std::sort(kinds.begin(), kinds.end());
  std::vector<std::string> table;
  for (const auto& [kind, keyText] : ObjectKeyTable()) table.push_back(kind);
  EXPECT_EQ(table, kinds);
  for (const auto& [kind, keyText] : ObjectKeyTable()) CheckKind(false, kind, keyText);
}

}  // namespace
}  // namespace kelnor

namespace kelnor {
namespace {

// Makes a Subject for a fixed section. T has to derive from TObject, have a default constructor
// and offer LoadFromIni and SaveToIni. The name only tells CheckKeys where to look; T itself
// decides which section it uses, so the two have to agree. The lambdas capture nothing, so the
// Subject can be returned and copied freely.
template <class T>
Subject Section(const char* name) {
  Subject s;
  s.section = name;
  s.make = [] { return std::unique_ptr<TObject>(new T()); };
  s.load = [](TObject* o, TCustomIniFile* ini) { static_cast<T*>(o)->LoadFromIni(ini); };
  s.save = [](TObject* o, TCustomIniFile* ini) { static_cast<T*>(o)->SaveToIni(ini); };
  return s;
}

const std::string kCorners = "lefttoppoint:P righttoppoint:P leftbottompoint:P rightbottompoint:P ";
// Not interchangeable with the stretching keys of kCustomBase: there stretcheffect comes first and
// top precedes right. It has no blank at the end, so it can only close a key text.
const std::string kSides = "leftstretch:B rightstretch:B topstretch:B bottomstretch:B stretcheffect:B stretchtype:S";

// The fixed sections, their keys in reading order.
TEST(SkinRecordKeys, FixedSectionsReadTheKeysOfTheFormat) {
  {
    // Each section sits in a block of its own, so that its name leaves the failure messages when
    // the block ends.
    SCOPED_TRACE("POPUPWINDOW");
    CheckKeys(Section<TskDataSkinPopupWindow>("POPUPWINDOW"),
              "windowpictureindex:I=-1 maskpictureindex:I=-1 " + kCorners +
                  "cursorindex:I=-1 itemsrect:R scrollmarkercolor:C scrollmarkeractivecolor:C " + kSides);
  }
  {
    SCOPED_TRACE("HINTWINDOW");
    // The font keys take Arial and 14 as defaults through their names, as in the record kinds.
    CheckKeys(Section<TskDataSkinHintWindow>("HINTWINDOW"),
              "windowpictureindex:I=-1 maskpictureindex:I=-1 " + kCorners +
                  "clientrect:R fontname:T fontheight:I fontstyle:F fontcolor:C " + kSides);
  }
  {
    SCOPED_TRACE("LAYERFRAME");
    // The two alpha values are keys 9 and 10, so they are tested with 109 and 110, which differ
    // from each other and from their default of 255.
    CheckKeys(Section<TskDataSkinLayerFrame>("LAYERFRAME"),
              "pictureindex:I=-1 maskpictureindex:I=-1 inactivepictureindex:I=-1 inactivemaskpictureindex:I=-1 " +
                  kCorners +
                  "clientrect:R alphablendvalue:I=255 inactivealphablendvalue:I=255 borderrect:R hittestenable:B "
                  "fullborder:B hittestsize:I captionrect:R hittestlefttoppoint:P hittestrighttoppoint:P "
                  "hittestleftbottompoint:P hittestrightbottompoint:P buttonsrect:R sysmenubuttonrect:R "
                  "fullstretch:B rollupformheight:I buttonstopoffset:I sysbuttontopoffset:I "
                  "blurmaskpictureindex:I=-1 intersectblurmaskrect:R excludeblurmaskrect:R leftoffset:I topoffset:I "
                  "widthoffset:I heightoffset:I");
  }
  {
    // Read with default 0 each, whatever they held before.
    SCOPED_TRACE("SKINCOLORS");
    // The ten colours are given 70000 to 70009 in this order, so two colours swapped in reading or
    // writing do not go unnoticed.
    CheckKeys(Section<TskSkinColors>("SKINCOLORS"),
              "cbtnface:C cbtntext:C cwindow:C cwindowtext:C chighlight:C chighlighttext:C cbtnhighlight:C "
              "cbtnshadow:C c3dlight:C c3ddkshadow:C");
  }
  {
    // A client rect holding every corner, so that pulling the corners into
    // it changes none of them.
    SCOPED_TRACE("FORMINFO");
    Subject s = Section<TskSkinFormInfo>("FORMINFO");
    // The generated value for key 4 would be 4,5,6,7, while the first corner is given as 1,2,
    // outside that rect; the corner would then come back changed and fail the comparison.
    s.given["clientrect"] = "0,0,10000,10000";
    // The inactive effect is key 36 and has five words besides its default: 36 % 5 is 1, so word
    // 2, iegrayscale, is the one tested. Inserting a key before it shifts the positions and so the
    // generated values.
    CheckKeys(s, kCorners +
                     "clientrect:R bgpictureindex:I=-1 mdibgpictureindex:I=-1 leftstretch:B rightstretch:B "
                     "topstretch:B bottomstretch:B stretcheffect:B stretchtype:S mdibgstretcheffect:B "
                     "mdibgstretchtype:S buttonsrect:R captionrect:R buttonsoffset:I buttonsinleft:B "
                     "maskrectarea:R hittestlefttoppoint:P hittestrighttoppoint:P hittestleftbottompoint:P "
                     "hittestrightbottompoint:P rollupleftpoint:P rolluprightpoint:P mainmenurect:R iconrect:R "
                     "mainmenupopupup:B borderwidth:I formminwidth:I formminheight:I mditabstransparent:B "
                     "mainmenubartransparent:B cursorindex:I=-1 autorenderinginactiveimage:B "
                     "inactiveeffect:E=iebrightness|iedarkness|iegrayscale|ienoise|iesplitblur|ieinvert "
                     "sizegriparea:R statusbarname:T");
  }
}

}  // namespace
}  // namespace kelnor
