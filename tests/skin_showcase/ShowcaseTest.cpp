// The skin with real art, packed by the skin store's own packer, saved as
// a skin file and loaded back from it, worn by a skinned form that holds
// every skinned control; each control and the whole form are shot from the
// screen (the pictures stay in this build folder, with the skin file and
// its folder beside them).
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ui/Forms.h"
#include "skin/controls/SkinBoxCtrls.h"
#include "skin/controls/SkinComboBox.h"
#include "skin/controls/SkinListBox.h"
#include "skin/controls/SkinMenuSpeedButton.h"
#include "skin/form/SkinnedForm.h"
#include "tests/common/ArtSkin.h"
#include "tests/common/TestDib.h"

namespace kelnor::test {
namespace {

constexpr const char* kSkinFile = "kelnor_avond.skn";

// The art skin packed, written as a skin file (a container) into this
// folder with a copy of its description and pictures, and loaded back.
class ShowcaseSkin {
 public:
  ShowcaseSkin() {
    ArtSkin art;
    auto packed = art.files.Pack();
    {
      TFileStream out(kSkinFile, fmCreate);
      packed->SaveToCompressedStream(&out);
    }
    CreateDirectoryA("kelnor_avond", nullptr);
    for (const char* f : {"skin.ini", "frame.bmp", "framemask.bmp", "controls.bmp"})
      CopyFileA((art.files.Folder() + f).c_str(), (AnsiString("kelnor_avond\\") + f).c_str(), FALSE);
    store = std::make_unique<TskCompressedStoredSkin>(nullptr);
    store->LoadFromCompressedFile(kSkinFile);
    data = std::make_unique<TskSkinData>(nullptr);
    data->SetShowLayeredBorders(false);
    data->SetCompressedStoredSkin(store.get());
  }
  std::unique_ptr<TskCompressedStoredSkin> store;
  std::unique_ptr<TskSkinData> data;
};

// A 16 x 16 glyph on the key colour of its bottom-left pixel: hard edges,
// so nothing of the key colour is blended into it.
std::unique_ptr<TBitmap> Glyph(int kind) {
  art::Raster r(16, 16, art::kKey);
  const art::Rgb ink = art::kInk;
  if (kind == 0) {  // a folder
    r.Rect(1, 3, 7, 5, art::Flat({196, 146, 40}));
    r.Rect(1, 5, 15, 14, art::Flat({196, 146, 40}));
    r.Rect(2, 6, 14, 13, art::Vertical({255, 226, 130}, {240, 188, 70}, 6, 13));
  } else if (kind == 1) {  // a disk
    r.Rect(2, 2, 14, 14, art::Flat({40, 70, 130}));
    r.Rect(4, 2, 12, 7, art::Flat({236, 240, 246}));
    r.Rect(5, 9, 11, 14, art::Flat({90, 120, 180}));
  } else {  // a star of rectangles
    r.Rect(7, 1, 9, 15, art::Flat({200, 60, 40}));
    r.Rect(1, 7, 15, 9, art::Flat({200, 60, 40}));
    r.Rect(4, 4, 12, 12, art::Flat({240, 130, 50}));
    r.Rect(7, 7, 9, 9, art::Flat(ink));
  }
  return MakePicture(16, 16, r.Painter());
}

class ShowcaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
    Application->SetTerminated(false);
  }
  // Pumps until nothing is left to do, a bounded number of rounds.
  static void Settle() {
    for (int i = 0; i < 20; ++i) {
      Application->ProcessMessages();
      // What the message loop does when idle: the control under the pointer learns of it.
      Application->DoIdle();
      Sleep(10);
    }
    GdiFlush();
  }
  static RECT ScreenRect(TControl* c) {
    POINT p = c->ClientToScreen(POINT{0, 0});
    return RECT{p.x, p.y, p.x + c->Width(), p.y + c->Height()};
  }
  // What the screen shows in r, saved as a PNG.
  static std::unique_ptr<TestDib> Shot(const RECT& r, const AnsiString& name) {
    GdiFlush();
    auto dib = std::make_unique<TestDib>(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(dib->Dc(), 0, 0, dib->Width(), dib->Height(), screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    std::vector<uint32_t> px(dib->Bits(), dib->Bits() + dib->Width() * dib->Height());
    SavePng(name, dib->Width(), dib->Height(), px.data());
    return dib;
  }
  // Real input: the pointer moved to a screen point, the left button.
  static void MoveTo(int x, int y) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = (x * 65536 + GetSystemMetrics(SM_CXSCREEN) / 2) / GetSystemMetrics(SM_CXSCREEN);
    in.mi.dy = (y * 65536 + GetSystemMetrics(SM_CYSCREEN) / 2) / GetSystemMetrics(SM_CYSCREEN);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
    Settle();
  }
  static void Click(int x, int y) {
    MoveTo(x, y);
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, in, sizeof in[0]);
    Settle();
  }
  static void Key(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof in[0]);
    Settle();
  }
  template <class T>
  T* Place(TWinControl* parent, int left, int top, int width, int height) {
    auto* c = new T(form);
    c->SetParent(parent);
    c->SetSkinData(skin.data.get());
    c->SetBounds(left, top, width, height);
    return c;
  }
  ShowcaseSkin skin;
  TForm* form = nullptr;
};

