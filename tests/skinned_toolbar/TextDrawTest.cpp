// Captions and images: clean-up, measuring, turned text, glow, the layout
// of caption and images, and disabled images as silhouettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "framework/base/Seams.h"
#include "framework/ui/ImgList.h"
#include "skinned_toolbar/SbDrawing.h"
#include "skinned_toolbar/SbTextDraw.h"
#include "tests/common/SkinFixture.h"
#include "tests/common/TestDib.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

class TextSurface {
 public:
  TextSurface(int w, int h) : dib_(w, h) {
    canvas_.SetHandle(dib_.Dc());
    canvas_.Font()->SetName("Tahoma");
    canvas_.Font()->SetHeight(-11);
    FillRectColor(&canvas_, RECT{0, 0, w, h}, clWhite);
  }
  ~TextSurface() { canvas_.SetHandle(nullptr); }
  TCanvas* Canvas() { return &canvas_; }
  TestDib& Dib() { return dib_; }
  int Count(COLORREF c) {
    GdiFlush();
    int n = 0;
    for (int y = 0; y < dib_.Height(); ++y)
      for (int x = 0; x < dib_.Width(); ++x) n += dib_.At(x, y) == c;
    return n;
  }

 private:
  TestDib dib_;
  TCanvas canvas_;
};

TEST(SkinTextCleanUp, AcceleratorsShortcutsAndPunctuation) {
  struct Case {
    const wchar_t* text;
    const wchar_t* stripped;
    const wchar_t* noShortcut;
    const wchar_t* noPunctuation;
  };
  const Case cases[] = {
      {L"&Bestand", L"Bestand", L"&Bestand", L"&Bestand"},
      {L"Zoek && vervang", L"Zoek & vervang", L"Zoek && vervang", L"Zoek && vervang"},
      {L"Op&slaan...\tCtrl+S", L"Opslaan...\tCtrl+S", L"Op&slaan...", L"Op&slaan...\tCtrl+S"},
      {L"Map:", L"Map:", L"Map:", L"Map"},
      {L":", L":", L":", L":"},
      {L"...", L"...", L"...", L"..."},
      {L"Open...", L"Open...", L"Open...", L"Open"},
      {L"x&", L"x", L"x&", L"x&"},
      {L"", L"", L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StripAccelerators(c.text), c.stripped) << c.text;
    EXPECT_EQ(StripShortcutText(c.text), c.noShortcut) << c.text;
    EXPECT_EQ(StripTrailingPunctuation(c.text), c.noPunctuation) << c.text;
  }
}

TEST(SkinTextDraw, TurnedTextMeasuresWithoutAcceleratorsAndShortensWithDots) {
  TextSurface s(200, 200);
  HDC dc = s.Canvas()->Handle();
  s.Canvas()->TextHeight("x");  // selects the canvas font
  auto measure = [&](const WideString& text, UINT format, RECT r = RECT{0, 0, 40, 150}) {
    DrawAngledText(dc, text, r, sbtoUp, format | DT_CALCRECT);
    return r;
  };
  const RECT plain = measure(L"Bestand", 0);
  EXPECT_GT(plain.bottom, 20);               // the text's width runs down
  EXPECT_LT(plain.right - plain.left, 20);  // its height across
  EXPECT_EQ(measure(L"&Bestand", 0).bottom, plain.bottom);
  EXPECT_GT(measure(L"&Bestand", DT_NOPREFIX).bottom, plain.bottom);
  EXPECT_EQ(measure(L"A&&B", 0).bottom, measure(L"A&B", DT_NOPREFIX).bottom);
  RECT none{0, 0, 40, 150};
  EXPECT_EQ(DrawAngledText(dc, L"", none, sbtoUp, 0), 0);

  // Too long for a 30-pixel height: shortened until it fits with "...".
  const RECT cut = measure(L"Een veel te lang opschrift", DT_END_ELLIPSIS, RECT{0, 0, 40, 30});
  EXPECT_LE(cut.bottom - cut.top, 30);
  EXPECT_GT(cut.bottom - cut.top, 0);
  EXPECT_EQ(measure(L"Een veel te lang opschrift", DT_END_ELLIPSIS, RECT{0, 0, 40, 2}).bottom,
            measure(L"E...", DT_NOPREFIX).bottom);
  // Level measurement: 10-point italic widens by 2 * (10 div 8) + 1 = 3.
  s.Canvas()->Font()->SetSize(10);
  RECT upright{0, 0, 1, 1};
  DrawTextWithEffect(s.Canvas(), L"Cursief", upright, DT_CALCRECT | DT_SINGLELINE, gldNone, clNone, sbtoLevel);
  s.Canvas()->Font()->SetStyle(fsItalic);
  RECT italic{0, 0, 1, 1};
  HDC idc = s.Canvas()->Handle();
  s.Canvas()->TextHeight("x");
  RECT raw{0, 0, 1, 1};
  DrawTextW(idc, L"Cursief", -1, &raw, DT_CALCRECT | DT_SINGLELINE);
  DrawTextWithEffect(s.Canvas(), L"Cursief", italic, DT_CALCRECT | DT_SINGLELINE, gldNone, clNone, sbtoLevel);
  EXPECT_EQ(italic.right, raw.right + 3);
}

