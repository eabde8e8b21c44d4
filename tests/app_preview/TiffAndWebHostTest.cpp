// TIFF files written by libtiff here load upright with their colours; the
// web browser host never waits for ever on a blank page.
#include <tiffio.h>

#include <cstring>

#include <memory>

#include "PreviewFixture.h"
#include "app/TiffReader.h"
#include "browser/WebHost.h"
#include "framework/base/Guards.h"
#include "framework/graphics/Graphics.h"
#include "imaging/Bitmap32.h"
#include "tests/browser/FakeBrowser.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

// Rows top to bottom of a 3 x 2 picture, as RGB.
const uint8_t kPixels[2][3][3] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
    {{10, 20, 30}, {255, 255, 255}, {0, 0, 0}},
};

void WriteTiff(const std::string& path, uint16_t orientation) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 3u);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 2u);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  for (uint32_t row = 0; row < 2; ++row) {
    // A bottom-left file stores its bottom row first.
    const uint32_t source = orientation == ORIENTATION_BOTLEFT ? 1 - row : row;
    uint8_t line[9];
    std::memcpy(line, kPixels[source], 9);
    ASSERT_EQ(TIFFWriteScanline(tif, line, row, 0), 1);
  }
  TIFFClose(tif);
}

TColor32 Expected(int x, int y) {
  const uint8_t* p = kPixels[y][x];
  return 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

TEST(SwapRedBlue, SwapsTheOuterBytesOnly) {
  uint32_t px[3] = {0x11223344u, 0xFF0000FFu, 0x80FF7F00u};
  SwapRedBlue(3, 1, px);
  EXPECT_EQ(px[0], 0x11443322u);
  EXPECT_EQ(px[1], 0xFFFF0000u);
  EXPECT_EQ(px[2], 0x80007FFFu) << "green and alpha stay";
  SwapRedBlue(0, 5, px);  // nothing to do
  EXPECT_EQ(px[0], 0x11443322u);
}

TEST_F(PreviewTest, TiffLoadsUprightWithItsColours) {
  for (uint16_t orientation : {uint16_t(ORIENTATION_TOPLEFT), uint16_t(ORIENTATION_BOTLEFT)}) {
    SCOPED_TRACE(orientation);
    const std::string path = Temp.File("scan" + std::to_string(orientation) + ".tif");
    WriteTiff(path, orientation);
    std::unique_ptr<TBitmap> bmp(LoadTiffAsBitmap(path));
    ASSERT_EQ(bmp->Width(), 3);
    ASSERT_EQ(bmp->Height(), 2);
    EXPECT_EQ(bmp->PixelFormat(), pf32bit);
    TBitmap32 copy;
    copy.Assign(bmp.get());
    ASSERT_EQ(copy.Width(), 3);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(copy.GetPixel(x, y), Expected(x, y)) << x << "," << y;
  }
}

TEST_F(PreviewTest, TiffFailures) {
  const std::string missing = Temp.File("weg.tif");
  try {
    delete LoadTiffAsBitmap(missing);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to open file '" + missing + "'");
  }
  TempFolder::WriteBytes(Temp.File("kapot.tif"), "II*\0garbage");
  EXPECT_THROW(delete LoadTiffAsBitmap(Temp.File("kapot.tif")), Exception);
}

TEST_F(PreviewTest, TiffShowsInTheMaterialListOnly) {
  WriteTiff(Temp.File("scan.TIF"), ORIENTATION_TOPLEFT);
  TempFolder::WriteBytes(Temp.File("notitie.txt"), "tekst\r\n");
  MaterialRows({"scan.TIF"});
  SelectMaterial(0);
  ShowMaterial();
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Image);
  EXPECT_EQ(Pane->Image()->Bitmap()->Width(), 3);
  EXPECT_EQ(Pane->Image()->Bitmap()->GetPixel(2, 0), Expected(2, 0));
  EXPECT_EQ(Pane->NaamLabel()->Caption().substr(0, 11), "  scan.TIF ");

  // The linked list: the text panel shown before stays.
  LinkedRows({"notitie.txt", "scan.TIF"});
  C.OutputTabControl->SetActiveTabIndex(IndexOf(TOutputTab::Linked));
  SelectedLinked = 0;
  ShowLinked();
  EXPECT_EQ(Pane->Kind(), TPreviewKind::Text);
  EXPECT_EQ(Pane->NaamLabel()->Caption().substr(0, 15), " notitie.txt  [");
  SelectedLinked = 1;
  C.lbMateriaal->SetCaption(L"iets");
  ShowLinked();
  EXPECT_EQ(Pane->NaamLabel()->Caption(), "  niet zichtbaar in viewer");
  EXPECT_EQ(C.lbMateriaal->Caption(), "");
  EXPECT_TRUE(Pane->PanelText()->Visible());
  EXPECT_FALSE(Pane->PanelImage()->Visible());
  EXPECT_EQ(Pane->Kind(), TPreviewKind::None);
}

