// The value syntax of skin descriptions and the fixed sections.
#include <gtest/gtest.h>

#include "skin/data/SkinData.h"
#include "tests/common/SkinFixture.h"

namespace kelnor {
namespace {

using test::SkinIni;

// The comparisons are spelled a == b inside EXPECT_TRUE because these operators sit in an unnamed
// namespace: the gtest templates behind EXPECT_EQ would not find them for the global Windows
// structs.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

// Each field is reduced to its digits before it is converted, so "1a2" gives 12 and "-5" gives 5.
// A field without any digit, such as "x" or an empty one, leaves nothing to convert and throws.
TEST(SkinValueSyntax, RectsAndPointsKeepOnlyDigitsPerField) {
  struct Case {
    const char* text;
    RECT rect;
  } cases[] = {
      {"10, 20,30,40", {10, 20, 30, 40}},
      {"-5,0,-7,8", {5, 0, 7, 8}},  // minus signs are dropped
      {"1a2,3,4,5", {12, 3, 4, 5}},
      {" 1 , 2 , 3 , 4 ", {1, 2, 3, 4}},
      {"1,2,3,4,5", {1, 2, 3, 4}},  // numbers after the fourth are ignored
  };
  for (const Case& c : cases) EXPECT_TRUE(ParseSkinRect(c.text) == c.rect) << c.text;
  EXPECT_TRUE(ParseSkinPoint("-5,0") == (POINT{5, 0}));
  EXPECT_TRUE(ParseSkinPoint("1a2,3") == (POINT{12, 3}));
  // An empty field, a missing field or a number beyond 32 bits fails.
  for (const char* bad : {"", "1,2,3", "1,,3,4", "1,x,3,4", "1,2,3,99999999999"})
    EXPECT_THROW(ParseSkinRect(bad), EConvertError) << bad;
  // A point needs two fields, as a rectangle needs four.
  EXPECT_THROW(ParseSkinPoint("7"), EConvertError);
}

// One description serves all the readers. For the word-valued types, a missing key and an unknown
// word are separate cases that may give different results, so both are checked.
TEST(SkinValueSyntax, ReadingEachTypeWithDefaultsAndFallbacks) {
  // The blanks inside "[ S ]" and after "Tahoma" are deliberate: the lookups below succeed only if
  // both are trimmed.
  auto ini = SkinIni(
      "junk=before any section\r\n"
      "[ S ]\r\n"
      "; a comment\r\n"
      "fontName = Tahoma \r\n"
      "int1=$1F\r\nint2=0x10\r\nint3=abc\r\nint4=-12\r\n"
      "b1=1\r\nb2=2\r\nb3=true\r\nb0=0\r\n"
      "style1=fsunderline,fsbold\r\nstyle2=xfsitalicx fsstrikeout\r\nstyle3=bold\r\n"
      "al1=taleftjustify\r\nal2=tacenter\r\nal3=TACENTER\r\n"
      "st1=stvert\r\nst2=STVERT\r\nst3=stfull\r\n"
      "mk1=mkpush\r\nmk2=blur\r\n"
      "ie1=iesplitblur\r\nie2=blur\r\n"
      "emptyrect=\r\n");
  EXPECT_EQ("Tahoma", ini->ReadString("s", "fontname", ""));  // sections and keys without regard to case
  // The key stands before the first section header, so it belongs to no section and the caller's
  // default comes back.
  EXPECT_EQ(ini->ReadString("S", "junk", "none"), "none");
  // Both hexadecimal spellings are accepted: $1F is 1 * 16 + 15 = 31, and 0x10 is 16.
  EXPECT_EQ(31, ini->ReadInteger("S", "int1", 0));
  EXPECT_EQ(16, ini->ReadInteger("S", "int2", 0));
  // Text that is no number gives the caller's default instead of throwing, unlike the fields of a
  // rectangle.
  EXPECT_EQ(7, ini->ReadInteger("S", "int3", 7));
  // The sign is kept here, while rectangle and point fields lose it.
  EXPECT_EQ(-12, ini->ReadInteger("S", "int4", 0));
  EXPECT_TRUE(ReadSkinBool(ini.get(), "S", "b1"));
  // Of the values tried, just "1" reads as true; "2" and the word "true" are false, the same as a
  // missing key.
  EXPECT_FALSE(ReadSkinBool(ini.get(), "S", "b2"));
  EXPECT_FALSE(ReadSkinBool(ini.get(), "S", "b3"));
  EXPECT_FALSE(ReadSkinBool(ini.get(), "S", "b0"));
  EXPECT_FALSE(ReadSkinBool(ini.get(), "S", "missing"));
  EXPECT_EQ(fsBold | fsUnderline, ReadSkinFontStyle(ini.get(), "S", "style1"));
  // The style words are searched for anywhere in the text: "xfsitalicx" still yields fsItalic, and
  // a blank separates the words as well as a comma does.
  EXPECT_EQ(fsItalic | fsStrikeOut, ReadSkinFontStyle(ini.get(), "S", "style2"));
  // Without its "fs" prefix the word "bold" matches nothing, so no flag is set.
  EXPECT_EQ(0u, ReadSkinFontStyle(ini.get(), "S", "style3"));
  EXPECT_EQ(taLeftJustify, ReadSkinAlignment(ini.get(), "S", "al1"));
  EXPECT_EQ(taCenter, ReadSkinAlignment(ini.get(), "S", "al2"));
  EXPECT_EQ(taRightJustify, ReadSkinAlignment(ini.get(), "S", "al3"));  // words are case-sensitive
  // A missing key centres the text, whereas the unrecognised word above gave right alignment.
  EXPECT_EQ(taCenter, ReadSkinAlignment(ini.get(), "S", "missing"));
  EXPECT_EQ(stVert, ReadStretchType(ini.get(), "S", "st1"));
  // A present but unrecognised word gives stHorz; a missing key gives stFull.
  EXPECT_EQ(stHorz, ReadStretchType(ini.get(), "S", "st2"));
  EXPECT_EQ(stFull, ReadStretchType(ini.get(), "S", "st3"));
  EXPECT_EQ(stFull, ReadStretchType(ini.get(), "S", "missing"));
  EXPECT_EQ(mkPush, ReadMorphKind(ini.get(), "S", "mk1"));
  EXPECT_EQ(mkDefault, ReadMorphKind(ini.get(), "S", "mk2"));
  EXPECT_EQ(ieSplitBlur, ReadInactiveEffect(ini.get(), "S", "ie1"));
  // Again two fallbacks: the unknown word "blur" gives ieGrayScale, a missing key ieBrightness.
  EXPECT_EQ(ieGrayScale, ReadInactiveEffect(ini.get(), "S", "ie2"));
  EXPECT_EQ(ieBrightness, ReadInactiveEffect(ini.get(), "S", "missing"));
  EXPECT_TRUE(ReadSkinRect(ini.get(), "S", "missing") == (RECT{0, 0, 0, 0}));
  // The key exists with an empty value, so the text is parsed and throws; just the missing key
  // above gives the zero rectangle.
  EXPECT_THROW(ReadSkinRect(ini.get(), "S", "emptyrect"), EConvertError);
  EXPECT_TRUE(ReadSkinPoint(ini.get(), "S", "missing") == (POINT{0, 0}));
}

TEST(SkinValueSyntax, WritingGivesTheTextForm) {
  TMemIniFile ini("");
  WriteSkinRect(&ini, "S", "r", RECT{-1, 2, 3, 4});
  WriteSkinPoint(&ini, "S", "p", POINT{5, 6});
  WriteSkinBool(&ini, "S", "b", true);
  // The flags are written in a fixed order, fsbold before fsunderline, whatever order they are
  // combined in.
  WriteSkinFontStyle(&ini, "S", "f", fsUnderline | fsBold);
  // With no flags set the key is still written, with an empty value.
  WriteSkinFontStyle(&ini, "S", "f0", 0);
  WriteSkinAlignment(&ini, "S", "a", taRightJustify);
  WriteStretchType(&ini, "S", "s", stVert);
  WriteMorphKind(&ini, "S", "m", mkRightSlide);
  EXPECT_EQ("[S]\r\nr=-1,2,3,4\r\np=5,6\r\nb=1\r\nf=fsbold,fsunderline\r\nf0=\r\na=tarightjustify\r\n"
            "s=stvert\r\nm=mkrightslide\r\n\r\n",
            test::IniText(&ini));
  // A negative coordinate does not survive a round trip.
  EXPECT_TRUE(ReadSkinRect(&ini, "S", "r") == (RECT{1, 2, 3, 4}));
}

TEST(SkinValueSyntax, LinesAndNameLists) {
  auto ini = SkinIni("[S]\r\nsymbolslinecount=3\r\nsymbolsline0=abc\r\n"
                     "[PICTURES]\r\nactivepicturescount=2\r\n0=a.bmp\r\n1=b.bmp\r\n");
  TStringList lines;
  lines.Add("kept");
  ReadSkinLines(ini.get(), "S", "symbols", &lines);
  EXPECT_EQ("kept\r\nabc\r\n\r\n\r\n", lines.Text());  // appended; missing lines are empty
  TStringList names;
  // The count key is the list's name plus "count", while the entries are keyed by bare numbers,
  // unlike the prefixed keys of ReadSkinLines.
  ReadSkinNameList(ini.get(), "PICTURES", "activepictures", &names);
  EXPECT_EQ("a.bmp\r\nb.bmp\r\n", names.Text());

  TMemIniFile out("");
  TStringList two;
  two.SetText("x\r\ny\r\n");
  WriteSkinLines(&out, "T", "symbols", &two);
  EXPECT_EQ("[T]\r\nsymbolslinecount=2\r\nsymbolsline0=x\r\nsymbolsline1=y\r\n\r\n", test::IniText(&out));
}

TEST(SkinValueSyntax, ASkinDescriptionHasTheFiveSections) {
  EXPECT_TRUE(IsSkinIniFile(SkinIni(test::SkinDescription().Text()).get()));
  // Four sections are present, each with a key, so the refusal comes from the absent fifth and not
  // from an empty section.
  auto partial = SkinIni("[VERSION]\r\na=1\r\n[PICTURES]\r\na=1\r\n[FORMINFO]\r\na=1\r\n[SKINOBJECTS]\r\ncount=0\r\n");
  EXPECT_FALSE(IsSkinIniFile(partial.get()));
}

TEST(SkinFixedSections, DefaultsWithoutSections) {
  auto ini = SkinIni("");
  TskDataSkinHintWindow hint;
  hint.LoadFromIni(ini.get());
  // Index 0 is a usable picture index, so the default for a missing key has to be -1.
  EXPECT_EQ(-1, hint.WindowPictureIndex);
  EXPECT_EQ("Arial", hint.FontName);
  EXPECT_EQ(14, hint.FontHeight);
  TskDataSkinLayerFrame layer;
  layer.LoadFromIni(ini.get());
  EXPECT_EQ(-1, layer.PictureIndex);
  EXPECT_EQ(-1, layer.BlurMaskPictureIndex);
  EXPECT_EQ(255, layer.AlphaBlendValue);
  EXPECT_EQ(255, layer.InactiveAlphaBlendValue);
  TskSkinColors colors;  // the system colours until a skin is read
  EXPECT_EQ(clBtnFace, colors.cBtnFace);
  EXPECT_EQ(clHighlightText, colors.cHighLightText);
  EXPECT_EQ(cl3DDkShadow, colors.c3DDkShadow);
  colors.LoadFromIni(ini.get());  // read with default 0
  // Loading replaces the system colour even when the description has no colours at all.
  EXPECT_EQ(0, colors.cBtnFace);
  TskSkinFormInfo form;
  form.LoadFromIni(ini.get(), "");
  EXPECT_EQ(-1, form.BgPictureIndex);
  EXPECT_EQ(-1, form.CursorIndex);
  EXPECT_EQ(ieBrightness, form.InactiveEffect);
}

TEST(SkinFixedSections, FixedRecordsWriteWhatTheyRead) {
  auto in = SkinIni(
      "[POPUPWINDOW]\r\nwindowpictureindex=2\r\nitemsrect=1,2,3,4\r\nscrollmarkercolor=255\r\nstretchtype=sthorz\r\n"
      "[HINTWINDOW]\r\nfontname=Verdana\r\nfontstyle=fsitalic\r\nclientrect=5,6,7,8\r\n"
      "[LAYERFRAME]\r\npictureindex=0\r\nalphablendvalue=128\r\nhittestlefttoppoint=3,4\r\nheightoffset=9\r\n"
      "[SKINCOLORS]\r\ncbtnface=16711680\r\nc3ddkshadow=65280\r\n");
  TskDataSkinPopupWindow popup;
  TskDataSkinHintWindow hint;
  TskDataSkinLayerFrame layer;
  TskSkinColors colors;
  popup.LoadFromIni(in.get());
  hint.LoadFromIni(in.get());
  layer.LoadFromIni(in.get());
  colors.LoadFromIni(in.get());
  EXPECT_EQ(stHorz, popup.StretchType);
  EXPECT_EQ(fsItalic, hint.FontStyle);
  EXPECT_EQ(128, layer.AlphaBlendValue);
  EXPECT_EQ(65280, colors.c3DDkShadow);

  TMemIniFile out("");
  popup.SaveToIni(&out);
  hint.SaveToIni(&out);
  layer.SaveToIni(&out);
  colors.SaveToIni(&out);
  TskDataSkinPopupWindow popup2;
  TskDataSkinHintWindow hint2;
  TskDataSkinLayerFrame layer2;
  TskSkinColors colors2;
  popup2.LoadFromIni(&out);
  hint2.LoadFromIni(&out);
  layer2.LoadFromIni(&out);
  colors2.LoadFromIni(&out);
  TMemIniFile again("");
  popup2.SaveToIni(&again);
  hint2.SaveToIni(&again);
  layer2.SaveToIni(&again);
  colors2.SaveToIni(&again);
  // The second output is compared with the first, not with the input, because saving also writes
  // fields the input left out. What must hold is that another load and save changes nothing.
  EXPECT_EQ(test::IniText(&out), test::IniText(&again));
  // Equal outputs would also result if both passes dropped a field, so some input values are
  // looked for directly.
  EXPECT_NE(test::IniText(&out).find("scrollmarkercolor=255"), AnsiString::npos);
  EXPECT_NE(test::IniText(&out).find("hittestlefttoppoint=3,4"), AnsiString::npos);
  EXPECT_NE(test::IniText(&out).find("fontname=Verdana"), AnsiString::npos);
}

TEST(SkinFixedSections, FormInfoCorrections) {
  // With a mask: a null mask area becomes the client rect; a set one grows
  // to hold it. Hit-test corners with a zero coordinate take the corners.
  const AnsiString base =
      "[FORMINFO]\r\nclientrect=10,20,90,80\r\nlefttoppoint=5,30\r\nrighttoppoint=95,10\r\n"
      "leftbottompoint=3,85\r\nrightbottompoint=80,70\r\nhittestlefttoppoint=1,2\r\nhittestrighttoppoint=0,7\r\n";
  {
    auto ini = SkinIni(base);
    TskSkinFormInfo f;
    f.LoadFromIni(ini.get(), "mask.bmp");
    EXPECT_TRUE(f.MaskRectArea == (RECT{10, 20, 90, 80}));
    EXPECT_TRUE(f.HitTestLeftTopPoint == (POINT{1, 2}));
    // One zero coordinate is enough to replace the whole point: (0,7) becomes the corner as read,
    // (95,10), and the 7 is lost. The hit-test corners must therefore be filled in before the
    // corners are moved.
    EXPECT_TRUE(f.HitTestRightTopPoint == (POINT{95, 10}));  // the corner before it is pulled in
    // This key is absent from the description, so it reads as (0,0) and takes its corner too.
    EXPECT_TRUE(f.HitTestLeftBottomPoint == (POINT{3, 85}));
    // Corners pulled into the client rect on their own sides.
    EXPECT_TRUE(f.LeftTopPoint == (POINT{10, 30}));
    // x 95 is cut to the right edge 90, and y 10 is raised to the top edge 20.
    EXPECT_TRUE(f.RightTopPoint == (POINT{90, 20}));
    EXPECT_TRUE(f.LeftBottomPoint == (POINT{10, 80}));
    // This corner already lies inside the client rectangle and stays unchanged.
    EXPECT_TRUE(f.RightBottomPoint == (POINT{80, 70}));
  }
  {
    auto ini = SkinIni(base + "maskrectarea=15,5,50,60\r\n");
    TskSkinFormInfo f;
    f.LoadFromIni(ini.get(), "mask.bmp");
    // The result is the union of 15,5,50,60 and the client rectangle 10,20,90,80: the smaller left
    // and top, the larger right and bottom.
    EXPECT_TRUE(f.MaskRectArea == (RECT{10, 5, 90, 80}));
  }
  {
    // Without a mask nothing of the first correction happens.
    auto ini = SkinIni(base);
    TskSkinFormInfo f;
    f.LoadFromIni(ini.get(), "");
    EXPECT_TRUE(f.MaskRectArea == (RECT{0, 0, 0, 0}));
    // Without a mask the zero coordinate is kept and no corner is substituted.
    EXPECT_TRUE(f.HitTestRightTopPoint == (POINT{0, 7}));
  }
  {
    // Corners that do not differ in both coordinates stay as read.
    auto ini = SkinIni("[FORMINFO]\r\nclientrect=10,20,90,80\r\nlefttoppoint=5,5\r\nrightbottompoint=5,99\r\n");
    TskSkinFormInfo f;
    f.LoadFromIni(ini.get(), "");
    // Both corners have x 5, so neither is pulled in; otherwise this one would move to (10,20).
    EXPECT_TRUE(f.LeftTopPoint == (POINT{5, 5}));
    EXPECT_TRUE(f.RightBottomPoint == (POINT{5, 99}));
  }
}

TEST(SkinFixedSections, AreaEntries) {
  // The text before the colon becomes the name and the rest is parsed as the rectangle. The caller
  // owns the returned object.
  std::unique_ptr<TskDataSkinArea> a(TskDataSkinArea::FromEntry("clientarea:1,2,3,4"));
  EXPECT_EQ("clientarea", a->RecordName);
  EXPECT_TRUE(a->AreaRect == (RECT{1, 2, 3, 4}));
  std::unique_ptr<TskDataSkinArea> b(TskDataSkinArea::FromEntry("5,6,7,8"));
  // With no colon the whole entry is the rectangle and the name stays empty.
  EXPECT_EQ("", b->RecordName);
  EXPECT_THROW(TskDataSkinArea::FromEntry("x:1,2"), EConvertError);
}

}  // namespace
}  // namespace kelnor
