// Alpha channels, single transparent colours and drawing with a key colour.
#include <gtest/gtest.h>

#include <memory>

#include "PngObjectKit.h"
#include "framework/base/Stream.h"
#include "imaging/PngImage.h"

using namespace kelnor;
using namespace pngtest;

// Grey and RGB images gain an alpha buffer of 255 with their pixels kept;
// palette images a tRNS of 255 for every entry; images with alpha are left.
TEST(PngObject, AddAlphaChannelKeepsPixels) {
  struct Case {
    int ct, depth, ctAfter;
  } cases[] = {{0, 8, 4}, {0, 4, 4}, {0, 1, 4}, {2, 8, 6}, {3, 4, 3}, {6, 8, 6}, {4, 8, 4}};
  for (const Case& c : cases) {
    TPNGObject png;
    LoadPng(png, MakePng(9, 5, c.depth, c.ct, 0));
    std::vector<TColor> before;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x) before.push_back(png.ReadPixel(x, y));
    std::vector<uint8_t> alphaBefore;
    if (png.AlphaRow(0))
      for (int y = 0; y < 5; ++y) alphaBefore.insert(alphaBefore.end(), png.AlphaRow(y), png.AlphaRow(y) + 9);
    png.AddAlphaChannel();
    EXPECT_EQ(png.HeaderChunk()->ColorType, c.ctAfter) << c.ct << "/" << c.depth;
    for (int y = 0, i = 0; y < 5; ++y)
      for (int x = 0; x < 9; ++x, ++i) ASSERT_EQ(png.ReadPixel(x, y), before[size_t(i)]) << c.ct << " at " << x << "," << y;
    if (c.ct == 3) {
      auto* trns = png.ChunkList->Find<TChunktRNS>();
      ASSERT_TRUE(trns);
      EXPECT_EQ(trns->DataSize(), 16u);
      EXPECT_FALSE(trns->BitTransparency);
      EXPECT_EQ(png.TransparencyKind(), ptmPartial);
    } else if (!alphaBefore.empty()) {
      for (int y = 0; y < 5; ++y) EXPECT_EQ(std::vector<uint8_t>(png.AlphaRow(y), png.AlphaRow(y) + 9),
                                            std::vector<uint8_t>(alphaBefore.begin() + y * 9, alphaBefore.begin() + y * 9 + 9));
    } else {
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) ASSERT_EQ(png.AlphaRow(y)[x], 255);
    }
    // Saved and read again, the pixels stay.
    TPNGObject again;
    LoadPng(again, SavePng(png));
    EXPECT_EQ(again.ReadPixel(8, 4), before.back()) << c.ct;
  }
}

// The key is stored per colour type (one grey sample, three RGB samples,
// the palette entry's index), survives saving, and drawing leaves the
// destination wherever the picture has the key, also stretched.
TEST(PngObject, SingleTransparentColourSavedAndDrawnStretched) {
  TPNGObject rgb;
  LoadPng(rgb, MakePng(4, 4, 8, 2, 0));
  TColor key = rgb.ReadPixel(1, 2);
  TChunktRNS* trns = rgb.ChunkList->Add<TChunktRNS>();
  trns->SetSingleTransparentColour(key);
  EXPECT_EQ(trns->DataSize(), 6u);
  EXPECT_EQ(rgb.TransparencyKind(), ptmBit);
  EXPECT_EQ(rgb.SingleTransparentColour(), key);
  TPNGObject saved;
  LoadPng(saved, SavePng(rgb));
  EXPECT_EQ(saved.SingleTransparentColour(), key);

  // Drawn at twice its size: the key pixel's 2 × 2 block shows white.
  auto bmp = White32(8, 8);
  RECT r{0, 0, 8, 8};
  saved.Draw(bmp->Canvas(), r);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      COLORREF want = saved.ReadPixel(x / 2, y / 2) == key ? RGB(255, 255, 255) : COLORREF(saved.ReadPixel(x / 2, y / 2));
      ASSERT_EQ(At(bmp.get(), x, y), want) << x << "," << y;
    }

  TPNGObject grey;
  LoadPng(grey, MakePng(4, 4, 8, 0, 0));
  grey.ChunkList->Add<TChunktRNS>()->SetSingleTransparentColour(RGB(21, 99, 99));
  auto* gt = grey.ChunkList->Find<TChunktRNS>();
  ASSERT_NE(gt, nullptr);
  EXPECT_EQ(gt->DataSize(), 2u);
  EXPECT_EQ(gt->PaletteValues[1], 21);

  TPNGObject pal;
  LoadPng(pal, MakePng(4, 4, 4, 3, 0));
  uint8_t pr, pg, pb;
  PaletteColour(3, pr, pg, pb);
  pal.ChunkList->Add<TChunktRNS>()->SetSingleTransparentColour(RGB(pr, pg, pb));
  auto* pt = pal.ChunkList->Find<TChunktRNS>();
  ASSERT_NE(pt, nullptr);
  EXPECT_EQ(pt->DataSize(), 4u);
  EXPECT_EQ(pt->PaletteValues[0], 255);
  EXPECT_EQ(pt->PaletteValues[3], 0);
  EXPECT_EQ(static_cast<COLORREF>(pal.SingleTransparentColour()), RGB(pr, pg, pb));
}
