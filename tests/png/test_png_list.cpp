// The PNG image list's operations and the PNG routines behind them, checked
// by their pixels: what the system image list draws for each index, and
// what the PNG items hold.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PngFixtures.h"
#include "PngObjectKit.h"
#include "framework/base/Stream.h"
#include "imaging/PngFunctions.h"
#include "imaging/PngImage.h"
#include "imaging/PngImageList.h"

using namespace kelnor;
using namespace pngtest;

namespace {

constexpr int kSize = 16;

// The colour of pattern `seed` at (x, y).
COLORREF PatternColour(int seed, int x, int y) {
  return RGB((seed * 60 + x * 9) & 0xFF, (y * 13 + seed * 7) & 0xFF, (200 - seed * 30 + x) & 0xFF);
}

std::unique_ptr<TBitmap> Bitmap24(int w, int h) {
  auto bmp = std::make_unique<TBitmap>();
  bmp->SetPixelFormat(pf24bit);
  bmp->SetSize(w, h);
  return bmp;
}

void Put(TBitmap* bmp, int x, int y, COLORREF c) {
  auto* row = static_cast<uint8_t*>(bmp->ScanLine(y));
  row[x * 3] = GetBValue(c);
  row[x * 3 + 1] = GetGValue(c);
  row[x * 3 + 2] = GetRValue(c);
}

std::unique_ptr<TBitmap> Pattern(int seed) {
  auto bmp = Bitmap24(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) Put(bmp.get(), x, y, PatternColour(seed, x, y));
  return bmp;
}

// Inside the square [inset, 16 - inset)² the picture shows.
bool Inside(int inset, int x, int y) { return x >= inset && x < kSize - inset && y >= inset && y < kSize - inset; }

std::unique_ptr<TBitmap> SquareMask(int inset) {
  auto bmp = Bitmap24(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) Put(bmp.get(), x, y, Inside(inset, x, y) ? RGB(255, 255, 255) : RGB(0, 0, 0));
  return bmp;
}

// What the system image list draws for index i over white.
std::unique_ptr<TBitmap> SystemIcon(TPngImageList& list, int i) {
  auto bmp = White32(kSize, kSize);
  EXPECT_TRUE(ImageList_Draw(list.Handle(), i, bmp->Canvas()->Handle(), 0, 0, ILD_NORMAL));
  GdiFlush();
  return bmp;
}

// The picture of pattern `seed` cut to the square of `inset`, over white.
::testing::AssertionResult ShowsPattern(TBitmap* drawn, int seed, int inset) {
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      COLORREF want = Inside(inset, x, y) ? PatternColour(seed, x, y) : RGB(255, 255, 255);
      if (At(drawn, x, y) != want)
        return ::testing::AssertionFailure() << "pattern " << seed << " at " << x << "," << y << ": got " << std::hex
                                             << At(drawn, x, y) << " want " << want;
    }
  return ::testing::AssertionSuccess();
}

// The item's PNG drawn over white.
std::unique_ptr<TBitmap> ItemPicture(TPngImageList& list, int i) {
  auto bmp = White32(kSize, kSize);
  RECT r{0, 0, kSize, kSize};
  list.PngImages()->Items(i)->PngImage()->Draw(bmp->Canvas(), r);
  return bmp;
}

// Both views of entry i (the item's PNG and the system icon) show the pattern.
::testing::AssertionResult EntryShows(TPngImageList& list, int i, int seed, int inset) {
  if (auto r = ShowsPattern(ItemPicture(list, i).get(), seed, inset); !r) return r << " (item " << i << ")";
  if (auto r = ShowsPattern(SystemIcon(list, i).get(), seed, inset); !r) return r << " (system icon " << i << ")";
  return ::testing::AssertionSuccess();
}

std::unique_ptr<TIcon> IconOf(int seed, int inset) {
  TPNGObject png;
  BitmapAndMaskToPng(Pattern(seed).get(), SquareMask(inset).get(), &png, false);
  auto icon = std::make_unique<TIcon>();
  icon->SetHandle(PngToIcon(&png, clNone));
  return icon;
}

