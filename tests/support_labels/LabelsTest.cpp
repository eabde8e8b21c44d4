// The hyperlink label, the super-sampled label and the scrolling rich-text
// label: addresses, hover colours, averaging, layout, page counts and the
// scroll passes, read back as pixels from a DIB.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "framework/base/Seams.h"
#include "support/RTFLabel.h"
#include "support/RbLabel.h"
#include "support/WebLabel.h"
#include "tests/support_labels/LabelsFixture.h"

using namespace kelnor;
using kelnor::test::TestDib;

namespace {

// Both edges are inclusive column numbers and stay -1 when nothing was found. The count is in
// pixels, not columns.
struct Ink {
  int left = -1, right = -1, count = 0;
};

// Columns holding pixels that differ from the ground colour.
Ink InkColumns(const TestDib& dib, int w, int h, COLORREF ground) {
  Ink ink;
  // Columns are the outer loop, so the first hit is the leftmost column and the last hit the
  // rightmost.
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      if (dib.At(x, y) != ground) {
        if (ink.left < 0) ink.left = x;
        ink.right = x;
        ++ink.count;
      }
  return ink;
}

}  // namespace

// ---- Web label ------------------------------------------------------------------

TEST_F(LabelsTest, WebLabelDefaults) {
  // Without a caption and parent, before auto size takes over.
  std::unique_ptr<TWebLabel> l(new TWebLabel(nullptr));
  EXPECT_EQ(l->Width(), 79);
  EXPECT_EQ(l->Cursor(), crHandPoint);
  EXPECT_TRUE(l->Transparent());
  EXPECT_EQ(l->WebAddress(), "http://");
  EXPECT_EQ(l->Subject(), "");
  // A TColor holds blue in its high byte, so this value is pure blue.
  EXPECT_EQ(l->FontOverColor(), static_cast<TColor>(0xFF0000));
}

// Only the mailto rows get the subject appended, with each space written as %20, leading and
// trailing ones included. An empty subject adds no query part, and a web address ignores the
// subject.
TEST_F(LabelsTest, WebLabelAddressesOpenedByAClick) {
  struct Case {
    const char* address;
    const char* subject;
    const char* opened;
  } cases[] = {
      {"mailto:info@kelnor.nl", "Kelnor 2.20 vraag", "mailto:info@kelnor.nl?subject=Kelnor%202.20%20vraag"},
      {"mailto:info@kelnor.nl", "  a  ", "mailto:info@kelnor.nl?subject=%20%20a%20%20"},
      {"mailto:info@kelnor.nl", "", "mailto:info@kelnor.nl"},
      {"https://www.kelnor.nl", "genegeerd onderwerp", "https://www.kelnor.nl"},
  };
  for (const Case& c : cases) {
    TSeamGuard guard;
    std::vector<AnsiString> opened;
    std::vector<AnsiString> verbs;
    std::vector<int> shows;
    // Stands in for the shell call, so no browser or mail program starts. It returns 42 because
    // ShellExecute reports success with a value above 32.
    Seams().ShellExecute = [&](HWND, const AnsiString& verb, const AnsiString& file, const AnsiString&,
                               const AnsiString&, int show) -> intptr_t {
      verbs.push_back(verb);
      opened.push_back(file);
      shows.push_back(show);
      return 42;
    };
    auto* l = Make<TWebLabel>();
    int clicks = 0;
    l->OnClick = TNotifyEvent([&](TObject*) { ++clicks; });
    l->SetWebAddress(c.address);
    l->SetSubject(c.subject);
    l->Click();
    // The second click would show a subject that had been appended to the stored address, since it
    // would then appear twice.
    l->Click();
    // An assertion that ends the test, because the lines below index into the vectors.
    ASSERT_EQ(opened.size(), 2u) << c.address;
    EXPECT_EQ(opened[0], c.opened);
    EXPECT_EQ(opened[1], c.opened);
    EXPECT_EQ(verbs[0], "");
    EXPECT_EQ(shows[0], SW_SHOWNORMAL);
    EXPECT_EQ(clicks, 0) << "the label's own click event is not fired";
    EXPECT_EQ(l->Subject(), c.subject) << "the properties keep their values";
    delete l;
  }
}

