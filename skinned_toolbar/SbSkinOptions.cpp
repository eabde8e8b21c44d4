/*
 * Holds a skin as a table of categories, one for each component and state, and converts it to and
 * from ini-style text. Loading parses the lines into memory, resets each category the component
 * supports, fills it from keys such as "HotTrack.Body", and finally broadcasts if the skin is the
 * manager's current one. Saving runs the same table the other way. Painters look categories up
 * through Options, which folds single-state components onto Normal, while the Office and
 * border-size queries also depend on which kind of skin the manager has in force.
 */
#include "skinned_toolbar/SbSkinOptions.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSbSkinOptionEntry, TPersistent)
KELNOR_IMPLEMENT(TSbSkinOptionCategory, TPersistent)
KELNOR_IMPLEMENT(TSbSkinOptions, TPersistent)

namespace {

// Serves as a whole mask too: a component whose States equals it has one look, and Options then
// ignores the state asked for.
constexpr TSbSkinStates kNormal = SkinStateBit(sknsNormal);

struct SkinColorName {
  // Red is in the low byte, as in a COLORREF: 0x0000FF is clRed and 0xFF0000 is clBlue.
  TColor color;
  const char* name;
};

// The names of the skin text, in the order that decides which name a
// value is written with.
const SkinColorName kSkinColorNames[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {SysColor(10), "clActiveBorder"},
    {SysColor(2), "clActiveCaption"},
    {SysColor(12), "clAppWorkSpace"},
    {SysColor(1), "clBackground"},
    {SysColor(15), "clBtnFace"},
    {SysColor(20), "clBtnHighlight"},
    {SysColor(16), "clBtnShadow"},
    {SysColor(18), "clBtnText"},
    {SysColor(9), "clCaptionText"},
    {0x20000000, "clDefault"},
    {SysColor(27), "clGradientActiveCaption"},
    {SysColor(28), "clGradientInactiveCaption"},
    {SysColor(17), "clGrayText"},
    {SysColor(13), "clHighlight"},
    {SysColor(14), "clHighlightText"},
    {SysColor(26), "clHotLight"},
    {SysColor(11), "clInactiveBorder"},
    {SysColor(3), "clInactiveCaption"},
    {SysColor(19), "clInactiveCaptionText"},
    {SysColor(24), "clInfoBk"},
    {SysColor(23), "clInfoText"},
    {SysColor(4), "clMenu"},
    {SysColor(30), "clMenuBar"},
    {SysColor(29), "clMenuHighlight"},
    {SysColor(7), "clMenuText"},
    {0x1FFFFFFF, "clNone"},
    {SysColor(0), "clScrollBar"},
    {SysColor(21), "cl3DDkShadow"},
    {SysColor(22), "cl3DLight"},
    {SysColor(5), "clWindow"},
    {SysColor(6), "clWindowFrame"},
    {SysColor(8), "clWindowText"},
};

}  // namespace

int SkinColorNameCount() { return static_cast<int>(std::size(kSkinColorNames)); }

// The index is not checked; it must lie between 0 and SkinColorNameCount() - 1.
const char* SkinColorNameAt(int index, TColor& color) {
  color = kSkinColorNames[index].color;
  return kSkinColorNames[index].name;
}

namespace {

// Indexed by TSbSkinStatesType, so the order must follow that enum. The names are also the first
// half of the skin text's keys, and changing one makes existing texts lose that state.
const char* const kStateNames[SbSkinStateCount] = {"Normal",  "Disabled", "HotTrack",
                                                   "Pushed",  "Checked",  "CheckedAndHotTrack"};

// The skin text as ini sections: lines trimmed, blank and ";" lines
// skipped, names matched without regard to case. Writes replace a key in
// place, append a new key to its section and a new section at the end.
class TSkinTextIni : public TCustomIniFile {
 public:
  TSkinTextIni() : TCustomIniFile(AnsiString()) {}

