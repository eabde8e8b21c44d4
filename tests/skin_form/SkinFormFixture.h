// A hidden test form with a skinned-form component, a synthetic menu skin
// made through the shared skin helper, a stepped clock, and painting of
// popup windows into a DIB.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"
#include "skin/form/SkinMenus.h"
#include "skin/form/SkinnedForm.h"
#include "tests/common/SkinFixture.h"
#include "tests/common/TestDib.h"

namespace kelnor::test {

// The menu skin's pictures: the popup frame (40 x 40: navy border 4 wide,
// cream inside) and the items picture (100 x 60):
//   (40,0)-(100,20)  item: silver ends 4 wide, white middle
//   (40,20)-(100,40) active item: maroon ends, orange middle
//   (40,40)-(100,44) divider: gray
//   (0,40)-(12,52)   check mark: lime on white (its transparent colour)
//   (12,44)-(40,60)  header strip: purple ends 3 wide, yellow middle
inline TColor MenuSkinPixel(int x, int y) {
  const TColor cream = RGB(255, 250, 220), orange = RGB(255, 160, 0);
  if (x < 40 && y < 40) return (x < 4 || x >= 36 || y < 4 || y >= 36) ? clNavy : cream;
  if (x >= 40 && y < 20) return (x < 44 || x >= 96) ? clSilver : clWhite;
  if (x >= 40 && y < 40) return (x < 44 || x >= 96) ? clMaroon : orange;
  if (x >= 40 && y < 44) return clGray;
  if (x < 12 && y >= 40 && y < 52) return (y == 51 || x == 0) ? clWhite : clLime;
  if (x >= 12 && y >= 44) return (x < 15 || x >= 37) ? clPurple : clYellow;
  return clWhite;
}

// A form frame picture (200 x 120): navy caption above y 25, teal borders
// 5 wide, cream client.
inline TColor FormFramePixel(int x, int y) {
  if (y < 25) return clNavy;
  if (x < 5 || x >= 195 || y >= 115) return clTeal;
  return RGB(255, 250, 220);
}

// The plain form frame's corners, client and caption in a description.
inline SkinDescription& PlainFrameGeometry(SkinDescription& d) {
  return d.FormInfo("lefttoppoint", "10,25")
      .FormInfo("righttoppoint", "190,25")
      .FormInfo("leftbottompoint", "10,115")
      .FormInfo("rightbottompoint", "190,115")
      .FormInfo("clientrect", "5,25,195,115")
      .FormInfo("captionrect", "5,3,195,23");
}

// A caption-button parts picture (100 x 20) in bands 20 wide: red, lime,
// blue, yellow, silver.
inline TColor ButtonBandsPixel(int x, int) {
  const TColor looks[] = {clRed, clLime, clBlue, clYellow, clSilver};
  return looks[x / 20];
}

// What the screen shows in r (screen coordinates), saved as a PNG.
inline void SaveScreenPng(const AnsiString& path, const RECT& r) {
  GdiFlush();
  TestDib dib(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(dib.Dc(), 0, 0, dib.Width(), dib.Height(), screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  GdiFlush();
  std::vector<uint32_t> px(dib.Bits(), dib.Bits() + dib.Width() * dib.Height());
  SavePng(path, dib.Width(), dib.Height(), px.data());
}

inline SkinDescription MenuSkinDescription() {
  SkinDescription d;
  d.ActivePicture("menu.bmp").ActivePicture("frame.bmp");
  d.Section("POPUPWINDOW", {{"windowpictureindex", "1"}, {"lefttoppoint", "4,4"}, {"righttoppoint", "36,4"},
                            {"leftbottompoint", "4,36"}, {"rightbottompoint", "36,36"}, {"itemsrect", "4,4,36,36"},
                            {"scrollmarkercolor", "8421504"}, {"scrollmarkeractivecolor", "255"}});
  d.Object("MENUITEM", "menuitem",
           {{"activepictureindex", "0"}, {"skinrect", "40,0,100,20"}, {"activeskinrect", "40,20,100,40"},
            {"dividerrect", "40,40,100,44"}, {"itemleftoffset", "4"}, {"itemrightoffset", "4"},
            {"textrect", "4,0,56,20"}, {"fontname", "Arial"}, {"fontheight", "14"}, {"fontcolor", "0"},
            {"activefontcolor", "16777215"}, {"unenabledfontcolor", "8421504"}, {"checkimagerect", "0,40,12,52"}});
  return d;
}

class MenuSkin {
 public:
  explicit MenuSkin(const SkinDescription& d = MenuSkinDescription()) : files_(d.Text()) {
    files_.AddPicture("menu.bmp", 100, 60, MenuSkinPixel);
    files_.AddPicture("frame.bmp", 40, 40, MenuSkinPixel);
    store_ = files_.Pack();
    data = new TskSkinData(nullptr);
    data->LoadPackedSkin(store_.get());
  }
  ~MenuSkin() { delete data; }
  // The packed skin, to load into another skin data.
  TskCompressedStoredSkin* Store() const { return store_.get(); }
  TskSkinData* data;

 private:
  TestSkin files_;
  std::unique_ptr<TskCompressedStoredSkin> store_;
};

// A control that records the menu messages it receives, in order, into a log.
class TRecordingControl : public TCustomControl {
 public:
  explicit TRecordingControl(TComponent* owner, std::vector<AnsiString>* log) : TCustomControl(owner), log_(log) {}

 protected:
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_CLOSESKINMENU) log_->push_back("1228");
    if (m.Msg == WM_AFTERDISPATCH) log_->push_back("1229");
    TCustomControl::WndProc(m);
  }

 private:
  std::vector<AnsiString>* log_;
};

class SkinFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    form = new TForm(nullptr);
    form->SetBounds(100, 100, 400, 300);
    form->HandleNeeded();
    skinForm = new TskSkinnedForm(form);
    Seams().TickCount = [this] { return now; };
  }
  void TearDown() override {
    delete form;
    Application->ProcessMessages();
    Application->SetTerminated(false);
  }
  TskSkinMenu* Chain() const { return skinForm->SkinMenu(); }
  LRESULT Send(UINT msg, WPARAM w, LPARAM l) { return SendMessage(form->Handle(), msg, w, l); }
  // A point of the form's window (frame included) as the screen point a
  // mouse message carries.
  LPARAM FramePoint(int x, int y) const {
    RECT w;
    GetWindowRect(form->Handle(), &w);
    return MAKELPARAM(w.left + x, w.top + y);
  }
  // Moves the stepped clock on and lets the timer fire when it is due.
  bool Step(TskClockTimer* timer, DWORD ms) {
    now += ms;
    return timer->Poll();
  }
  POINT Centre(TskSkinPopupWindow* w, int index) const {
    const RECT& r = w->Item(index)->ObjectRect;
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  TSeamGuard seams;
  DWORD now = 100000;
  TForm* form = nullptr;
  TskSkinnedForm* skinForm = nullptr;
};

