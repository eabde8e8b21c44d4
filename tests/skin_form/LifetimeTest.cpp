// Lifetimes by construction. Each kind of skinned window that keeps a
// caller's objects (a popup menu with a submenu, an images menu, a hint,
// the main menu bar, the MDI tabs bar) is opened with real input through the message loop;
// then each object it shows or draws with is freed, one at a time, at each
// point where a caller's code runs while it is open (its close handler, a
// click or show handler, a posted message, a timer of the message loop, a
// draw handler), and the next real key, click and paint are driven. The
// skinned form's own handlers (caption and object paints, maximize, skin
// change) free the component or its form the same way. The heap-checked
// runs (test_skin_form_lifetime_*_heap) show any read of what went; the
// planted case, run by itself under the heap check, shows that such a read
// is seen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/ui/ImgList.h"
#include "skin/controls/SkinCtrls.h"
#include "skin/form/SkinHint.h"
#include "skin/form/SkinImagesMenu.h"
#include "skin/form/SkinMDITabsBar.h"
#include "skin/form/SkinMainMenuBar.h"
#include "skin/form/SkinObjects.h"
#include "tests/common/Lifetimes.h"
#include "tests/common/RealInput.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

// Where a caller's code runs: the window's close handler, a click handler
// (or the hint's show handler, the bar's item handlers), a message posted
// while the window is open, a timer of the message loop, a draw handler
// during the paint that real input brings.
enum class LtPoint { Close, Click, Posted, Timer, Draw };

const char* LtPointName(LtPoint p) {
  switch (p) {
    case LtPoint::Close: return "close";
    case LtPoint::Click: return "click";
    case LtPoint::Posted: return "posted";
    case LtPoint::Timer: return "timer";
    case LtPoint::Draw: return "draw";
  }
  return "?";
}

struct LtCase {
  const char* kind;    // "popup", "images", "hint", "bar"
  const char* object;  // what is freed
  LtPoint point;
};

std::string LtCaseName(const ::testing::TestParamInfo<LtCase>& info) {
  return std::string(info.param.kind) + "_" + info.param.object + "_" + LtPointName(info.param.point);
}

// A timer of the message loop that runs code once, on a message-only
// window of its own.
class LtLoopTimer {
 public:
  explicit LtLoopTimer(std::function<void()> call) : call_(std::move(call)) {
    wnd_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(wnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetTimer(wnd_, 1, 1, &Tick);
  }
  ~LtLoopTimer() {
    KillTimer(wnd_, 1);
    DestroyWindow(wnd_);
  }
  LtLoopTimer(const LtLoopTimer&) = delete;
  LtLoopTimer& operator=(const LtLoopTimer&) = delete;
  bool Ran() const { return ran_; }

 private:
  static void CALLBACK Tick(HWND w, UINT, UINT_PTR id, DWORD) {
    KillTimer(w, id);
    auto* self = reinterpret_cast<LtLoopTimer*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    if (!self || self->ran_) return;
    self->ran_ = true;
    self->call_();
  }
  std::function<void()> call_;
  HWND wnd_ = nullptr;
  bool ran_ = false;
};

// A control that runs code when the left button is released over it: a
// button that opens a menu.
class LtOpener : public TCustomControl {
 public:
  LtOpener(TComponent* owner, std::function<void(LtOpener*)> open) : TCustomControl(owner), open_(std::move(open)) {}

 protected:
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override {
    TCustomControl::MouseUp(button, shift, x, y);
    if (button == mbLeft && open_) open_(this);
  }

 private:
  std::function<void(LtOpener*)> open_;
};

// Long captions: their letters live in blocks of their own, so that a
// read of a freed item's caption reads freed memory.
const char* const kLtFirst = "Eerste keuze met een lange naam";
const char* const kLtMore = "Meer keuzes met een lange naam";
const char* const kLtDeep = "Diepe keuze met een lange naam";

SkinDescription LtHintSkin() {
  SkinDescription d;
  d.ActivePicture("hint.bmp");
  d.Section("HINTWINDOW", {{"windowpictureindex", "0"}, {"lefttoppoint", "3,3"}, {"righttoppoint", "27,3"},
                           {"leftbottompoint", "3,17"}, {"rightbottompoint", "27,17"}, {"clientrect", "3,3,27,17"},
                           {"fontname", "Arial"}, {"fontheight", "14"}, {"fontcolor", "128"}});
  return d;
}

class LtHintSkin_ {
 public:
  LtHintSkin_() : files_(LtHintSkin().Text()) {
    files_.AddPicture("hint.bmp", 30, 20,
                      [](int x, int y) { return (x < 3 || x >= 27 || y < 3 || y >= 17) ? clTeal : clYellow; });
    store_ = files_.Pack();
    data = new TskSkinData(nullptr);
    data->LoadPackedSkin(store_.get());
  }
  ~LtHintSkin_() { delete data; }
  TskCompressedStoredSkin* Store() const { return store_.get(); }
  TskSkinData* data;