// A list of n entries: entry i shows pattern i in the square of inset i % 4.
void Fill(TPngImageList& list, int n) {
  for (int i = 0; i < n; ++i) list.Add(Pattern(i).get(), SquareMask(i % 4).get());
}

}  // namespace

// Every way in shows the given picture, at the given place, in both the
// PNG item and the system image list; the neighbours keep their pictures.
TEST(PngImageListOps, AddInsertReplaceAndMoveKeepEveryPicture) {
  TPngImageList list;
  Fill(list, 3);
  ASSERT_EQ(list.Count(), 3);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(EntryShows(list, i, i, i % 4));

  // Inserting in front moves every icon one place on, all still drawn.
  list.Insert(0, Pattern(5).get(), SquareMask(1).get());
  ASSERT_EQ(list.Count(), 4);
  EXPECT_TRUE(EntryShows(list, 0, 5, 1));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(EntryShows(list, i + 1, i, i % 4));

  list.InsertIcon(2, IconOf(6, 2).get());
  list.InsertMasked(1, Pattern(7).get(), RGB(255, 255, 255));  // nothing of the pattern is white
  ASSERT_EQ(list.Count(), 6);
  ASSERT_EQ(list.PngImages()->Count(), 6);
  // 0: 5, 1: 7 (whole), 2: 0, 3: 6, 4: 1, 5: 2
  const int seeds[] = {5, 7, 0, 6, 1, 2}, insets[] = {1, 0, 0, 2, 1, 2};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(EntryShows(list, i, seeds[i], insets[i])) << i;

  // Moving keeps the moved icon and the ones it passes.
  list.Move(5, 0);
  const int movedSeeds[] = {2, 5, 7, 0, 6, 1}, movedInsets[] = {2, 1, 0, 0, 2, 1};
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(EntryShows(list, i, movedSeeds[i], movedInsets[i])) << i;
  list.Move(-1, 0);
  list.Move(0, 6);
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(EntryShows(list, i, movedSeeds[i], movedInsets[i])) << i;

  // The three replacements change only their own entry.
  list.Replace(1, Pattern(3).get(), SquareMask(3).get());
  list.ReplaceIcon(2, IconOf(4, 1).get());
  list.ReplaceMasked(3, Pattern(1).get(), PatternColour(1, 0, 0));
  EXPECT_TRUE(EntryShows(list, 0, 2, 2));
  EXPECT_TRUE(EntryShows(list, 1, 3, 3));
  EXPECT_TRUE(EntryShows(list, 2, 4, 1));
  EXPECT_TRUE(EntryShows(list, 4, 6, 2));
  // The key colour (the pattern's top-left pixel) is transparent, the rest not.
  auto keyed = ItemPicture(list, 3);
  EXPECT_EQ(At(keyed.get(), 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(At(keyed.get(), 1, 0), PatternColour(1, 1, 0));
  EXPECT_EQ(At(SystemIcon(list, 3).get(), 0, 0), RGB(255, 255, 255));

  // For the eye: the system list's icons side by side, over white, saved
  // as "image_list_icons.png" beside the test program.
  {
    auto strip = White32(kSize * 6 + 10, kSize + 4);
    for (int i = 0; i < 6; ++i)
      ImageList_Draw(list.Handle(), i, strip->Canvas()->Handle(), 2 + i * (kSize + 2), 2, ILD_NORMAL);
    GdiFlush();
    TBitmap opaque;
    opaque.Assign(strip.get());
    opaque.SetPixelFormat(pf24bit);
    TPNGObject shot;
    shot.Assign(&opaque);
    TFileStream f("image_list_icons.png", fmCreate);
    shot.SaveToStream(&f);
  }

  // Indexes outside the list and null pictures change nothing.
  list.Replace(6, Pattern(0).get(), nullptr);
  list.Replace(0, nullptr, nullptr);
  list.ReplaceIcon(-1, IconOf(0, 0).get());
  EXPECT_EQ(list.Add(nullptr, nullptr), -1);
  EXPECT_EQ(list.AddIcon(nullptr), -1);
  list.Insert(0, nullptr, nullptr);
  EXPECT_EQ(list.Count(), 6);
  EXPECT_TRUE(EntryShows(list, 0, 2, 2));
}

TEST(PngImageListOps, AddWithMaskIconAndImagesFromOtherLists) {
  TPngImageList list;
  // Without a mask the whole picture is opaque; with one, the mask's red is the alpha.
  EXPECT_EQ(list.Add(Pattern(1).get(), nullptr), 0);
  EXPECT_EQ(list.Add(Pattern(2).get(), SquareMask(3).get()), 1);
  EXPECT_EQ(list.AddIcon(IconOf(3, 2).get()), 2);
  EXPECT_TRUE(EntryShows(list, 0, 1, 0));
  EXPECT_TRUE(EntryShows(list, 1, 2, 3));
  EXPECT_TRUE(EntryShows(list, 2, 3, 2));
  EXPECT_EQ(list.PngImages()->Items(1)->PngImage()->AlphaRow(0)[0], 0);
  EXPECT_EQ(list.PngImages()->Items(1)->PngImage()->AlphaRow(3)[3], 255);

  // From another PNG list: copies of its pictures.
  TPngImageList other;
  other.AddImages(&list);
  ASSERT_EQ(other.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(EntryShows(other, i, i + 1, i == 0 ? 0 : i == 1 ? 3 : 2)) << i;
  EXPECT_EQ(other.AddImage(&list, 1), 3);
  EXPECT_TRUE(EntryShows(other, 3, 2, 3));

  // From a plain image list: the icon's mask becomes the alpha.
  TImageList plain;
  plain.SetSize(kSize, kSize);
  TBitmap* mask = SquareMask(2).release();
  std::unique_ptr<TBitmap> maskOwner(mask);
  // A plain list's mask is black where the picture shows.
  auto inverted = Bitmap24(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) Put(inverted.get(), x, y, Inside(2, x, y) ? RGB(0, 0, 0) : RGB(255, 255, 255));
  ASSERT_EQ(plain.Add(Pattern(4).get(), inverted.get()), 0);
  EXPECT_EQ(list.AddImage(&plain, 0), 3);
  TPNGObject* fromPlain = list.PngImages()->Items(3)->PngImage();
  EXPECT_EQ(fromPlain->AlphaRow(0)[0], 0);
  EXPECT_EQ(fromPlain->AlphaRow(5)[5], 255);
  EXPECT_EQ(static_cast<COLORREF>(fromPlain->ReadPixel(5, 5)), PatternColour(4, 5, 5));
  EXPECT_TRUE(EntryShows(list, 3, 4, 2));

  // PngFromImageList: a copy of a PNG list's item, nothing for a bad index.
  TPNGObject copy;
  PngFromImageList(&copy, &list, 1);
  EXPECT_EQ(copy.ReadPixel(4, 4), list.PngImages()->Items(1)->PngImage()->ReadPixel(4, 4));
  TPNGObject none;
  PngFromImageList(&none, &list, 9);
  EXPECT_FALSE(none.HasHeader());
}

// A plain image list moves its images whole: masked pictures and a picture
// with alpha keep their look at their new places, the others keep theirs.
TEST(PngImageListOps, APlainImageListMovesItsImagesWhole) {
  auto inverted = [](int inset) {
    auto bmp = Bitmap24(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) Put(bmp.get(), x, y, Inside(inset, x, y) ? RGB(0, 0, 0) : RGB(255, 255, 255));
    return bmp;
  };
  auto drawn = [](TImageList& list, int i) {
    auto bmp = White32(kSize, kSize);
    EXPECT_TRUE(ImageList_Draw(list.Handle(), i, bmp->Canvas()->Handle(), 0, 0, ILD_NORMAL));
    GdiFlush();
    return bmp;
  };
  TImageList plain;
  plain.SetSize(kSize, kSize);
  // seed i in the square of inset i; entry 3 is an icon with alpha.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(plain.Add(Pattern(i).get(), inverted(i).get()), i);
  ASSERT_EQ(plain.AddIcon(IconOf(3, 3).get()), 3);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ShowsPattern(drawn(plain, i).get(), i, i)) << "before " << i;
  struct Step {
    int from, to;
    std::vector<int> seeds;
  };
  const Step steps[] = {{3, 0, {3, 0, 1, 2}}, {0, 2, {0, 1, 3, 2}}, {1, 3, {0, 3, 2, 1}}, {2, 2, {0, 3, 2, 1}}};
  for (const Step& st : steps) {
    SCOPED_TRACE(::testing::Message() << st.from << " -> " << st.to);
    plain.Move(st.from, st.to);
    ASSERT_EQ(plain.Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ShowsPattern(drawn(plain, i).get(), st.seeds[i], st.seeds[i])) << i;
  }
}

// The routines that make PNG images from platform pictures.
TEST(PngImageListOps, BitmapAndGraphicConversions) {
  // Mask red as alpha, inverted on request.
  auto colour = Pattern(2);
  auto mask = Bitmap24(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) Put(mask.get(), x, y, RGB(x * 16, 255 - x * 16, 7));
  TPNGObject plainAlpha, invertedAlpha;
  BitmapAndMaskToPng(colour.get(), mask.get(), &plainAlpha, false);
  BitmapAndMaskToPng(colour.get(), mask.get(), &invertedAlpha, true);
  ASSERT_EQ(plainAlpha.HeaderChunk()->ColorType, COLOR_RGBALPHA);
  for (int x = 0; x < kSize; ++x) {
    EXPECT_EQ(plainAlpha.AlphaRow(4)[x], x * 16) << x;
    EXPECT_EQ(invertedAlpha.AlphaRow(4)[x], 255 - x * 16) << x;
    EXPECT_EQ(static_cast<COLORREF>(plainAlpha.ReadPixel(x, 4)), PatternColour(2, x, 4));
  }

  // GraphicToPng: a PNG is copied; a transparent bitmap's key colour becomes
  // alpha 0; an icon's mask does too.
  TPNGObject copied;
  GraphicToPng(&plainAlpha, &copied);
  EXPECT_EQ(copied.AlphaRow(4)[3], 48);
  auto keyed = Pattern(0);
  keyed->SetTransparentColor(static_cast<TColor>(PatternColour(0, 2, 2)));
  keyed->SetTransparentMode(tmFixed);
  keyed->SetTransparent(true);
  TPNGObject fromKeyed;
  GraphicToPng(keyed.get(), &fromKeyed);
  ASSERT_EQ(fromKeyed.HeaderChunk()->ColorType, COLOR_RGBALPHA);
  EXPECT_EQ(fromKeyed.AlphaRow(2)[2], 0);
  EXPECT_EQ(fromKeyed.AlphaRow(2)[3], 255);
  TPNGObject fromIcon;
  GraphicToPng(IconOf(5, 3).get(), &fromIcon);
  EXPECT_EQ(fromIcon.AlphaRow(0)[0], 0);
  EXPECT_EQ(fromIcon.AlphaRow(8)[8], 255);
  EXPECT_EQ(static_cast<COLORREF>(fromIcon.ReadPixel(8, 8)), PatternColour(5, 8, 8));
}

// Greying: RGB colours become their grey level (0.3 R + 0.59 G + 0.11 B);
// the disabled look of a list with the grey option is grey.
TEST(PngImageListOps, GreyingOption) {
  TPNGObject png;
  BitmapAndMaskToPng(Pattern(3).get(), nullptr, &png, false);
  GreyPng(&png, 255);
  for (int x = 0; x < kSize; x += 5) {
    COLORREF c = PatternColour(3, x, 6);
    int grey = int(0.3 * GetRValue(c) + 0.59 * GetGValue(c) + 0.11 * GetBValue(c) + 0.5);
    COLORREF got = static_cast<COLORREF>(png.ReadPixel(x, 6));
    EXPECT_EQ(GetRValue(got), GetGValue(got));
    EXPECT_EQ(GetGValue(got), GetBValue(got));
    EXPECT_NEAR(GetRValue(got), grey, 1) << x;
  }

  TPngImageList list;
  Fill(list, 1);
  list.SetPngOptions(pngGrayscaleOnDisabled);
  auto disabled = White32(kSize, kSize);
  list.Draw(disabled->Canvas(), 0, 0, 0, false);
  COLORREF c = At(disabled.get(), 5, 5);
  EXPECT_EQ(GetRValue(c), GetGValue(c));
  EXPECT_EQ(GetGValue(c), GetBValue(c));
  EXPECT_NE(c, PatternColour(0, 5, 5));
  // The system list holds the disabled look once EnabledImages is off.
  list.SetEnabledImages(false);
  COLORREF sys = At(SystemIcon(list, 0).get(), 5, 5);
  EXPECT_EQ(GetRValue(sys), GetBValue(sys));
  list.SetEnabledImages(true);
  EXPECT_TRUE(EntryShows(list, 0, 0, 0));
}

// An update bracket inside another rebuilds once, at the outer end; until
// then the system list is left alone.
TEST(PngImageListOps, NestedUpdateBrackets) {
  TPngImageList list;
  Fill(list, 2);
  HIMAGELIST before = list.Handle();
  list.BeginPngUpdate();
  list.BeginPngUpdate();
  TPngImageCollectionItem* item = list.PngImages()->Add(true);
  auto png = std::make_unique<TPNGObject>();
  BitmapAndMaskToPng(Pattern(9).get(), nullptr, png.get(), false);
  item->AdoptPngImage(png.release());
  list.EndPngUpdate();
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 2);
  EXPECT_EQ(list.Handle(), before);
  list.EndPngUpdate();
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 3);
  EXPECT_TRUE(EntryShows(list, 2, 9, 0));
  // Ending without a rebuild keeps the list as it was.
  list.BeginPngUpdate();
  list.PngImages()->Delete(0);
  list.EndPngUpdate(false);
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 3);
  list.RebuildImageList();
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 2);
}

