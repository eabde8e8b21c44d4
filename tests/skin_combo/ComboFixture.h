// The viewer-size combo box on a hidden test form, with an event log and
// helpers that send the mouse and keys as the window would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "skin/controls/SkinComboBox.h"
#include "tests/skin_controls/SkinControlsFixture.h"

namespace kelnor::test {

using Log = std::vector<std::string>;

inline const std::vector<const char*> kViewerSizes = {"480x320", "600x480", "720x600", "800x480",
                                                       "800x600", "1024x768", "1280x720"};

// A combo box that logs its events in order, Change included.
class LoggingCombo : public TskSkinComboBox {
 public:
  explicit LoggingCombo(TComponent* owner) : TskSkinComboBox(owner) {
    OnChange = TNotifyEvent([this](TObject*) { log.push_back("OnChange"); });
    OnClick = TNotifyEvent([this](TObject*) { log.push_back("OnClick"); });
    OnCloseUp = TNotifyEvent([this](TObject*) { log.push_back("OnCloseUp"); });
    OnDropDown = TNotifyEvent([this](TObject*) { log.push_back("OnDropDown"); });
  }
  void Change() override { log.push_back("Change"); }
  std::vector<std::string> log;
};

inline constexpr TColor kRowColor = static_cast<TColor>(RGB(230, 140, 30));
inline constexpr TColor kSelectedRowColor = static_cast<TColor>(RGB(40, 90, 200));

// The picture of the synthetic combo skin (100 x 100):
//   (0,0)-(60,20)   frame: navy border 2 wide, white inside, maroon button at (41,2)-(58,18)
//   (0,20)-(60,40)  active frame: green border
//   (0,40)-(30,56)  item (teal), (30,40)-(60,56) focused item (purple)
//   (60,0)-(77,48)  hot (yellow), pressed (lime) and disabled (gray) buttons
//   (80,0)-(97,48)  button record: normal (fuchsia), hot (aqua), pressed (blue)
//   (0,60)-(40,80)  the drop-down list's frame: navy border 2 wide, white inside
//   (40,60)-(100,76) its row, (40,76)-(100,92) its selected row: olive ends 4 wide
//                   around an orange (row) or a blue (selected) middle
inline TColor ComboPixel(int x, int y) {
  if (y >= 60 && y < 80 && x < 40) return (x < 2 || x >= 38 || y < 62 || y >= 78) ? clNavy : clWhite;
  if (y >= 60 && y < 92 && x >= 40) {
    if (x < 44 || x >= 96) return clOlive;
    return y < 76 ? kRowColor : kSelectedRowColor;
  }
  if (x < 60 && y < 40) {
    const int fy = y % 20;
    if (x < 2 || x >= 58 || fy < 2 || fy >= 18) return y < 20 ? clNavy : clGreen;
    if (x >= 41) return clMaroon;
    return clWhite;
  }
  if (x < 60 && y >= 40 && y < 56) return x < 30 ? clTeal : clPurple;
  if (x >= 60 && x < 77 && y < 48) return y < 16 ? clYellow : (y < 32 ? clLime : clGray);
  if (x >= 80 && x < 97 && y < 48) return y < 16 ? clFuchsia : (y < 32 ? clAqua : clBlue);
  return clSilver;
}

inline SkinDescription ComboSkinDescription() {
  SkinDescription d;
  d.ActivePicture("combo.bmp");
  d.Control("combobox", "combobox",
            {{"pictureindex", "0"}, {"skinrect", "0,0,60,20"}, {"lefttoppoint", "4,0"}, {"righttoppoint", "40,0"},
             {"clientrect", "2,2,40,18"}, {"activeskinrect", "0,20,60,40"}, {"itemrect", "0,40,30,56"},
             {"focusitemrect", "30,40,60,56"}, {"itemleftoffset", "2"}, {"itemrightoffset", "2"},
             {"itemtextrect", "2,0,28,16"}, {"fontcolor", "0"}, {"activefontcolor", "0"},
             {"focusfontcolor", "16777215"}, {"buttonrect", "41,2,58,18"}, {"activebuttonrect", "60,0,77,16"},
             {"downbuttonrect", "60,16,77,32"}, {"unenabledbuttonrect", "60,32,77,48"},
             {"listboxname", "droplist"}});
  d.Control("droplist", "listbox",
            {{"pictureindex", "0"}, {"skinrect", "0,60,40,80"}, {"lefttoppoint", "2,2"}, {"righttoppoint", "38,2"},
             {"leftbottompoint", "2,18"}, {"rightbottompoint", "38,18"}, {"clientrect", "2,2,38,18"},
             {"itemrect", "40,60,100,76"}, {"activeitemrect", "40,76,100,92"}, {"itemleftoffset", "4"},
             {"itemrightoffset", "4"}, {"itemtextrect", "4,0,56,16"}, {"fontcolor", "16777215"},
             {"activefontcolor", "65535"}});
  d.Control("combobutton", "button",
            {{"pictureindex", "0"}, {"skinrect", "80,0,97,16"}, {"activeskinrect", "80,16,97,32"},
             {"downskinrect", "80,32,97,48"}, {"lefttoppoint", "2,2"}, {"righttoppoint", "15,2"},
             {"leftbottompoint", "2,14"}, {"rightbottompoint", "15,14"}, {"clientrect", "2,2,15,14"},
             {"fontcolor", "0"}, {"activefontcolor", "0"}, {"downfontcolor", "16777215"}});
  return d;
}

class ComboSkin {
 public:
  ComboSkin() : files_(ComboSkinDescription().Text()) {
    files_.AddPicture("combo.bmp", 100, 100, ComboPixel);
    store_ = files_.Pack();
    data = new TskSkinData(nullptr);
    data->LoadPackedSkin(store_.get());
  }
  ~ComboSkin() { delete data; }
  TskSkinData* data;