  void Parse(TStrings* lines) {
    Section* current = nullptr;
    for (int i = 0; i < lines->Count(); ++i) {
      AnsiString line = Trim(lines->Get(i));
      if (line.empty() || line[0] == ';') continue;
      if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
        // A section header that appears twice continues the first section, because Find returns
        // the one already there.
        current = Find(Trim(line.substr(1, line.size() - 2)), true);
        continue;
      }
      // Key lines ahead of the first section header belong nowhere and are dropped.
      if (!current) continue;
      size_t eq = line.find('=');
      if (eq == AnsiString::npos) continue;
      // The split is at the first equals sign, so "a = b=c" gives the key "a" and the value "b=c".
      // A repeated key is stored again, but lookups stop at the first one.
      current->keys.emplace_back(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
  }

  void WriteOut(TStrings* lines) {
    TUpdateGuard update(lines);
    lines->Clear();
    // Sections and keys come out in the order they were first met. Comment lines were not kept by
    // Parse and so do not reappear.
    for (const Section& s : sections_) {
      lines->Add("[" + s.name + "]");
      for (const auto& [key, value] : s.keys) lines->Add(key + "=" + value);
      lines->Add(AnsiString());
    }
  }

  // Value of the key, or false when the section or key is missing.
  bool Value(const AnsiString& section, const AnsiString& key, AnsiString& value) {
    Section* s = Find(section, false);
    if (!s) return false;
    for (const auto& kv : s->keys)
      if (SameText(kv.first, key)) {
        value = kv.second;
        return true;
      }
    return false;
  }

  // The default stands in only for a missing section or key; a key that is present with nothing
  // after the equals sign answers with that empty value.
  AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& def) override {
    AnsiString v;
    return Value(section, ident, v) ? v : def;
  }
  void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value) override {
    Section* s = Find(section, true);
    for (auto& kv : s->keys)
      if (SameText(kv.first, ident)) {
        kv.second = value;
        return;
      }
    s->keys.emplace_back(ident, value);
  }
  void ReadSection(const AnsiString& section, TStrings* keys) override {
    keys->Clear();
    if (Section* s = Find(section, false))
      for (const auto& kv : s->keys) keys->Add(kv.first);
  }
  void ReadSections(TStrings* names) override {
    names->Clear();
    for (const Section& s : sections_) names->Add(s.name);
  }
  void ReadSectionValues(const AnsiString& section, TStrings* values) override {
    values->Clear();
    if (Section* s = Find(section, false))
      for (const auto& kv : s->keys) values->Add(kv.first + "=" + kv.second);
  }
  void EraseSection(const AnsiString& section) override {
    sections_.erase(std::remove_if(sections_.begin(), sections_.end(),
                                   [&](const Section& s) { return SameText(s.name, section); }),
                    sections_.end());
  }
  void DeleteKey(const AnsiString& section, const AnsiString& ident) override {
    if (Section* s = Find(section, false))
      s->keys.erase(std::remove_if(s->keys.begin(), s->keys.end(),
                                   [&](const auto& kv) { return SameText(kv.first, ident); }),
                    s->keys.end());
  }
  // Nothing to flush: the sections exist only in memory until WriteOut copies them to a string
  // list.
  void UpdateFile() override {}

 private:
  struct Section {
    AnsiString name;
    std::vector<std::pair<AnsiString, AnsiString>> keys;
  };
  // The result points into sections_, and a later call that creates a section may move the whole
  // vector. Finish with the pointer before asking for another section.
  Section* Find(const AnsiString& name, bool create) {
    for (Section& s : sections_)
      if (SameText(s.name, name)) return &s;
    if (!create) return nullptr;
    sections_.push_back(Section{name, {}});
    return &sections_.back();
  }
  std::vector<Section> sections_;
};

// Splits an entry value at commas and blanks; double quotes keep either
// inside one item.
std::vector<AnsiString> SplitEntryItems(const AnsiString& text) {
  // A run of separators counts as one, so "1,,clRed" gives the two items "1" and "clRed" with no
  // empty item between them.
  std::vector<AnsiString> items;
  size_t i = 0;
  // Characters are compared as unsigned below; with a signed char, bytes from 0x80 up would be
  // negative and pass for blanks.
  const size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ',' || static_cast<unsigned char>(text[i]) <= ' ')) ++i;
    if (i >= n) break;
    AnsiString item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // Inside quotes a doubled quote stands for one quote character, while a single one
          // closes the item. Without a closing quote the item runs to the end of the text.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ') item += text[i++];
    }
    items.push_back(item);
  }
  return items;
}

