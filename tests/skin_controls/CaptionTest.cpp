// Captions of the skinned controls are wide: kept whole and drawn whole.
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

TEST_F(SkinControlsTest, WideCaptionsAreKeptAndDrawnWhole) {
  // Two captions whose ANSI forms are the same ("?"): only wide drawing
  // tells them apart.
  const WideString han = L"\u4E2D\u4E2D", zhe = L"\u0416\u0416";
  ASSERT_EQ(WideToAnsi(han), WideToAnsi(zhe));
  auto paintWith = [&](TControl* c, const WideString& text) {
    c->SetCaption(text);
    EXPECT_EQ(text, c->WideCaption());
    EXPECT_EQ(WideToAnsi(text), c->Caption());
    auto dib = PaintControl(c);
    return std::vector<uint32_t>(dib->Bits(), dib->Bits() + c->Width() * c->Height());
  };
  auto* panel = Make<TskSkinPanel>(0, 0, 120, 60);
  panel->SetCaptionMode(true);
  const auto panelHan = paintWith(panel, han);
  EXPECT_NE(panelHan, paintWith(panel, zhe));
  auto* button = Make<TskSkinSpeedButton>(0, 70, 60, 25);
  const auto buttonHan = paintWith(button, han);
  EXPECT_NE(buttonHan, paintWith(button, zhe));
  // Writing back the narrowed form keeps the wide caption.
  button->SetCaption(button->Caption());
  EXPECT_EQ(zhe, button->WideCaption());
  // An ANSI caption is an ordinary wide one.
  panel->SetCaption(AnsiString("Paneel"));
  EXPECT_EQ(WideString(L"Paneel"), panel->WideCaption());
}
