// A test form with every control of this unit, painted without a skin and
// with the synthetic skin; the pictures are saved for looking at.
#include "tests/skin_controls/SkinControlsFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// Plain pointers for the checks; each control is created with the form as its owner.
struct TestFormControls {
  TskSkinPanel* panel;
  TskSkinPanel* group;
  TskSkinPaintPanel* paint;
  TskSkinScrollBar* hbar;
  TskSkinScrollBar* vbar;
  TskSkinSpeedButton* buttons[3];
  TskSkinStatusBar* status;
  TskGraphicSkinCustomControl* plain;
};

TestFormControls Place(TForm* form) {
  TestFormControls c{};
  form->SetColor(clSilver);
  c.panel = new TskSkinPanel(form);
  c.panel->SetParent(form);
  c.panel->SetBounds(8, 8, 160, 90);
  c.panel->SetCaption("Paneel");
  c.panel->SetCaptionMode(true);
  c.panel->SetCheckedMode(true);
  c.panel->SetChecked(true);
  c.panel->SetRollUpMode(true);
  c.group = new TskSkinPanel(form);
  c.group->SetParent(form);
  c.group->SetBounds(176, 8, 150, 90);
  c.group->SetCaption("Groep");
  c.group->SetCaptionMode(true);
  c.group->SetTransparentMode(true);
  c.paint = new TskSkinPaintPanel(form);
  c.paint->SetParent(form);
  c.paint->SetBounds(8, 106, 100, 50);
  c.paint->OnPanelPaint = [](TCanvas* canvas, RECT r) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(clWhite);
    InflateRect(&r, -6, -6);
    canvas->Ellipse(r);
  };
  c.hbar = new TskSkinScrollBar(form);
  c.hbar->SetParent(form);
  c.hbar->SetBounds(116, 106, 180, 19);
  c.hbar->SetScrollParams(0, 99, 20, 30);
  c.vbar = new TskSkinScrollBar(form);
  c.vbar->SetParent(form);
  c.vbar->SetKind(sbVertical);
  // The synthetic skin has no record of this name, so this bar keeps its default look and serves
  // as the unchanged control in the final comparison.
  c.vbar->SetSkinDataName("vscrollbar");
  c.vbar->SetBounds(334, 8, 19, 150);
  c.vbar->SetScrollParams(0, 100, 0, 60);
  const char* captions[3] = {"Een", "Twee", "&Drie"};
  for (int i = 0; i < 3; ++i) {
    auto* b = new TskSkinSpeedButton(form);
    b->SetParent(form);
    // Steps of 62 for a width of 58 leave gaps of 4: the buttons start at 116, 178 and 240.
    b->SetBounds(116 + i * 62, 132, 58, 25);
    b->SetCaption(captions[i]);
    // The first two share group 1; the third has index 0.
    b->SetGroupIndex(i < 2 ? 1 : 0);
    c.buttons[i] = b;
  }
  c.buttons[1]->SetDown(true);
  c.plain = new TskGraphicSkinCustomControl(form);
  c.plain->SetParent(form);
  c.plain->SetSkinDataName("fixed");
  c.plain->SetBounds(300, 160, 20, 20);
  c.status = new TskSkinStatusBar(form);
  c.status->SetParent(form);
  c.status->SetCaption("Klaar");
  c.status->SetSizeGrip(true);
  return c;
}

// The flush makes GDI finish its queued drawing before the bits are read directly.
void SaveForm(TForm* form, const AnsiString& name, TestDib& dib) {
  form->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  SaveDib(dib, name);
}

}  // namespace

TEST_F(SkinControlsTest, TestFormWithoutAndWithSkin) {
  form->SetBounds(0, 0, 380, 240);
  // Sets the client area after the outer bounds, so the pixel positions checked below do not
  // depend on the border widths.
  form->SetClientWidth(362);
  form->SetClientHeight(210);
  TestFormControls c = Place(form);
  // The status bar is the one control placed without bounds, so the layout is settled before the
  // picture and the grip are taken.
  form->Realign();
  TestDib plain(form->ClientWidth(), form->ClientHeight());
  SaveForm(form, "form_default.png", plain);
  const RECT grip = c.status->GripRect();
  EXPECT_EQ(HTBOTTOMRIGHT, c.status->Perform(WM_NCHITTEST, 0, [&] {
    // WM_NCHITTEST carries screen coordinates, so a point 2 pixels inside the grip's corner is
    // converted first.
    POINT p = c.status->ClientToScreen(POINT{grip.right - 2, grip.bottom - 2});
    return MAKELPARAM(p.x, p.y);
  }()));
  LoadedSkin skin;
  // The cast down to TskSkinControl is unchecked: a control not derived from it would still
  // compile in this list. The buttons and the plain control are handled separately.
  for (TControl* ctl : {static_cast<TControl*>(c.panel), static_cast<TControl*>(c.group),
                        static_cast<TControl*>(c.paint), static_cast<TControl*>(c.hbar),
                        static_cast<TControl*>(c.vbar), static_cast<TControl*>(c.status)})
    static_cast<TskSkinControl*>(ctl)->SetSkinData(skin.data);
  for (auto* b : c.buttons) b->SetSkinData(skin.data);
  c.plain->SetSkinData(skin.data);
  // A skin can change a control's size, so the layout is redone before painting.
  form->Realign();
  TestDib skinned(form->ClientWidth(), form->ClientHeight());
  SaveForm(form, "form_skinned.png", skinned);
  // The two looks differ where the skin has records and agree where it has none.
  EXPECT_EQ(Rgb(clBtnFace), plain.At(12, 60));
  // The panel starts at 8,8, so this is its point 52,52, well inside the yellow client area.
  EXPECT_EQ(Rgb(clYellow), skinned.At(60, 60));
  // The centre of the 20 x 20 fixed piece placed at 300,160.
  EXPECT_EQ(Rgb(clLime), skinned.At(310, 170));
  EXPECT_EQ(plain.At(340, 80), skinned.At(340, 80));  // no "vscrollbar" record: the default look
}