// An item without a picture: adding it alone is an ordinary error; made
// inside a bracket it is passed over by the rebuild, and neither freeing it
// nor freeing the list ends the process.
TEST(PngImageListOps, ItemsWithoutAPictureNeverEndTheProcess) {
  TPngImageList list;
  Fill(list, 2);
  EXPECT_THROW(list.PngImages()->Add(), EPNGHeaderNotPresent);
  EXPECT_EQ(list.PngImages()->Count(), 2);

  list.BeginPngUpdate();
  TPngImageCollectionItem* empty = list.PngImages()->Add();
  list.EndPngUpdate();
  EXPECT_EQ(list.PngImages()->Count(), 3);
  // The empty item keeps its place with a blank image.
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 3);
  // A later change of the collection: the rebuild it starts keeps it too.
  list.Delete(0);
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 2);
  EXPECT_TRUE(EntryShows(list, 0, 1, 1));
  // Freeing the empty item itself (a destructor that rebuilds).
  delete empty;
  EXPECT_EQ(list.PngImages()->Count(), 1);
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 1);
  // A picture set to an empty one keeps its place as well.
  TPNGObject nothing;
  list.PngImages()->Items(0)->SetPngImage(&nothing);
  EXPECT_EQ(ImageList_GetImageCount(list.Handle()), 1);
  list.BeginPngUpdate();
  list.PngImages()->Add();
  list.EndPngUpdate();
  // The list's destructor frees items with and without pictures.
}