TEST_F(LabelsTest, WebLabelTakesTheLinkColourUnderTheMouse) {
  auto* l = Make<TWebLabel>();
  // An opaque white ground leaves only the font colours and their blends with white in the DIB.
  l->SetTransparent(false);
  l->SetColor(clWhite);
  l->SetBounds(0, 0, 79, 20);
  l->SetCaption("WWWWWW");
  l->Font()->SetColor(RGB(0, 128, 0));
  l->Font()->SetStyle(fsBold | fsItalic);
  l->SetFontOverColor(RGB(255, 0, 0));
  TestDib dib(79, 20);
  // Counts exact matches only; smoothed edge pixels that blend with the ground are left out.
  auto countOf = [&](COLORREF c) {
    int n = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 79; ++x) n += dib.At(x, y) == c;
    return n;
  };
  PaintInto(l, dib);
  EXPECT_GT(countOf(RGB(0, 128, 0)), 0);
  EXPECT_EQ(countOf(RGB(255, 0, 0)), 0);

  // Entering replaces the whole style: bold and italic give way to underline alone, they are not
  // combined with it.
  l->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_EQ(l->Font()->Color(), static_cast<TColor>(RGB(255, 0, 0)));
  EXPECT_EQ(l->Font()->Style(), static_cast<TFontStyles>(fsUnderline));
  PaintInto(l, dib);
  SaveDib(dib, "weblabel_hover.bmp");
  EXPECT_GT(countOf(RGB(255, 0, 0)), 0);
  EXPECT_EQ(countOf(RGB(0, 128, 0)), 0);

  // A second enter keeps the first remembered look.
  l->Perform(CM_MOUSEENTER, 0, 0);
  // At the second enter the font already had the hover look. Had that been remembered, this leave
  // would restore red and underline instead of green, bold and italic.
  l->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(l->Font()->Color(), static_cast<TColor>(RGB(0, 128, 0)));
  EXPECT_EQ(l->Font()->Style(), static_cast<TFontStyles>(fsBold | fsItalic));
  PaintInto(l, dib);
  EXPECT_EQ(countOf(RGB(255, 0, 0)), 0);
  // A leave without an enter changes nothing.
  l->Font()->SetColor(clBlue);
  // The remembered look must count only once. If the earlier green were still restored here, it
  // would overwrite the blue just set.
  l->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(l->Font()->Color(), clBlue);
}

// ---- Super-sampled label -----------------------------------------------------------

TEST(RbLabel, SamplingFactors) {
  // A factor of 1 means no super-sampling, which is why the averaging test below expects no
  // in-between colours from sqNone.
  const std::pair<TSamplingQuality, int> cases[] = {{sqBest, 9}, {sqHigh, 5}, {sqMedium, 3}, {sqLow, 2}, {sqNone, 1}};
  for (auto [q, n] : cases) EXPECT_EQ(SamplingFactor(q), n);
}

TEST_F(LabelsTest, RbLabelDefaults) {
  auto* l = Make<TRbLabel>();
  EXPECT_FALSE(l->AutoSize());
  EXPECT_EQ(l->Font()->Name(), "Arial");
  EXPECT_EQ(l->Font()->Size(), 10);
  TTLabelProp* p = l->LabelProp();
  EXPECT_EQ(p->Quality(), sqMedium);
  EXPECT_EQ(p->CharSpace(), 0);
  EXPECT_FALSE(p->Shadow());
  EXPECT_EQ(p->ShadowXpos(), 5);
  EXPECT_EQ(p->ShadowYpos(), 5);
  EXPECT_EQ(p->ShadowColor(), static_cast<TColor>(0x808080));
  // A replaced object is the label's from then on.
  auto* q = new TTLabelProp;
  // Set before the object is handed over, while it has no label yet. SetLabelProp must then link
  // it back to the label, as Label() shows.
  q->SetShadow(true);
  l->SetLabelProp(q);
  EXPECT_EQ(l->LabelProp(), q);
  EXPECT_EQ(q->Label(), l);
}