 private:
  TestSkin files_;
  std::unique_ptr<TskCompressedStoredSkin> store_;
};

class LifetimeTest : public SkinFormTest, public ::testing::WithParamInterface<LtCase> {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    Application->SetMainForm(form);
    savedHintClass_ = Application->HintWindowClass();
    images = new TImageList(form);
    images->SetWidth(16);
    images->SetHeight(16);
    auto strip = MakePicture(32, 16, [](int x, int) { return x < 16 ? clRed : clBlue; });
    images->Add(strip.get(), nullptr);
    menuSkin = std::make_unique<MenuSkin>();
  }
  void TearDown() override {
    posted_.reset();
    timer_.reset();
    ParkPointer();
    if (form) Application->SetMainForm(nullptr);
    SkinFormTest::TearDown();
    menuSkin.reset();
    hintSkin.reset();
    Application->SetHintWindowClass(savedHintClass_);
    Application->OnShowHint = TShowHintEvent();
  }

  // Frees what the case names, once.
  void Free() {
    if (freed) return;
    freed = true;
    const std::string what = GetParam().object;
    if (what == "form") {
      delete form;
      form = nullptr;
      skinForm = nullptr;
      images = nullptr;
      popup = nullptr;
      imagesMenu = nullptr;
      hint = nullptr;
      bar = nullptr;
      mainMenu = nullptr;
    } else if (what == "item") {
      delete deep;
      deep = nullptr;
    } else if (what == "parent") {
      delete more;
      more = deep = nullptr;
    } else if (what == "menu") {
      if (popup) delete popup;
      if (imagesMenu) delete imagesMenu;
      popup = nullptr;
      imagesMenu = nullptr;
    } else if (what == "items") {
      if (imagesMenu) imagesMenu->ImagesItems()->Clear();
    } else if (what == "images") {
      delete images;
      images = nullptr;
    } else if (what == "skin") {
      menuSkin.reset();
      hintSkin.reset();
    } else if (what == "reskin") {
      MenuSkin other;
      if (menuSkin) menuSkin->data->LoadPackedSkin(other.Store());
      LtHintSkin_ otherHint;
      if (hintSkin) hintSkin->data->LoadPackedSkin(otherHint.Store());
    } else if (what == "opener") {
      delete opener;
      opener = nullptr;
    } else if (what == "hint") {
      delete hint;
      hint = nullptr;
    } else if (what == "control") {
      delete hinted;
      hinted = nullptr;
    } else if (what == "heading") {
      delete heading;
      heading = nullptr;
    } else if (what == "mainmenu") {
      delete mainMenu;
      mainMenu = nullptr;
      heading = nullptr;
    } else {
      ADD_FAILURE() << "unknown object " << what;
    }
  }
  // While the window is open: the free armed for a posted message or a
  // timer, and run.
  void FreeWhileOpen() {
    const LtPoint p = GetParam().point;
    if (p == LtPoint::Posted) {
      posted_ = std::make_unique<TPostedCall>([this] { Free(); });
      EXPECT_TRUE(PumpUntil([this] { return posted_->Ran(); }));
    } else if (p == LtPoint::Timer) {
      timer_ = std::make_unique<LtLoopTimer>([this] { Free(); });
      EXPECT_TRUE(PumpUntil([this] { return timer_->Ran(); }));
    }
  }
  POINT ScreenOf(TControl* c, POINT p) { return c->ClientToScreen(p); }
  POINT CentreOf(TControl* c) { return ScreenOf(c, POINT{c->Width() / 2, c->Height() / 2}); }
  POINT ItemPoint(TskSkinPopupWindow* w, int index) {
    const POINT p = Centre(w, index);
    return POINT{w->PopupPos.x + p.x, w->PopupPos.y + p.y};
  }
  // A click on a window's point once the window lies there (a loaded
  // machine shows it a moment later), or once the case is done.
  void ClickOn(HWND w, POINT at) {
    PumpUntil([&] { return freed || WindowFromPoint(at) == w; });
    if (!freed) ClickAt(at);
  }

