// A hidden form to place skinned controls on, a synthetic skin made through
// the shared skin helper, and painting of controls into a DIB.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "skin/controls/SkinCtrls.h"
#include "tests/common/SkinFixture.h"
#include "tests/common/TestDib.h"

namespace kelnor::test {

// The picture of the synthetic skin (120 x 80):
//   (0,0)-(60,40)   nine-part panel: blue border 10 wide, yellow client
//   (60,0)-(72,12)  check image (lime), (72,0)-(84,12) uncheck image (red), last row white
//   (0,40)-(60,60)  three-part bar: maroon ends 10 wide, olive middle
//   (60,40)-(80,60) fixed piece (lime)
//   (0,60)-(60,80)  status bar: teal, client (5,5)-(55,15) aqua
//   (100,60)-(116,76) grip (purple)
//   (100,0)-(120,60) three animation frames stacked: fuchsia, navy, gray
inline TColor SkinPixel(int x, int y) {
  if (x >= 100 && y < 60) return y < 20 ? clFuchsia : (y < 40 ? clNavy : clGray);
  if (y < 40 && x < 60) return (x < 10 || x >= 50 || y < 10 || y >= 30) ? clBlue : clYellow;
  // The check images' bottom-left pixel (white) is their transparent colour.
  if (y == 11 && x >= 60 && x < 84) return clWhite;
  if (y < 12 && x >= 60 && x < 72) return clLime;
  if (y < 12 && x >= 72 && x < 84) return clRed;
  if (y >= 40 && y < 60 && x < 60) return (x < 10 || x >= 50) ? clMaroon : clOlive;
  if (y >= 40 && y < 60 && x >= 60 && x < 80) return clLime;
  if (y >= 60 && x < 60) return (x >= 5 && x < 55 && y >= 65 && y < 75) ? clAqua : clTeal;
  if (y >= 60 && y < 76 && x >= 100 && x < 116) return clPurple;
  return clWhite;
}

inline SkinDescription TestSkinDescription() {
  SkinDescription d;
  d.ActivePicture("skin.bmp").ActivePicture("mask.bmp");
  d.Control("panel", "panel",
            {{"pictureindex", "0"}, {"skinrect", "0,0,60,40"}, {"lefttoppoint", "10,10"}, {"righttoppoint", "50,10"},
             {"leftbottompoint", "10,30"}, {"rightbottompoint", "50,30"}, {"clientrect", "10,10,50,30"},
             {"captionrect", "5,0,55,10"}, {"checkimagerect", "60,0,72,12"}, {"uncheckimagerect", "72,0,84,12"},
             {"fontcolor", "16777215"}, {"cursorindex", "2"}});
  d.Control("hbar", "panel",
            {{"pictureindex", "0"}, {"skinrect", "0,40,60,60"}, {"lefttoppoint", "10,0"}, {"righttoppoint", "50,0"},
             {"clientrect", "10,0,50,20"}});
  d.Control("fixed", "panel", {{"pictureindex", "0"}, {"skinrect", "60,40,80,60"}});
  d.Control("shaped", "panel",
            {{"pictureindex", "0"}, {"skinrect", "60,40,80,60"}, {"maskpictureindex", "1"}});
  d.Control("statusbar", "panel",
            {{"pictureindex", "0"}, {"skinrect", "0,60,60,80"}, {"lefttoppoint", "5,5"}, {"righttoppoint", "55,5"},
             {"leftbottompoint", "5,15"}, {"rightbottompoint", "55,15"}, {"clientrect", "5,5,55,15"},
             {"gripperrect", "100,60,116,76"}});
  d.Control("stdlabel", "stdlabel", {{"fontcolor", "0"}});
  // A horizontal scroll bar over the three-part bar: track in the middle,
  // buttons at the maroon ends, thumb the lime piece (active: purple grip).
  d.Control("hscrollbar", "scrollbar",
            {{"pictureindex", "0"}, {"skinrect", "0,40,60,60"}, {"lefttoppoint", "10,0"}, {"righttoppoint", "50,0"},
             {"clientrect", "10,0,50,20"}, {"trackarea", "10,0,50,20"}, {"downbuttonrect", "0,0,10,20"},
             {"upbuttonrect", "50,0,60,20"}, {"activeupbuttonrect", "100,60,110,76"}, {"thumbrect", "60,40,80,60"},
             {"activethumbrect", "100,60,116,76"}});
  // A fixed 20 x 20 tool button: lime, active maroon and olive halves,
  // morphing, three animation frames stacked in the panel picture.
  d.Control("toolbutton", "button",
            {{"pictureindex", "0"}, {"skinrect", "60,40,80,60"}, {"activeskinrect", "0,40,20,60"},
             {"clientrect", "2,2,18,18"}, {"fontcolor", "255"}, {"disabledfontcolor", "255"},
             {"activefontcolor", "65280"}, {"morphing", "1"}});
  d.Control("animbutton", "button",
            {{"pictureindex", "0"}, {"skinrect", "60,40,80,60"}, {"animateskinrect", "100,0,120,60"},
             {"framecount", "3"}, {"animateinterval", "30"}});
  return d;
}

// A loaded synthetic skin.
class LoadedSkin {
 public:
  explicit LoadedSkin(const SkinDescription& d = TestSkinDescription()) : files_(d.Text()) {
    files_.AddPicture("skin.bmp", 120, 80, SkinPixel);
    // The mask: black (inside) except a white top-left quarter.
    files_.AddPicture("mask.bmp", 20, 20, [](int x, int y) { return (x < 10 && y < 10) ? clWhite : clBlack; });
    store_ = files_.Pack();
    data = new TskSkinData(nullptr);
    data->LoadPackedSkin(store_.get());
  }
  ~LoadedSkin() { delete data; }
  TskSkinData* data;

 private:
  TestSkin files_;
  std::unique_ptr<TskCompressedStoredSkin> store_;
};

class SkinControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    form = new TForm(nullptr);
    form->SetBounds(10, 10, 400, 300);
    form->SetColor(clWhite);
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
    Application->SetTerminated(false);
  }
  template <class T>
  T* Make(int left = 0, int top = 0, int width = -1, int height = -1) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(left, top, width < 0 ? c->Width() : width, height < 0 ? c->Height() : height);
    return c;
  }
  TForm* form = nullptr;
};

// The picture of a windowed control, or of a windowless one on its parent.
inline std::unique_ptr<TestDib> PaintControl(TControl* c) {
  auto dib = std::make_unique<TestDib>(c->Width(), c->Height());
  if (auto* w = dynamic_cast<TWinControl*>(c)) {
    w->PaintTo(dib->Dc(), 0, 0);
  } else {
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib->Dc()), 0);
  }
  GdiFlush();
  return dib;
}

inline void SaveDib(const TestDib& dib, const AnsiString& name) {
  std::vector<uint32_t> px(dib.Bits(), dib.Bits() + dib.Width() * dib.Height());
  SavePng(name, dib.Width(), dib.Height(), px.data());
}

inline COLORREF Rgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c)); }

// A clock the test moves by hand.
struct FakeClock {
  DWORD now = 1000;
  explicit FakeClock(TSeamGuard&) {
    Seams().TickCount = [this] { return now; };
  }
};

}  // namespace kelnor::test