// Brightness of a screen pixel (a COLORREF).
int Luma(COLORREF c) { return (GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c)) / 10; }

TEST_F(ShowcaseTest, TheSkinFileCarriesEveryPictureAndRecord) {
  TskSkinData* d = skin.data.get();
  ASSERT_FALSE(d->EmptySkin);
  EXPECT_EQ("Kelnor Avond", d->SkinName);
  EXPECT_EQ(1, d->ActivePictures->Count());
  EXPECT_EQ(art::kFrameW, d->Picture->Width());
  EXPECT_FALSE(d->Mask->Empty());
  for (const char* name : {"toolbutton", "resizebutton", "resizetoolbutton", "toolmenubutton", "panel", "statusbar",
                           "hscrollbar", "vscrollbar", "combobox", "listbox", "droplist", "vupdown", "hupdown"})
    EXPECT_NE(-1, d->FindSkinControlIndex(name)) << name;
  for (const char* name : {"caption", "minbutton", "maxbutton", "closebutton"})
    EXPECT_NE(-1, d->FindSkinObjectIndex(name)) << name;
  // The file read back is the store's own bytes.
  TMemoryStream again;
  skin.store->SaveToCompressedStream(&again);
  TFileStream file(kSkinFile, fmOpenRead);
  EXPECT_EQ(file.Size(), again.Size());
}