  void RunPopupMenu();
  void RunImagesMenu();
  void RunHint();
  void RunBar();

  bool freed = false;
  TImageList* images = nullptr;
  std::unique_ptr<MenuSkin> menuSkin;
  std::unique_ptr<LtHintSkin_> hintSkin;
  LtOpener* opener = nullptr;
  TskSkinPopupMenu* popup = nullptr;
  TMenuItem* more = nullptr;
  TMenuItem* deep = nullptr;
  TskSkinImagesMenu* imagesMenu = nullptr;
  TskSkinHint* hint = nullptr;
  TskSkinControl* hinted = nullptr;
  TMainMenu* mainMenu = nullptr;
  TMenuItem* heading = nullptr;
  TskSkinMainMenuBar* bar = nullptr;

 private:
  TClass savedHintClass_ = nullptr;
  std::unique_ptr<TPostedCall> posted_;
  std::unique_ptr<LtLoopTimer> timer_;
};

// A popup menu with images and a submenu, opened by a click on a button,
// its submenu by a click on its item; the item chosen is the submenu's.
void LifetimeTest::RunPopupMenu() {
  const LtPoint point = GetParam().point;
  popup = new TskSkinPopupMenu(form);
  popup->SetImages(images);
  popup->SetSkinData(menuSkin->data);
  AddItem(popup->Items(), kLtFirst)->SetImageIndex(0);
  more = AddItem(popup->Items(), kLtMore);
  deep = AddItem(more, kLtDeep);
  deep->SetImageIndex(1);
  if (point == LtPoint::Close) popup->OnMenuClose = TNotifyEvent([this](TObject*) { Free(); });
  if (point == LtPoint::Click) deep->OnClick = TNotifyEvent([this](TObject*) { Free(); });
  opener = new LtOpener(form, [this](LtOpener* o) {
    if (!popup) return;
    const POINT tl = o->ClientToScreen(POINT{0, 0});
    popup->PopupFromButton(o, RECT{tl.x, tl.y, tl.x + o->Width(), tl.y + o->Height()}, false);
  });
  opener->SetParent(form);
  opener->SetBounds(20, 40, 100, 24);
  ShowInFront(form);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
  POINT deepAt{};
  // A loaded machine may close the menu with a late activation before the
  // click reaches it: the menu is opened again then (a few times at most).
  for (int attempt = 0; attempt < 8 && !freed; ++attempt) {
    PumpInput();
    ClickAt(CentreOf(opener));
    if (!PumpUntil([&] { return freed || (skinForm && Chain()->WindowCount() >= 1); }) || freed) continue;
    ClickOn(Chain()->Window(0)->Handle(), ItemPoint(Chain()->Window(0), 1));
    if (!PumpUntil([&] { return freed || (skinForm && Chain()->WindowCount() >= 2); }) || freed) continue;
    deepAt = ItemPoint(Chain()->Window(1), 0);
    if (point == LtPoint::Posted || point == LtPoint::Timer) {
      FreeWhileOpen();
      break;
    }
    ClickOn(Chain()->Window(1)->Handle(), deepAt);
    PumpUntil([&] { return freed || !skinForm || Chain()->WindowCount() == 0; });
  }
  ASSERT_TRUE(freed) << "the object was never freed while the menu was open";
  // The next key, click and paint.
  TapKey(VK_DOWN);
  PaintThreadWindows();
  if (deepAt.x || deepAt.y) ClickAt(deepAt);
  TapKey(VK_ESCAPE);
  PaintThreadWindows();
  EXPECT_TRUE(PumpUntil([] { return VisibleWindowsOfClass("TskSkinPopupWindow") == 0; }));
  if (skinForm) {
    EXPECT_EQ(Chain()->PendingReleaseCount(), 0);
  }
}

