// The shortcut suppressor: while active, the application's key-down and
// system-command notifications are answered 0 and reach no shortcut.
#include <gtest/gtest.h>

#include <memory>

#include "skinned_toolbar/SbShortcuts.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

class ShortcutsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    saved_ = Application->OnShortCut;
    Application->OnShortCut = [this](TMessage&, bool& handled) {
      ++shortcuts;
      handled = true;
    };
  }
  void TearDown() override {
    Application->OnShortCut = saved_;
    UiTest::TearDown();
  }
  static LRESULT Send(UINT msg) {
    TMessage inner{WM_SYSCOMMAND, SC_KEYMENU, 0, 0};
    return SendMessageA(Application->Handle(), msg, 'O', msg == CM_APPSYSCOMMAND ? reinterpret_cast<LPARAM>(&inner) : 0);
  }
  int shortcuts = 0;

 private:
  TShortCutEvent saved_;
};

TEST_F(ShortcutsTest, ActiveProcessorSwallowsKeyDownAndSystemCommandOnly) {
  auto processor = std::make_unique<TShortCutsProcessor>();
  EXPECT_FALSE(processor->Active());
  // Inactive: the key becomes a shortcut as always.
  EXPECT_EQ(Send(CM_APPKEYDOWN), 1);
  EXPECT_EQ(shortcuts, 1);

  processor->SetActive(true);
  EXPECT_EQ(Send(CM_APPKEYDOWN), 0);
  EXPECT_EQ(shortcuts, 1);
  EXPECT_EQ(Send(CM_APPSYSCOMMAND), 0);
  // Other messages pass the hook.
  TMessage other{WM_NULL, 0, 0, 0};
  EXPECT_FALSE(processor->MainWindowHook(other));
  TMessage key{CM_APPKEYDOWN, 'O', 0, 7};
  EXPECT_TRUE(processor->MainWindowHook(key));
  EXPECT_EQ(key.Result, 0);

  processor->SetActive(false);
  EXPECT_EQ(Send(CM_APPKEYDOWN), 1);
  EXPECT_EQ(shortcuts, 2);

  // Freed while active, it leaves the application's hooks.
  processor->SetActive(true);
  processor.reset();
  EXPECT_EQ(Send(CM_APPKEYDOWN), 1);
  EXPECT_EQ(shortcuts, 3);
}

}  // namespace
