// The buttons inside a skinned edit keep its text clear of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/base/Filer.h"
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

// Counts the edit buttons an edit owns and holds.
std::pair<int, int> ButtonsOf(TWinControl* edit) {
  int owned = 0, held = 0;
  for (int i = 0; i < edit->ComponentCount(); ++i) owned += dynamic_cast<TSbEditButton*>(edit->Components(i)) != nullptr;
  for (int i = 0; i < edit->ControlCount(); ++i) held += dynamic_cast<TSbEditButton*>(edit->Controls(i)) != nullptr;
  return {owned, held};
}

std::string AsText(TMemoryStream& binary) {
  TMemoryStream text;
  binary.SetPosition(0);
  ObjectBinaryToText(&binary, &text);
  binary.SetPosition(0);
  return std::string(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
}

// The buttons of an edit and a spin edit are parts of them: a stream holds
// the edit, not its button, so read back it has its one button again.
TEST_F(ButtonEditTest, AStreamHoldsTheEditsButNotTheirButtons) {
  for (TClass c : {TSbButtonEdit::StaticClass(), TSbSpinEdit::StaticClass(), TSbEditButton::StaticClass(),
                   TSbSpinButton::StaticClass()})
    RegisterClass(c);
  form->SetName("Hoofd");
  auto* folder = Make<TSbButtonEdit>();
  folder->SetName("Materiaalmap");
  auto* count = Make<TSbSpinEdit>();
  count->SetName("Minimum");
  EXPECT_TRUE(folder->EditButton()->ComponentStyle() & csSubComponent);
  EXPECT_TRUE(count->SpinButton()->ComponentStyle() & csSubComponent);

  TMemoryStream ms;
  WriteComponentToStream(&ms, form);
  const std::string text = AsText(ms);
  EXPECT_NE(text.find("Materiaalmap: TSbButtonEdit"), std::string::npos) << text;
  EXPECT_NE(text.find("Minimum: TSbSpinEdit"), std::string::npos) << text;
  EXPECT_EQ(text.find("TSbEditButton"), std::string::npos) << text;
  EXPECT_EQ(text.find("TSbSpinButton"), std::string::npos) << text;
  auto copy = std::make_unique<TForm>(nullptr);
  ReadComponentFromStream(&ms, copy.get());
  auto* back = dynamic_cast<TSbButtonEdit*>(copy->FindComponent("Materiaalmap"));
  auto* backCount = dynamic_cast<TSbSpinEdit*>(copy->FindComponent("Minimum"));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(backCount, nullptr);
  EXPECT_EQ(std::make_pair(1, 1), ButtonsOf(back));
  EXPECT_EQ(std::make_pair(1, 1), ButtonsOf(backCount));

  // Written as a root of its own, the edit still keeps its button to itself.
  TMemoryStream alone;
  WriteComponentToStream(&alone, folder);
  EXPECT_EQ(AsText(alone).find("TSbEditButton"), std::string::npos) << AsText(alone);
  auto* again = new TSbButtonEdit(copy.get());
  again->SetParent(copy.get());
  delete back;
  ReadComponentFromStream(&alone, again);
  EXPECT_EQ(std::make_pair(1, 1), ButtonsOf(again));
}

}  // namespace
