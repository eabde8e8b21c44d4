// The about box's "Gebruikte freeware" page on the screen: the credits are
// rendered at the moment of the switch, while the screen still shows the
// "Info" page (as on a busy machine, where the rendering comes before the
// new page reaches the screen), and the page that follows shows none of
// Info's texts.
#include <gtest/gtest.h>

#include <commctrl.h>

#include <map>
#include <memory>

#include "app/about_unit.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"

using namespace kelnor;
using namespace kelnor::test;

TEST(AboutBoxTabs, FreewarePageShowsNoneOfTheInfoPage) {
  InitForms();
  Application->Initialize();
  Application->SetTerminated(false);
  {
    std::unique_ptr<TAboutBoxForm> box(new TAboutBoxForm(nullptr));
    box->SetPosition(poDesigned);
    box->SetBounds(60, 60, box->Width(), box->Height());
    ShowInFront(box.get());
    TPageControl* pages = box->PageControl1;
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(box->tabInfo->Handle()) != FALSE; }));
    PumpInput();
    ASSERT_EQ(box->Label1->Caption(), "programmanaam: Kelnor") << "the box was activated";

    TWinControl* sheet = box->tabFreeware;
    TRootPicture info("about_tabs_info.png");
    ASSERT_TRUE(info.Ok());

    // A busy machine's screen lags behind: as the credits render, the spot
    // still shows the Info page. A window over the page holding a copy of
    // it stands for that lag until the credits have rendered, which they
    // do at once after the switch, before anything is painted.
    const POINT at = ScreenPointOf(box->tabInfo, 0, 0);
    const int pw = box->tabInfo->ClientWidth(), ph = box->tabInfo->ClientHeight();
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, pw, ph);
    HGDIOBJ old = SelectObject(mem, copy);
    BitBlt(mem, 0, 0, pw, ph, screen, at.x, at.y, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    HWND lag = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "",
                               WS_POPUP | SS_BITMAP, at.x, at.y, pw, ph, box->Handle(), nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(lag, nullptr);
    SendMessageA(lag, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(copy));
    SetWindowPos(lag, HWND_TOPMOST, at.x, at.y, pw, ph, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(lag);
    PumpInput();

    TpsvRTFLabel* credits = box->psvRTFLabel;
    pages->OnChange = [credits, &lag](TObject*) {
      credits->RenderIfNeeded();
      DestroyWindow(lag);
      lag = nullptr;
    };
    RECT tab{};
    ASSERT_TRUE(SendMessageA(pages->Handle(), TCM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&tab)));
    ClickAt(ScreenPointOf(pages, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2));
    ASSERT_TRUE(PumpUntil([&] { return pages->ActivePageIndex() == 1; }));
    pages->OnChange = nullptr;
    if (lag) DestroyWindow(lag);
    DeleteObject(copy);
    ASSERT_NE(credits->ScrollPicture(), nullptr) << "the credits rendered within the switch";
    PumpInput();
    TRootPicture freeware("about_tabs_freeware.png");
    ASSERT_TRUE(freeware.Ok());

    // The page's ground is the colour most of the Info page shows; Info's
    // texts are the pixels that differ from it. Where the freeware page
    // shows such a pixel in the same colour, Info's text stayed.
    const int w = sheet->ClientWidth(), h = sheet->ClientHeight();
    std::map<COLORREF, int> counts;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ++counts[info.At(sheet, x, y)];
    COLORREF ground = 0;
    int most = 0;
    for (auto [c, n] : counts)
      if (n > most) most = n, ground = c;
    int infoText = 0, kept = 0, keptGrey = 0, infoGrey = 0, creditsText = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF before = info.At(sheet, x, y), after = freeware.At(sheet, x, y);
        creditsText += after != ground;
        if (before == ground) continue;
        ++infoText;
        kept += after == before;
        // The links are grey: the credits, black, never show that colour.
        if (before == RGB(128, 128, 128)) {
          ++infoGrey;
          keptGrey += after == before;
        }
      }
    std::printf("info text %d, kept %d, grey %d, grey kept %d, credits %d\n", infoText, kept, infoGrey, keptGrey,
                creditsText);
    ASSERT_GT(infoText, 500) << "the Info page shows its texts";
    ASSERT_GT(infoGrey, 100) << "the Info page shows its grey links";
    EXPECT_GT(creditsText, 300) << "the freeware page shows the credits";
    EXPECT_LT(kept, infoText / 5) << "the freeware page keeps the Info page's texts";
    EXPECT_LT(keptGrey, infoGrey / 20) << "the freeware page keeps the Info page's links";
    box->Hide();
  }
  Application->ProcessMessages();
}
