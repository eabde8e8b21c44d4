// The resource strings of a skin and the PNG image item accessor.
#include <gtest/gtest.h>

#include "skin/data/SkinData.h"

namespace kelnor {
namespace {

TEST(SkinResourceStrings, DefaultTableAndLookups) {
  TskResourceStrData data;
  EXPECT_EQ(1, data.CharSet());
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"MI_MAXCAPTION", "Ma&ximize"},
      {"mi_maxcaption", "Ma&ximize"},  // names compare without regard to case
      {"MI_ROLLUPCAPTION", "Ro&llUp"},
      {"RESTORE_HINT", "Restore"},
      {"EDIT_SELECTALL", "Select All"},
      {"FLV_LOOKIN", "Look in: "},
      {"PRNDLG_MARGINS", "Margins (millimeters)"},
      {"DBNAV_FIRST", "FIRST"},
      {"MSG_CAP_SHOWFLAG", "Do not display this message again"},
      {"NO_SUCH_NAME", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, data.GetResStr(c.name)) << c.name;
  // The two delete questions come twice; the table keeps both copies.
  TStrings* lines = data.ResStrings();
  EXPECT_EQ("DB_DELETE_QUESTION", lines->Names(lines->Count() - 2));
  EXPECT_EQ("DB_MULTIPLEDELETE_QUESTION", lines->Names(lines->Count() - 1));
  EXPECT_EQ("MI_MINCAPTION", lines->Names(0));
  for (int i = 0; i < lines->Count(); ++i) EXPECT_FALSE(lines->ValueFromIndex(i).empty()) << lines->Names(i);
}

TEST(SkinResourceStrings, SettingTheLinesReplacesTheTable) {
  TskResourceStrData data;
  TStringList mine;
  mine.Add("EDIT_COPY=Kopi\xEBren");
  mine.Add("X=a=b");
  data.SetResStrings(&mine);
  EXPECT_EQ("Kopi\xEBren", data.GetResStr("EDIT_COPY"));
  EXPECT_EQ("a=b", data.GetResStr("X"));
  EXPECT_EQ("", data.GetResStr("MI_MAXCAPTION"));
  mine.Clear();
  EXPECT_EQ("a=b", data.GetResStr("x"));  // a copy, not the caller's list
}

TEST(SkinResourceStrings, PngImageItemAccessor) {
  TCollection items(TCollectionItem::StaticClass());
  TCollectionItem* a = items.Add();
  TCollectionItem* b = items.Add();
  EXPECT_EQ(a, GetPngImageItem(&items, 0));
  EXPECT_EQ(b, GetPngImageItem(&items, 1));
  EXPECT_THROW(GetPngImageItem(&items, 2), EListError);
  EXPECT_THROW(GetPngImageItem(&items, -1), EListError);
}

}  // namespace
}  // namespace kelnor
