// Kelnor's "Skins" menu on the screen: it lists the built-in skins with
// "Default" first and the current one checked; choosing one repaints the
// window in it and the settings keep it under "skinnummer".
#include "MainFormFixture.h"
#include "imaging/PngImage.h"
#include "skinned_toolbar/SbSkinManager.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

class SkinsMenuTest : public MainFormTest {};

std::vector<AnsiString> EntriesOf(TMenuItem* menu) {
  std::vector<AnsiString> out;
  for (int i = 0; i < menu->Count(); ++i) out.push_back(menu->Items(i)->Caption());
  return out;
}

AnsiString CheckedEntry(TMenuItem* menu) {
  for (int i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Checked()) return menu->Items(i)->Caption();
  return "";
}

// Saves the screen while a menu is open: runs inside the menu's own loop.
bool g_shot = false;
void CALLBACK ShootOpenMenu(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(std::min(w, 700), std::min(h, 500));
  HDC screen = GetDC(nullptr);
  BitBlt(bitmap.Canvas()->Handle(), 0, 0, bitmap.Width(), bitmap.Height(), screen, 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile("mainform_skins_menu.png");
  g_shot = true;
  EndMenu();
}

TEST_F(SkinsMenuTest, ChoosingASkinRepaintsTheWindowAndIsKeptInTheSettings) {
  Setting("options", "skinnummer", "Leopard");
  MakeInstallation({"a_foto.jpg"});
  TMainForm& f = Open();
  const std::vector<AnsiString> entries = EntriesOf(f.mnSkins);
  ASSERT_EQ(entries.size(), 13u);
  EXPECT_EQ(entries[0], "Default");
  for (size_t i = 2; i < entries.size(); ++i) EXPECT_LT(CompareText(entries[i - 1], entries[i]), 0) << entries[i];
  EXPECT_EQ(CheckedEntry(f.mnSkins), "Leopard");

  // The open menu, for a look.
  f.SetBounds(0, 0, 640, 420);
  f.Show();
  SetForegroundWindow(f.Handle());
  Application->ProcessMessages();
  g_shot = false;
  SetTimer(nullptr, 0, 400, &ShootOpenMenu);
  SendMessageA(f.Handle(), WM_SYSCOMMAND, SC_KEYMENU, 's');
  for (int i = 0; i < 50 && !g_shot; ++i) {
    Application->ProcessMessages();
    Sleep(20);
  }
  EXPECT_TRUE(g_shot) << "the Skins menu opened";

  // Choosing an entry as Windows reports it: the command of the entry.
  auto colourOfWindow = [&] {
    RedrawWindow(f.Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Application->ProcessMessages();
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(f.ClientWidth(), f.ClientHeight());
    f.PaintTo(bitmap.Canvas()->Handle(), 0, 0);
    std::vector<TColor> pixels;
    for (int y = 0; y < bitmap.Height(); y += 4)
      for (int x = 0; x < bitmap.Width(); x += 4) pixels.push_back(bitmap.Canvas()->Pixels(x, y));
    return pixels;
  };
  const auto before = colourOfWindow();
  TMenuItem* blue = nullptr;
  for (int i = 0; i < f.mnSkins->Count(); ++i)
    if (f.mnSkins->Items(i)->Caption() == "Office 2007 Blue") blue = f.mnSkins->Items(i);
  ASSERT_NE(blue, nullptr);
  SendMessageA(f.Handle(), WM_COMMAND, blue->Command(), 0);
  EXPECT_EQ(GetSkinManager()->CurrentSkinName(), "Office 2007 Blue");
  EXPECT_EQ(CheckedEntry(f.mnSkins), "Office 2007 Blue");
  EXPECT_NE(colourOfWindow(), before) << "the window repainted in the chosen skin";

  f.Hide();
  CloseForm();
  EXPECT_EQ(Stored("options", "skinnummer"), "Office 2007 Blue");
  GetSkinManager()->SelectSkin("Default");
}

TEST_F(SkinsMenuTest, ASkinChosenElsewhereIsCheckedInTheMenu) {
  TMainForm& f = Open();
  GetSkinManager()->SelectSkin("Xito");
  EXPECT_EQ(CheckedEntry(f.mnSkins), "Xito");
  GetSkinManager()->SelectSkin("Default");
  EXPECT_EQ(CheckedEntry(f.mnSkins), "Default");
}

}  // namespace
}  // namespace kelnor_test