// Expects an entry that has just been reset, since whatever the text leaves out is not touched.
// For example "2, clRed, $00FF8000" sets the type to 2, colour 1 to 0x0000FF and colour 2 to
// 0xFF8000, and colours 3 and 4 stay clNone.
void ParseEntry(const AnsiString& text, TSbSkinOptionEntry* entry) {
  std::vector<AnsiString> items = SplitEntryItems(text);
  if (items.empty()) return;
  // A type that is not a number becomes 0, and the colours after it are still read.
  entry->SetSkinType(StrToIntDef(items[0], 0));
  for (size_t i = 1; i < items.size() && i <= 4; ++i) {
    TColor c;
    // An unreadable colour ends the entry quietly; the rest stays reset.
    if (!TrySkinStringToColor(items[i], c)) return;
    entry->SetColor(static_cast<int>(i - 1), c);
  }
}

// Writes all five values even when colours are unset, in the order ParseEntry reads them: type 1
// with only a white first colour gives "1, clWhite, clNone, clNone, clNone".
AnsiString FormatEntry(const TSbSkinOptionEntry* e) {
  return IntToStr(e->SkinType()) + ", " + SkinColorToString(e->Color1()) + ", " + SkinColorToString(e->Color2()) +
         ", " + SkinColorToString(e->Color3()) + ", " + SkinColorToString(e->Color4());
}

}  // namespace

// Indexed by TSbSkinComponentsType, so the rows must keep that enum's order. States says which
// states are loaded and saved: Label has Normal and Disabled, mask 0x03, and its other four
// categories never pass through the skin text.
const TSbSkinComponentsIdentEntry SkinComponentsIdent[SbSkinComponentCount] = {
    {"Dock", kNormal},
    {"DockablePanel", kNormal},
    {"DockablePanelTitleBar", kNormal},
    {"Gutter", kNormal},
    {"MenuBar", kNormal},
    {"OpenToolbarItem", kNormal},
    {"Panel", kNormal},
    {"Popup", kNormal},
    {"Separator", kNormal},
    {"Splitter", kNormal},
    {"StatusBar", kNormal},
    {"StatusBarGrip", kNormal},
    {"TabBackground", kNormal},
    {"TabToolbar", kNormal},
    {"Toolbar", kNormal},
    {"ToolbarGrip", kNormal},
    {"Window", kNormal},
    {"WindowTitleBar", kNormal},
    {"MenuBarItem", sknsAllStates},
    {"MenuItem", sknsAllStates},
    {"ToolbarItem", sknsAllStates},
    {"Button", sknsAllStates},
    {"CheckBox", sknsAllStates},
    {"EditButton", sknsAllStates},
    {"EditFrame", kNormal | SkinStateBit(sknsDisabled) | SkinStateBit(sknsHotTrack)},
    {"Header", kNormal | SkinStateBit(sknsDisabled) | SkinStateBit(sknsHotTrack) | SkinStateBit(sknsPushed)},
    {"Label", kNormal | SkinStateBit(sknsDisabled)},
    {"ListItem", sknsAllStates},
    {"ProgressBar", kNormal | SkinStateBit(sknsHotTrack)},
    {"RadioButton", sknsAllStates},
    {"Tab", sknsAllStates},
    {"TrackBar", kNormal | SkinStateBit(sknsHotTrack)},
    {"TrackBarButton", kNormal | SkinStateBit(sknsPushed)},
};

const char* SkinStateName(TSbSkinStatesType state) {
  return state < SbSkinStateCount ? kStateNames[state] : "";
}

// When nothing matches, the component argument keeps its former value.
bool FindSkinComponent(const AnsiString& name, TSbSkinComponentsType& component) {
  for (int i = 0; i < SbSkinComponentCount; ++i)
    if (SameText(name, SkinComponentsIdent[i].Name)) {
      component = static_cast<TSbSkinComponentsType>(i);
      return true;
    }
  return false;
}

AnsiString SkinColorToString(TColor color) {
  // The first match in table order decides the name. A colour without one is written as a number,
  // so 0x123456 becomes "$00123456"; the sign, eight digits and the terminator take 10 of the 16
  // bytes.
  for (const auto& n : kSkinColorNames)
    if (n.color == color) return n.name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
  return buf;
}

bool TrySkinStringToColor(const AnsiString& text, TColor& color) {
  // Names are tried before numbers, and a text that is neither leaves the colour argument
  // unchanged.
  for (const auto& n : kSkinColorNames)
    if (SameText(text, n.name)) {
      color = n.color;
      return true;
    }
  int v;
  if (!TryStrToInt(text, v)) return false;
  color = v;
  return true;
}

