// The buttons inside a skinned edit keep its text clear of them.
#include <gtest/gtest.h>

#include "skinned_toolbar/SbEditors.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

class ButtonEditTest : public FormTest {};

TEST_F(ButtonEditTest, TextMarginsFollowTheButtonsOnEachSide) {
  auto margins = [](TWinControl* e) {
    const LRESULT m = SendMessageW(e->Handle(), EM_GETMARGINS, 0, 0);
    return std::pair<int, int>(LOWORD(m), HIWORD(m));
  };
  auto* plain = Make<TSbEdit>();
  plain->HandleNeeded();
  EXPECT_FALSE(plain->HasEditButtons());

  auto* be = Make<TSbButtonEdit>();
  be->HandleNeeded();
  EXPECT_TRUE(be->HasEditButtons());
  EXPECT_EQ(be->EditButton()->Width(), 19);
  EXPECT_EQ(margins(be).second, 21);
  be->AddEditButton(true, 19);
  EXPECT_EQ(margins(be), std::make_pair(0, 40));
  TSbEditButton* left = be->AddEditButton(false, 16);
  EXPECT_EQ(margins(be), std::make_pair(18, 40));
  // A new window keeps them.
  be->RecreateWnd();
  be->HandleNeeded();
  EXPECT_EQ(margins(be), std::make_pair(18, 40));
  // A hidden button gives its room back.
  left->SetVisible(false);
  be->UpdateEditMargins();
  EXPECT_EQ(margins(be), std::make_pair(0, 40));
}

}  // namespace
