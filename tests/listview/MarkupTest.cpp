// List cell markup (entities, tags, wrapping, anchors, hit tests) and the
// pictures it draws by name and by address.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "../common/RealInput.h"
#include "../common/TempTree.h"
#include "../common/TestDib.h"
#include "ListViewFixture.h"
#include "listview/HtmlMarkup.h"
#include "listview/PictureContainer.h"

using namespace kelnor;
using kelnor::test::TempTree;
using kelnor::test::TestDib;

namespace {

struct Markup {
  TestDib dib{300, 120};
  TCanvas canvas;
  Markup() {
    canvas.SetHandle(dib.Dc());
    canvas.Font()->SetName("Arial");
    canvas.Font()->SetHeight(-12);
    canvas.Font()->SetColor(clBlack);
    RECT r{0, 0, 300, 120};
    FillRect(dib.Dc(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Markup() { canvas.SetHandle(nullptr); }
  TMarkupResult Measure(const AnsiString& text, RECT r = RECT{0, 0, 300, 120}, bool wrap = false,
                        TCustomImageList* images = nullptr) {
    TMarkupOptions o;
    o.MeasureOnly = true;
    o.WordWrap = wrap;
    o.Images = images;
    TMarkupResult res;
    DrawMarkup(&canvas, text, r, o, res);
    return res;
  }
  int TextWidth(const AnsiString& s, TFontStyles style = 0) {
    canvas.Font()->SetStyle(style);
    int w = canvas.TextWidth(s);
    canvas.Font()->SetStyle(0);
    return w;
  }
};

}  // namespace

TEST_F(ListViewTest, MarkupEntitiesAndTags) {
  Markup m;
  struct Case {
    const char* text;
    const char* plain;
  };
  const Case cases[] = {
      {"a&amp;b", "a&&b"},                     // drawn as one ampersand
      {"&lt;B&gt;x&lt;/B&gt;", "<B>x</B>"},   // never a tag
      {"&QUOT;q&quot;", "\"q\""},
      {"&euro;5 &copy;", "\x80" "5 \xA9"},
      {"x&nbsp;y", "x y"},
      {"een<BR>twee", "een\rtwee"},
      {"een\r\ntwee", "een\rtwee"},
      {"<B>vet</b> en <I>schuin</I>", "vet en schuin"},
      {"<Q>onbekend</Q> tag", "onbekend tag"},
      {"zicht<Z>baar</Z>", "zichtbaar"},  // hidden text still counts as text
      {"open <", "open "},      // a lone "<" at the end is dropped
      {"open <B", "open B"},    // and so is one with a single letter after it
      {"open <BR", "open "},    // a longer one without ">" ends the text
      {"<#1>", "#1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(m.Measure(c.text).PlainText, c.plain);
  }
  // "&lt;" and "&gt;" around a B draw the three characters, not bold.
  EXPECT_EQ(m.Measure("&lt;B&gt;").Width, m.TextWidth("<B>") + 2);
  // A bold run closed in lower case ends bold too.
  EXPECT_EQ(m.Measure("<B>vet</b>dun").Width, m.Measure("<B>vet</B>").Width + m.Measure("dun").Width - 2);
  EXPECT_GT(m.Measure("<B>dun</B>").Width, m.Measure("dun").Width);
  // Hidden text takes no width.
  EXPECT_EQ(m.Measure("ab<Z>cdef</Z>").Width, m.TextWidth("ab") + 2);
}

TEST_F(ListViewTest, MarkupColoursAndSizes) {
  EXPECT_EQ(MarkupColor("#FF0000"), static_cast<TColor>(0x0000FF));
  EXPECT_EQ(MarkupColor("#00ff80"), static_cast<TColor>(0x80FF00));
  EXPECT_EQ(MarkupColor("clRed"), static_cast<TColor>(0x0000FF));
  EXPECT_EQ(MarkupColor("cl3ddkshadow"), static_cast<TColor>(0xFF000015));
  EXPECT_EQ(MarkupColor("clinfobk"), static_cast<TColor>(0xFF000018));
  EXPECT_EQ(MarkupColor("paars"), static_cast<TColor>(0));
  EXPECT_EQ(MarkupFontSize("SIZE=\"5\""), 16);
  EXPECT_EQ(MarkupFontSize("SIZE=\"1\""), 8);
  EXPECT_EQ(MarkupFontSize("SIZE=\"30\""), 30);
  EXPECT_EQ(MarkupFontSize("SIZE=\"x\""), 0);
  // A larger font makes a taller line.
  Markup m;
  int small = m.Measure("tekst").Height;
  int big = m.Measure("<FONT size=\"5\">tekst</FONT>").Height;
  EXPECT_GT(big, small);
}

TEST_F(ListViewTest, MarkupWrapsWordByWord) {
  Markup m;
  int word = m.TextWidth("woord ");
  // Narrower than two words: three lines.
  RECT narrow{0, 0, word + word / 2, 120};
  TMarkupResult three = m.Measure("woord woord woord", narrow, true);
  TMarkupResult one = m.Measure("woord", narrow, true);
  EXPECT_EQ(three.Height, 3 * one.Height);
  // A single word wider than the rectangle stays on one line.
  TMarkupResult longWord = m.Measure("buitengewoonlangwoord", RECT{0, 0, 20, 120}, true);
  EXPECT_EQ(longWord.Height, one.Height);
  // Without word wrap it is one line however narrow.
  EXPECT_EQ(m.Measure("woord woord woord", narrow, false).Height, one.Height);
}

TEST_F(ListViewTest, MarkupAnchorsAreHitOnlyOnTheirText) {
  Markup m;
  const AnsiString text = "Mail <A href=\"mailto:x\" title=\"schrijf\">mij</A> nu";
  int before = m.TextWidth("Mail ");
  int anchorW = m.TextWidth("mij");
  TMarkupOptions o;
  o.HitTestOnly = true;
  o.HitX = before + anchorW / 2;
  o.HitY = 8;
  TMarkupResult res;
  EXPECT_TRUE(DrawMarkup(&m.canvas, text, RECT{0, 0, 300, 120}, o, res));
  EXPECT_EQ(res.Anchor, "mailto:x");
  EXPECT_EQ(res.AnchorTitle, "schrijf");
  EXPECT_EQ(res.HitAnchorIndex, 0);
  EXPECT_EQ(res.AnchorCount, 1);
  o.HitX = before / 2;  // beside it
  EXPECT_FALSE(DrawMarkup(&m.canvas, text, RECT{0, 0, 300, 120}, o, res));
  EXPECT_EQ(res.Anchor, "");
  o.HitX = before + anchorW / 2;
  o.HitY = 60;  // below the line
  EXPECT_FALSE(DrawMarkup(&m.canvas, text, RECT{0, 0, 300, 120}, o, res));
}

TEST_F(ListViewTest, MarkupImagesAndParagraphs) {
  Markup m;
  TImageList images(16, 16);
  TBitmap bmp;
  bmp.SetWidth(48);
  bmp.SetHeight(16);
  images.Add(&bmp, nullptr);
  ASSERT_EQ(images.Count(), 3);
  int text = m.Measure("ab").Width;
  // An index beyond the list draws nothing and takes no room.
  EXPECT_EQ(m.Measure("a<IMG src=\"IDX:3\">b", RECT{0, 0, 300, 120}, false, &images).Width, text);
  EXPECT_EQ(m.Measure("a<IMG src=\"IDX:2\">b", RECT{0, 0, 300, 120}, false, &images).Width, text + 16);
  EXPECT_EQ(m.Measure("a<IMG src=\"IDX:2\" width=\"32\">b", RECT{0, 0, 300, 120}, false, &images).Width, text + 32);

  // A right-aligned paragraph puts its text against the right edge.
  TMarkupOptions o;
  TMarkupResult res;
  DrawMarkup(&m.canvas, "<P align=\"right\">rechts</P>", RECT{0, 0, 300, 20}, o, res);
  GdiFlush();
  int leftmost = 300, rightmost = -1;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 300; ++x)
      if (GetRValue(m.dib.At(x, y)) < 128) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
  EXPECT_GT(leftmost, 200);
  EXPECT_GE(rightmost, 290);
}

TEST_F(ListViewTest, PictureAddressesContainerAndCache) {
  TempTree tree;
  // A 3x2 PNG written independently of any codec here.
  pngtest::Bytes png = pngtest::MakePng(3, 2, 8, 2, 0);
  AnsiString path = tree.Write("klein.png", std::string(png.begin(), png.end()));
  struct Case {
    AnsiString address;
    bool loaded;
  };
  const Case cases[] = {
      {"FILE://" + path, true},
      {"file://" + path, true},
      {"File://" + tree.Root() + "\\ontbreekt.png", false},
      {"RES://GEENRESOURCE", false},
      {"http://example.invalid/foto.png", false},
      {"ftp://x/y.gif", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    THTMLPicture pic;
    pic.SetAsynchronous(false);
    pic.LoadFromAddress(c.address);
    EXPECT_EQ(!pic.Empty(), c.loaded);
    EXPECT_EQ(pic.SourceAddress(), c.address);
    if (c.loaded) {
      EXPECT_EQ(pic.Width(), 3);
      EXPECT_EQ(pic.Height(), 2);
      EXPECT_EQ(pic.GetFrameCount(), -1);  // not a GIF
    }
  }
  // The asynchronous default records a busy download that never loads: one
  // download thread starts and ends by itself, a second load while busy and
  // a synchronous load start none, and the thread outlives no picture it
  // could touch (the busy picture goes before the thread may have run).
  const int started = PictureDownloadsStarted();
  {
    THTMLPicture busy;
    busy.LoadFromAddress("http://example.invalid/a.png");
    EXPECT_TRUE(busy.DownloadBusy());
    EXPECT_TRUE(busy.Empty());
    busy.LoadFromAddress("http://example.invalid/b.png");
    EXPECT_EQ(busy.SourceAddress(), "http://example.invalid/a.png");
    EXPECT_EQ(PictureDownloadsStarted(), started + 1);
  }
  THTMLPicture plain;
  plain.SetAsynchronous(false);
  plain.LoadFromAddress("http://example.invalid/c.png");
  EXPECT_FALSE(plain.DownloadBusy());
  EXPECT_EQ(PictureDownloadsStarted(), started + 1);
  EXPECT_TRUE(kelnor::test::PumpUntil([] { return PictureDownloadsFinished() == PictureDownloadsStarted(); }));

  // A GIF of three frames, counted by its control extensions.
  std::string gif = "GIF89a";
  gif += std::string("\x04\x00\x03\x00\x00\x00\x00", 7);
  for (int f = 0; f < 3; ++f) {
    gif += std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);
    gif += std::string("\x2C\x01\x00\x02\x00\x03\x00\x01\x00\x00", 10);
    gif += std::string("\x02\x02\x44\x01\x00", 5);
  }
  gif += "\x3B";
  THTMLPicture anim;
  TMemoryStream ms;
  ms.WriteBuffer(gif.data(), static_cast<int64_t>(gif.size()));
  anim.LoadFromStream(&ms);
  EXPECT_TRUE(anim.IsGIF());
  EXPECT_EQ(anim.GetFrameCount(), 3);
  EXPECT_EQ(anim.AnimationWidth(), 4);
  EXPECT_EQ(anim.FrameXPos(), 1);
  EXPECT_EQ(anim.FrameYPos(), 2);

  TPictureContainer container;
  TPictureItem* item = container.Items()->Add();
  item->SetName("Logo");
  item->Picture()->LoadFromFile(path);
  EXPECT_EQ(container.PictureByName("LOGO"), item->Picture());
  EXPECT_EQ(container.PictureByName("ander"), nullptr);
  EXPECT_EQ(container.Version(), "2.0.0.0");

  THTMLPictureCache cache;
  THTMLPicture* cached = cache.AppendPicture();
  cached->LoadFromAddress("FILE://" + path);
  EXPECT_EQ(cache.PictureByAddress("FILE://" + path), cached);
  EXPECT_EQ(cache.PictureByAddress("file://" + path), nullptr);

  // Markup finds pictures by name and by address (loading it once).
  Markup m;
  TMarkupOptions o;
  o.MeasureOnly = true;
  o.PictureContainer = &container;
  o.PictureCache = &cache;
  TMarkupResult res;
  DrawMarkup(&m.canvas, "<IMG src=\"logo\">", RECT{0, 0, 300, 120}, o, res);
  EXPECT_EQ(res.Width, 3 + 2);
  DrawMarkup(&m.canvas, "<IMG src=\"file://" + path + "\">", RECT{0, 0, 300, 120}, o, res);
  EXPECT_EQ(res.Width, 3 + 2);
  EXPECT_EQ(cache.Count(), 2);
  DrawMarkup(&m.canvas, "<IMG src=\"file://" + path + "\">", RECT{0, 0, 300, 120}, o, res);
  EXPECT_EQ(cache.Count(), 2);

  // Drawn through GDI+ into the given rectangle.
  TestDib dib(10, 10);
  RECT white{0, 0, 10, 10};
  FillRect(dib.Dc(), &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  TCanvas c;
  c.SetHandle(dib.Dc());
  item->Picture()->Draw(&c, RECT{0, 0, 6, 4});
  c.SetHandle(nullptr);
  GdiFlush();
  EXPECT_NE(dib.At(1, 1), RGB(255, 255, 255));
  EXPECT_EQ(dib.At(8, 8), RGB(255, 255, 255));
}

// The inked columns of a drawing: where the dark pixels begin and end.
static std::pair<int, int> InkSpan(const TestDib& dib, int w, int h) {
  int leftmost = w, rightmost = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (GetRValue(dib.At(x, y)) < 128) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
  return {leftmost, rightmost};
}

TEST_F(ListViewTest, RightToLeftMirrorsAlignmentOnlyOnMiddleEastSystems) {
  auto saved = MarkupMiddleEastLocale;
  struct Case {
    const char* text;
    bool rtl, middleEast;
    bool atRight;  // the text ends up against the right edge
  } cases[] = {
      {"links", false, false, false},
      {"links", true, false, false},  // other systems: no effect
      {"links", false, true, false},  // the flag is off
      {"links", true, true, true},    // plain text moves to the right
      {"<P align=\"right\">rechts</P>", true, true, false},
      {"<P align=\"right\">rechts</P>", true, false, true},
      {"<P align=\"center\">midden</P>", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.rtl ? " rtl" : "") + (c.middleEast ? " middle-east" : ""));
    static bool middleEast;
    middleEast = c.middleEast;
    MarkupMiddleEastLocale = [] { return middleEast; };
    Markup m;
    TMarkupOptions o;
    o.RightToLeft = c.rtl;
    TMarkupResult res;
    DrawMarkup(&m.canvas, c.text, RECT{0, 0, 300, 20}, o, res);
    GdiFlush();
    auto [left, right] = InkSpan(m.dib, 300, 20);
    ASSERT_LT(left, right);
    if (c.atRight) {
      EXPECT_GT(left, 200);
      EXPECT_GE(right, 290);
    } else {
      EXPECT_LT(right, 250);
    }
  }
  MarkupMiddleEastLocale = saved;
}

// On a device of another resolution (a printer) a picture takes room in
// proportion, whether the markup gives its size or not; system icons keep
// their icon size.
TEST_F(ListViewTest, PictureRoomScalesWithTheDevicesPixelsPerInch) {
  TempTree tree;
  pngtest::Bytes png = pngtest::MakePng(3, 2, 8, 2, 0);
  AnsiString path = tree.Write("klein.png", std::string(png.begin(), png.end()));
  TPictureContainer container;
  TPictureItem* item = container.Items()->Add();
  item->SetName("logo");
  item->Picture()->LoadFromFile(path);
  TImageList images(16, 16);
  TBitmap bmp;
  bmp.SetWidth(48);
  bmp.SetHeight(16);
  images.Add(&bmp, nullptr);

  auto saved = MarkupPixelsPerInch;
  static int ppi;
  MarkupPixelsPerInch = [](HDC) { return ppi; };
  struct Case {
    const char* tag;
    int width, height;  // the room at 96 pixels per inch
  } cases[] = {
      {"<IMG src=\"logo\">", 3, 2},
      {"<IMG src=\"logo\" width=\"30\" height=\"10\">", 30, 10},
      {"<IMG src=\"logo\" width=\"30\">", 30, 20},
      {"<IMG src=\"logo\" height=\"10\">", 15, 10},
      {"<IMG src=\"IDX:1\">", 16, 16},
      {"<IMG src=\"IDX:1\" width=\"24\">", 24, 24},
  };
  for (int dpi : {96, 192, 144}) {
    ppi = dpi;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(dpi));
      Markup m;
      TMarkupOptions o;
      o.MeasureOnly = true;
      o.Images = &images;
      o.PictureContainer = &container;
      TMarkupResult res;
      DrawMarkup(&m.canvas, c.tag, RECT{0, 0, 300, 120}, o, res);
      EXPECT_EQ(res.Width, MulDiv(c.width, dpi, 96) + 2);
      EXPECT_EQ(res.Height, std::max(MulDiv(c.height, dpi, 96), m.canvas.TextHeight("gh")));
    }
  }
  // The picture is stretched into its scaled room.
  ppi = 192;
  Markup m;
  TMarkupOptions o;
  o.PictureContainer = &container;
  TMarkupResult res;
  DrawMarkup(&m.canvas, "<IMG src=\"logo\" width=\"30\" height=\"20\">", RECT{0, 0, 300, 120}, o, res);
  GdiFlush();
  int right = -1, bottom = -1;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 300; ++x)
      if (m.dib.At(x, y) != RGB(255, 255, 255)) {
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  EXPECT_EQ(right, 59);
  EXPECT_EQ(bottom, 39);
  MarkupPixelsPerInch = saved;
}

// A cell's picture that is a metafile goes to GDI+, which plays its records
// as the system does: one whose polygon declares 32,767 points in the
// bytes of three holds nothing (and draws nothing) instead of ending the
// program; the sound one loads at its size and draws.
TEST_F(ListViewTest, MarkupPictureOfAMetafileWhoseRecordsLieHoldsNothing) {
  RECT frame{0, 0, 2000, 1000};
  HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  POINT corners[3] = {{2, 2}, {60, 4}, {30, 30}};
  Polygon(dc, corners, 3);
  HENHMETAFILE recorded = CloseEnhMetaFile(dc);
  std::vector<uint8_t> sound(GetEnhMetaFileBits(recorded, 0, nullptr));
  GetEnhMetaFileBits(recorded, UINT(sound.size()), sound.data());
  DeleteEnhMetaFile(recorded);
  std::vector<uint8_t> lying = sound;
  for (size_t at = 0; at + 28 <= lying.size();) {
    uint32_t type, length;
    std::memcpy(&type, &lying[at], 4);
    std::memcpy(&length, &lying[at + 4], 4);
    if (type == EMR_POLYGON16 || type == EMR_POLYGON) {
      const uint32_t lie = 0x7FFF;
      std::memcpy(&lying[at + 24], &lie, 4);
    }
    if (length < 8) break;
    at += length;
  }
  ASSERT_NE(lying, sound);
  for (const bool lies : {false, true}) {
    SCOPED_TRACE(lies);
    const std::vector<uint8_t>& bytes = lies ? lying : sound;
    TMemoryStream ms;
    ms.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    THTMLPicture pic;
    pic.LoadFromStream(&ms);
    EXPECT_EQ(pic.Empty(), lies);
    EXPECT_EQ(pic.Width() > 0, !lies);
    TBitmap target;
    target.SetPixelFormat(pf32bit);
    target.SetSize(40, 20);
    pic.Draw(target.Canvas(), RECT{0, 0, 40, 20});
  }
}