// Every result pixel is an average of text and ground: red text on white
// gives only pixels with full red and equal green and blue, and the
// super-sampled edges give values between the two.
TEST_F(LabelsTest, RbLabelAveragesEachBlock) {
  // Red and white both have red at 255, so any mix keeps it there while green and blue move
  // together. A pixel one third covered by text becomes RGB(255, 170, 170).
  for (TSamplingQuality q : {sqNone, sqLow, sqMedium, sqHigh, sqBest}) {
    auto* l = Make<TRbLabel>();
    l->SetTransparent(false);
    l->SetColor(clWhite);
    l->SetBounds(0, 0, 120, 30);
    l->Font()->SetSize(14);
    l->Font()->SetColor(RGB(255, 0, 0));
    l->SetCaption("Kelnor");
    l->LabelProp()->SetQuality(q);
    TestDib dib(120, 30);
    PaintInto(l, dib);
    int between = 0, ink = 0;
    bool onLine = true;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 120; ++x) {
        const COLORREF c = dib.At(x, y);
        if (GetRValue(c) != 255 || GetGValue(c) != GetBValue(c)) onLine = false;
        // Green below 255 means at least some text in the pixel; 0 means text alone, and a value
        // between the two a blended edge.
        if (GetGValue(c) < 255) ++ink;
        if (GetGValue(c) > 0 && GetGValue(c) < 255) ++between;
      }
    EXPECT_TRUE(onLine) << SamplingFactor(q);
    EXPECT_GT(ink, 20) << SamplingFactor(q);
    // Without super-sampling nothing promises blended pixels, so sqNone is left out of this check.
    if (q != sqNone) {
      EXPECT_GT(between, 0) << SamplingFactor(q);
    }
    if (q == sqBest) SaveDib(dib, "rblabel_best.bmp");
    delete l;
  }
}

TEST_F(LabelsTest, RbLabelShadowLiesAtTheOffsetInTheShadowColour) {
  auto* l = Make<TRbLabel>();
  l->SetTransparent(false);
  l->SetColor(clWhite);
  l->SetBounds(0, 0, 160, 50);
  l->Font()->SetSize(16);
  l->Font()->SetColor(clBlack);
  l->SetCaption("Kelnor");
  l->LabelProp()->SetShadowColor(RGB(0, 0, 255));
  l->LabelProp()->SetShadowXpos(40);
  l->LabelProp()->SetShadowYpos(8);
  TestDib dib(160, 50);
  PaintInto(l, dib);
  // The same label is painted first without and then with its shadow, so the first extent serves
  // as the reference for the second.
  const Ink plain = InkColumns(dib, 160, 50, RGB(255, 255, 255));
  l->LabelProp()->SetShadow(true);
  PaintInto(l, dib);
  SaveDib(dib, "rblabel_shadow.bmp");
  const Ink shadowed = InkColumns(dib, 160, 50, RGB(255, 255, 255));
  // The shadow is moved to the right, so the left edge still belongs to the text itself.
  EXPECT_EQ(shadowed.left, plain.left);
  // The shadow should reach 40 columns further; 38 leaves two columns for rounding and faint
  // edges. The limit of 159 is the last column of the DIB.
  EXPECT_GE(shadowed.right, std::min(159, plain.right + 38));
  // The shadow's far end is blue, averaged with the white ground only.
  int blue = 0;
  // Right of the plain text only the shadow can lie. Blue and white both have blue at 255, so any
  // mix keeps it there with red and green equal; a trace of the black text would lower the blue.
  for (int y = 0; y < 50; ++y)
    for (int x = plain.right + 1; x < 160; ++x) {
      const COLORREF c = dib.At(x, y);
      if (c == RGB(255, 255, 255)) continue;
      EXPECT_EQ(GetBValue(c), 255) << x << "," << y;
      EXPECT_EQ(GetRValue(c), GetGValue(c)) << x << "," << y;
      ++blue;
    }
  EXPECT_GT(blue, 10);
}

