/*
 * Turns sections of a skin's ini description into records and writes them back. Each record class
 * supplies a table that ties a key to a value type, a default and a field; the SkinKeys functions
 * walk that table and hand every key to the reader or writer for its type. Defaults have to be set
 * before the first read, because that step also creates the string lists that reading fills. List
 * lengths are checked against a fixed maximum and a thread-local budget. The form section is
 * corrected after reading, so that its corner points and mask area agree with the client
 * rectangle.
 */
#include "SkinData.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/base/SysUtils.h"

namespace kelnor {

// ---- Value syntax --------------------------------------------------------------

namespace {

// Splits text at commas into count decimal fields, keeping only digits.
void ParseSkinFields(const AnsiString& text, int* fields, int count) {
  // Starts with one field, so a text without commas still has one. Blanks and other characters are
  // dropped, so "10, 20" gives 10 and 20, and fields beyond count are split off but not converted.
  std::vector<AnsiString> acc(1);
  for (char c : text) {
    if (c == ',')
      acc.emplace_back();
    else if (c >= '0' && c <= '9')
      acc.back() += c;
  }
  // A missing field converts like an empty one: the invalid-integer error.
  acc.resize(std::max<size_t>(acc.size(), static_cast<size_t>(count)));
  for (int i = 0; i < count; ++i) fields[i] = StrToInt(acc[i]);
}

// The words of an enumeration, its reading fallback for an unknown word.
struct TskWords {
  // A word's position is the numeric value of its enumeration member, since readers cast the index
  // and writers index with the value. Reordering a list or inserting a word in the middle changes
  // the meaning of each later one.
  std::span<const char* const> Words;
  int Fallback;
};

constexpr const char* kAlignmentWords[] = {"taleftjustify", "tarightjustify", "tacenter"};
constexpr const char* kStretchWords[] = {"stfull", "sthorz", "stvert"};
constexpr const char* kMorphWords[] = {"mkdefault",      "mkgradient",    "mkleftgradient", "mkrightgradient",
                                       "mkleftslide",    "mkrightslide",  "mkpush"};
constexpr const char* kEffectWords[] = {"iebrightness", "iedarkness", "iegrayscale",
                                        "ienoise",      "iesplitblur", "ieinvert"};
constexpr const char* kPlacementWords[] = {"fphorizontal", "fpvertical"};
constexpr const char* kRegulatorWords[] = {"rkround", "rkhorizontal", "rkvertical"};
constexpr const char* kGaugeWords[] = {"gkhorizontal", "gkvertical"};
constexpr const char* kCommandWords[] = {"cmclose",   "cmmaximize", "cmminimize",      "cmsysmenu",
                                         "cmdefault", "cmrollup",   "cmminimizetotray"};

// The fallback here answers an unknown word; the value for a missing key comes from the caller and
// often differs. Types that are not enumerations get an empty list, so they must not reach the
// word reader or writer, which index into it.
TskWords WordsOf(TskKeyType type) {
  switch (type) {
    case TskKeyType::Alignment: return {kAlignmentWords, taRightJustify};
    case TskKeyType::StretchType: return {kStretchWords, stHorz};
    case TskKeyType::MorphKind: return {kMorphWords, mkDefault};
    case TskKeyType::InactiveEffect: return {kEffectWords, ieGrayScale};
    case TskKeyType::FramesPlacement: return {kPlacementWords, fpVertical};
    case TskKeyType::RegulatorKind: return {kRegulatorWords, rkVertical};
    case TskKeyType::GaugeKind: return {kGaugeWords, gkVertical};
    case TskKeyType::Command: return {kCommandWords, cmMinimizeToTray};
    default: return {};
  }
}

// The value of an enumeration key: the index of the exact word, the
// fallback for any other text, def when the key is missing.
int ReadSkinWord(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TskKeyType type, int def) {
  const TskWords w = WordsOf(type);
  // The default goes in as its word, so a missing key finds itself in the loop and returns def.
  // For a stretch type read with stFull, a missing key gives stFull, "stvert" gives 2, and
  // "STVERT" gives the fallback stHorz, because the comparison is case-sensitive. def must be a
  // valid index.
  const AnsiString text = ini->ReadString(section, key, w.Words[def]);
  for (size_t i = 0; i < w.Words.size(); ++i)
    if (text == w.Words[i]) return static_cast<int>(i);
  return w.Fallback;
}

// A value outside the list is written as the nearest word, which keeps the index in range: 9 for a
// gauge kind becomes "gkvertical".
void WriteSkinWord(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TskKeyType type, int value) {
  const TskWords w = WordsOf(type);
  const int last = static_cast<int>(w.Words.size()) - 1;
  ini->WriteString(section, key, w.Words[std::clamp(value, 0, last)]);
}

// The two arrays run in parallel: the word and the bit at the same index belong together.
constexpr const char* kStyleWords[] = {"fsbold", "fsitalic", "fsunderline", "fsstrikeout"};
constexpr TFontStyles kStyleBits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};

}  // namespace

