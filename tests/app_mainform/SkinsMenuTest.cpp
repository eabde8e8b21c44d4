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

// The entries the "Skins" menu shows: the items of the skin group in it.
std::vector<TTBCustomItem*> EntryItems(TMainForm& f) {
  std::vector<TTBCustomItem*> out;
  for (int i = 0; i < f.mnSkins->CountChildren(); ++i) {
    TTBCustomItem* child = f.mnSkins->ChildAt(i);
    if (dynamic_cast<TTBGroupItem*>(child))
      for (int j = 0; j < child->CountChildren(); ++j) out.push_back(child->ChildAt(j));
    else
      out.push_back(child);
  }
  return out;
}

std::vector<AnsiString> EntriesOf(TMainForm& f) {
  std::vector<AnsiString> out;
  for (TTBCustomItem* item : EntryItems(f)) out.push_back(WideToAnsi(item->DisplayCaption()));
  return out;
}

AnsiString CheckedEntry(TMainForm& f) {
  for (TTBCustomItem* item : EntryItems(f))
    if (item->Checked()) return WideToAnsi(item->DisplayCaption());
  return "";
}


// Saves the screen while the menu is open and chooses an entry as a
// release of the mouse on it would: runs inside the menu's own loop.
bool g_shot = false;
TMainForm* g_form = nullptr;
AnsiString g_choice;
void CALLBACK ShootOpenMenuAndChoose(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  TSbTitleToolbar* bar = TitleToolbar(*g_form);
  TTBView* menu = bar ? bar->View()->SubmenuView() : nullptr;
  if (!menu) return;
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  TBitmap bitmap;
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetSize(std::min(w, 800), std::min(h, 500));
  HDC screen = GetDC(nullptr);
  BitBlt(bitmap.Canvas()->Handle(), 0, 0, bitmap.Width(), bitmap.Height(), screen, 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  TPNGObject png;
  png.Assign(&bitmap);
  png.SaveToFile("mainform_skins_menu.png");
  g_shot = true;
  for (TTBCustomItem* item : EntryItems(*g_form))
    if (WideToAnsi(item->DisplayCaption()) == g_choice)
      if (TTBItemViewer* v = menu->Find(item)) {
        menu->FinishWithClick(v);
        return;
      }
  bar->View()->AbortMenus();
}

TEST_F(SkinsMenuTest, ChoosingASkinRepaintsTheWindowAndIsKeptInTheSettings) {
  Setting("options", "skinnummer", "Leopard");
  MakeInstallation({"a_foto.jpg"});
  TMainForm& f = Open();
  const std::vector<AnsiString> entries = EntriesOf(f);
  ASSERT_EQ(entries.size(), 13u);
  EXPECT_EQ(entries[0], "Default");
  for (size_t i = 2; i < entries.size(); ++i) EXPECT_LT(CompareText(entries[i - 1], entries[i]), 0) << entries[i];
  EXPECT_EQ(CheckedEntry(f), "Leopard");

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

  // The menu opened by Alt+S, for a look; "Office 2007 Blue" chosen in it.
  f.SetBounds(0, 0, 800, 460);
  f.Show();
  SetForegroundWindow(f.Handle());
  Application->ProcessMessages();
  g_shot = false;
  g_form = &f;
  g_choice = "Office 2007 Blue";
  SetTimer(nullptr, 0, 400, &ShootOpenMenuAndChoose);
  SendMessageA(f.Handle(), WM_SYSCOMMAND, SC_KEYMENU, 's');
  // A bound no loaded machine reaches: the loop ends once the shot is taken.
  for (const DWORD start = ::GetTickCount(); !g_shot && ::GetTickCount() - start < 15000;) {
    Application->ProcessMessages();
    Sleep(20);
  }
  Application->ProcessMessages();
  EXPECT_TRUE(g_shot) << "the Skins menu opened";
  EXPECT_EQ(GetSkinManager()->CurrentSkinName(), "Office 2007 Blue");
  EXPECT_EQ(CheckedEntry(f), "Office 2007 Blue");
  EXPECT_NE(colourOfWindow(), before) << "the window repainted in the chosen skin";

  f.Hide();
  CloseForm();
  EXPECT_EQ(Stored("options", "skinnummer"), "Office 2007 Blue");
  GetSkinManager()->SelectSkin("Default");
}

TEST_F(SkinsMenuTest, ASkinChosenElsewhereIsCheckedInTheMenu) {
  TMainForm& f = Open();
  GetSkinManager()->SelectSkin("Xito");
  EXPECT_EQ(CheckedEntry(f), "Xito");
  GetSkinManager()->SelectSkin("Default");
  EXPECT_EQ(CheckedEntry(f), "Default");
}

}  // namespace
}  // namespace kelnor_test