TEST_F(ShowcaseTest, EverySkinnedControlAndTheFormFromTheScreen) {
  form = new TForm(nullptr);
  form->SetBounds(60, 40, 620, 420);
  form->SetCaption("Kelnor Avond");
  auto* skinForm = new TskSkinnedForm(form);
  skinForm->SetSkinData(skin.data.get());

  auto* panel = Place<TskSkinPanel>(form, 10, 10, 250, 130);
  panel->SetCaption("Materiaal");
  panel->SetCaptionMode(true);
  panel->SetCheckedMode(true);
  panel->SetChecked(true);
  const char* captions[] = {"Open", "Bewaar", "Zoek"};
  std::vector<TskSkinSpeedButton*> buttons;
  for (int i = 0; i < 3; ++i) {
    auto* b = new TskSkinSpeedButton(form);
    b->SetParent(panel);
    b->SetSkinData(skin.data.get());
    b->SetBounds(12, 34 + i * 30, 110, 26);
    b->SetCaption(captions[i]);
    b->SetGlyph(Glyph(i).get());
    buttons.push_back(b);
  }
  auto* pressed = new TskSkinSpeedButton(form);
  pressed->SetParent(panel);
  pressed->SetSkinData(skin.data.get());
  pressed->SetBounds(130, 34, 104, 26);
  pressed->SetCaption("Ingedrukt");
  pressed->SetGroupIndex(1);
  pressed->SetDown(true);
  auto* disabled = new TskSkinSpeedButton(form);
  disabled->SetParent(panel);
  disabled->SetSkinData(skin.data.get());
  disabled->SetBounds(130, 64, 104, 26);
  disabled->SetCaption("Uit");
  disabled->SetEnabled(false);
  auto* menuButton = new TskSkinMenuSpeedButton(form);
  menuButton->SetParent(panel);
  menuButton->SetSkinData(skin.data.get());
  menuButton->SetBounds(130, 94, 104, 26);
  menuButton->SetCaption("Meer");
  // The new style: the button's own record with a marker in its strip.
  menuButton->SetNewStyle(true);
  menuButton->SetTrackButtonMode(true);

  auto* group = Place<TskSkinPanel>(form, 270, 10, 160, 130);
  group->SetCaption("Groep");
  group->SetCaptionMode(true);
  group->SetTransparentMode(true);
  auto* vupdown = Place<TskSkinUpDown>(group, 20, 40, 17, 30);
  vupdown->SetSkinDataName("vupdown");
  vupdown->SetOrientation(udVertical);
  vupdown->ChangeSkinData();
  auto* hupdown = Place<TskSkinUpDown>(group, 60, 48, 30, 17);

  auto* combo = Place<TskSkinComboBox>(form, 10, 160, 200, 22);
  for (const char* s : {"480x320", "600x480", "720x600", "800x480", "800x600", "1024x768", "1280x720"})
    combo->Items()->Add(s);
  combo->SetItemIndex(5);

  auto* list = Place<TskSkinListBox>(form, 440, 10, 150, 150);
  for (const char* s : {"Akten", "Brieven", "Foto's", "Kaarten", "Krantenknipsels", "Notities", "Registers",
                        "Scans", "Testamenten", "Zegels"})
    list->Items()->Add(s);
  list->SetItemIndex(2);

  auto* hbar = Place<TskSkinScrollBar>(form, 230, 160, 200, 17);
  hbar->SetScrollParams(0, 99, 20, 30);
  auto* vbar = new TskSkinScrollBar(form);
  vbar->SetKind(sbVertical);
  vbar->SetSkinDataName("vscrollbar");
  vbar->SetParent(form);
  vbar->SetSkinData(skin.data.get());
  vbar->SetBounds(440, 170, 17, 150);
  vbar->SetScrollParams(0, 100, 0, 60);

  auto* status = new TskSkinStatusBar(form);
  status->SetParent(form);
  status->SetSkinData(skin.data.get());
  status->SetSizeGrip(true);

  // The pointer away from the form: only the steps below make a control hot.
  MoveTo(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
  form->Show();
  SetForegroundWindow(form->Handle());
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  Settle();
  ASSERT_TRUE(skinForm->Skinned());

  RECT whole;
  GetWindowRect(form->Handle(), &whole);
  auto shot = Shot(whole, "showcase_form.png");
  // The caption: glossy at the top, deep blue lower down; the close button red.
  const COLORREF high = shot->At(100, 6), low = shot->At(100, 26);
  EXPECT_GT(Luma(high), Luma(low) + 30);
  EXPECT_GT(GetBValue(low), GetRValue(low) + 40);
  const int w = whole.right - whole.left;
  const COLORREF close = shot->At(w - (art::kFrameW - art::kCloseButton.l) + 4, art::kCloseButton.t + 12);
  EXPECT_GT(GetRValue(close), GetGValue(close) + 50);
  // The rounded top-left corner is cut away: the pixel there is the desktop's.
  EXPECT_NE(shot->At(0, 0), shot->At(12, 1));

  struct Part {
    const char* name;
    TControl* control;
  } parts[] = {{"showcase_panel.png", panel},       {"showcase_group.png", group},
               {"showcase_combo.png", combo},       {"showcase_list.png", list},
               {"showcase_hscroll.png", hbar},      {"showcase_vscroll.png", vbar},
               {"showcase_status.png", status},     {"showcase_button.png", buttons[0]},
               {"showcase_pressed.png", pressed},   {"showcase_disabled.png", disabled},
               {"showcase_menubutton.png", menuButton}, {"showcase_vupdown.png", vupdown},
               {"showcase_hupdown.png", hupdown}};
  Settle();
  for (const Part& p : parts) Shot(ScreenRect(p.control), p.name);

  // A rounded button: its corner shows the panel's body, its middle the
  // button's gradient, lighter at the top than at the bottom.
  auto button = Shot(ScreenRect(buttons[1]), "showcase_button2.png");
  EXPECT_GT(Luma(button->At(55, 3)), Luma(button->At(55, 22)));
  EXPECT_GT(Luma(button->At(0, 0)), Luma(button->At(1, 12)) - 5);
  // The list's selected row is a blue bar with white text.
  auto listShot = Shot(ScreenRect(list), "showcase_list.png");
  const int row = 2 * 18 + 2 + 9;
  const COLORREF sel = listShot->At(list->Width() - 30, row);
  EXPECT_GT(GetBValue(sel), GetRValue(sel) + 60);

  // Under the pointer (real input), the first button turns warm.
  const RECT b0 = ScreenRect(buttons[0]);
  MoveTo(b0.left + 60, b0.top + 13);
  auto hot = Shot(b0, "showcase_button_hot.png");
  EXPECT_GT(GetRValue(hot->At(60, 20)), GetBValue(hot->At(60, 20)) + 40);

  // The caption's close button under the pointer lights up.
  const POINT closeAt{whole.right - (art::kFrameW - art::kCloseButton.l) + 9, whole.top + art::kCloseButton.t + 9};
  const RECT buttonsArea{whole.right - 80, whole.top, whole.right, whole.top + 32};
  MoveTo(closeAt.x, closeAt.y);
  auto captionHot = Shot(buttonsArea, "showcase_caption_hot.png");
  const COLORREF lit = captionHot->At(closeAt.x - buttonsArea.left + 4, closeAt.y - buttonsArea.top + 3);
  EXPECT_GT(Luma(lit), Luma(close) + 15);
  MoveTo(b0.left + 60, b0.top + 13);

  // A click on the combo box's button opens its list in the list's skin.
  const RECT cr = ScreenRect(combo);
  Click(cr.right - 10, cr.top + 11);
  ASSERT_TRUE(combo->DroppedDown());
  TskPopupListBox* drop = combo->DropDownList();
  EXPECT_EQ("droplist", drop->SkinDataName());
  RECT open{cr.left, cr.top, std::max(cr.right, ScreenRect(drop).right), ScreenRect(drop).bottom};
  auto dropShot = Shot(open, "showcase_combo_open.png");
  // The chosen row (the sixth) is the selection bar.
  const int y6 = combo->Height() + drop->ListBox()->Top() + 5 * drop->ListBox()->ItemHeight() + 8;
  const COLORREF chosen = dropShot->At(drop->Width() / 2, y6);
  EXPECT_GT(GetBValue(chosen), GetRValue(chosen) + 60);
  Key(VK_ESCAPE);
  EXPECT_FALSE(combo->DroppedDown());
  MoveTo(GetSystemMetrics(SM_CXSCREEN) - 5, GetSystemMetrics(SM_CYSCREEN) - 5);
}

}  // namespace
}  // namespace kelnor::test