TEST(SkinTextDraw, TurnedCaptionsDrawInsideTheirRectangleWithTheUnderline) {
  TextSurface s(40, 120);
  s.Canvas()->Font()->SetColor(clBlack);
  RECT r{5, 5, 30, 115};
  DrawTextWithEffect(s.Canvas(), L"&Opties", r, 0, gldNone, clNone, sbtoDown);
  GdiFlush();
  int inside = 0, outside = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 40; ++x) {
      if (s.Dib().At(x, y) == RGB(255, 255, 255)) continue;
      (x >= 5 && x < 30 && y >= 5 && y < 115 ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
}

// The accelerator's underline lies under the first character, on the
// baseline side of the text, whichever way the text is turned.
TEST(SkinTextDraw, TheUnderlineOfTurnedTextFollowsItsCharacter) {
  for (int orientation : {sbtoUp, sbtoDown}) {
    TextSurface with(40, 100), without(40, 100);
    for (TextSurface* s : {&with, &without}) s->Canvas()->Font()->SetColor(clBlack);
    RECT a{5, 5, 35, 95}, b = a;
    DrawTextWithEffect(with.Canvas(), L"&Wo", a, 0, gldNone, clNone, orientation);
    DrawTextWithEffect(without.Canvas(), L"Wo", b, DT_NOPREFIX, gldNone, clNone, orientation);
    HDC dc = with.Canvas()->Handle();
    with.Canvas()->TextHeight("x");
    SIZE wo{}, w{};
    GetTextExtentPoint32W(dc, L"Wo", 2, &wo);
    GetTextExtentPoint32W(dc, L"W", 1, &w);
    GdiFlush();
    test::SavePng(orientation == sbtoUp ? "skin_text_turned_up.png" : "skin_text_turned_down.png", 40, 100,
                  with.Dib().Bits());
    int count = 0, column = -1, top = 1000, bottom = -1;
    bool oneColumn = true;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 40; ++x) {
        if (with.Dib().At(x, y) == without.Dib().At(x, y)) continue;
        ++count;
        if (column < 0) column = x;
        oneColumn = oneColumn && x == column;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    EXPECT_TRUE(oneColumn) << orientation;
    EXPECT_GE(count, w.cx - 2) << orientation;
    // Turned down, the text starts at the top; turned up, at the bottom.
    const int first = orientation == sbtoDown ? 5 : 5 + wo.cx - w.cx;
    EXPECT_GE(top, first) << orientation;
    EXPECT_LE(bottom, first + w.cx) << orientation;
  }
}

TEST(SkinTextDraw, GlowOnAllSidesDrawsFourCopiesBehindTheText) {
  TextSurface plain(60, 30), glow(60, 30);
  for (TextSurface* s : {&plain, &glow}) s->Canvas()->Font()->SetColor(clBlack);
  RECT a{5, 5, 55, 25}, b = a;
  DrawTextWithEffect(plain.Canvas(), L"Ill", a, DT_SINGLELINE, gldNone, clNone, sbtoLevel);
  DrawTextWithEffect(glow.Canvas(), L"Ill", b, DT_SINGLELINE, gldAll, clRed, sbtoLevel);
  const int black = plain.Count(RGB(0, 0, 0));
  ASSERT_GT(black, 10);
  // The text itself is unchanged on top; the glow shows around it.
  EXPECT_EQ(glow.Count(RGB(0, 0, 0)), black);
  EXPECT_GT(glow.Count(RGB(255, 0, 0)), black / 2);
  // One copy up and left only.
  TextSurface tl(60, 30);
  tl.Canvas()->Font()->SetColor(clBlack);
  RECT c = a;
  DrawTextWithEffect(tl.Canvas(), L"Ill", c, DT_SINGLELINE, gldTopLeft, clBlue, sbtoLevel);
  EXPECT_GT(tl.Count(RGB(0, 0, 255)), 0);
  EXPECT_LT(tl.Count(RGB(0, 0, 255)), glow.Count(RGB(255, 0, 0)));
  // Brush style and font colour come back.
  EXPECT_EQ(glow.Canvas()->Brush()->Style(), bsSolid);
  EXPECT_EQ(glow.Canvas()->Font()->Color(), clBlack);
}

TEST(SkinTextLayout, CaptionImageAndRightImage) {
  TextSurface s(10, 10);
  TCanvas* c = s.Canvas();
  const RECT content{0, 0, 100, 30};
  RECT t, i, ri;
  SIZE textSize;
  {
    RECT m{0, 0, 1, 1};
    DrawTextWithEffect(c, L"Tekst", m, DT_CALCRECT | DT_SINGLELINE, gldNone, clNone, sbtoLevel);
    textSize = SIZE{m.right, m.bottom};
  }
  const int tw = textSize.cx, th = textSize.cy;
  struct Case {
    const wchar_t* text;
    int alignment;
    SIZE image, right;
    TSbGlyphLayout layout;
    bool pushed;
    RECT text_, image_, right_;
  };
  const RECT none{0, 0, 0, 0};
  const int ty = (30 - th) / 2;
  const Case cases[] = {
      // No text, a 16 x 16 image, centred: no gap, no text rectangle.
      {L"", sbaCenter, {16, 16}, {0, 0}, ghlGlyphLeft, false, none, {42, 7, 58, 23}, none},
      // Left: the image at the left, the text after it and a 4-pixel gap.
      {L"Tekst", sbaLeft, {16, 16}, {0, 0}, ghlGlyphLeft, false, {20, ty, 20 + tw, ty + th}, {0, 7, 16, 23}, none},
      // Right: the image at the right end, the text before it.
      {L"Tekst", sbaRight, {16, 16}, {0, 0}, ghlGlyphLeft, false, {80 - tw, ty, 80, ty + th}, {84, 7, 100, 23}, none},
      // Pushed moves both by one pixel.
      {L"Tekst", sbaLeft, {16, 16}, {0, 0}, ghlGlyphLeft, true, {21, ty + 1, 21 + tw, ty + 1 + th}, {1, 8, 17, 24}, none},
      // Above the caption: the image centred even for left alignment, the
      // caption moved down, no right image.
      {L"Tekst",
       sbaLeft,
       {16, 16},
       {8, 8},
       ghlGlyphTop,
       false,
       {0, ty + 8, tw, ty + 8 + th},
       {42, (30 - 16 - 1 - th) / 2, 58, (30 - 16 - 1 - th) / 2 + 16},
       none},
      // A right image at the right end; no image.
      {L"Tekst", sbaLeft, {0, 0}, {8, 8}, ghlGlyphLeft, false, {0, ty, tw, ty + th}, none, {92, 11, 100, 19}},
  };
  for (const Case& k : cases) {
    const int h = LayoutCaptionAndImages(c, content, k.text, k.alignment, DT_SINGLELINE, k.image, k.right, k.layout,
                                         k.pushed, t, i, ri, false);
    EXPECT_EQ(h, *k.text ? th : 0) << k.alignment;
    auto eq = [](const RECT& a, const RECT& b) {
      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    EXPECT_TRUE(eq(t, k.text_)) << k.alignment << " text " << t.left << "," << t.top << "," << t.right << ","
                                << t.bottom;
    EXPECT_TRUE(eq(i, k.image_)) << k.alignment << " image " << i.left << "," << i.top << "," << i.right << ","
                                 << i.bottom;
    EXPECT_TRUE(eq(ri, k.right_)) << k.alignment << " right " << ri.left << "," << ri.top;
  }
  // A long caption stops before the right image and its gap.
  LayoutCaptionAndImages(c, RECT{0, 0, 40, 30}, L"Een lang opschrift", sbaLeft, DT_SINGLELINE, SIZE{0, 0},
                         SIZE{8, 8}, ghlGlyphLeft, false, t, i, ri, false);
  EXPECT_EQ(ri.left, 32);
  EXPECT_EQ(t.right, 28);
  // Rotated: the layout runs down the transposed rectangle.
  LayoutCaptionAndImages(c, RECT{0, 0, 30, 100}, L"", sbaLeft, DT_SINGLELINE, SIZE{16, 16}, SIZE{0, 0},
                         ghlGlyphLeft, false, t, i, ri, true);
  EXPECT_EQ(i.left, 7);
  EXPECT_EQ(i.top, 0);
  EXPECT_EQ(i.bottom, 16);
}

TEST(SkinImages, DisabledImagesDrawAsADarkerSilhouette) {
  TImageList list(8, 8);
  TBitmap bmp;
  bmp.SetPixelFormat(pf24bit);
  bmp.SetSize(8, 8);
  bmp.Canvas()->Brush()->SetColor(clFuchsia);
  bmp.Canvas()->FillRect(RECT{0, 0, 8, 8});
  bmp.Canvas()->Brush()->SetColor(clRed);
  bmp.Canvas()->FillRect(RECT{2, 2, 6, 6});
  ASSERT_EQ(list.AddMasked(&bmp, clFuchsia), 0);

  TextSurface s(20, 10);
  DrawImage(s.Canvas(), RECT{0, 0, 10, 10}, &list, 0, false, true);
  DrawImage(s.Canvas(), RECT{10, 0, 20, 10}, &list, 0, true, true);
  GdiFlush();
  // Red weighs 29: f = 255 * 29 div 768 + 170 = 179; white * 179 >> 8 = 178.
  EXPECT_EQ(s.Dib().At(3, 3), RGB(178, 178, 178));
  EXPECT_EQ(s.Dib().At(0, 0), RGB(255, 255, 255));  // transparent: untouched
  EXPECT_EQ(s.Dib().At(13, 3), RGB(255, 0, 0));    // enabled: the image
  // Outside the list or without one: nothing.
  TextSurface t(10, 10);
  DrawImage(t.Canvas(), RECT{0, 0, 10, 10}, &list, 1, true, true);
  DrawImage(t.Canvas(), RECT{0, 0, 10, 10}, nullptr, 0, true, true);
  DrawImage(t.Canvas(), RECT{0, 0, 10, 10}, &list, -1, false, true);
  EXPECT_EQ(t.Count(RGB(255, 255, 255)), 100);

  // An item image: disabled items show the silhouette, sunken captions
  // move by one pixel.
  TSbMenuItemInfo info{};
  info.Enabled = false;
  TextSurface u(20, 10);
  PaintItemImage(u.Canvas(), RECT{0, 0, 10, 10}, info, 0, &list);
  info.Enabled = true;
  info.IsSunkenCaption = true;
  PaintItemImage(u.Canvas(), RECT{10, 0, 20, 10}, info, 0, &list);
  GdiFlush();
  EXPECT_EQ(u.Dib().At(2, 2), RGB(178, 178, 178));
  EXPECT_EQ(u.Dib().At(12, 2), RGB(255, 255, 255));
  EXPECT_EQ(u.Dib().At(13, 3), RGB(255, 0, 0));
  EXPECT_EQ(u.Dib().At(16, 6), RGB(255, 0, 0));
}

}  // namespace