RECT ParseSkinRect(const AnsiString& text) {
  int f[4];
  ParseSkinFields(text, f, 4);
  return RECT{f[0], f[1], f[2], f[3]};
}

POINT ParseSkinPoint(const AnsiString& text) {
  int f[2];
  ParseSkinFields(text, f, 2);
  return POINT{f[0], f[1]};
}

// A missing key reads as an empty rectangle, while a key that is present with fewer than four
// numbers raises the conversion error.
RECT ReadSkinRect(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  return ParseSkinRect(ini->ReadString(section, key, "0,0,0,0"));
}

POINT ReadSkinPoint(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  return ParseSkinPoint(ini->ReadString(section, key, "0,0"));
}

// Exactly 1 means true. A missing key, 0, and other numbers such as 2 or -1 are false.
bool ReadSkinBool(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  return ini->ReadInteger(section, key, 0) == 1;
}

TFontStyles ReadSkinFontStyle(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  const AnsiString text = ini->ReadString(section, key, "");
  TFontStyles styles = 0;
  // Searches for each word anywhere in the text, so order and separators do not matter: "fsitalic
  // fsbold" sets both bits. Unknown words are ignored and an empty text gives no style.
  for (int i = 0; i < 4; ++i)
    if (text.find(kStyleWords[i]) != AnsiString::npos) styles |= kStyleBits[i];
  return styles;
}

TAlignment ReadSkinAlignment(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  return static_cast<TAlignment>(ReadSkinWord(ini, section, key, TskKeyType::Alignment, taCenter));
}

TskStretchType ReadStretchType(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  return static_cast<TskStretchType>(ReadSkinWord(ini, section, key, TskKeyType::StretchType, stFull));
}

TskMorphKind ReadMorphKind(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  return static_cast<TskMorphKind>(ReadSkinWord(ini, section, key, TskKeyType::MorphKind, mkDefault));
}

TskInactiveEffect ReadInactiveEffect(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key) {
  return static_cast<TskInactiveEffect>(ReadSkinWord(ini, section, key, TskKeyType::InactiveEffect, ieBrightness));
}

namespace {
// The innermost budget of the current thread, or null when counts are held only to the fixed
// maximum.
thread_local TSkinCountBudget* g_countBudget = nullptr;
}  // namespace

// Budgets form a stack through outer_. While an inner one exists, counts are charged to it alone,
// and its destructor makes the outer one current again. They must therefore be destroyed in
// reverse order and on the thread that made them.
TSkinCountBudget::TSkinCountBudget(int64_t entries) : left_(entries), outer_(g_countBudget) { g_countBudget = this; }

TSkinCountBudget::~TSkinCountBudget() { g_countBudget = outer_; }

int CheckedSkinCount(int count, const AnsiString& section, const AnsiString& key) {
  if (count <= 0) return 0;
  // With 100 entries left, a count of 60 passes and leaves 40; a following count of 50 raises the
  // error and still leaves 40, because the charge comes after the checks. Zero and negative counts
  // returned earlier and cost nothing.
  const bool beyondBudget = g_countBudget && count > g_countBudget->left_;
  if (count > kMaxSkinListCount || beyondBudget)
    throw EConvertError("'" + IntToStr(count) + "' is not a valid count for " + section + "." + key +
                        (beyondBudget ? ": the skin description does not hold that many entries"
                                      : ": at most " + IntToStr(kMaxSkinListCount) + " entries"));
  if (g_countBudget) g_countBudget->left_ -= count;
  return count;
}

// For the key "hint" the length is in "hintlinecount" and the text in "hintline0", "hintline1" and
// so on. A missing line is added as an empty string, so the count alone decides how much the list
// grows; it is checked before the loop for that reason. Lines are appended to what the list
// already holds.
void ReadSkinLines(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TStrings* list) {
  const AnsiString countKey = key + "linecount";
  const int count = CheckedSkinCount(ini->ReadInteger(section, countKey, 0), section, countKey);
  for (int i = 0; i < count; ++i) list->Add(ini->ReadString(section, key + "line" + IntToStr(i), ""));
}

// Entries are stored under bare numbers, "0", "1" and so on, without the key as a prefix. Two such
// lists in one section would therefore read the same entries.
void ReadSkinNameList(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TStrings* list) {
  const AnsiString countKey = key + "count";
  const int count = CheckedSkinCount(ini->ReadInteger(section, countKey, 0), section, countKey);
  for (int i = 0; i < count; ++i) list->Add(ini->ReadString(section, IntToStr(i), ""));
}

