// A stand-in form host that records what the frame objects ask of their
// form, and a synthetic skin whose picture list holds the objects' looks.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/base/SysUtils.h"
#include "skin/form/SkinObjects.h"
#include "tests/common/SkinFixture.h"

namespace kelnor::test {

// Picture 0 ("parts.bmp", 200 x 80) of the object skin:
//   (0,0)-(20,20) red normal look, (20,0)-(40,20) lime active look,
//   (40,0)-(60,20) blue down look, (60,0)-(80,20) yellow inactive look,
//   (80,0)-(160,20) four animation frames 20 wide, frame i grey 40*i,
//   (0,40)-(100,60) symbol row 0 (10 x 20 cells, cell c red 20*c),
//   (0,60)-(100,80) symbol row 1 (cell c green 20*c).
// Picture 1 ("mask.bmp", 10 x 10): white with one black pixel at (3, 3).
// The frame ("frame.bmp", 120 x 60) is grey 128.
inline TColor PartsPixel(int x, int y) {
  // The x tests run left to right and depend on the earlier returns: x = 45 reaches the blue line
  // because 45 < 20 and 45 < 40 have already failed. Changing their order would change the looks
  // that the tests expect.
  if (y < 20) {
    if (x < 20) return clRed;
    if (x < 40) return clLime;
    if (x < 60) return clBlue;
    if (x < 80) return clYellow;
    if (x < 160) {
      // Frames count from 1 here, as FrameIndex does in the tests: x = 85 gives 40 * (5 / 20 + 1)
      // = 40, and x = 145 gives 40 * (65 / 20 + 1) = 160.
      const int g = 40 * ((x - 80) / 20 + 1);
      return RGB(g, g, g);
    }
    return clWhite;
  }
  // Whole-number division turns x into a cell number, so x = 35 is cell 3 with red 60. The limit x
  // < 100 keeps ten cells per row, the last with the value 180.
  if (y >= 40 && y < 60 && x < 100) return RGB(20 * (x / 10), 0, 0);
  if (y >= 60 && y < 80 && x < 100) return RGB(0, 20 * (x / 10), 0);
  return clWhite;
}

// A skin that is ready as soon as it is constructed. The description is written first, the
// pictures it names are added next, and Load comes last so that it finds both.
class ObjectSkin : public PackedTestSkin {
 public:
  ObjectSkin() {
    SkinDescription d;
    // The order of the two ActivePicture calls sets the indexes that the records use: 0 for the
    // looks and 1 for the mask. Swapping them would break the tests that set ActivePictureIndex or
    // ActiveMaskPictureIndex.
    d.Picture("picture", "frame.bmp").ActivePicture("parts.bmp").ActivePicture("mask.bmp");
    d.FormInfo("clientrect", "5,25,115,55")
        .FormInfo("lefttoppoint", "20,20")
        .FormInfo("righttoppoint", "100,20")
        .FormInfo("leftbottompoint", "20,40")
        .FormInfo("rightbottompoint", "100,40");
    TestSkin& files = Write(d);
    files.AddPicture("frame.bmp", 120, 60, Solid(RGB(128, 128, 128)));
    files.AddPicture("parts.bmp", 200, 80, PartsPixel);
    files.AddPicture("mask.bmp", 10, 10, [](int x, int y) { return x == 3 && y == 3 ? clBlack : clWhite; });
    Load();
  }
};

// Queries return public fields that a test sets directly, and notifications become short strings
// in log, so a test can compare both what was called and in which order. The timer starts are only
// counted: no tick ever arrives by itself, and the tests call MorphStep or AnimationTick
// themselves.
class FakeHost : public TskFormHost {
 public:
  TskSkinData* SkinData() const override { return data; }
  bool IsFormActive() override { return active; }
  bool SupportNCArea() const override { return nc; }
  TskWindowState SkinWindowState() const override { return state; }
  bool RollUpState() const override { return rolled; }
  bool AlwaysMinimizeToTray() const override { return alwaysTray; }
  // Derived from the caption, so setting childCaption is enough to act as a host with a maximized
  // child.
  bool IsMDIChildMaximized() const override { return !childCaption.empty(); }
  WideString MaximizedChildCaption() override { return childCaption; }
  TCustomForm* OwnerForm() const override { return owner; }
  int ObjectCount() const override { return static_cast<int>(objects.size()); }
  // The index is not checked; it must lie in 0 to ObjectCount() - 1.
  TskActiveSkinObject* Object(int i) const override { return objects[static_cast<size_t>(i)]; }
  RECT MainMenuRect() const override { return mainMenuRect; }
  void StartMorphTimer() override { ++morphStarts; }
  // Sets the running flag as a real start would. Nothing in this class clears it again, so a test
  // that needs a stopped timer must reset it.
  void StartAnimationTimer() override {
    ++animationStarts;
    animationRunning = true;
  }
  bool AnimationTimerRunning() const override { return animationRunning; }
  void RedrawObject(TskActiveSkinObject* o) override { log.push_back("redraw:" + o->IDName); }
  // The arguments are ignored; whatever they are, the call shows up as "drop" in the expected
  // logs.
  void TestActive(int, int, bool) override { log.push_back("drop"); }
  void CloseOwner() override { log.push_back("close"); }
  // Logs the numeric value of the state and then stores it, so a command that follows sees the
  // window as already changed.
  void SetSkinWindowState(TskWindowState s) override {
    log.push_back("state:" + IntToStr(static_cast<int>(s)));
    state = s;
  }
  void RollUp(bool v) override {
    log.push_back(v ? "rollup" : "unroll");
    rolled = v;
  }
  void MinimizeFormToTray() override { log.push_back("tray"); }
  bool LayerFullBorderShown() override { return fullBorder; }
  bool DisableSystemMenu() const override { return noSystemMenu; }
  void PopupSystemMenuAt(int x, int y) override { log.push_back("sysmenu:" + IntToStr(x) + "," + IntToStr(y)); }
  TskQuickButtonItems* QuickButtonItems() const override { return quick; }
  TCustomImageList* QuickImages() const override { return images; }
  // A true result tells the caption that the text has been painted for it; its own text is then
  // left out.
  bool DoCaptionPaint(TCanvas*, const RECT&, bool) override { return captionPaint; }
  void DoMouseDownEvent(const AnsiString& id, int, int, const RECT&, TMouseButton) override {
    log.push_back("down:" + id);
  }
  void DoMouseUpEvent(const AnsiString& id, int, int, const RECT&, TMouseButton) override {
    log.push_back("up:" + id);
  }
  void DoMouseEnterEvent(const AnsiString& id) override { log.push_back("enter:" + id); }
  void DoMouseLeaveEvent(const AnsiString& id) override { log.push_back("leave:" + id); }
  void DoPaintEvent(const AnsiString& id, TCanvas*, const RECT&) override { log.push_back("paint:" + id); }
  void DoSwitchChangeStateEvent(const AnsiString& id, TSwitchState s) override {
    log.push_back("switch:" + id + ":" + (s == swsOn ? "on" : "off"));
  }
  void DoTrackBarChangeValueEvent(const AnsiString& id, int v) override {
    log.push_back("track:" + id + ":" + IntToStr(v));
  }
  void DoFrameRegulatorChangeValueEvent(const AnsiString& id, int v) override {
    log.push_back("regulator:" + id + ":" + IntToStr(v));
  }
  // The entries of the log that start with prefix, in order.
  std::vector<AnsiString> Only(const AnsiString& prefix) const {
    std::vector<AnsiString> out;
    // The comparison covers just the first prefix.size() characters, so an entry shorter than the
    // prefix does not match, while an empty prefix would match them all.
    for (const auto& e : log)
      if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
  }