// An images menu with three cells, opened by a click on a button, a cell
// chosen by a click.
void LifetimeTest::RunImagesMenu() {
  const LtPoint point = GetParam().point;
  imagesMenu = new TskSkinImagesMenu(form);
  imagesMenu->SetImages(images);
  imagesMenu->SetSkinData(menuSkin->data);
  hint = new TskSkinHint(form);
  imagesMenu->SetSkinHint(hint);
  for (int i = 0; i < 3; ++i) {
    TskImagesMenuItem* cell = imagesMenu->ImagesItems()->Add();
    cell->ImageIndex = i % 2;
    cell->Hint = L"Een vakje met een lange hint";
    if (point == LtPoint::Click) cell->OnClick = TNotifyEvent([this](TObject*) { Free(); });
  }
  if (point == LtPoint::Close) imagesMenu->OnMenuClose = TNotifyEvent([this](TObject*) { Free(); });
  imagesMenu->OnItemClick = TNotifyEvent([](TObject*) {});
  imagesMenu->OnChange = TNotifyEvent([](TObject*) {});
  opener = new LtOpener(form, [this](LtOpener* o) {
    if (!imagesMenu) return;
    const POINT tl = o->ClientToScreen(POINT{0, 0});
    imagesMenu->PopupFromRect(RECT{tl.x, tl.y, tl.x + o->Width(), tl.y + o->Height()});
  });
  opener->SetParent(form);
  opener->SetBounds(20, 40, 100, 24);
  ShowInFront(form);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
  POINT cellAt{};
  for (int attempt = 0; attempt < 8 && !freed; ++attempt) {
    PumpInput();
    ClickAt(CentreOf(opener));
    if (!PumpUntil([&] { return freed || (imagesMenu && imagesMenu->Window()); }) || freed) continue;
    TskSkinImagesMenuPopupWindow* w = imagesMenu->Window();
    const RECT& r = imagesMenu->ImagesItems()->Items(1)->ItemRect;
    cellAt = w->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    if (point == LtPoint::Posted || point == LtPoint::Timer) {
      // The cell hot under the pointer first, its hint on its way.
      MoveMouseTo(cellAt);
      FreeWhileOpen();
      break;
    }
    ClickOn(w->Handle(), cellAt);
    PumpUntil([&] { return freed || !imagesMenu || !imagesMenu->Window(); });
  }
  ASSERT_TRUE(freed) << "the object was never freed while the menu was open";
  TapKey(VK_RIGHT);
  PaintThreadWindows();
  if (cellAt.x || cellAt.y) MoveMouseTo(POINT{cellAt.x + 3, cellAt.y});
  TapKey(VK_RETURN);
  TapKey(VK_ESCAPE);
  if (cellAt.x || cellAt.y) ClickAt(cellAt);
  TapKey(VK_ESCAPE);
  PaintThreadWindows();
  EXPECT_TRUE(PumpUntil([] { return VisibleWindowsOfClass("TskSkinImagesMenuPopupWindow") == 0; }));
  if (imagesMenu) {
    EXPECT_EQ(imagesMenu->PendingReleaseCount(), 0);
  }
}

// A skinned control's titled hint with a picture, shown by the pointer
// resting on the control.
void LifetimeTest::RunHint() {
  const LtPoint point = GetParam().point;
  hintSkin = std::make_unique<LtHintSkin_>();
  hint = new TskSkinHint(form);
  hint->SetSkinData(hintSkin->data);
  Application->SetHintPause(50);
  Application->SetHintHidePause(60000);
  if (point == LtPoint::Click) hint->OnShowHint = [this](AnsiString&, bool&, THintInfo&) { Free(); };
  hinted = new TskSkinControl(form);
  hinted->SetParent(form);
  hinted->SetBounds(20, 40, 120, 40);
  hinted->SetHint(WideString(L"Een hint met een lange tekst"));
  hinted->SetHintTitle(WideString(L"Een titel"));
  hinted->SetHintImageList(images);
  hinted->SetHintImageIndex(1);
  hinted->SetShowHint(true);
  ShowInFront(form);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
  const POINT at = CentreOf(hinted);
  for (int attempt = 0; attempt < 8 && !freed; ++attempt) {
    ParkPointer();
    MoveMouseTo(at);
    MoveMouseTo(POINT{at.x + 1, at.y});
    if (!PumpUntil([&] { return freed || VisibleWindowsOfClass("TskSkinHintWindow") > 0; }) || freed) continue;
    FreeWhileOpen();
  }
  ASSERT_TRUE(freed) << "the object was never freed while the hint showed";
  PaintThreadWindows();
  MoveMouseTo(POINT{at.x + 3, at.y + 2});
  PaintThreadWindows();
  if (hinted) MoveMouseTo(at);
  PaintThreadWindows();
  ParkPointer();
  PaintThreadWindows();
}