void WriteSkinRect(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, const RECT& value) {
  ini->WriteString(section, key,
                   IntToStr(value.left) + "," + IntToStr(value.top) + "," + IntToStr(value.right) + "," +
                       IntToStr(value.bottom));
}

void WriteSkinPoint(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, const POINT& value) {
  ini->WriteString(section, key, IntToStr(value.x) + "," + IntToStr(value.y));
}

void WriteSkinBool(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, bool value) {
  ini->WriteInteger(section, key, value ? 1 : 0);
}

// Joins the words with commas, for example "fsbold,fsunderline". No style gives an empty text,
// which ReadSkinFontStyle turns back into 0.
void WriteSkinFontStyle(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TFontStyles value) {
  AnsiString text;
  for (int i = 0; i < 4; ++i) {
    if (!(value & kStyleBits[i])) continue;
    if (!text.empty()) text += ",";
    text += kStyleWords[i];
  }
  ini->WriteString(section, key, text);
}

void WriteSkinAlignment(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TAlignment value) {
  WriteSkinWord(ini, section, key, TskKeyType::Alignment, value);
}

void WriteStretchType(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TskStretchType value) {
  WriteSkinWord(ini, section, key, TskKeyType::StretchType, value);
}

void WriteMorphKind(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TskMorphKind value) {
  WriteSkinWord(ini, section, key, TskKeyType::MorphKind, value);
}

// Uses the same key names as ReadSkinLines. Lines left over from a longer list are not removed
// here; the SaveToIni methods erase the section first.
void WriteSkinLines(TCustomIniFile* ini, const AnsiString& section, const AnsiString& key, TStrings* list) {
  ini->WriteInteger(section, key + "linecount", list->Count());
  for (int i = 0; i < list->Count(); ++i) ini->WriteString(section, key + "line" + IntToStr(i), list->Get(i));
}

// All five sections must exist; their contents are not looked at.
bool IsSkinIniFile(TCustomIniFile* ini) {
  for (const char* s : {"VERSION", "PICTURES", "FORMINFO", "SKINOBJECTS", "SKINCONTROLS"})
    if (!ini->SectionExists(s)) return false;
  return true;
}

// ---- Key tables ------------------------------------------------------------------

namespace {
// The descriptor finds the field's address inside the record and the cast trusts T. The type
// chosen in each switch must be the field's real type, or the access reads and writes the wrong
// bytes.
template <class T>
T& FieldAt(const TskKeyDesc& k, void* record) {
  return *static_cast<T*>(k.Field(record));
}


// Enumerations are one byte, except the class library's alignment.
int GetWord(const TskKeyDesc& k, void* record) {
  if (k.Type == TskKeyType::Alignment) return FieldAt<TAlignment>(k, record);
  return FieldAt<uint8_t>(k, record);
}
// The width matters most when storing: writing a full alignment value into a one-byte field would
// overwrite the fields next to it.
void SetWord(const TskKeyDesc& k, void* record, int value) {
  if (k.Type == TskKeyType::Alignment)
    FieldAt<TAlignment>(k, record) = static_cast<TAlignment>(value);
  else
    FieldAt<uint8_t>(k, record) = static_cast<uint8_t>(value);
}

// Each case except Lines assigns its field even when the key is missing, so a value from an
// earlier load does not survive. Booleans, rectangles, points and font styles then become false,
// zero or empty whatever the table says; k.Default counts only for integers and enumerations,
// k.Text for texts. Lines appends to a list that must already exist.
void ReadKey(const TskKeyDesc& k, void* record, TCustomIniFile* ini, const AnsiString& section) {
  switch (k.Type) {
    case TskKeyType::Integer: FieldAt<int>(k, record) = ini->ReadInteger(section, k.Key, k.Default); break;
    case TskKeyType::Boolean: FieldAt<bool>(k, record) = ReadSkinBool(ini, section, k.Key); break;
    case TskKeyType::Rect: FieldAt<RECT>(k, record) = ReadSkinRect(ini, section, k.Key); break;
    case TskKeyType::Point: FieldAt<POINT>(k, record) = ReadSkinPoint(ini, section, k.Key); break;
    case TskKeyType::Text: FieldAt<AnsiString>(k, record) = ini->ReadString(section, k.Key, k.Text); break;
    case TskKeyType::FontStyle: FieldAt<TFontStyles>(k, record) = ReadSkinFontStyle(ini, section, k.Key); break;
    case TskKeyType::Lines: ReadSkinLines(ini, section, k.Key, FieldAt<TStringList*>(k, record)); break;
    // Takes the enumerations. A new value type that is not one needs its own case in the reading,
    // writing and default switches, and a new enumeration needs its words in WordsOf.
    default: SetWord(k, record, ReadSkinWord(ini, section, k.Key, k.Type, k.Default)); break;
  }
}

void WriteKey(const TskKeyDesc& k, void* record, TCustomIniFile* ini, const AnsiString& section) {
  switch (k.Type) {
    case TskKeyType::Integer: ini->WriteInteger(section, k.Key, FieldAt<int>(k, record)); break;
    case TskKeyType::Boolean: WriteSkinBool(ini, section, k.Key, FieldAt<bool>(k, record)); break;
    case TskKeyType::Rect: WriteSkinRect(ini, section, k.Key, FieldAt<RECT>(k, record)); break;
    case TskKeyType::Point: WriteSkinPoint(ini, section, k.Key, FieldAt<POINT>(k, record)); break;
    case TskKeyType::Text: ini->WriteString(section, k.Key, FieldAt<AnsiString>(k, record)); break;
    case TskKeyType::FontStyle: WriteSkinFontStyle(ini, section, k.Key, FieldAt<TFontStyles>(k, record)); break;
    case TskKeyType::Lines: WriteSkinLines(ini, section, k.Key, FieldAt<TStringList*>(k, record)); break;
    default: WriteSkinWord(ini, section, k.Key, k.Type, GetWord(k, record)); break;
  }
}
}  // namespace