TEST_F(LabelsTest, RbLabelAlignmentLayoutAndSpacing) {
  struct Case {
    TAlignment align;
    TTextLayout layout;
    int charSpace;
  } cases[] = {
      {taLeftJustify, tlTop, 0}, {taCenter, tlCenter, 0}, {taRightJustify, tlBottom, 0}, {taLeftJustify, tlTop, 6},
  };
  const int w = 200, h = 60;
  // Filled by the first row and compared in the last, so the row without extra spacing has to come
  // before the spaced one.
  Ink normal;
  for (const Case& c : cases) {
    auto* l = Make<TRbLabel>();
    l->SetTransparent(false);
    l->SetColor(clWhite);
    l->SetBounds(0, 0, w, h);
    l->Font()->SetSize(12);
    l->Font()->SetColor(clBlack);
    l->SetCaption("Kelnor 2.20");
    l->SetAlignment(c.align);
    l->SetLayout(c.layout);
    l->LabelProp()->SetCharSpace(c.charSpace);
    TestDib dib(w, h);
    PaintInto(l, dib);
    const Ink ink = InkColumns(dib, w, h, RGB(255, 255, 255));
    // Without ink the edges would be -1 and some of the alignment checks below would pass on an
    // empty picture.
    ASSERT_GE(ink.left, 0);
    // Start values outside the picture on the opposite sides, so the first ink pixel sets both.
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (dib.At(x, y) != RGB(255, 255, 255)) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    switch (c.align) {
      case taLeftJustify: EXPECT_LE(ink.left, 3); break;
      case taRightJustify: EXPECT_GE(ink.right, w - 4); break;
      // Compares the empty margins on the two sides. Ink from column 60 to 138 in a width of 200
      // leaves 60 and 61, a difference of 1.
      case taCenter: EXPECT_LE(std::abs(ink.left - (w - 1 - ink.right)), 4); break;
    }
    switch (c.layout) {
      case tlTop: EXPECT_LE(top, 8); break;
      case tlBottom: EXPECT_GE(bottom, h - 8); break;
      case tlCenter: EXPECT_LE(std::abs(top - (h - 1 - bottom)), 6); break;
    }
    if (c.charSpace == 0 && c.align == taLeftJustify) normal = ink;
    // The caption has 11 characters and so 10 gaps. Asking for 9 × 6 = 54 extra pixels allows for
    // a spread that falls a little short of the full 60.
    if (c.charSpace > 0) {
      EXPECT_GE(ink.right - ink.left, normal.right - normal.left + 9 * c.charSpace);
    }
    delete l;
  }
}

TEST_F(LabelsTest, RbLabelAutoSizeWidensToTheCaption) {
  auto* l = Make<TRbLabel>();
  l->SetTransparent(false);
  l->SetBounds(0, 0, 20, 30);
  l->SetCaption("Een lange titel van het programma");
  l->SetAutoSize(true);
  // Narrowed again after auto size was switched on, so the width has to be corrected by the paint
  // that follows.
  l->SetWidth(20);
  TestDib dib(400, 30);
  PaintInto(l, dib);
  EXPECT_GT(l->Width(), 100);
  const int widened = l->Width();
  PaintInto(l, dib);
  EXPECT_EQ(l->Width(), widened) << "a label that fits keeps its width";
}

// ---- Scrolling rich-text label --------------------------------------------------------

namespace {

// Builds a small RTF document with one paragraph per line. The size in \\fs20 is in half points,
// so the text is 10 points high.
AnsiString RtfLines(int count) {
  AnsiString s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  for (int i = 0; i < count; ++i) s += "Regel " + std::to_string(i + 1) + "\\par ";
  return s + "}";
}

// Takes the form as an argument because the fixture's member is protected and out of reach for a
// free function. An empty text leaves the label's lines as they were created.
TpsvRTFLabel* MakeRtf(LabelsTest*, TForm* form, int w, int h, const AnsiString& text) {
  auto* l = new TpsvRTFLabel(form);
  l->SetParent(form);
  l->SetBounds(0, 0, w, h);
  l->SetTransparent(false);
  l->SetColor(clWhite);
  if (!text.empty()) l->Text()->SetText(text);
  return l;
}

// Counts dark pixels in the rows from y0 up to but not including y1. Green below 128 separates
// black text from the white ground.
int Dark(const TestDib& dib, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < dib.Width(); ++x) n += GetGValue(dib.At(x, y)) < 128;
  return n;
}

}  // namespace

TEST_F(LabelsTest, RtfLabelDefaults) {
  auto* l = Make<TpsvRTFLabel>();
  EXPECT_FALSE(l->Active());
  EXPECT_EQ(l->Text()->Count(), 0);
  EXPECT_EQ(l->Interval(), 100);
  // Zero stands for scrolling without end, as the test of the repetitions shows.
  EXPECT_EQ(l->Repetitions(), 0);
  EXPECT_TRUE(l->Transparent());
  EXPECT_FALSE(l->WordWrap());
  EXPECT_EQ(l->ScrollPixels(), 1);
}

