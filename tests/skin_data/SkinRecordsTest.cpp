// The control and object records: every kind reads and writes its keys,
// and the particular reading rules.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "skin/data/SkinData.h"
#include "tests/common/SkinFixture.h"

namespace kelnor {
namespace {

using test::SkinDescription;
using test::SkinIni;

// The keys and values of a section, in order.
std::vector<std::pair<AnsiString, AnsiString>> SectionValues(TCustomIniFile* ini, const AnsiString& section) {
  // ReadSectionValues yields key=value lines in the order the ini holds them, and RoundTrip relies
  // on that order when it compares by index.
  TStringList lines;
  ini->ReadSectionValues(section, &lines);
  std::vector<std::pair<AnsiString, AnsiString>> out;
  for (int i = 0; i < lines.Count(); ++i) out.emplace_back(lines.Names(i), lines.ValueFromIndex(i));
  return out;
}

// Each row holds the words of one enumeration, spelled as the records write them. OtherValue finds
// a default in a row and takes another word of the same row, so a word absent here would be
// replaced by free text that does not read back.
const std::vector<std::vector<const char*>> kWordSets = {
    {"taleftjustify", "tarightjustify", "tacenter"},
    {"stfull", "sthorz", "stvert"},
    {"mkdefault", "mkgradient", "mkleftgradient", "mkrightgradient", "mkleftslide", "mkrightslide", "mkpush"},
    {"fphorizontal", "fpvertical"},
    {"rkround", "rkhorizontal", "rkvertical"},
    {"gkhorizontal", "gkvertical"},
    {"cmclose", "cmmaximize", "cmminimize", "cmsysmenu", "cmdefault", "cmrollup", "cmminimizetotray"},
};

// A value unlike the default text, distinct per key number i.
AnsiString OtherValue(const AnsiString& key, const AnsiString& def, int i) {
  // The step 1 + i % (size - 1) lies between 1 and size - 1, so the word picked is never the
  // default itself. For "stfull" (w = 0, size 3) and i = 5 it is 1 + 5 % 2 = 2, which gives
  // "stvert".
  for (const auto& words : kWordSets)
    for (size_t w = 0; w < words.size(); ++w)
      if (def == words[w]) return words[(w + 1 + i % (words.size() - 1)) % words.size()];
  // Styles are told by the key, not the default, and must be style words: the "Text" fallback
  // below would not survive reading as a set.
  if (key.find("fontstyle") != AnsiString::npos) return i % 2 ? "fsbold,fsstrikeout" : "fsitalic";
  // Three commas mean a rect; i = 4 gives "4,5,6,7". Right is always left + 2, so the rect never
  // has the width 0 that makes a menu item fall back to its normal rect.
  if (std::count(def.begin(), def.end(), ',') == 3)
    return IntToStr(i) + "," + IntToStr(i + 1) + "," + IntToStr(i + 2) + "," + IntToStr(i + 3);
  // One comma means a point. Starting at i + 1 keeps the value off "0,0" even for i = 0, which
  // gives "1,2".
  if (std::count(def.begin(), def.end(), ',') == 1) return IntToStr(i + 1) + "," + IntToStr(i + 2);
  if (def == "0" || def == "1") {
    // A boolean or an integer: both survive 1; integers also 100 + i.
    return def == "0" ? "1" : IntToStr(100 + i);
  }
  int n;
  // Other integers, such as -1, get 200 + i, a range apart from the 100 + i above as long as a
  // record has fewer than 100 keys.
  if (TryStrToInt(def, n)) return IntToStr(200 + i);
  return "Text" + IntToStr(i);
}

using ControlMaker = TskDataSkinControl* (*)(const AnsiString&, const AnsiString&);

// Writes a default record to learn its keys, gives every key a value of its
// own in a description, reads that into a new record and writes it again:
// the written section must be the description's, key for key.
void RoundTrip(const char* kind, bool control) {
  // The ASSERT macros below return from this helper only, so after a failed kind the calling loop
  // goes on with the next; the trace names the kind in each failure.
  SCOPED_TRACE(kind);
  // Both factories end in a TObject pointer so that one path serves controls and objects. The flag
  // that picks the factory also picks the static_cast in save and load, which keeps those casts
  // valid. An unknown kind comes back null.
  auto make = [&](const AnsiString& name) -> std::unique_ptr<TObject> {
    if (control) return std::unique_ptr<TObject>(CreateSkinControlRecord(kind, name));
    return std::unique_ptr<TObject>(CreateSkinObjectRecord(kind, name));
  };
  auto save = [&](TObject* r, TCustomIniFile* ini) {
    if (control)
      static_cast<TskDataSkinControl*>(r)->SaveToIni(ini);
    else
      static_cast<TskDataSkinObject*>(r)->SaveToIni(ini);
  };
  auto load = [&](TObject* r, TCustomIniFile* ini) {
    if (control)
      static_cast<TskDataSkinControl*>(r)->LoadFromIni(ini);
    else
      static_cast<TskDataSkinObject*>(r)->LoadFromIni(ini);
  };
  // The record's name is also the ini section it reads and writes, hence "rec" throughout.
  std::unique_ptr<TObject> fresh = make("rec");
  ASSERT_TRUE(fresh);
  TMemIniFile defaults("");
  save(fresh.get(), &defaults);
  const auto keys = SectionValues(&defaults, "rec");
  // Without keys the comparisons below would have nothing to check and the test would pass
  // emptily.
  ASSERT_FALSE(keys.empty());

  // The pairs stay in the order of the default record, since both the input text and the expected
  // output are taken from them.
  test::SkinKeys given;
  std::set<AnsiString> seen;
  int i = 0;
  for (const auto& [key, def] : keys) {
    // Case is folded because the ini finds keys without regard to it: ObjectReadingRules reads
    // fontName and fontname alike.
    EXPECT_TRUE(seen.insert(LowerCase(key)).second) << "key written twice: " << key;
    // The count decides how many symbolsline keys follow it, so it cannot take an arbitrary
    // number. Two lines are supplied with it, in the place where the record is expected to write
    // them, and i does not advance.
    if (key == "symbolslinecount") {
      given.emplace_back(key, "2");
      given.emplace_back("symbolsline0", "ab");
      given.emplace_back("symbolsline1", "cd");
      continue;
    }
    given.emplace_back(key, OtherValue(key, def, i++));
  }
  // Keys that a kind forces whatever the file says.
  const AnsiString k = kind;
  // k is an AnsiString, so these tests compare text; comparing kind itself with a literal would
  // compare pointers.
  for (auto& [key, value] : given) {
    // The forced value goes into the input as well as the expectation, so this test shows that it
    // survives. That it overrides a different value in the file is shown by
    // UpDownIsNeverComposedFromNinePieces and ObjectReadingRules.
    const bool forced = (k == "updown" && control &&
                         (key == "lefttoppoint" || key == "righttoppoint" || key == "leftbottompoint" ||
                          key == "rightbottompoint" || key == "clientrect")) ||
                        (!control && key == "morphing" && (k == "animate" || k == "bitlabel" || k == "trackbar"));
    if (forced) value = key == "clientrect" ? "0,0,0,0" : key == "morphing" ? "0" : "0,0";
  }
  auto in = SkinIni(SkinDescription().Section("rec", given).Text());
  // A second record is used, so what is written below can come from the description or from
  // defaults, not from the record that supplied the keys.
  std::unique_ptr<TObject> record = make("rec");
  load(record.get(), in.get());
  TMemIniFile out("");
  save(record.get(), &out);
  const auto written = SectionValues(&out, "rec");
  // This has to stop the function on a mismatch, because the loop indexes written by the size of
  // given.
  ASSERT_EQ(given.size(), written.size());
  for (size_t j = 0; j < given.size(); ++j) {
    // Keys are compared with their case and in their position, so a renamed, respelled or moved
    // key fails here even if its value is right.
    EXPECT_EQ(given[j].first, written[j].first);
    EXPECT_EQ(given[j].second, written[j].second) << given[j].first;
  }
}

TEST(SkinRecords, EveryControlKindRoundTrips) {
  // The fixed count notices a kind dropped from the list, which the loop alone would silently
  // skip.
  EXPECT_EQ(33u, SkinControlKinds().size());
  for (const char* kind : SkinControlKinds()) RoundTrip(kind, true);
}

TEST(SkinRecords, EveryObjectKindRoundTrips) {
  // Passing false below selects the object factory and the forced morphing rule of animate,
  // bitlabel and trackbar.
  EXPECT_EQ(16u, SkinObjectKinds().size());
  for (const char* kind : SkinObjectKinds()) RoundTrip(kind, false);
}

// Checks which class a kind word yields, including where it sits in the class tree, as loading
// code casts on the strength of the kind.
TEST(SkinRecords, KindWordsSelectTheClass) {
  std::unique_ptr<TskDataSkinControl> combo(CreateSkinControlRecord("combobox", "combo1"));
  EXPECT_EQ("TskDataSkinComboBox", combo->ClassName());
  EXPECT_TRUE(combo->InheritsFrom(TskDataSkinCustomControl::StaticClass()));
  std::unique_ptr<TskDataSkinControl> memo(CreateSkinControlRecord("memo", "m"));
  EXPECT_TRUE(memo->InheritsFrom(TskDataSkinEditControl::StaticClass()));
  std::unique_ptr<TskDataSkinObject> bar(CreateSkinObjectRecord("mainmenubarbutton", "b"));
  EXPECT_TRUE(bar->InheritsFrom(TskDataSkinStdButton::StaticClass()));
  // A word that is no kind gives null and does not raise, which lets a loader pass over it.
  // Matching is exact, so neither "panels" nor "ComboBox" finds a near neighbour.
  EXPECT_EQ(nullptr, CreateSkinControlRecord("panels", "x"));
  EXPECT_EQ(nullptr, CreateSkinControlRecord("ComboBox", "x"));
  EXPECT_EQ(nullptr, CreateSkinObjectRecord("", "x"));
}

TEST(SkinRecords, MissingSectionGivesDefaults) {
  auto ini = SkinIni(SkinDescription().Control("combo1", "combobox").Text());
  std::unique_ptr<TskDataSkinControl> r(CreateSkinControlRecord("combobox", "combo1"));
  r->LoadFromIni(ini.get());
  // The cast holds because the kind "combobox" creates this very class, as KindWordsSelectTheClass
  // checks.
  auto* combo = static_cast<TskDataSkinComboBox*>(r.get());
  EXPECT_EQ("Arial", combo->FontName);
  EXPECT_EQ(14, combo->FontHeight);
  EXPECT_EQ("", combo->ListBoxName);
  // Unset indexes are -1, since 0 is an index that skins do write.
  EXPECT_EQ(-1, combo->PictureIndex);
  EXPECT_EQ(-1, combo->CursorIndex);
  EXPECT_EQ(stFull, combo->StretchType);
  TskDataSkinListBox list("lb");
  list.LoadFromIni(ini.get());
  EXPECT_EQ("vscrollbar", list.VScrollBarName);
  EXPECT_EQ("bothhscrollbar", list.BothHScrollBarName);
  // From here on nothing is loaded: these are the values a record has straight after construction.
  TskDataSkinStdLabelControl label("l");
  EXPECT_EQ(16711680, label.ActiveFontColor);
  TskDataSkinControlBar bar("c");
  EXPECT_EQ(3, bar.ItemOffset1);
  TskDataSkinBitLabel bits("b");
  EXPECT_EQ(16711935, bits.TransparentColor);
  TskDataSkinCaption caption("c");
  EXPECT_EQ(3, caption.GlowSize);
  EXPECT_EQ(25, caption.AnimateInterval);
  EXPECT_EQ(255, caption.GlowLayerAlphaBlendValue);
}

TEST(SkinRecords, FrameRecordRules) {
  auto ini = SkinIni(SkinDescription()
                         .Section("a", {{"framescount", "0"}, {"framesplacement", "FPHORIZONTAL"}})
                         .Section("r", {{"kind", "rkhorizontal"}})
                         .Section("r2", {{"kind", "whatever"}})
                         .Section("g", {{"kind", "vertical"}})
                         .Text());
  TskDataSkinAnimateControl a("a");
  a.LoadFromIni(ini.get());
  // A control's frame count of 0 is raised to 1.
  EXPECT_EQ(1, a.FramesCount);
  // The capitals keep the word from matching, and a word that does not match reads as vertical. An
  // absent key is another matter: it leaves fpHorizontal, as the record "none" shows below.
  EXPECT_EQ(fpVertical, a.FramesPlacement);
  TskDataSkinFrameRegulator r("r"), r2("r2");
  r.LoadFromIni(ini.get());
  r2.LoadFromIni(ini.get());
  EXPECT_EQ(rkHorizontal, r.Kind);
  // "whatever" matches neither other word and ends in the last choice, rkVertical, whereas a
  // missing key gives rkRound.
  EXPECT_EQ(rkVertical, r2.Kind);
  TskDataSkinFrameRegulator none("none");
  none.LoadFromIni(ini.get());
  EXPECT_EQ(rkRound, none.Kind);
  EXPECT_EQ(fpHorizontal, none.FramesPlacement);
  TskDataSkinGauge g("g");
  g.LoadFromIni(ini.get());
  // "vertical" lacks the gk prefix, so it gets here as an unmatched word, not as a recognised one.
  EXPECT_EQ(gkVertical, g.Kind);
  // Object frame records have no lower bound on their count.
  TskDataSkinFrameGaugeObject fg("none");
  fg.LoadFromIni(ini.get());
  EXPECT_EQ(0, fg.CountFrames);
}

TEST(SkinRecords, UpDownIsNeverComposedFromNinePieces) {
  auto ini = SkinIni(SkinDescription()
                         .Control("ud", "updown", {{"lefttoppoint", "3,4"}, {"clientrect", "1,2,3,4"},
                                                   {"upbuttonrect", "5,6,7,8"}})
                         .Text());
  TskDataSkinUpDownControl ud("ud");
  ud.LoadFromIni(ini.get());
  // The file says 3,4 and 1,2,3,4, yet the corner point and the client rect come out as zeros,
  // while the button rect of the same section is read as given.
  EXPECT_EQ(0, ud.LeftTopPoint.x);
  EXPECT_EQ(0, ud.ClientRect.right);
  EXPECT_EQ(7, ud.UpButtonRect.right);
  // Set after loading, to show that saving forces the zeros too and does not depend on the reading
  // having done it.
  ud.LeftTopPoint = POINT{9, 9};
  TMemIniFile out("");
  ud.SaveToIni(&out);
  EXPECT_EQ("0,0", out.ReadString("ud", "lefttoppoint", ""));
}

TEST(SkinRecords, TabStretchFlagsAndErasedSection) {
  TskDataSkinTabControl tab("tab");
  // One flag of each opposite pair is set, so a mix-up of left with right or top with bottom shows
  // after reading back.
  tab.LeftStretch = true;
  tab.BottomStretch = true;
  TMemIniFile ini("");
  ini.WriteString("tab", "unknownkey", "x");
  tab.SaveToIni(&ini);
  // Saving replaces the whole section, so a key the record does not know is gone afterwards.
  EXPECT_FALSE(ini.ValueExists("tab", "unknownkey"));
  TskDataSkinTabControl back("tab");
  back.LoadFromIni(&ini);
  EXPECT_TRUE(back.LeftStretch);
  EXPECT_FALSE(back.TopStretch);
  EXPECT_FALSE(back.RightStretch);
  EXPECT_TRUE(back.BottomStretch);
}

// Without a restorehint key, "Restore" is supplied when the hint is the exact word belonging to
// the command: "Minimize" with cmmaximize gives nothing, nor does "maximize" in small letters. A
// key in the file wins. In the table a null restoreHint leaves the key out, and a null expected
// marks a kind without the field.
TEST(SkinRecords, RestoreHintRules) {
  struct Case {
    const char* kind;
    const char* hint;
    const char* command;
    const char* restoreHint;
    const char* expected;
  } cases[] = {
      {"stdbutton", "Maximize", "cmmaximize", nullptr, "Restore"},
      {"stdbutton", "maximize", "cmmaximize", nullptr, ""},
      {"stdbutton", "Minimize", "cmminimize", nullptr, "Restore"},
      {"stdbutton", "Minimize", "cmmaximize", nullptr, ""},
      {"stdbutton", "RollUp", "cmrollup", nullptr, "Restore"},
      {"mainmenubarbutton", "Roll Up", "cmrollup", nullptr, "Restore"},
      {"animate", "Maximize", "cmmaximize", nullptr, "Restore"},
      {"stdbutton", "Maximize", "cmmaximize", "Terug", "Terug"},
      {"button", "Maximize", "cmmaximize", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    test::SkinKeys keys{{"hint", c.hint}, {"command", c.command}};
    if (c.restoreHint) keys.emplace_back("restorehint", c.restoreHint);
    auto ini = SkinIni(SkinDescription().Object("o", c.kind, keys).Text());
    std::unique_ptr<TskDataSkinObject> r(CreateSkinObjectRecord(c.kind, "o"));
    r->LoadFromIni(ini.get());
    // The main menu bar button derives from the standard button and is handled by this first
    // branch. Whatever matches neither cast must be a row with a null expectation.
    if (auto* s = dynamic_cast<TskDataSkinStdButton*>(r.get()))
      EXPECT_EQ(c.expected, s->RestoreHint) << c.kind << " " << c.hint;
    else if (auto* a = dynamic_cast<TskDataSkinAnimate*>(r.get()))
      EXPECT_EQ(c.expected, a->RestoreHint) << c.kind << " " << c.hint;
    else
      EXPECT_EQ(nullptr, c.expected);
  }
}

TEST(SkinRecords, CommandWordsAreCaseSensitive) {
  auto ini = SkinIni("[a]\r\ncommand=cmMinimize\r\n[b]\r\ncommand=cmsysmenu\r\n[c]\r\n");
  TskDataSkinStdButton a("a"), b("b"), c("c");
  a.LoadFromIni(ini.get());
  b.LoadFromIni(ini.get());
  c.LoadFromIni(ini.get());
  // "cmMinimize" differs in case from "cmminimize", so it matches nothing and falls to the last
  // command, cmMinimizeToTray. A missing key gives cmDefault instead.
  EXPECT_EQ(cmMinimizeToTray, a.Command);
  EXPECT_EQ(cmSysMenu, b.Command);
  EXPECT_EQ(cmDefault, c.Command);
  TMemIniFile out("");
  // Writing mirrors the reading rule: a value without a word of its own is saved as the last word.
  a.Command = static_cast<TskStdCommand>(9);
  a.SaveToIni(&out);
  EXPECT_EQ("cmminimizetotray", out.ReadString("a", "command", ""));
}

TEST(SkinRecords, ObjectReadingRules) {
  auto ini = SkinIni(
      "[mi]\r\ncheckimagerect=1,2,3,4\r\nradioimagerect=5,6,7,8\r\nactiveradioimagerect=9,9,9,9\r\n"
      "arrowimagerect=1,1,2,2\r\nactivearrowimagerect=3,3,10,20\r\n"
      "[an]\r\nmorphing=1\r\nmorphkind=mkpush\r\n"
      "[tb]\r\nmorphing=1\r\n"
      "[bt]\r\nmorphing=1\r\ndisableskinrsect=1,2,3,4\r\n"
      "[l1]\r\nfontName=Tahoma\r\n[l2]\r\nfontname=Tahoma\r\n"
      "[u]\r\nhint=x\r\nactiveskinrect=1,2,3,4\r\nskinrect=5,6,7,8\r\nrollup=1\r\ncursorindex=3\r\nmorphing=1\r\n");
  TskDataSkinMenuItem mi("mi");
  mi.LoadFromIni(ini.get());
  EXPECT_EQ(3, mi.ActiveCheckImageRect.right);  // absent: the normal rect
  EXPECT_EQ(7, mi.ActiveRadioImageRect.right);  // null (width 0): the normal rect
  EXPECT_EQ(10, mi.ActiveArrowImageRect.right);
  TskDataSkinAnimate an("an");
  an.LoadFromIni(ini.get());
  // The file says morphing=1, but this kind forces it off; morphkind from the same section is
  // still read. The track bar does the same, the button keeps the 1.
  EXPECT_FALSE(an.Morphing);
  EXPECT_EQ(mkPush, an.MorphKind);
  EXPECT_EQ(1, an.CountFrames);
  EXPECT_EQ(50, an.TimerInterval);
  TskDataSkinTrackBar tb("tb");
  tb.LoadFromIni(ini.get());
  EXPECT_FALSE(tb.Morphing);
  TskDataSkinButton bt("bt");
  bt.LoadFromIni(ini.get());
  EXPECT_TRUE(bt.Morphing);
  EXPECT_EQ(4, bt.DisableSkinRect.bottom);  // the key keeps its spelling
  EXPECT_EQ(-1, bt.GroupIndex);
  TskDataSkinLabel l1("l1"), l2("l2");
  l1.LoadFromIni(ini.get());
  l2.LoadFromIni(ini.get());
  EXPECT_EQ("Tahoma", l1.FontName);
  EXPECT_EQ(l1.FontName, l2.FontName);
  TskDataUserObject u("u");
  // The section offers more keys than this record reads. It takes rollup, skinrect and
  // cursorindex, and the others keep their defaults although the file holds values for them.
  u.LoadFromIni(ini.get());
  EXPECT_EQ("", u.Hint);
  EXPECT_EQ(0, u.ActiveSkinRect.right);
  EXPECT_FALSE(u.Morphing);
  EXPECT_EQ(8, u.SkinRect.bottom);
  EXPECT_TRUE(u.RollUp);
  EXPECT_EQ(3, u.CursorIndex);
  EXPECT_EQ(255, u.GlowLayerAlphaBlendValue);
  EXPECT_EQ(-1, u.ActivePictureIndex);
  TMemIniFile out("");
  u.SaveToIni(&out);
  // The keys appear in the record's own order, not in the order of the section that was read.
  EXPECT_EQ("[u]\r\nrollup=1\r\nskinrect=5,6,7,8\r\ncursorindex=3\r\n\r\n", test::IniText(&out));
}

TEST(SkinRecords, MisspeltKeysAreWrittenAsTheFormatSpellsThem) {
  TMemIniFile out("");
  // The three records need different names, as saving erases the section it writes to.
  TskDataSkinCaption("c").SaveToIni(&out);
  TskDataSkinMainMenuItem("m").SaveToIni(&out);
  TskDataSkinButton("b").SaveToIni(&out);
  const AnsiString text = test::IniText(&out);
  // The trailing equals sign ties each match to the end of a key, and the search respects case, so
  // the capital C counts.
  for (const char* key : {"reflactioncolor=", "reflactionactivecolor=", "unenabledfontColor=", "disableskinrsect="})
    EXPECT_NE(text.find(key), AnsiString::npos) << key;
}

TEST(SkinRecords, MalformedRectFailsTheRead) {
  auto ini = SkinIni("[p]\r\nskinrect=\r\n");
  TskDataSkinPanelControl p("p");
  // A key that is present without four numbers raises, whereas q below has no section at all and
  // quietly keeps its default.
  EXPECT_THROW(p.LoadFromIni(ini.get()), EConvertError);
  TskDataSkinPanelControl q("q");
  EXPECT_NO_THROW(q.LoadFromIni(ini.get()));
}

// Reading order shows when a malformed rect stops the read: keys moved
// before it have been read, the others not.
struct OrderProbe {
  // Zeroed members tell a rect that was never read from one that was.
  RECT A{}, B{}, C{};
};

TEST(SkinKeyTables, ReadMovesChangeTheReadingOrder) {
  using R = OrderProbe;
  const TskKeyDesc keys[] = {Key<&R::A>("a"), Key<&R::B>("b"), Key<&R::C>("c")};
  auto ini = SkinIni("[p]\r\na=\r\nb=1,2,3,4\r\nc=5,6,7,8\r\n");
  OrderProbe inOrder;
  // The table order meets the malformed a first, so b is never reached and stays zero.
  EXPECT_THROW(SkinKeysRead(&inOrder, ini.get(), "p", keys), EConvertError);
  EXPECT_EQ(0, inOrder.B.right);
  OrderProbe moved;
  // Each pair puts its first key ahead of its second: c before a, and b before c. The malformed a
  // thus comes last, and both others are filled before it raises.
  const TskReadMove moves[] = {{"c", "a"}, {"b", "c"}};  // b, c, a
  EXPECT_THROW(SkinKeysRead(&moved, ini.get(), "p", keys, moves), EConvertError);
  EXPECT_EQ(3, moved.B.right);
  EXPECT_EQ(7, moved.C.right);
  // Writing keeps the table's order.
  TMemIniFile out("");
  SkinKeysWrite(&moved, &out, "p", keys);
  EXPECT_EQ("[p]\r\na=0,0,0,0\r\nb=1,2,3,4\r\nc=5,6,7,8\r\n\r\n", test::IniText(&out));
}

TEST(SkinRecords, BitLabelSymbolsHoldTheSectionsLines) {
  auto ini = SkinIni("[b]\r\nsymbolslinecount=3\r\nsymbolsline0=0123\r\nsymbolsline2=ABC\r\n");
  TskDataSkinBitLabelControl b("b");
  b.LoadFromIni(ini.get());
  // The count of 3 decides the number of lines, not the keys found: the absent symbolsline1
  // becomes an empty line, so ABC keeps its place as the third.
  EXPECT_EQ("0123\r\n\r\nABC\r\n", b.Symbols->Text());
}

}  // namespace
}  // namespace kelnor
