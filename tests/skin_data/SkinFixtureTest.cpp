// The shared synthetic skin: a description with its pictures on disk reads
// into records, and its pictures into skin bitmaps.
#include <gtest/gtest.h>

#include <memory>

#include "skin/data/SkinData.h"
#include "skin/data/skEffBmp.h"
#include "tests/common/SkinFixture.h"

namespace kelnor {
namespace {

TEST(SyntheticSkin, DescriptionAndPicturesMakeASkin) {
  test::SkinDescription d;
  d.Version("skinname", "Proef")
      .Picture("picture", "frame.bmp")
      .ActivePicture("buttons.bmp")
      .FormInfo("clientrect", "4,20,36,26")
      .Area("statusarea", "0,26,40,30")
      .Control("combobox", "combobox", {{"pictureindex", "0"}, {"skinrect", "0,0,20,10"}, {"fontName", "Tahoma"}})
      .Control("oops", "nosuchkind")
      .Object("close", "stdbutton", {{"command", "cmclose"}, {"skinrect", "30,2,38,10"}, {"hint", "Close"}});
  test::TestSkin skin(d.Text());
  skin.AddPicture("frame.bmp", 40, 30, test::Checker(clNavy, clSilver, 5));
  skin.AddPicture("buttons.bmp", 20, 10, test::HorizontalGradient(clRed, clLime, 20));

  auto ini = skin.Ini();
  ASSERT_TRUE(IsSkinIniFile(ini.get()));
  EXPECT_EQ("Proef", ini->ReadString("VERSION", "skinname", ""));
  TStringList active;
  ReadSkinNameList(ini.get(), "PICTURES", "activepictures", &active);
  ASSERT_EQ(1, active.Count());

  // The lists read as the skin data reads them: unknown kinds are skipped.
  std::vector<std::unique_ptr<TskDataSkinControl>> controls;
  for (int i = 0; i < ini->ReadInteger("SKINCONTROLS", "count", 0); ++i) {
    const AnsiString entry = ini->ReadString("SKINCONTROLS", IntToStr(i), "");
    const auto colon = entry.find(':');
    std::unique_ptr<TskDataSkinControl> r(
        CreateSkinControlRecord(entry.substr(colon + 1), entry.substr(0, colon)));
    if (!r) continue;
    r->LoadFromIni(ini.get());
    controls.push_back(std::move(r));
  }
  ASSERT_EQ(1u, controls.size());
  auto* combo = dynamic_cast<TskDataSkinComboBox*>(controls[0].get());
  ASSERT_TRUE(combo);
  EXPECT_EQ("Tahoma", combo->FontName);
  EXPECT_EQ(20, combo->SkinRect.right);

  std::unique_ptr<TskDataSkinObject> close(CreateSkinObjectRecord("stdbutton", "close"));
  close->LoadFromIni(ini.get());
  EXPECT_EQ(cmClose, static_cast<TskDataSkinStdButton*>(close.get())->Command);

  // The pictures are BMP files the platform reads back pixel for pixel.
  auto frame = skin.LoadPicture("frame.bmp");
  TskBitmap bmp;
  bmp.Assign(frame.get());
  EXPECT_EQ(40, bmp.Width());
  EXPECT_EQ(ColorToPixel(clNavy), bmp.GetPixel(0, 0));
  EXPECT_EQ(ColorToPixel(clSilver), bmp.GetPixel(5, 0));
  auto buttons = skin.LoadPicture(active[0]);
  TskBitmap bb;
  bb.Assign(buttons.get());
  EXPECT_EQ(ColorToPixel(clRed), bb.GetPixel(0, 9));
  EXPECT_EQ(ColorToPixel(clLime), bb.GetPixel(19, 0));
  test::SavePng("synthetic_skin_frame.png", bmp.Width(), bmp.Height(), bmp.Bits());
  // A copy for the shell-level check with the Linux picture tools.
  CreateDirectoryA("written_skin", nullptr);
  for (const char* f : {"skin.ini", "frame.bmp", "buttons.bmp"})
    CopyFileA((skin.Folder() + f).c_str(), (AnsiString("written_skin\\") + f).c_str(), FALSE);
}

}  // namespace
}  // namespace kelnor
