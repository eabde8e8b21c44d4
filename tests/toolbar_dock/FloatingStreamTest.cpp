// A floating toolbar read from a form stream: a stream without
// "SavedAtRunTime" (the designer's, or an older program's) keeps the
// toolbar's place in its form's client coordinates, and the floating frame
// lands at that place on the screen; a stream the running program wrote
// moves nothing.
#include <gtest/gtest.h>

#include <string>

#include "framework/base/Filer.h"
#include "framework/base/Guards.h"
#include "framework/base/Stream.h"
#include "framework/ui/Forms.h"
#include "tests/framework_ui/UiFixture.h"
#include "toolbar/TBToolbar.h"

using namespace kelnor;

namespace {

// Each test starts with a shown form and a one-item toolbar already floating, with messages pumped
// so the frame has settled. Read and ReadText both load a stream into an existing toolbar, so the
// tests see what reading does to a frame that is already there.
class FloatingStreamTest : public FormTest {
 public:
  FloatingStreamTest() : FormTest(400, 300) {}
  TTBToolbar* bar = nullptr;
  void SetUp() override {
    FormTest::SetUp();
    RegisterClass(TTBCustomItem::StaticClass());
    // The form stands away from the screen's origin, so client and screen coordinates differ and
    // mixing them up shows.
    form->SetBounds(120, 90, 400, 300);
    form->Show();
    bar = new TTBToolbar(form);
    bar->SetName("Bar");
    bar->SetParent(form);
    auto* item = new TTBCustomItem(nullptr);
    item->SetCaption("Opslaan");
    bar->Items()->AppendChild(item);
    bar->MakeFloating(true);
    Application->ProcessMessages();
    ASSERT_TRUE(bar->Floating());
  }
  void Read(TStream& stream) {
    // Writing leaves the position at the end of the stream, so it is rewound before the read.
    stream.SetPosition(0);
    ReadComponentFromStream(&stream, bar);
    Application->ProcessMessages();
  }
  static void ReadText(TTBToolbar* into, const std::string& text) {
    TMemoryStream in, bin;
    in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    in.SetPosition(0);
    // The component reader takes the binary form, so the text is converted first.
    ObjectTextToBinary(&in, &bin);
    bin.SetPosition(0);
    ReadComponentFromStream(&bin, into);
  }
};

TEST_F(FloatingStreamTest, AnOldStreamPutsTheFrameAtItsPlaceOnTheForm) {
  struct Case {
    int left, top;
  } cases[] = {{40, 30}, {0, 0}, {150, 120}};
  // All cases read into the same toolbar, so each starts from the place the one before left; 0,0
  // must still move the frame, to the corner of the client area.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    ReadText(bar, "object Bar: TTBToolbar\n  Left = " + std::to_string(c.left) + "\n  Top = " +
                      std::to_string(c.top) + "\nend\n");
    Application->ProcessMessages();
    ASSERT_TRUE(bar->Floating());
    ASSERT_NE(bar->FloatFrame(), nullptr);
    ASSERT_EQ(bar->Parent(), bar->FloatFrame());
    const POINT expected = form->ClientToScreen(POINT{c.left, c.top});
    EXPECT_EQ(bar->FloatFrame()->Left(), expected.x);
    EXPECT_EQ(bar->FloatFrame()->Top(), expected.y);
    // The system is asked as well, since the frame's own Left and Top could change without its
    // window moving.
    RECT onScreen;
    GetWindowRect(bar->FloatFrame()->Handle(), &onScreen);
    EXPECT_EQ(onScreen.left, expected.x);
    EXPECT_EQ(onScreen.top, expected.y);
    EXPECT_EQ(bar->FloatingOrigin().x, expected.x);
    EXPECT_EQ(bar->FloatingOrigin().y, expected.y);
    EXPECT_EQ(bar->Left(), 0) << "the toolbar fills its frame's client area";
    EXPECT_EQ(bar->Top(), 0);
    EXPECT_FALSE(bar->SavedAtRunTime());
  }
}

// The usual case: the form is read before it has a window of its own.
TEST_F(FloatingStreamTest, AnOldStreamReadBeforeTheFormHasAWindowStillLandsOnTheForm) {
  auto* other = new TForm(nullptr);
  // Frees the form also when a failed ASSERT leaves the test early.
  auto freeOther = ScopeExit([&] { delete other; });
  other->SetBounds(200, 150, 300, 200);
  auto* floating = new TTBToolbar(other);
  floating->SetName("Floating");
  floating->SetParent(other);
  floating->MakeFloating(true);
  // With a window already there, this would only repeat the test above.
  ASSERT_FALSE(other->HandleAllocated()) << "the form must not have a window before the read";
  ReadText(floating, "object Floating: TTBToolbar\n  Left = 40\n  Top = 30\nend\n");
  Application->ProcessMessages();
  ASSERT_NE(floating->FloatFrame(), nullptr);
  ASSERT_TRUE(other->HandleAllocated());
  const POINT expected = other->ClientToScreen(POINT{40, 30});
  // The form's left edge at 200 plus Left 40 gives 240, and the window border pushes the client
  // area further right; an unconverted Left would give 40.
  EXPECT_GT(expected.x, 240) << "client coordinates taken as screen coordinates";
  EXPECT_EQ(floating->FloatFrame()->Left(), expected.x);
  EXPECT_EQ(floating->FloatFrame()->Top(), expected.y);
  EXPECT_EQ(floating->FloatingOrigin().x, expected.x);
  EXPECT_EQ(floating->FloatingOrigin().y, expected.y);
}

TEST_F(FloatingStreamTest, AStreamOfTheRunningProgramLeavesTheFrameWhereItIs) {
  TMemoryStream written;
  WriteComponentToStream(&written, bar);
  const std::string bytes(static_cast<const char*>(written.Memory()), static_cast<size_t>(written.Size()));
  // Without the marker the stream would count as an old one, and the test would prove nothing
  // about run-time streams.
  ASSERT_NE(bytes.find("SavedAtRunTime"), std::string::npos);
  // The frame moves after the writing, so a read that applied the stream's place would pull it
  // away from 300,200.
  bar->SetFloatingOrigin(POINT{300, 200});
  Application->ProcessMessages();
  Read(written);
  EXPECT_TRUE(bar->SavedAtRunTime());
  ASSERT_NE(bar->FloatFrame(), nullptr);
  EXPECT_EQ(bar->FloatFrame()->Left(), 300);
  EXPECT_EQ(bar->FloatFrame()->Top(), 200);
  EXPECT_EQ(bar->Left(), 0);
  EXPECT_EQ(bar->Top(), 0);
}

}  // namespace