// The main menu bar: a click on a heading opens its menu; its handlers for
// the item entered and the item clicked are the click points.
void LifetimeTest::RunBar() {
  const LtPoint point = GetParam().point;
  mainMenu = new TMainMenu(form);
  TMenuItem* file = AddItem(mainMenu->Items(), "&Bestand");
  AddItem(file, kLtFirst);
  heading = AddItem(mainMenu->Items(), "&Recent");
  AddItem(heading, kLtDeep);
  AddItem(mainMenu->Items(), "&Help");
  skinForm->SetMenusSkinData(menuSkin->data);
  bar = new TskSkinMainMenuBar(form);
  bar->SetParent(form);
  bar->SetSkinnedForm(skinForm);
  bar->SetMainMenu(mainMenu);
  if (point == LtPoint::Close) bar->OnItemMouseEnter = [this](TMenuItem*) { Free(); };
  if (point == LtPoint::Click) bar->OnMainMenuItemClick = [this](const AnsiString&) { Free(); };
  ShowInFront(form);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
  auto headingAt = [&](int i) {
    const RECT& r = bar->Items()[static_cast<size_t>(i)]->ObjectRect;
    return bar->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
  ASSERT_TRUE(PumpUntil([&] { return bar->Items().size() == 3 && bar->Items()[1]->ObjectRect.right > 0; }));
  const POINT recentAt = headingAt(1), fileAt = headingAt(0);
  for (int attempt = 0; attempt < 8 && !freed; ++attempt) {
    PumpInput();
    ClickAt(recentAt);
    if (!PumpUntil([&] { return freed || (skinForm && Chain()->WindowCount() >= 1); }) || freed) continue;
    FreeWhileOpen();
  }
  ASSERT_TRUE(freed) << "the object was never freed while the bar's menu was open";
  PaintThreadWindows();
  for (POINT p : {fileAt, recentAt}) {
    MoveMouseTo(p);
    if (bar) Step(bar->HoverTimer(), 60);
    PaintThreadWindows();
  }
  ClickAt(fileAt);
  TapKey(VK_RIGHT);
  TapKey(VK_ESCAPE);
  TapKey(VK_ESCAPE);
  PaintThreadWindows();
  EXPECT_TRUE(PumpUntil([] { return VisibleWindowsOfClass("TskSkinPopupWindow") == 0; }));
  if (bar) {
    EXPECT_EQ(bar->RetiredCount(), 0);
  }
}

TEST_P(LifetimeTest, FreedAtEachPointLeavesNothingReadAfterwards) {
  KELNOR_LIFETIME_ONLY_UNDER_HEAP_CHECK();
  const std::string kind = GetParam().kind;
  if (kind == "popup") RunPopupMenu();
  if (kind == "images") RunImagesMenu();
  if (kind == "hint") RunHint();
  if (kind == "bar") RunBar();
}

std::vector<LtCase> LtCases() {
  const std::vector<LtPoint> all{LtPoint::Close, LtPoint::Click, LtPoint::Posted, LtPoint::Timer};
  std::vector<LtCase> cases;
  auto add = [&](const char* kind, std::initializer_list<const char*> objects, const std::vector<LtPoint>& points) {
    for (const char* o : objects)
      for (LtPoint p : points) cases.push_back(LtCase{kind, o, p});
  };
  add("popup", {"item", "parent", "menu", "images", "skin", "reskin", "opener", "form"}, all);
  add("images", {"menu", "items", "images", "skin", "reskin", "hint", "opener", "form"}, all);
  // The hint's show handler stands for its click point; it has no close.
  add("hint", {"images", "skin", "reskin", "hint", "control", "form"},
      std::vector<LtPoint>{LtPoint::Click, LtPoint::Posted, LtPoint::Timer});
  // The bar's item-enter handler stands for its close point, its item
  // click handler for its click point.
  add("bar", {"heading", "mainmenu", "skin", "reskin", "form"}, all);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, LifetimeTest, ::testing::ValuesIn(LtCases()), LtCaseName);

// The tabs bar of a skinned MDI main form with two skinned children: a
// click on a tab shows its child; the handlers for the tab entered and the
// tab pressed are its close and click points.
class LifetimeTabsTest : public ::testing::TestWithParam<LtCase> {
 protected:
  void SetUp() override {
    InitForms();
    Application->Initialize();
    Application->SetTerminated(false);
    main = new TForm(nullptr);
    main->SetFormStyle(fsMDIForm);
    main->SetBounds(40, 40, 640, 420);
    savedMain_ = Application->MainForm();
    Application->SetMainForm(main);
    mainSkin = new TskSkinnedForm(main);
    tabs = new TskSkinMDITabsBar(main);
    tabs->SetParent(main);
    tabs->SetAlign(alTop);
    tabs->SetSkinnedForm(mainSkin);
    ShowInFront(main);
    for (const char* name : {"Eerste", "Tweede"}) {
      auto* child = new TForm(main);
      child->SetName(name);
      child->SetFormStyle(fsMDIChild);
      child->SetCaption(AnsiString(name) + " venster met een lange naam");
      child->SetBounds(10, 10, 260, 160);
      new TskSkinnedForm(child);
      child->Show();
      Application->ProcessMessages();
      children.push_back(child);
    }
  }
  void TearDown() override {
    posted_.reset();
    timer_.reset();
    ParkPointer();
    Application->SetMainForm(savedMain_);
    delete main;
    Application->ProcessMessages();
    Application->SetTerminated(false);
  }
  void Free() {
    if (freed) return;
    freed = true;
    const std::string what = GetParam().object;
    if (what == "child") {
      delete children[1];
    } else if (what == "other") {
      delete children[0];
    } else if (what == "tabs") {
      delete tabs;
      tabs = nullptr;
    } else if (what == "form") {
      delete main;
      main = nullptr;
      tabs = nullptr;
    } else {
      ADD_FAILURE() << "unknown object " << what;
    }
  }
  POINT TabPoint(int i) {
    const RECT& r = tabs->Tab(i)->TabRect;
    return tabs->ClientToScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  bool freed = false;
  // Set once the case's input starts: the first paints free nothing.
  bool armed = false;
  TForm* main = nullptr;
  TskSkinnedForm* mainSkin = nullptr;
  TskSkinMDITabsBar* tabs = nullptr;
  std::vector<TForm*> children;
  std::unique_ptr<TPostedCall> posted_;
  std::unique_ptr<LtLoopTimer> timer_;

 private:
  TCustomForm* savedMain_ = nullptr;
};

TEST_P(LifetimeTabsTest, FreedAtEachPointLeavesNothingReadAfterwards) {
  KELNOR_LIFETIME_ONLY_UNDER_HEAP_CHECK();
  const LtPoint point = GetParam().point;
  if (point == LtPoint::Close) tabs->OnTabMouseEnter = [this](TskMDITab*) { Free(); };
  if (point == LtPoint::Click) tabs->OnTabMouseDown = [this](TMouseButton, TShiftState, TskMDITab*) { Free(); };
  if (point == LtPoint::Draw)
    tabs->OnTabGetDrawParamsEvent = [this](TskMDITab*, TCanvas*) {
      if (armed) Free();
    };
  ASSERT_TRUE(PumpUntil([&] {
    RedrawWindow(tabs->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return tabs->TabCount() == 2 && tabs->Tab(1)->IsShown && tabs->Tab(1)->TabRect.right > 0;
  }));
  const POINT first = TabPoint(0), second = TabPoint(1);
  armed = true;
  for (int attempt = 0; attempt < 8 && !freed; ++attempt) {
    ParkPointer();
    MoveMouseTo(first);
    ClickAt(second);
    if (point == LtPoint::Posted) {
      posted_ = std::make_unique<TPostedCall>([this] { Free(); });
      EXPECT_TRUE(PumpUntil([this] { return posted_->Ran(); }));
    } else if (point == LtPoint::Timer) {
      timer_ = std::make_unique<LtLoopTimer>([this] { Free(); });
      EXPECT_TRUE(PumpUntil([this] { return timer_->Ran(); }));
    }
    PumpUntil([&] { return freed; });
  }
  ASSERT_TRUE(freed) << "the object was never freed while the tabs took input";
  // The next moves, clicks and paint over where the tabs were.
  for (POINT p : {first, second, first}) {
    ClickAt(p);
    PaintThreadWindows();
  }
  ParkPointer();
  PaintThreadWindows();
  if (tabs) {
    EXPECT_EQ(tabs->RetiredTabCount(), 0);
  }
}

std::vector<LtCase> LtTabCases() {
  std::vector<LtCase> cases;
  for (const char* o : {"child", "other", "tabs", "form"})
    for (LtPoint p : {LtPoint::Close, LtPoint::Click, LtPoint::Posted, LtPoint::Timer, LtPoint::Draw})
      cases.push_back(LtCase{"tabs", o, p});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, LifetimeTabsTest, ::testing::ValuesIn(LtTabCases()), LtCaseName);

// A skinned frame with its caption, a user's object in the caption and the
// caption buttons (the plain form frame; parts: close red / lime, maximize
// blue / yellow).
class LtFrameSkin : public PackedTestSkin {
 public:
  explicit LtFrameSkin(TColor caption = clNavy) {
    SkinDescription d;
    d.Picture("picture", "frame.bmp").ActivePicture("parts.bmp");
    PlainFrameGeometry(d).FormInfo("buttonsoffset", "2").FormInfo("borderwidth", "3");
    for (const auto& [name, command, normal, active] :
         {std::tuple{"closebutton", "cmclose", "0,0,20,20", "20,0,40,20"},
          std::tuple{"maxbutton", "cmmaximize", "40,0,60,20", "60,0,80,20"}})
      d.Object(name, "stdbutton",
               {{"command", command},
                {"activepictureindex", "0"},
                {"skinrect", normal},
                {"activeskinrect", active},
                {"skinrectinapicture", "1"}});
    d.Object("caption", "caption",
             {{"skinrect", "5,3,120,23"},
              {"textrect", "4,0,110,20"},
              {"defaultcaption", "1"},
              {"fontname", "Arial"},
              {"fontheight", "14"},
              {"fontcolor", "12632256"},
              {"activefontcolor", "16777215"}});
    d.Object("spot", "userobject", {{"skinrect", "125,5,145,20"}});
    TestSkin& files = Write(d);
    files.AddPicture("frame.bmp", 200, 120, [caption](int x, int y) {
      const TColor c = FormFramePixel(x, y);
      return c == clNavy ? caption : c;
    });
    files.AddPicture("parts.bmp", 100, 20, ButtonBandsPixel);
    Load();
  }
};

// The skinned form's own handlers: the caption's paint (skinned and
// plain frames) and a user's object's paint, brought by a click on another
// window, which takes the activation from the form and repaints its frame;
// the maximize handler, brought by a click on the maximize button; the
// skin-data handler, brought by a click on a button that changes the skin.
// Each frees the component or its form.
class LifetimeFrameTest : public SkinFormTest, public ::testing::WithParamInterface<LtCase> {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    form->SetBounds(60, 60, 400, 300);
  }
  void TearDown() override {
    ParkPointer();
    delete other;
    SkinFormTest::TearDown();
  }
  void Free() {
    if (freed) return;
    freed = true;
    const std::string what = GetParam().object;
    if (what == "component") {
      delete skinForm;
    } else if (what == "form") {
      delete form;
      form = nullptr;
    } else {
      ADD_FAILURE() << "unknown object " << what;
    }
    skinForm = nullptr;
  }
  // The frame point's screen point.
  POINT FrameScreen(POINT p) const {
    RECT w;
    GetWindowRect(form->Handle(), &w);
    return POINT{w.left + p.x, w.top + p.y};
  }
  bool freed = false;
  bool armed = false;
  TForm* other = nullptr;
};

TEST_P(LifetimeFrameTest, FreedByItsHandlerLeavesNothingReadAfterwards) {
  KELNOR_LIFETIME_ONLY_UNDER_HEAP_CHECK();
  const std::string kind = GetParam().kind;
  LtFrameSkin skin, otherSkin(clMaroon);
  if (kind != "plaincaption") skinForm->SetSkinData(skin.data.get());
  if (kind == "caption" || kind == "plaincaption")
    skinForm->OnCaptionPaint = TskCaptionPaintEvent([this](TCanvas*, const RECT&, bool) {
      if (armed) Free();
    });
  if (kind == "spot")
    skinForm->OnPaintEvent = TPaintEvent([this](const AnsiString&, TCanvas*, const RECT&) {
      if (armed) Free();
    });
  if (kind == "maximize") skinForm->OnMaximize = TNotifyEvent([this](TObject*) { Free(); });
  if (kind == "skindata") skinForm->OnChangeSkinData = TNotifyEvent([this](TObject*) { Free(); });
  // The button that changes the skin; its handler reads nothing afterwards.
  auto* changer = new LtOpener(form, [this, &otherSkin](LtOpener*) {
    if (skinForm) skinForm->SetSkinData(otherSkin.data.get());
  });
  changer->SetParent(form);
  changer->SetBounds(20, 40, 100, 24);
  other = new TForm(nullptr);
  other->SetBounds(520, 60, 160, 100);
  ShowInFront(other);
  ShowInFront(form);
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == form->Handle(); }));
  PaintThreadWindows();
  POINT at{};
  if (kind == "maximize") {
    TskActiveSkinObject* button = skinForm->FindCaptionButton(cmMaximize);
    ASSERT_NE(button, nullptr);
    const RECT& r = button->ObjectRect;
    at = FrameScreen(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  } else if (kind == "skindata") {
    at = changer->ClientToScreen(POINT{50, 12});
  } else {
    at = other->ClientToScreen(POINT{80, 50});
  }
  armed = true;
  for (int attempt = 0; attempt < 8 && !freed; ++attempt) {
    MoveMouseTo(at);
    ClickAt(at);
    PumpUntil([&] { return freed; });
    if (!freed && form) {
      // The activation comes back for the next try.
      ShowInFront(form);
      PumpUntil([&] { return GetForegroundWindow() == form->Handle(); });
    }
  }
  ASSERT_TRUE(freed) << "the handler never ran";
  // The next click, moves and paint, over what was the form.
  PaintThreadWindows();
  if (form) ClickAt(FrameScreen(POINT{60, 12}));
  MoveMouseTo(POINT{at.x + 3, at.y + 2});
  TapKey(VK_DOWN);
  PaintThreadWindows();
}