TEST_F(PreviewTest, WebHostWaitsForABlankPageOnlyABoundedTime) {
  TWebHost host(Form.get());
  host.SetParent(Form.get());
  host.SetBounds(0, 0, 200, 200);
  // A clock that moves 250 ms every time it is read: a page that never
  // completes ends the wait after the bound, not never.
  DWORD now = 1000;
  int reads = 0;
  Seams().TickCount = [&] {
    ++reads;
    now += 250;
    return now;
  };
  host.ClearToBlank();
  EXPECT_LE(reads, int(TWebHost::BlankPageTimeout / 250) + 2);

  // Blank text does nothing; a folder and a file are accepted.
  host.NavigateTo("   ");
  host.NavigateTo(Temp.Path());
  host.NavigateTo(Temp.File("pagina.html"));

  // Visible: stored, and the control follows only changes.
  EXPECT_TRUE(host.Visible());
  host.SetVisible(false);
  EXPECT_FALSE(host.Visible());
  EXPECT_FALSE(static_cast<TControl&>(host).Visible());
  // The stored value follows the control's own visibility changes too.
  static_cast<TControl&>(host).SetVisible(true);
  EXPECT_TRUE(host.Visible());
}

// Clearing a PDF preview whose browsers never finish the blank page (a
// document plug-in that does not let go) keeps the window waiting for the
// blank page's bound once in all, not once per browser.
TEST_F(PreviewTest, ClearingABrowserPreviewWaitsOnceBoundedlyInAll) {
  TFakeBrowser paneFake, bigFake;
  paneFake.ReadyState = bigFake.ReadyState = 1;  // loading for ever
  // The browsers let go of their objects before these go.
  auto closeForm = ScopeExit([&] { Form.reset(); });
  // A pane with the big viewer's browser as the window links it.
  auto* big = new TWebHost(Form.get());
  big->UseBrowserObject(&bigFake);
  big->SetParent(Form.get());
  big->SetBounds(0, 0, 200, 200);
  C.WebBrowser2 = big;
  Pane = new TPreviewPane(Form.get(), S, Form.get(), C);
  Pane->rbBeeldVullend()->SetChecked(true);
  Pane->WebBrowser()->UseBrowserObject(&paneFake);
  Form->HandleNeeded();
  Pane->WebBrowser()->HandleNeeded();
  big->HandleNeeded();

  TempFolder::WriteBytes(Temp.File("akte.pdf"), "%PDF-1.4\n");
  MaterialRows({"akte.pdf"});
  SelectMaterial(0);
  ShowMaterial();
  ASSERT_EQ(Pane->Kind(), TPreviewKind::Browser);

  DWORD now = 1000;
  const DWORD step = 10;
  Seams().TickCount = [&] { return now += step; };
  Pane->ShowPreviewPanel(TPreviewKind::None);
  const DWORD waited = now - 1000;
  EXPECT_LE(TWebHost::BlankPageTimeout, 2000u);
  EXPECT_GT(waited, 0u) << "the pane's browser is given its chance to blank";
  EXPECT_LE(waited, TWebHost::BlankPageTimeout + 2 * step);
  // Both browsers were sent to the blank page.
  for (TFakeBrowser* fake : {&paneFake, &bigFake}) {
    const auto calls = fake->CallsOf(500);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().Args[0], "s:about:blank");
  }
  EXPECT_EQ(bigFake.ReadyStateReads, 0) << "the hidden browser is not waited for";

  // Nothing opened since: a second clearing does not wait at all.
  now = 1000;
  Pane->ShowPreviewPanel(TPreviewKind::None);
  EXPECT_EQ(now, 1000u);
}

}  // namespace
}  // namespace kelnor_test