// The scroll picture is a whole number of label heights, at least two.
TEST_F(LabelsTest, RtfLabelPageCounts) {
  // The bounds for 30 lines are wide because the exact line height depends on the font. Even no
  // lines or one give two pages.
  const int h = 40;
  struct Case {
    int lines;
    int minPages, maxPages;
  } cases[] = {{0, 2, 2}, {1, 2, 2}, {2, 2, 2}, {30, 10, 30}};
  for (const Case& c : cases) {
    auto* l = MakeRtf(this, form, 120, h, c.lines ? RtfLines(c.lines) : AnsiString());
    TestDib dib(120, h);
    PaintInto(l, dib);
    // The picture is there after a paint; the checks below dereference it, so the test ends here
    // if it is missing.
    ASSERT_NE(l->ScrollPicture(), nullptr) << c.lines;
    EXPECT_EQ(l->ScrollPicture()->Width(), 120);
    EXPECT_EQ(l->ScrollPicture()->Height() % h, 0) << c.lines;
    EXPECT_GE(l->ScrollPicture()->Height() / h, c.minPages) << c.lines;
    EXPECT_LE(l->ScrollPicture()->Height() / h, c.maxPages) << c.lines;
    delete l;
  }
}

// An empty text or a label without height used to fail on every paint;
// now the label shows its ground.
TEST_F(LabelsTest, RtfLabelPaintsItsGroundWithoutText) {
  auto* l = MakeRtf(this, form, 80, 30, "");
  l->SetColor(RGB(10, 200, 30));
  TestDib dib(80, 30);
  EXPECT_NO_THROW(PaintInto(l, dib));
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(dib.At(x, y), RGB(10, 200, 30)) << x << "," << y;
  // Scrolling with no text takes another path than the still paint above, and must show the same
  // plain ground.
  l->SetActive(true);
  EXPECT_NO_THROW(PaintInto(l, dib));
  EXPECT_EQ(dib.At(40, 15), RGB(10, 200, 30));

  l->Text()->SetText(RtfLines(3));
  // The scroll picture is measured in label heights, so a height of 0 leaves no page size to work
  // with. Paint and timer tick must both cope with that.
  l->SetHeight(0);
  EXPECT_NO_THROW(PaintInto(l, dib));
  l->SetActive(true);
  EXPECT_NO_THROW(l->TimerTick(nullptr));
}

TEST_F(LabelsTest, RtfLabelTextRisesFromTheBottomEdge) {
  const int w = 120, h = 60;
  auto* l = MakeRtf(this, form, w, h, RtfLines(4));
  TestDib dib(w, h);
  PaintInto(l, dib);
  SaveDib(dib, "rtflabel_still.bmp");
  EXPECT_GT(Dark(dib, 0, 15), 0) << "a still label shows the text from the top";

  // Set before scrolling starts, because changing the step size switches scrolling off.
  l->SetScrollPixels(5);
  l->SetActive(true);
  PaintInto(l, dib);
  EXPECT_EQ(Dark(dib, 0, h), 0) << "the text starts below the bottom edge";
  // The ticks are called directly, so the distance does not depend on the clock. Four ticks of 5
  // pixels raise the text by 20, and only the lowest 20 rows, 40 to 59, may hold any of it.
  for (int i = 0; i < 4; ++i) l->TimerTick(nullptr);
  PaintInto(l, dib);
  SaveDib(dib, "rtflabel_rising.bmp");
  EXPECT_EQ(l->Step(), 4);
  EXPECT_EQ(Dark(dib, 0, h - 20), 0);
  EXPECT_GT(Dark(dib, h - 20, h), 0);
}

TEST_F(LabelsTest, RtfLabelStopsAfterItsRepetitions) {
  const int h = 30;
  auto* l = MakeRtf(this, form, 100, h, RtfLines(2));
  l->SetScrollPixels(3);
  l->SetRepetitions(10);
  l->SetActive(true);
  // Makes the scroll picture without a paint, because its height is read on the next line.
  l->RenderIfNeeded();
  const int height = l->ScrollPicture()->Height();
  // Rounds up, so that a last step shorter than 3 pixels still counts as a tick: a height of 60
  // gives 20 ticks.
  const int ticksPerPass = (height + 2) / 3;
  // The second round shows that a label that stopped by itself can start again and runs the full
  // number of passes.
  for (int round = 0; round < 2; ++round) {
    int ticks = 0;
    // The upper limit turns a label that never stops into a failed count instead of an endless
    // loop.
    while (l->Active() && ticks < 100000) {
      l->TimerTick(nullptr);
      ++ticks;
    }
    EXPECT_EQ(ticks, 10 * ticksPerPass) << round;
    // The count of passes survives the stop and goes back to zero only when scrolling is switched
    // on again below.
    EXPECT_EQ(l->CompletedCycles(), 10);
    EXPECT_EQ(l->Step(), 0);
    l->SetActive(true);
    EXPECT_EQ(l->CompletedCycles(), 0);
  }
  // Without repetitions it keeps going.
  l->SetActive(false);
  // This setter also switches scrolling off, so SetActive has to come after it.
  l->SetRepetitions(0);
  l->SetActive(true);
  // Twenty passes are twice the earlier limit. The count still reads 0 afterwards, as passes are
  // not counted without a limit.
  for (int i = 0; i < 20 * ticksPerPass; ++i) l->TimerTick(nullptr);
  EXPECT_TRUE(l->Active());
  EXPECT_EQ(l->CompletedCycles(), 0);
}