std::vector<LtCase> LtFrameCases() {
  std::vector<LtCase> cases;
  for (const char* kind : {"caption", "plaincaption", "spot", "maximize", "skindata"})
    for (const char* o : {"component", "form"}) cases.push_back(LtCase{kind, o, LtPoint::Draw});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Each, LifetimeFrameTest, ::testing::ValuesIn(LtFrameCases()), LtCaseName);

// The harness sees what it is for: a window left with a pointer nobody
// watches (the chain's watch of a listed item cut, the item freed) reads
// freed memory at the next key and paint. Run only when asked
// (KELNOR_LIFETIME_PLANT, by the entry that expects its failure), under
// the heap check, where that read ends the program.
class LifetimePlantTest : public SkinFormTest {};

TEST_F(LifetimePlantTest, AnUnwatchedPointerIsCaught) {
  if (!std::getenv("KELNOR_LIFETIME_PLANT")) GTEST_SKIP() << "run by test_skin_form_lifetime_planted";
  Application->SetMainForm(form);
  auto* popup = new TskSkinPopupMenu(form);
  AddItem(popup->Items(), kLtFirst);
  TMenuItem* second = AddItem(popup->Items(), kLtDeep);
  ShowInFront(form);
  popup->PopupFromButton(nullptr, RECT{200, 200, 260, 220}, false);
  ASSERT_EQ(Chain()->WindowCount(), 1);
  second->RemoveFreeNotification(Chain());
  delete second;
  for (int i = 0; i < 4; ++i) {
    TapKey(VK_DOWN);
    RedrawWindow(Chain()->Window(0)->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Application->ProcessMessages();
  }
  Chain()->Hide();
  Application->SetMainForm(nullptr);
}

}  // namespace
}  // namespace kelnor::test
