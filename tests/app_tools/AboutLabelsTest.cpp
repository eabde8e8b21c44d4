// The about box places the real labels: links that open their addresses
// by themselves, shadowed titles, and credits that stand still.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/about_unit.h"
#include "framework/base/Seams.h"
#include "tests/common/TestDib.h"

using namespace kelnor;

TEST(AboutBoxLabels, LinksTitlesAndCredits) {
  InitForms();
  Application->Initialize();
  TSeamGuard guard;
  std::vector<AnsiString> opened;
  Seams().ShellExecute = [&](HWND, const AnsiString&, const AnsiString& file, const AnsiString&, const AnsiString&,
                             int) -> intptr_t {
    opened.push_back(file);
    return 42;
  };
  {
    std::unique_ptr<TAboutBoxForm> box(new TAboutBoxForm(nullptr));
    box->FormActivate(box.get());
    EXPECT_TRUE(box->Label1->LabelProp()->Shadow());
    EXPECT_EQ(box->Label2->Caption(), "versie: 2.20");

    for (TWebLabel* l : {box->WebLabel1, box->WebLabel2, box->WebLabel3}) l->Click();
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "mailto:info@kelnor.nl?subject=Kelnor%202.20");
    EXPECT_EQ(opened[1], "https://www.kelnor.nl");
    EXPECT_EQ(opened[2], "https://www.kelnor.nl/voorbeelden/sorteerbare_tabellen.html");

    // The credits stand still: the box switches their label off, and they
    // show from the top of the tab.
    TpsvRTFLabel* credits = box->psvRTFLabel;
    EXPECT_FALSE(credits->Active());
    EXPECT_EQ(credits->Interval(), 125);
    EXPECT_EQ(credits->Repetitions(), 10);
    EXPECT_TRUE(credits->WordWrap());
    EXPECT_EQ(credits->ScrollPixels(), 3);

    box->PageControl1->SetActivePageIndex(1);
    credits->SetTransparent(false);
    credits->SetColor(clWhite);
    const int w = credits->Width(), h = credits->Height();
    ASSERT_GT(h, 30);
    kelnor::test::TestDib dib(w, h);
    memset(dib.Bits(), 0xFF, static_cast<size_t>(w) * h * 4);
    credits->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib.Dc()), 0);
    GdiFlush();
    int dark = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < w; ++x) dark += GetGValue(dib.At(x, y)) < 128;
    EXPECT_GT(dark, 0);
  }
  Application->ProcessMessages();
}
