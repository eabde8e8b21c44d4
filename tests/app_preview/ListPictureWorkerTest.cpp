// The list view's pictures are decoded and drawn in the drawing worker:
// a picture whose worker hangs, crashes, asserts or allocates without end
// ends in a shown refusal while the window's loop goes on, and an honest
// picture beside it still shows. The test program is a real worker
// (tests/common/PreviewWorkerMain.cpp): a file whose name starts with a
// fault word makes it misbehave before it draws.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "framework/base/Seams.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/Forms.h"
#include "listview/HtmlListView.h"
#include "listview/PictureContainer.h"
#include "listview/PictureWorker.h"
#include "tests/app_core/TempFolder.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "WorkerWatch.h"

using namespace kelnor;

namespace kelnor_test {

namespace {

// An honest drawing: a metafile of one blue rectangle, its frame.
void WriteBlueMetafile(const std::string& path) {
  const std::wstring wide(path.begin(), path.end());
  HDC dc = CreateEnhMetaFileW(nullptr, wide.c_str(), nullptr, nullptr);  // framed by what it draws
  ASSERT_NE(dc, nullptr);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  RECT all{0, 0, 200, 100};
  FillRect(dc, &all, blue);
  DeleteObject(blue);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

constexpr COLORREF kShownBlue = RGB(0, 0, 255);
constexpr COLORREF kRefusalInkSeen = RGB(176, 0, 0);

class ListPictureWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->SetTerminated(false);
    // The deadline runs on a clock the test turns.
    Seams().TickCount = [this] { return Clock; };
    ListPictureWorker().SetLimits({DrawWorkerDeadlineMs, 256u << 20});
  }
  void TearDown() override {
    ListPictureWorker().SetLimits({});
    Application->ProcessMessages();
  }
  bool Pump(const std::function<bool()>& done) {
    for (int i = 0; i < 12000 && !done(); ++i) {
      Application->ProcessMessages();
      if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  }
  // Paints the list until nothing it shows waits on the worker.
  bool PaintUntilDrawn(THtmlListView* lv) {
    for (int round = 0; round < 20; ++round) {
      if (!Pump([] { return !ListPicturesPending(); })) return false;
      RedrawWindow(lv->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      Application->ProcessMessages();
      if (!ListPicturesPending()) return true;
    }
    return false;
  }
  TSeamGuard Guard;
  DWORD Clock = 1000;
  TempFolder Temp;
};

TEST_F(ListPictureWorkerTest, AHostilePictureEndsInARefusalWhileTheWindowAnswersAndAnHonestOneShows) {
  WriteBlueMetafile(Temp.File("goed.emf"));
  struct Case {
    const char* file;
    bool turnTheClock;  // the worker hangs: only the deadline ends it
    const char* refusal;
  } cases[] = {
      {"werker-hangt.emf", true, "kan bestand niet laden - het tekenen duurde te lang"},
      {"werker-crasht.emf", false, "kan bestand niet laden"},
      {"werker-assert.emf", false, "kan bestand niet laden"},
      {"werker-geheugen.emf", false, "kan bestand niet laden - vraagt te veel geheugen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteBlueMetafile(Temp.File(c.file));
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(20, 20, 420, 200);
    auto* container = new TPictureContainer(form.get());
    TPictureItem* good = container->Items()->Add();
    good->SetName("goed");
    TPictureItem* bad = container->Items()->Add();
    bad->SetName("slecht");
    auto* lv = new THtmlListView(form.get());
    lv->SetParent(form.get());
    lv->SetViewStyle(vsReport);
    lv->SetBounds(0, 0, 400, 160);
    lv->SetOwnerDraw(true);
    lv->SetColor(clWhite);
    lv->SetPictureContainer(container);
    lv->Columns()->Add()->SetWidth(300);
    for (const char* name : {"goed", "slecht"})
      lv->Items()->Add()->SetCaption(AnsiString("<P><IMG SRC=\"") + name + "\" WIDTH=\"60\" HEIGHT=\"10\"></P>");
    const int startsBefore = ListPictureWorker().Starts();

    TLoopTicks loop;
    good->Picture()->LoadFromFile(Temp.File("goed.emf"));
    bad->Picture()->LoadFromFile(Temp.File(c.file));
    EXPECT_EQ(bad->Picture()->Width(), 0) << "the size comes from the worker";
    test::ShowInFront(form.get());
    if (c.turnTheClock) {
      // While the worker hangs the window keeps dispatching, and the
      // picture waits on the clock alone.
      ASSERT_TRUE(Pump([&] { return good->Picture()->Width() > 0; })) << "the honest picture was measured first";
      const int ticksThen = loop.ticks;
      ASSERT_TRUE(Pump([&] { return loop.ticks >= ticksThen + 20; }));
      EXPECT_TRUE(ListPictureWorker().Busy());
      const DWORD worker = ListPictureWorker().ProcessId();
      Clock += DrawWorkerDeadlineMs / 2;
      const int ticks = loop.ticks;
      ASSERT_TRUE(Pump([&] { return loop.ticks >= ticks + 5; }));
      EXPECT_TRUE(bad->Picture()->Refusal().empty()) << "not before the deadline";
      EXPECT_TRUE(ListPicturesPending());
      Clock += DrawWorkerDeadlineMs;
      ASSERT_TRUE(Pump([&] { return !bad->Picture()->Refusal().empty(); }));
      EXPECT_TRUE(ProcessEnded(worker)) << "the worker was ended";
    }
    ASSERT_TRUE(PaintUntilDrawn(lv));
    EXPECT_GE(loop.ticks, c.turnTheClock ? 25 : 0);
    EXPECT_EQ(bad->Picture()->Refusal(), c.refusal);
    EXPECT_TRUE(good->Picture()->Refusal().empty());
    EXPECT_GT(good->Picture()->Width(), 0) << "the drawing's own size, from the worker";
    EXPECT_GE(ListPictureWorker().Starts(), startsBefore + 1) << "a worker started again after the ended one";

    // What the user sees: the honest drawing in blue in the first row, the
    // framed refusal in the second, and no blue there.
    test::ParkPointer();
    RedrawWindow(lv->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Application->ProcessMessages();
    test::TRootPicture shot("list_picture_worker.png");
    ASSERT_TRUE(shot.Ok());
    auto count = [&](int row, COLORREF colour) {
      const RECT r = lv->Items()->Item(row)->DisplayRect(LVIR_BOUNDS);
      int n = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.left + 300; ++x) n += shot.At(lv, x, y) == colour;
      return n;
    };
    EXPECT_GE(count(0, kShownBlue), 60 * 10 * 9 / 10);
    EXPECT_EQ(count(0, kRefusalInkSeen), 0);
    EXPECT_GE(count(1, kRefusalInkSeen), 2 * (60 + 10) - 4) << "the refusal's frame";
    EXPECT_EQ(count(1, kShownBlue), 0);
    form.reset();
    Application->ProcessMessages();
  }
}

}  // namespace

}  // namespace kelnor_test