 private:
  TestSkin files_;
  std::unique_ptr<TskCompressedStoredSkin> store_;
};

class ComboTest : public SkinControlsTest {
 protected:
  // The main window's box: 125 x 21, fixed style, no skin, free height.
  LoggingCombo* MakeViewerBox(int left = 20, int top = 20) {
    auto* c = new LoggingCombo(form);
    c->SetParent(form);
    c->SetStyle(spcbFixedStyle);
    c->SetUseSkinSize(false);
    c->SetBounds(left, top, 125, 21);
    for (const char* s : kViewerSizes) c->Items()->Add(s);
    c->SetItemIndex(1);
    c->log.clear();
    return c;
  }
  // The viewer sizes in a 100 x 20 box at (20, 20), item 1 chosen, in the skin data.
  LoggingCombo* MakeSkinnedBox(TskSkinData* data) {
    auto* c = new LoggingCombo(form);
    c->SetParent(form);
    c->SetBounds(20, 20, 100, 20);
    for (const char* s : kViewerSizes) c->Items()->Add(s);
    c->SetItemIndex(1);
    c->SetSkinData(data);
    return c;
  }
  static void Move(TControl* c, int x, int y, WPARAM keys = 0) {
    c->Perform(WM_MOUSEMOVE, keys, MAKELPARAM(x, y));
  }
  static void Press(TControl* c, int x, int y) { c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  static void Release(TControl* c, int x, int y) { c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  static void Key(TControl* c, WORD key) { c->Perform(WM_KEYDOWN, key, 0); }
  // Alt held: the context bit of the key data.
  static void AltKey(TControl* c, WORD key) { c->Perform(WM_SYSKEYDOWN, key, 1 << 29); }
  static void Wheel(TControl* c, int delta) { c->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0); }
  static void Type(TControl* c, char ch) { c->Perform(WM_CHAR, static_cast<unsigned char>(ch), 0); }
  // A point of the open list in the combo box's client coordinates: row of the inner list, x inside it.
  static POINT RowPoint(TskSkinCustomComboBox* c, int row) {
    TskListBox* inner = c->DropDownList()->ListBox();
    POINT p{10, row * inner->ItemHeight() + inner->ItemHeight() / 2};
    ClientToScreen(inner->Handle(), &p);
    ScreenToClient(c->Handle(), &p);
    return p;
  }
  static RECT ScreenRect(TWinControl* w) {
    RECT r;
    GetWindowRect(w->Handle(), &r);
    return r;
  }
};

}  // namespace kelnor::test