TColor SkinStringToColor(const AnsiString& text) {
  TColor c;
  if (!TrySkinStringToColor(text, c)) throw EConvertError("'" + text + "' is not a valid integer value");
  return c;
}

// ---- TSbSkinOptionEntry ------------------------------------------------------

void TSbSkinOptionEntry::Fill(int skinType, TColor c1, TColor c2, TColor c3, TColor c4) {
  skinType_ = skinType;
  colors_[0] = c1;
  colors_[1] = c2;
  colors_[2] = c3;
  colors_[3] = c4;
}

void TSbSkinOptionEntry::Reset() { Fill(0, clNone); }

bool TSbSkinOptionEntry::IsEmpty() const {
  return std::all_of(std::begin(colors_), std::end(colors_), [](TColor c) { return c == clNone; });
}

bool TSbSkinOptionEntry::IsEqual(const TSbSkinOptionEntry& o) const {
  return skinType_ == o.skinType_ && std::equal(std::begin(colors_), std::end(colors_), std::begin(o.colors_));
}

void TSbSkinOptionEntry::Lighten(int amount) {
  for (TColor& c : colors_) {
    // An unset colour has to stay unset, or IsEmpty would start to report a look that was never
    // given.
    if (c == clNone) continue;
    // A system colour is resolved to its present RGB value, so the entry stops following the
    // system's colour scheme from here on.
    COLORREF rgb = ColorToRGB(c);
    // With amount 20, a channel of 0xC0 (192) becomes 212, and one of 0xF0 (240) would reach 260
    // and is held at 255. A negative amount darkens in the same way.
    auto ch = [&](int v) { return std::clamp(v + amount, 0, 255); };
    c = static_cast<TColor>(RGB(ch(GetRValue(rgb)), ch(GetGValue(rgb)), ch(GetBValue(rgb))));
  }
}

void TSbSkinOptionEntry::Assign(TPersistent* source) {
  // Any other source, null included, fails the cast and is left to the base class.
  if (auto* e = dynamic_cast<TSbSkinOptionEntry*>(source)) {
    skinType_ = e->skinType_;
    std::copy(std::begin(e->colors_), std::end(e->colors_), std::begin(colors_));
    return;
  }
  TPersistent::Assign(source);
}

// ---- TSbSkinOptionCategory -----------------------------------------------------

TSbSkinOptionCategory::TSbSkinOptionCategory()
    : body_(new TSbSkinOptionEntry), borders_(new TSbSkinOptionEntry) {}

TSbSkinOptionCategory::~TSbSkinOptionCategory() {
  delete body_;
  delete borders_;
}

void TSbSkinOptionCategory::Reset() {
  body_->Reset();
  borders_->Reset();
  textColor_ = clNone;
}

bool TSbSkinOptionCategory::IsEmpty() const {
  return body_->IsEmpty() && borders_->IsEmpty() && textColor_ == clNone;
}

void TSbSkinOptionCategory::Assign(TPersistent* source) {
  if (auto* c = dynamic_cast<TSbSkinOptionCategory*>(source)) {
    // The values are copied into this category's own entries; the entry pointers are never shared,
    // since each category deletes its own.
    body_->Assign(c->body_);
    borders_->Assign(c->borders_);
    textColor_ = c->textColor_;
    return;
  }
  TPersistent::Assign(source);
}

// ---- TSbSkinOptions -------------------------------------------------------------

TSbSkinOptions::TSbSkinOptions() {
  // Every cell gets a category, even for states a component does not use, so the loops that copy
  // cells and the lookups need no null checks.
  for (auto& row : options_)
    for (auto& c : row) c = new TSbSkinOptionCategory;
}

TSbSkinOptions::~TSbSkinOptions() {
  for (auto& row : options_)
    for (auto* c : row) delete c;
}

// FillOptions is virtual and so cannot do its work from the base constructor, where a descendant's
// version would not be reached; it is called here on the finished object. A null class gives the
// plain default skin. The caller owns the result.
TSbSkinOptions* CreateSkinOptions(TClass skinClass) {
  std::unique_ptr<TObject> o(skinClass ? skinClass->Create(nullptr) : new TSbSkinOptions);
  auto* skin = dynamic_cast<TSbSkinOptions*>(o.get());
  if (!skin) throw EConvertError("Cannot make a skin of class " + (skinClass ? skinClass->ClassName() : "nil"));
  // Until the cast has succeeded the first pointer keeps the object, so the throw above frees it;
  // the second one then guards it in case FillOptions throws.
  o.release();
  std::unique_ptr<TSbSkinOptions> owned(skin);
  skin->FillOptions();
  return owned.release();
}