TEST_F(LabelsTest, RtfLabelSettersSwitchScrollingOff) {
  auto* l = MakeRtf(this, form, 100, 30, RtfLines(2));
  // Each setter receives a value that differs from the current one, so every row is a real change.
  struct Case {
    const char* what;
    std::function<void()> set;
  } cases[] = {
      {"Text", [&] {
         TStringList other;
         other.SetText(RtfLines(5));
         l->SetText(&other);
       }},
      {"ScrollPixels", [&] { l->SetScrollPixels(l->ScrollPixels() + 1); }},
      {"Repetitions", [&] { l->SetRepetitions(l->Repetitions() + 1); }},
      {"WordWrap", [&] { l->SetWordWrap(!l->WordWrap()); }},
  };
  for (const Case& c : cases) {
    l->SetActive(true);
    // One tick moves the step away from 0; without it the check for a step set back to 0 would
    // prove nothing.
    l->TimerTick(nullptr);
    c.set();
    EXPECT_FALSE(l->Active()) << c.what;
    EXPECT_EQ(l->Step(), 0) << c.what;
  }
  l->SetActive(true);
  l->SetInterval(125);
  EXPECT_TRUE(l->Active()) << "the interval leaves scrolling on";
}

// A transparent label stands on what its parent paints under it (the
// parent's ground and the windowless controls placed before it), never on
// what the screen shows there: the form here is not even on the screen.
TEST_F(LabelsTest, RtfLabelStandsOnItsParentsGroundNotOnTheScreen) {
  const COLORREF ground = RGB(10, 200, 30), under = RGB(220, 20, 40);
  form->SetColor(ground);
  auto* below = Make<TPaintBox>();
  below->SetBounds(0, 0, 40, 60);
  // Paints the control under the label in a colour of its own, so the pixels tell it apart from
  // the form's ground.
  below->OnPaint = [below](TObject*) {
    below->Canvas()->Brush()->SetColor(RGB(220, 20, 40));
    below->Canvas()->FillRect(RECT{0, 0, below->Width(), below->Height()});
  };
  auto* l = new TpsvRTFLabel(form);
  l->SetParent(form);
  l->SetBounds(20, 10, 120, 60);
  l->Text()->SetText(RtfLines(1));
  ASSERT_TRUE(l->Transparent());
  // Guards the premise of the test: were the form visible, a label copying the screen could pass
  // as well.
  ASSERT_FALSE(IsWindowVisible(form->Handle()));
  TestDib dib(120, 60);
  PaintInto(l, dib);
  SaveDib(dib, "rtflabel_parent_ground.bmp");
  // The one text line lies in the top rows and darkens what it covers;
  // below it every pixel is the ground or the control under the label.
  int onGround = 0, onBelow = 0, other = 0, text = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) {
      const COLORREF c = dib.At(x, y);
      // The lower control ends at (40, 60) on the form and the label starts at (20, 10), so in
      // label coordinates they overlap where x < 20 and y < 50.
      const bool belowHere = x < 20 && y < 50;
      const COLORREF want = belowHere ? under : ground;
      // Rows with text hold blended colours and are not compared exactly. They only have to show
      // some text, counted outside the overlap.
      if (y < 20) {
        text += !belowHere && c != want;
        continue;
      }
      if (c == want)
        ++(belowHere ? onBelow : onGround);
      else
        ++other;
    }
  EXPECT_EQ(other, 0);
  // Rows 20 to 49 of the overlap: 20 columns by 30 rows make 600 pixels. The other pixels of the
  // lower 40 rows come to 4800 - 600 = 4200.
  EXPECT_EQ(onBelow, 20 * 30);
  EXPECT_EQ(onGround, 120 * 40 - 20 * 30);
  EXPECT_GT(text, 0) << "the text is drawn on it";
}
