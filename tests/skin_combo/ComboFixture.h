// The viewer-size combo box on a hidden test form, with an event log and
// helpers that send the mouse and keys as the window would.
#pragma once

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