void TSbSkinOptions::SetFloatingWindowBorderSize(int v) { floatingWindowBorderSize_ = std::clamp(v, 0, 4); }

TSbSkinOptionCategory* TSbSkinOptions::Options(TSbSkinComponentsType component, TSbSkinStatesType state) const {
  // Toolbar asked for HotTrack thus answers with its Normal category, while Label, which has two
  // states, answers with the HotTrack cell itself. Neither argument is range-checked.
  if (SkinComponentsIdent[component].States == kNormal) return options_[component][sknsNormal];
  return options_[component][state];
}

void TSbSkinOptions::CopyOptions(TSbSkinComponentsType from, TSbSkinComponentsType to) {
  // Works on the cells directly, without the redirection Options makes, and overwrites all six
  // states of the target.
  for (int s = 0; s < SbSkinStateCount; ++s) options_[to][s]->Assign(options_[from][s]);
}

void TSbSkinOptions::AssignTo(TPersistent* dest) {
  auto* d = dynamic_cast<TSbSkinOptions*>(dest);
  if (!d) {
    TPersistent::AssignTo(dest);
    return;
  }
  // Reading through Options spreads a single-state component's Normal look over all six cells of
  // the destination. No broadcast follows, even if the destination is the current skin.
  for (int c = 0; c < SbSkinComponentCount; ++c)
    for (int s = 0; s < SbSkinStateCount; ++s)
      d->options_[c][s]->Assign(
          Options(static_cast<TSbSkinComponentsType>(c), static_cast<TSbSkinStatesType>(s)));
  d->colorBtnFace_ = colorBtnFace_;
  // The setter clamps, so a size of 6 loaded from a skin text becomes 4 in the copy.
  d->SetFloatingWindowBorderSize(floatingWindowBorderSize_);
  d->officeIcons_ = officeIcons_;
  d->officeMenu_ = officeMenu_;
  d->officeStatusBar_ = officeStatusBar_;
  d->skinAuthor_ = skinAuthor_;
  d->skinName_ = skinName_;
}

void TSbSkinOptions::BroadcastIfCurrent() {
  TSbSkinManager* m = GetSkinManager();
  // A skin that is still being prepared is not the current one, so loading it disturbs no control.
  if (m->CurrentSkin() == this) m->BroadcastSkinChange();
}

// The order of the tests is the precedence: disabled beats pushed, and pushed beats hot and
// checked. A button that is both pushed and checked therefore gets Pushed, and the checked part is
// lost.
TSbSkinStatesType TSbSkinOptions::GetState(bool enabled, bool pushed, bool hot, bool checked) {
  if (!enabled) return sknsDisabled;
  if (pushed) return sknsPushed;
  if (hot && checked) return sknsCheckedAndHotTrack;
  if (hot) return sknsHotTrack;
  if (checked) return sknsChecked;
  return sknsNormal;
}

// Feeding these flags back into GetState gives the same state again, but not always the flags it
// was first made from: Pushed answers checked as false, whatever the control was.
void TSbSkinOptions::GetStateFlags(TSbSkinStatesType state, bool& enabled, bool& pushed, bool& hot, bool& checked) {
  enabled = state != sknsDisabled;
  pushed = state == sknsPushed;
  hot = state == sknsHotTrack || state == sknsCheckedAndHotTrack;
  checked = state == sknsChecked || state == sknsCheckedAndHotTrack;
}

// The kind is that of the manager's current skin, which need not be this object. The skin's own
// flag therefore has no effect while the default skin is selected.
bool TSbSkinOptions::UseOfficeIcons() const { return officeIcons_ && GetSkinManager()->GetSkinKind() == skkSkin; }

bool TSbSkinOptions::UseOfficeMenu() const { return officeMenu_ && GetSkinManager()->GetSkinKind() == skkSkin; }

bool TSbSkinOptions::UseOfficeStatusBar() const {
  TSbSkinKind k = GetSkinManager()->GetSkinKind();
  // The classic look takes this style whatever the flag says, and the visual styles never do.
  return (officeStatusBar_ && k == skkSkin) || k == skkNone;
}

bool TSbSkinOptions::HasOpenToolbarItemLook() const {
  return GetSkinManager()->GetSkinKind() == skkSkin && !NormalOptions(skncOpenToolbarItem)->IsEmpty();
}