// An item without a picture between others: every later item's image stays
// at its own index, and the blank one draws nothing.
TEST(PngImageListOps, AnEmptyItemKeepsTheIndicesOfTheItemsAfterIt) {
  TPngImageList list;
  Fill(list, 3);
  list.BeginPngUpdate();
  TPNGObject nothing;
  list.PngImages()->Items(1)->SetPngImage(&nothing);
  list.EndPngUpdate();
  ASSERT_EQ(ImageList_GetImageCount(list.Handle()), 3);
  EXPECT_TRUE(EntryShows(list, 0, 0, 0));
  EXPECT_TRUE(EntryShows(list, 2, 2, 2));
  IMAGEINFO info{};
  ASSERT_TRUE(ImageList_GetImageInfo(list.Handle(), 1, &info));
}

// Freeing a list tells nobody: its change event is not fired.
TEST(PngImageListOps, NoEventsFromTheDestructor) {
  int changes = 0;
  struct Counter {
    int* n;
    void Changed(TObject*) { ++*n; }
  } counter{&changes};
  {
    TPngImageList list;
    Fill(list, 3);
    list.OnChange = TNotifyEvent(&counter, &Counter::Changed);
    list.Add(Pattern(1).get(), nullptr);
    EXPECT_GT(changes, 0);
    changes = 0;
  }
  EXPECT_EQ(changes, 0);
}
