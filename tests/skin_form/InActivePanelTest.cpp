// The panel that freezes an inactive form's client area: it reads what the
// screen shows, so the form is shown on the (virtual) screen.
#include <algorithm>
#include <cstdlib>

#include "tests/skin_form/SkinFormFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

// A plain block of one colour.
class TBlock : public TCustomControl {
 public:
  TBlock(TComponent* owner, TColor colour) : TCustomControl(owner), colour_(colour) {}

 protected:
  TColor colour_;
  void Paint() override {
    Canvas()->Brush()->SetColor(colour_);
    Canvas()->FillRect(RECT{0, 0, Width(), Height()});
  }
};

class InActivePanelTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    // The panel works on any control: here on a plain form, whose own red
    // background is the veil (a skinned form would erase with its skin).
    delete skinForm;
    skinForm = nullptr;
    form->SetColor(clRed);
    form->SetBorderStyle(bsNone);
    // Other test programs show their windows near the top-left corner at the
    // same time: this one stays on top, in a corner nobody else uses.
    form->SetBounds(1400, 860, 120, 80);
    // A white block on the left half of the client area, a red one on the
    // right half (without a skin the skinned form fills the client area
    // with the button face, whatever the form's own colour).
    block = new TBlock(form, clWhite);
    block->SetParent(form);
    block->SetBounds(0, 0, 60, 80);
    auto* red = new TBlock(form, clRed);
    red->SetParent(form);
    red->SetBounds(60, 0, 60, 80);
    form->Show();
    SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    form->Update();
    Application->ProcessMessages();
    panel = new TskClientInActivePanel(form);
  }
  static COLORREF Pixel(TskBitmap* b, int x, int y) {
    const uint32_t p = b->GetPixel(x, y);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
  static bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 2 && std::abs(GetGValue(a) - GetGValue(b)) <= 2 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 2;
  }
  TBlock* block = nullptr;
  TskClientInActivePanel* panel = nullptr;
};

void SaveSkinBitmap(TskBitmap* b, const AnsiString& name) {
  std::vector<uint32_t> rows(static_cast<size_t>(b->Width()) * b->Height());
  for (int y = 0; y < b->Height(); ++y)
    std::copy_n(b->ScanLine(y), b->Width(), rows.begin() + static_cast<ptrdiff_t>(y) * b->Width());
  for (auto& p : rows) p |= 0xFF000000u;
  SavePng(name, b->Width(), b->Height(), rows.data());
}

}  // namespace

TEST_F(InActivePanelTest, SemiTransparentVeilsTheFrozenAreaWithTheFormsBackground) {
  EXPECT_FALSE(panel->Visible());
  panel->ShowPanel(form, spieSemiTransparent);
  ASSERT_NE(nullptr, panel->Snapshot());
  EXPECT_TRUE(panel->Visible());
  EXPECT_EQ(form, panel->Parent());
  EXPECT_TRUE(IsEqualRects(RECT{0, 0, form->ClientWidth(), form->ClientHeight()}, panel->BoundsRect()));
  SaveSkinBitmap(panel->Snapshot(), "inactive_veiled.png");
  // White under red at 170 of 255: two thirds red.
  EXPECT_TRUE(Near(RGB(255, 85, 85), Pixel(panel->Snapshot(), 20, 40))) << std::hex << Pixel(panel->Snapshot(), 20, 40);
  EXPECT_TRUE(Near(RGB(255, 0, 0), Pixel(panel->Snapshot(), 100, 40)));
  // The panel shows the snapshot.
  TestDib dib(panel->Width(), panel->Height());
  panel->PaintTo(dib.Dc(), 0, 0);
  GdiFlush();
  EXPECT_TRUE(Near(RGB(255, 85, 85), dib.At(20, 40)));
  panel->HidePanel();
  EXPECT_FALSE(panel->Visible());
  EXPECT_EQ(nullptr, panel->Snapshot());
}

TEST_F(InActivePanelTest, BlurSoftensTheEdges) {
  panel->ShowPanel(form, spieBlur);
  ASSERT_NE(nullptr, panel->Snapshot());
  SaveSkinBitmap(panel->Snapshot(), "inactive_blurred.png");
  EXPECT_TRUE(Near(RGB(255, 255, 255), Pixel(panel->Snapshot(), 20, 40)));
  EXPECT_TRUE(Near(RGB(255, 0, 0), Pixel(panel->Snapshot(), 100, 40)));
  // Next to the edge between white and red the colours mix.
  const COLORREF edge = Pixel(panel->Snapshot(), 60, 40);
  EXPECT_EQ(255, GetRValue(edge));
  EXPECT_GT(GetGValue(edge), 20);
  EXPECT_LT(GetGValue(edge), 235);
}

TEST_F(InActivePanelTest, NothingForAMissingHiddenOrEmptyControl) {
  panel->ShowPanel(nullptr, spieBlur);
  EXPECT_EQ(nullptr, panel->Snapshot());
  form->SetClientHeight(0);
  panel->ShowPanel(form, spieBlur);
  EXPECT_EQ(nullptr, panel->Snapshot());
  form->Hide();
  panel->ShowPanel(form, spieSemiTransparent);
  EXPECT_EQ(nullptr, panel->Snapshot());
  EXPECT_FALSE(panel->Visible());
}

TEST_F(InActivePanelTest, PaintingBeforeAnySnapshotDrawsNothing) {
  panel->SetParent(form);
  panel->SetBounds(0, 0, 30, 30);
  TestDib dib(30, 30);
  PatBlt(dib.Dc(), 0, 0, 30, 30, BLACKNESS);
  panel->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dib.Dc()), 0);
  GdiFlush();
  EXPECT_EQ(RGB(0, 0, 0), dib.At(10, 10));
}
