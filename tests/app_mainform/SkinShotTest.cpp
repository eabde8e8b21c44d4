// The main window painted in two skins, saved for a look: the skinned
// controls repaint in the selected skin.
#include "MainFormFixture.h"

#include <vector>

#include "imaging/PngImage.h"
#include "skinned_toolbar/SbSkinManager.h"
#include "skinned_toolbar/SbTabs.h"
#include "tests/skinned_toolbar/TabEdges.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

class SkinShotTest : public MainFormTest {};

TEST_F(SkinShotTest, MainWindowInTwoSkins) {
  MakeInstallation({"a_foto.jpg", "b_tekst.txt"});
  TMainForm& f = Open();
  auto shot = [&](const char* skin, const char* file) {
    GetSkinManager()->SelectSkin(skin);
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(f.ClientWidth(), f.ClientHeight());
    f.PaintTo(bitmap.Canvas()->Handle(), 0, 0);
    TPNGObject png;
    png.Assign(&bitmap);
    png.SaveToFile(file);
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); y += 3)
      for (int x = 0; x < bitmap.Width(); x += 3) pixels.push_back(bitmap.Canvas()->Pixels(x, y));
    return pixels;
  };
  const auto plain = shot("Default", "mainform_Default.png");
  const auto skinned = shot("Leopard", "mainform_Leopard.png");
  GetSkinManager()->SelectSkin("Default");
  EXPECT_NE(plain, skinned);
}

// The window as it shows on the screen, frames of the edits and combo boxes
// included (they are painted outside the client areas).
TEST_F(SkinShotTest, MainWindowOnTheScreenInTwoSkins) {
  MakeInstallation({"a_foto.jpg", "b_tekst.txt"});
  TMainForm& f = Open();
  SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
  f.Show();
  auto shot = [&](const char* skin, const char* file) {
    GetSkinManager()->SelectSkin(skin);
    Application->ProcessMessages();
    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Application->ProcessMessages();
    RECT r;
    GetWindowRect(f.Handle(), &r);
    auto bitmap = SaveScreen(r, file);
    // The frame of the material-folder field, left edge halfway down.
    RECT e;
    GetWindowRect(f.edKelnorMap->Handle(), &e);
    return bitmap->Canvas()->Pixels(e.left - r.left, (e.top + e.bottom) / 2 - r.top);
  };
  const TColor plain = shot("Default", "mainform_screen_Default.png");
  // Under themes every tab row on the screen shows its active tab whole,
  // also where it runs on over an unchecked neighbour.
  if (GetSkinManager()->GetSkinKind() == skkThemes) {
    kelnor::test::TRootPicture root("mainform_tab_rows.png");
    ASSERT_TRUE(root.Ok());
    int strips = 0;
    std::vector<TWinControl*> todo{&f};
    while (!todo.empty()) {
      TWinControl* w = todo.back();
      todo.pop_back();
      for (int i = 0; i < w->ControlCount(); ++i)
        if (auto* c = dynamic_cast<TWinControl*>(w->Controls(i))) todo.push_back(c);
      auto* set = dynamic_cast<TSbCustomTabSet*>(w);
      if (!set || !set->TabToolbar() || !set->TabToolbar()->HandleAllocated() ||
          !IsWindowVisible(set->TabToolbar()->Handle()))
        continue;
      const kelnor::test::TTabEdgeCheck check = kelnor::test::CheckActiveTabEdges(root, set);
      strips += check.Strips;
      EXPECT_EQ(check.Wrong, 0) << check.FirstWrong;
    }
    EXPECT_GE(strips, 3) << "tab rows whose active tab has an unchecked neighbour";
  }
  const TColor skinned = shot("Office 2007 Blue", "mainform_screen_Office_2007_Blue.png");
  GetSkinManager()->SelectSkin("Default");
  f.Hide();
  EXPECT_NE(plain, skinned);
}

}  // namespace
}  // namespace kelnor_test