int TSbSkinOptions::EffectiveFloatingBorderSize() const {
  // The skin's own size counts only while a skin is doing the drawing; the classic and themed
  // looks use 4.
  return GetSkinManager()->GetSkinKind() == skkSkin ? floatingWindowBorderSize_ : 4;
}

// ---- Skin text ----------------------------------------------------------------

void TSbSkinOptions::LoadFromText(TStrings* lines) {
  TSkinTextIni ini;
  ini.Parse(lines);
  skinName_ = ini.ReadString("Skin", "Name", AnsiString());
  skinAuthor_ = ini.ReadString("Skin", "Author", AnsiString());
  // Unlike a colour inside a Body or Borders value, an unreadable one here, or in a TextColor key,
  // raises EConvertError out of the load.
  colorBtnFace_ = SkinStringToColor(ini.ReadString("Skin", "ColorBtnFace", "clBtnFace"));
  // Stored as read: a skin text may ask for more rings than a copy keeps.
  floatingWindowBorderSize_ = ini.ReadInteger("Skin", "FloatingWindowBorderSize", 4);
  officeIcons_ = ini.ReadInteger("Skin", "OfficeIcons", 0) != 0;
  officeMenu_ = ini.ReadInteger("Skin", "OfficeMenu", 0) != 0;
  officeStatusBar_ = ini.ReadInteger("Skin", "OfficeStatusBar", 0) != 0;
  for (int c = 0; c < SbSkinComponentCount; ++c) {
    const AnsiString section = SkinComponentsIdent[c].Name;
    for (int s = 0; s < SbSkinStateCount; ++s) {
      // TrackBarButton has Normal and Pushed, bits 0 and 3, mask 0x09, so only s = 0 and s = 3 get
      // past this test.
      if (!(SkinComponentsIdent[c].States & (1u << s))) continue;
      TSbSkinOptionCategory* cat = options_[c][s];
      // Clears what an earlier load or FillOptions left, so a missing key means unset and
      // ParseEntry starts from clean values.
      cat->Reset();
      const AnsiString state = kStateNames[s];
      AnsiString v;
      if (ini.Value(section, state + ".Body", v)) ParseEntry(v, cat->Body());
      if (ini.Value(section, state + ".Borders", v)) ParseEntry(v, cat->Borders());
      cat->SetTextColor(SkinStringToColor(ini.ReadString(section, state + ".TextColor", "clNone")));
    }
  }
  // Comes last so that the receivers repaint from a fully loaded skin.
  BroadcastIfCurrent();
}

// Uses the same sections and keys as LoadFromText, so a change to either has to be made in both.
// Unset categories are written too, with clNone for their colours.
void TSbSkinOptions::SaveToIniFile(TCustomIniFile* ini) {
  ini->WriteString("Skin", "Name", skinName_);
  ini->WriteString("Skin", "Author", skinAuthor_);
  ini->WriteString("Skin", "ColorBtnFace", SkinColorToString(colorBtnFace_));
  ini->WriteInteger("Skin", "FloatingWindowBorderSize", floatingWindowBorderSize_);
  ini->WriteBool("Skin", "OfficeIcons", officeIcons_);
  ini->WriteBool("Skin", "OfficeMenu", officeMenu_);
  ini->WriteBool("Skin", "OfficeStatusBar", officeStatusBar_);
  for (int c = 0; c < SbSkinComponentCount; ++c) {
    const AnsiString section = SkinComponentsIdent[c].Name;
    for (int s = 0; s < SbSkinStateCount; ++s) {
      if (!(SkinComponentsIdent[c].States & (1u << s))) continue;
      const TSbSkinOptionCategory* cat = options_[c][s];
      const AnsiString state = kStateNames[s];
      ini->WriteString(section, state + ".Body", FormatEntry(cat->Body()));
      ini->WriteString(section, state + ".Borders", FormatEntry(cat->Borders()));
      ini->WriteString(section, state + ".TextColor", SkinColorToString(cat->TextColor()));
    }
  }
}

void TSbSkinOptions::SaveToText(TStrings* lines) {
  TSkinTextIni ini;
  // The lines already present are read first, so sections and keys that the skin does not know
  // survive, and known keys are replaced where they stand.
  ini.Parse(lines);
  SaveToIniFile(&ini);
  ini.WriteOut(lines);
}

}  // namespace kelnor