// Gives each field its starting value without an ini file. It must run before the first
// SkinKeysRead, and on a record whose list pointers are either null or valid, since they are
// tested here to choose between clearing and creating.
void SkinKeysDefault(void* record, std::span<const TskKeyDesc> keys) {
  for (const TskKeyDesc& k : keys) {
    switch (k.Type) {
      case TskKeyType::Integer: FieldAt<int>(k, record) = k.Default; break;
      case TskKeyType::Boolean: FieldAt<bool>(k, record) = k.Default != 0; break;
      case TskKeyType::Rect: FieldAt<RECT>(k, record) = RECT{0, 0, 0, 0}; break;
      case TskKeyType::Point: FieldAt<POINT>(k, record) = POINT{0, 0}; break;
      case TskKeyType::Text: FieldAt<AnsiString>(k, record) = k.Text; break;
      case TskKeyType::FontStyle: FieldAt<TFontStyles>(k, record) = 0; break;
      case TskKeyType::Lines: {
        TStringList*& list = FieldAt<TStringList*>(k, record);
        if (list)
          list->Clear();
        else
          list = new TStringList;
        break;
      }
      default: SetWord(k, record, k.Default); break;
    }
  }
}

// Reads in table order, except that each move takes one key out and puts it in front of another.
// The order shows when a value cannot be converted: the error leaves the loop, fields already read
// keep their new values and later ones their old. Writing ignores the moves.
void SkinKeysRead(void* record, TCustomIniFile* ini, const AnsiString& section, std::span<const TskKeyDesc> keys,
                  std::span<const TskReadMove> moves) {
  std::vector<const TskKeyDesc*> order;
  for (const TskKeyDesc& k : keys) order.push_back(&k);
  auto find = [&](const char* key) {
    return std::find_if(order.begin(), order.end(), [&](const TskKeyDesc* k) { return std::strcmp(k->Key, key) == 0; });
  };
  for (const TskReadMove& m : moves) {
    auto from = find(m.Key);
    if (from == order.end()) continue;
    // The pointer is saved before the erase, and the target is searched for afterwards, because
    // erasing invalidates iterators from that position on. If m.Before is not in the table, the
    // search gives the end and the key is read last.
    const TskKeyDesc* moved = *from;
    order.erase(from);
    order.insert(find(m.Before), moved);
  }
  for (const TskKeyDesc* k : order) ReadKey(*k, record, ini, section);
}

void SkinKeysWrite(void* record, TCustomIniFile* ini, const AnsiString& section, std::span<const TskKeyDesc> keys) {
  for (const TskKeyDesc& k : keys) WriteKey(k, record, ini, section);
}

// Deletes the lists and sets their pointers to null, so SkinKeysDefault can create new ones on the
// same record. Other field types hold nothing that needs freeing here.
void SkinKeysFree(void* record, std::span<const TskKeyDesc> keys) {
  for (const TskKeyDesc& k : keys)
    if (k.Type == TskKeyType::Lines) FreeAndNil(FieldAt<TStringList*>(k, record));
}

// ---- Record bases ------------------------------------------------------------------

KELNOR_IMPLEMENT(TskDataSkinControl, TObject)

TskDataSkinControl::TskDataSkinControl(const AnsiString& name) : RecordName(name) { SkinKeysDefault(this, OwnKeys()); }