  TskSkinData* data = nullptr;
  bool active = true, nc = true, rolled = false, alwaysTray = false, captionPaint = false;
  bool animationRunning = false;
  bool fullBorder = false, noSystemMenu = false;
  TskWindowState state = wsNormalState;
  WideString childCaption;
  TCustomForm* owner = nullptr;
  RECT mainMenuRect{};
  TskQuickButtonItems* quick = nullptr;
  TCustomImageList* images = nullptr;
  // Filled through SkinObjectTest::Add, whose TearDown deletes the entries. An object that lives
  // on a test's stack must not be put in here, or it would be destroyed twice.
  std::vector<TskActiveSkinObject*> objects;
  std::vector<AnsiString> log;
  int morphStarts = 0, animationStarts = 0;
};

class SkinObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { host.data = skin.data.get(); }
  // Runs after the test body has ended, when a record local to the test is already gone. The
  // destructors of the objects deleted here must therefore not read their records.
  void TearDown() override {
    for (auto* o : host.objects) delete o;
  }
  // Takes over ownership and makes the object visible through Object(i). It returns the same
  // pointer with its own type, so the test can still reach the members of the derived class.
  template <class T>
  T* Add(T* object) {
    host.objects.push_back(object);
    return object;
  }
  // The colour of (x, y) after drawing object on a white canvas of the frame's size.
  static TColor DrawnPixel(TskActiveSkinObject* object, bool upDate, int x, int y) {
    // The canvas is 200 x 100 and starts white, so a white result normally means that the object
    // painted nothing at that point. A new bitmap is used per call, but changes that drawing makes
    // to the object itself, such as its frame index, remain.
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(200, 100);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(RECT{0, 0, 200, 100});
    object->Draw(b.Canvas(), upDate);
    return b.Canvas()->Pixels(x, y);
  }
  // Declared before host, so it is destroyed after it; host.data points to data that the skin
  // owns.
  ObjectSkin skin;
  FakeHost host;
};

}  // namespace kelnor::test