// Code that runs when a message posted now arrives: a message waiting
// while a menu fades in, which may close the menu or free what shows it.
// It goes to a message-only window of its own, which nothing it does can
// free.
class TPostedCall {
 public:
  explicit TPostedCall(std::function<void()> call) : call_(std::move(call)) {
    wnd_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowSubclass(wnd_, &Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    PostMessageA(wnd_, kMessage, 0, 0);
  }
  ~TPostedCall() {
    RemoveWindowSubclass(wnd_, &Proc, 1);
    DestroyWindow(wnd_);
  }
  TPostedCall(const TPostedCall&) = delete;
  TPostedCall& operator=(const TPostedCall&) = delete;
  bool Ran() const { return ran_; }

 private:
  static constexpr UINT kMessage = WM_APP + 41;
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TPostedCall*>(data);
    if (m != kMessage) return DefSubclassProc(w, m, wp, lp);
    self->ran_ = true;
    self->call_();
    return 0;
  }
  std::function<void()> call_;
  HWND wnd_ = nullptr;
  bool ran_ = false;
};

// The visible top-level windows of this thread made by a class of ours.
inline int VisibleWindowsOfClass(const char* className) {
  struct Search {
    std::string name;
    int count = 0;
  } search{std::string("Kelnor") + className};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM p) -> BOOL {
        auto* s = reinterpret_cast<Search*>(p);
        char name[128] = {};
        GetClassNameA(w, name, sizeof name);
        // A form's window class is its Unicode one, named after the ANSI name.
        const std::string cls(name);
        if (IsWindowVisible(w) && s->name == cls.substr(0, cls.find('.'))) ++s->count;
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.count;
}

inline TMenuItem* AddItem(TMenuItem* parent, const AnsiString& caption, bool enabled = true) {
  auto* item = new TMenuItem(parent);
  item->SetCaption(caption);
  item->SetEnabled(enabled);
  parent->Add(item);
  return item;
}

// The open windows of a chain painted where they lie on the screen, in a
// picture of the area they cover (a white background).
inline std::unique_ptr<TestDib> PaintChain(TskSkinMenu* chain, AnsiString path) {
  RECT all{};
  for (int i = 0; i < chain->WindowCount(); ++i) {
    auto* w = chain->Window(i);
    RECT r{w->PopupPos.x, w->PopupPos.y, w->PopupPos.x + w->Width(), w->PopupPos.y + w->Height()};
    if (i == 0) all = r; else UnionRect(&all, &all, &r);
  }
  auto dib = std::make_unique<TestDib>(all.right - all.left, all.bottom - all.top);
  PatBlt(dib->Dc(), 0, 0, dib->Width(), dib->Height(), WHITENESS);
  for (int i = 0; i < chain->WindowCount(); ++i) {
    auto* w = chain->Window(i);
    SetViewportOrgEx(dib->Dc(), w->PopupPos.x - all.left, w->PopupPos.y - all.top, nullptr);
    w->DrawWindow(dib->Dc());
  }
  SetViewportOrgEx(dib->Dc(), 0, 0, nullptr);
  GdiFlush();
  std::vector<uint32_t> px(dib->Bits(), dib->Bits() + dib->Width() * dib->Height());
  SavePng(path, dib->Width(), dib->Height(), px.data());
  return dib;
}

}  // namespace kelnor::test