// The table is built on the first call and shared by all records of the class, so the returned
// span stays valid. It holds no values of a record; the fields are found through the pointer
// passed along with it.
std::span<const TskKeyDesc> TskDataSkinControl::OwnKeys() {
  using R = TskDataSkinControl;
  static const TskKeyDesc keys[] = {
      Key<&R::PictureIndex>("pictureindex", -1),
      Key<&R::MaskPictureIndex>("maskpictureindex", -1),
      Key<&R::CursorIndex>("cursorindex", -1),
      Key<&R::SkinRect>("skinrect"),
  };
  return keys;
}

void TskDataSkinControl::LoadFromIni(TCustomIniFile* ini) {
  // Changes the reading order to pictureindex, maskpictureindex, skinrect, cursorindex. SaveToIni
  // keeps the order of the table.
  static constexpr TskReadMove moves[] = {{"skinrect", "cursorindex"}};
  SkinKeysRead(this, ini, RecordName, OwnKeys(), moves);
}

// Erasing first removes keys that the table does not know. It also removes anything written to
// this section earlier, so code that adds further keys for the same record has to write them after
// this call.
void TskDataSkinControl::SaveToIni(TCustomIniFile* ini) {
  ini->EraseSection(RecordName);
  SkinKeysWrite(this, ini, RecordName, OwnKeys());
}

KELNOR_IMPLEMENT(TskDataSkinObject, TObject)

TskDataSkinObject::TskDataSkinObject(const AnsiString& name) : RecordName(name) { SkinKeysDefault(this, OwnKeys()); }

std::span<const TskKeyDesc> TskDataSkinObject::OwnKeys() {
  using R = TskDataSkinObject;
  static const TskKeyDesc keys[] = {
      Key<&R::Hint>("hint"),
      Key<&R::RollUp>("rollup"),
      Key<&R::ActivePictureIndex>("activepictureindex", -1),
      Key<&R::ActiveMaskPictureIndex>("activemaskpictureindex", -1),
      Key<&R::SkinRectInAPicture>("skinrectinapicture"),
      Key<&R::CursorIndex>("cursorindex", -1),
      Key<&R::SkinRect>("skinrect"),
      Key<&R::ActiveSkinRect>("activeskinrect"),
      Key<&R::InactiveSkinRect>("inactiveskinrect"),
      Key<&R::Morphing>("morphing"),
      Key<&R::MorphKind>("morphkind"),
      Key<&R::GlowLayerPictureIndex>("glowlayerpictureindex", -1),
      Key<&R::GlowLayerMaskPictureIndex>("glowlayermaskpictureindex", -1),
      Key<&R::GlowLayerOffsetX>("glowlayeroffsetx"),
      Key<&R::GlowLayerOffsetY>("glowlayeroffsety"),
      Key<&R::GlowLayerAlphaBlendValue>("glowlayeralphablendvalue", 255),
  };
  return keys;
}

void TskDataSkinObject::LoadFromIni(TCustomIniFile* ini) { SkinKeysRead(this, ini, RecordName, OwnKeys()); }

// The section is emptied before writing, so stale keys disappear and further keys for this record
// must be written afterwards.
void TskDataSkinObject::SaveToIni(TCustomIniFile* ini) {
  ini->EraseSection(RecordName);
  SkinKeysWrite(this, ini, RecordName, OwnKeys());
}

// ---- Fixed sections ------------------------------------------------------------------

