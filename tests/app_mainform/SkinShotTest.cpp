// The main window painted in two skins, saved for a look: the skinned
// controls repaint in the selected skin.
#include "MainFormFixture.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbSkinManager.h"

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
  const TColor skinned = shot("Office 2007 Blue", "mainform_screen_Office_2007_Blue.png");
  GetSkinManager()->SelectSkin("Default");
  f.Hide();
  EXPECT_NE(plain, skinned);
}

}  // namespace
}  // namespace kelnor_test