#define SKIN_SECTION_KEYS(Cls, SectionName)                                                          \
  KELNOR_IMPLEMENT(Cls, TObject)                                                              \
  static const char* const Cls##_Section = SectionName;                                             \
  void Cls::SaveToIni(TCustomIniFile* ini) {                                                         \
    ini->EraseSection(Cls##_Section);                                                                \
    SkinKeysWrite(this, ini, Cls##_Section, OwnKeys());                                              \
  }                                                                                                  \
  std::span<const TskKeyDesc> Cls::OwnKeys() {                                                       \
    using R = Cls;                                                                                   \
    static const TskKeyDesc keys[] = {
// Closes the array and the function body that SKIN_SECTION_KEYS leaves open, so the two macros
// work only as a pair, with nothing but Key entries in between. The opening macro also defines
// SaveToIni and the section name constant; the constructor and LoadFromIni are written by hand
// after each table and use that constant.
#define SKIN_SECTION_END \
  }                      \
  ;                      \
  return keys;           \
  }

SKIN_SECTION_KEYS(TskDataSkinPopupWindow, "POPUPWINDOW")
    Key<&R::WindowPictureIndex>("windowpictureindex", -1),
    Key<&R::MaskPictureIndex>("maskpictureindex", -1),
    Key<&R::LeftTopPoint>("lefttoppoint"),
    Key<&R::RightTopPoint>("righttoppoint"),
    Key<&R::LeftBottomPoint>("leftbottompoint"),
    Key<&R::RightBottomPoint>("rightbottompoint"),
    Key<&R::CursorIndex>("cursorindex", -1),
    Key<&R::ItemsRect>("itemsrect"),
    Key<&R::ScrollMarkerColor>("scrollmarkercolor"),
    Key<&R::ScrollMarkerActiveColor>("scrollmarkeractivecolor"),
    Key<&R::LeftStretch>("leftstretch"),
    Key<&R::RightStretch>("rightstretch"),
    Key<&R::TopStretch>("topstretch"),
    Key<&R::BottomStretch>("bottomstretch"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::StretchType>("stretchtype"),
SKIN_SECTION_END

TskDataSkinPopupWindow::TskDataSkinPopupWindow() { SkinKeysDefault(this, OwnKeys()); }

// Reads under the constant SaveToIni writes with, so both use one section.
void TskDataSkinPopupWindow::LoadFromIni(TCustomIniFile* ini) {
  SkinKeysRead(this, ini, TskDataSkinPopupWindow_Section, OwnKeys());
}

SKIN_SECTION_KEYS(TskDataSkinHintWindow, "HINTWINDOW")
    Key<&R::WindowPictureIndex>("windowpictureindex", -1),
    Key<&R::MaskPictureIndex>("maskpictureindex", -1),
    Key<&R::LeftTopPoint>("lefttoppoint"),
    Key<&R::RightTopPoint>("righttoppoint"),
    Key<&R::LeftBottomPoint>("leftbottompoint"),
    Key<&R::RightBottomPoint>("rightbottompoint"),
    Key<&R::ClientRect>("clientrect"),
    Key<&R::FontName>("fontname", "Arial"),
    Key<&R::FontHeight>("fontheight", 14),
    Key<&R::FontStyle>("fontstyle"),
    Key<&R::FontColor>("fontcolor"),
    Key<&R::LeftStretch>("leftstretch"),
    Key<&R::RightStretch>("rightstretch"),
    Key<&R::TopStretch>("topstretch"),
    Key<&R::BottomStretch>("bottomstretch"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::StretchType>("stretchtype"),
SKIN_SECTION_END

TskDataSkinHintWindow::TskDataSkinHintWindow() { SkinKeysDefault(this, OwnKeys()); }

void TskDataSkinHintWindow::LoadFromIni(TCustomIniFile* ini) {
  SkinKeysRead(this, ini, TskDataSkinHintWindow_Section, OwnKeys());
}

// The indexes default to -1 rather than 0, which keeps a missing key apart from an index of 0.
// Both alpha values default to 255, the top of the byte range.
SKIN_SECTION_KEYS(TskDataSkinLayerFrame, "LAYERFRAME")
    Key<&R::PictureIndex>("pictureindex", -1),
    Key<&R::MaskPictureIndex>("maskpictureindex", -1),
    Key<&R::InactivePictureIndex>("inactivepictureindex", -1),
    Key<&R::InactiveMaskPictureIndex>("inactivemaskpictureindex", -1),
    Key<&R::LeftTopPoint>("lefttoppoint"),
    Key<&R::RightTopPoint>("righttoppoint"),
    Key<&R::LeftBottomPoint>("leftbottompoint"),
    Key<&R::RightBottomPoint>("rightbottompoint"),
    Key<&R::ClientRect>("clientrect"),
    Key<&R::AlphaBlendValue>("alphablendvalue", 255),
    Key<&R::InactiveAlphaBlendValue>("inactivealphablendvalue", 255),
    Key<&R::BorderRect>("borderrect"),
    Key<&R::HitTestEnable>("hittestenable"),
    Key<&R::FullBorder>("fullborder"),
    Key<&R::HitTestSize>("hittestsize"),
    Key<&R::CaptionRect>("captionrect"),
    Key<&R::HitTestLeftTopPoint>("hittestlefttoppoint"),
    Key<&R::HitTestRightTopPoint>("hittestrighttoppoint"),
    Key<&R::HitTestLeftBottomPoint>("hittestleftbottompoint"),
    Key<&R::HitTestRightBottomPoint>("hittestrightbottompoint"),
    Key<&R::ButtonsRect>("buttonsrect"),
    Key<&R::SysMenuButtonRect>("sysmenubuttonrect"),
    Key<&R::FullStretch>("fullstretch"),
    Key<&R::RollUpFormHeight>("rollupformheight"),
    Key<&R::ButtonsTopOffset>("buttonstopoffset"),
    Key<&R::SysButtonTopOffset>("sysbuttontopoffset"),
    Key<&R::BlurMaskPictureIndex>("blurmaskpictureindex", -1),
    Key<&R::IntersectBlurMaskRect>("intersectblurmaskrect"),
    Key<&R::ExcludeBlurMaskRect>("excludeblurmaskrect"),
    Key<&R::LeftOffset>("leftoffset"),
    Key<&R::TopOffset>("topoffset"),
    Key<&R::WidthOffset>("widthoffset"),
    Key<&R::HeightOffset>("heightoffset"),
SKIN_SECTION_END

TskDataSkinLayerFrame::TskDataSkinLayerFrame() { SkinKeysDefault(this, OwnKeys()); }

void TskDataSkinLayerFrame::LoadFromIni(TCustomIniFile* ini) {
  SkinKeysRead(this, ini, TskDataSkinLayerFrame_Section, OwnKeys());
}

SKIN_SECTION_KEYS(TskSkinColors, "SKINCOLORS")
    Key<&R::cBtnFace>("cbtnface"),
    Key<&R::cBtnText>("cbtntext"),
    Key<&R::cWindow>("cwindow"),
    Key<&R::cWindowText>("cwindowtext"),
    Key<&R::cHighLight>("chighlight"),
    Key<&R::cHighLightText>("chighlighttext"),
    Key<&R::cBtnHighLight>("cbtnhighlight"),
    Key<&R::cBtnShadow>("cbtnshadow"),
    Key<&R::c3DLight>("c3dlight"),
    Key<&R::c3DDkShadow>("c3ddkshadow"),
SKIN_SECTION_END

// Until a skin is read the colours are the system colours they stand for;
// a skin's section reads each with default 0.
TskSkinColors::TskSkinColors() { SetDefault(); }

void TskSkinColors::LoadFromIni(TCustomIniFile* ini) { SkinKeysRead(this, ini, TskSkinColors_Section, OwnKeys()); }

// Sets the fields directly instead of calling SkinKeysDefault, which would put in the table's
// defaults. A colour added to the SKINCOLORS table therefore needs a line here as well, or it
// stays unset until a skin is read.
void TskSkinColors::SetDefault() {
  cBtnFace = clBtnFace;
  cBtnText = clBtnText;
  cWindow = clWindow;
  cWindowText = clWindowText;
  cHighLight = clHighlight;
  cHighLightText = clHighlightText;
  cBtnHighLight = clBtnHighlight;
  cBtnShadow = clBtnShadow;
  c3DLight = cl3DLight;
  c3DDkShadow = cl3DDkShadow;
}

SKIN_SECTION_KEYS(TskSkinFormInfo, "FORMINFO")
    Key<&R::LeftTopPoint>("lefttoppoint"),
    Key<&R::RightTopPoint>("righttoppoint"),
    Key<&R::LeftBottomPoint>("leftbottompoint"),
    Key<&R::RightBottomPoint>("rightbottompoint"),
    Key<&R::ClientRect>("clientrect"),
    Key<&R::BgPictureIndex>("bgpictureindex", -1),
    Key<&R::MDIBgPictureIndex>("mdibgpictureindex", -1),
    Key<&R::LeftStretch>("leftstretch"),
    Key<&R::RightStretch>("rightstretch"),
    Key<&R::TopStretch>("topstretch"),
    Key<&R::BottomStretch>("bottomstretch"),
    Key<&R::StretchEffect>("stretcheffect"),
    Key<&R::StretchType>("stretchtype"),
    Key<&R::MDIBgStretchEffect>("mdibgstretcheffect"),
    Key<&R::MDIBgStretchType>("mdibgstretchtype"),
    Key<&R::ButtonsRect>("buttonsrect"),
    Key<&R::CaptionRect>("captionrect"),
    Key<&R::ButtonsOffset>("buttonsoffset"),
    Key<&R::ButtonsInLeft>("buttonsinleft"),
    Key<&R::MaskRectArea>("maskrectarea"),
    Key<&R::HitTestLeftTopPoint>("hittestlefttoppoint"),
    Key<&R::HitTestRightTopPoint>("hittestrighttoppoint"),
    Key<&R::HitTestLeftBottomPoint>("hittestleftbottompoint"),
    Key<&R::HitTestRightBottomPoint>("hittestrightbottompoint"),
    Key<&R::RollUpLeftPoint>("rollupleftpoint"),
    Key<&R::RollUpRightPoint>("rolluprightpoint"),
    Key<&R::MainMenuRect>("mainmenurect"),
    Key<&R::IconRect>("iconrect"),
    Key<&R::MainMenuPopupUp>("mainmenupopupup"),
    Key<&R::BorderWidth>("borderwidth"),
    Key<&R::FormMinWidth>("formminwidth"),
    Key<&R::FormMinHeight>("formminheight"),
    Key<&R::MDITabsTransparent>("mditabstransparent"),
    Key<&R::MainMenuBarTransparent>("mainmenubartransparent"),
    Key<&R::CursorIndex>("cursorindex", -1),
    Key<&R::AutoRenderingInactiveImage>("autorenderinginactiveimage"),
    Key<&R::InactiveEffect>("inactiveeffect"),
    Key<&R::SizeGripArea>("sizegriparea"),
    Key<&R::StatusBarName>("statusbarname"),
SKIN_SECTION_END

TskSkinFormInfo::TskSkinFormInfo() { SkinKeysDefault(this, OwnKeys()); }

// An empty mask name skips the corrections for the mask area and hit-test points; the limiting of
// the corner points still runs.
void TskSkinFormInfo::LoadFromIni(TCustomIniFile* ini) { LoadFromIni(ini, AnsiString()); }

namespace {
// A width or height of zero or less counts as empty, so a reversed rectangle does too.
bool IsNullRect(const RECT& r) { return r.right - r.left <= 0 || r.bottom - r.top <= 0; }
}  // namespace

void TskSkinFormInfo::LoadFromIni(TCustomIniFile* ini, const AnsiString& maskName) {
  // Nothing read after the roll-up points and before "inactiveeffect" touches
  // the fields the corrections use, so both run after the whole section.
  SkinKeysRead(this, ini, TskSkinFormInfo_Section, OwnKeys());
  // Applies only to a form with a mask. The corrected values replace the ones that were read, so a
  // later SaveToIni writes the corrected ones.
  if (!maskName.empty()) {
    if (IsNullRect(MaskRectArea)) {
      MaskRectArea = ClientRect;
    } else {
      // Grows the area until it contains the client rectangle and never shrinks it: 10,10,50,50
      // with a client rectangle of 5,20,60,40 becomes 5,10,60,50.
      MaskRectArea.left = std::min(MaskRectArea.left, ClientRect.left);
      MaskRectArea.top = std::min(MaskRectArea.top, ClientRect.top);
      MaskRectArea.right = std::max(MaskRectArea.right, ClientRect.right);
      MaskRectArea.bottom = std::max(MaskRectArea.bottom, ClientRect.bottom);
    }
    // A zero in either coordinate counts as not given, so 0,7 is replaced as a whole. This runs
    // before the corner points are limited below, so the hit-test points receive the corners as
    // they were read.
    auto fill = [](POINT& hit, const POINT& corner) {
      if (hit.x == 0 || hit.y == 0) hit = corner;
    };
    fill(HitTestLeftTopPoint, LeftTopPoint);
    fill(HitTestRightTopPoint, RightTopPoint);
    fill(HitTestLeftBottomPoint, LeftBottomPoint);
    fill(HitTestRightBottomPoint, RightBottomPoint);
  }
  // When the two opposite corners share an x or a y, they span no area and the points stay as
  // read. That includes a section without corner points, where all of them are 0,0.
  if (RightBottomPoint.x != LeftTopPoint.x && RightBottomPoint.y != LeftTopPoint.y) {
    const RECT& c = ClientRect;
    // Moves each corner inwards to the edge of the client rectangle if it lies outside, and leaves
    // it alone otherwise. With a client rectangle of 8,30,192,142 a left top point of 5,20 becomes
    // 8,30, while 12,40 is kept, and a right bottom point of 195,150 becomes 192,142.
    LeftTopPoint.x = std::max<LONG>(LeftTopPoint.x, c.left);
    LeftTopPoint.y = std::max<LONG>(LeftTopPoint.y, c.top);
    RightTopPoint.x = std::min<LONG>(RightTopPoint.x, c.right);
    RightTopPoint.y = std::max<LONG>(RightTopPoint.y, c.top);
    LeftBottomPoint.x = std::max<LONG>(LeftBottomPoint.x, c.left);
    LeftBottomPoint.y = std::min<LONG>(LeftBottomPoint.y, c.bottom);
    RightBottomPoint.x = std::min<LONG>(RightBottomPoint.x, c.right);
    RightBottomPoint.y = std::min<LONG>(RightBottomPoint.y, c.bottom);
  }
}

KELNOR_IMPLEMENT(TskDataSkinArea, TObject)

TskDataSkinArea* TskDataSkinArea::FromEntry(const AnsiString& entry) {
  // "name:1,2,3,4" is split at the first colon into name and rectangle. Without a colon the whole
  // entry is the rectangle and the name stays empty. Fewer than four numbers raise the conversion
  // error, so "name:" alone does too. The caller receives a new object and has to see to its
  // deletion.
  const auto colon = entry.find(':');
  if (colon == AnsiString::npos) return new TskDataSkinArea(AnsiString(), ParseSkinRect(entry));
  return new TskDataSkinArea(entry.substr(0, colon), ParseSkinRect(entry.substr(colon + 1)));
}

// ---- PNG image item accessor ------------------------------------------------------

TCollectionItem* GetPngImageItem(TCollection* collection, int index) { return collection->Items(index); }

}  // namespace kelnor
