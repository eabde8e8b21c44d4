// Letters outside the code page typed with the real keyboard (Unicode keys
// through SendInput) into the framework's controls, in a program without
// the wide companion: the application's own loop hands a Unicode window
// its typed and Alt letters whole. The plain combo completes with the
// letter typed, not its best-fit narrowing. Read back from the controls and
// from the display's frame buffer (typed_*.png).
#include <gtest/gtest.h>

#include <string>

#include "framework/ui/StdCtrls.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"
#include "tests/common/TextInk.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;
using namespace kelnor::test;

namespace {

const std::wstring kLodz = L"\u0141\u00F3d\u017A";  // Łódź

class TypedLettersTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form->SetBounds(60, 60, 420, 300);
    park = Make<TButton>();
    park->SetBounds(300, 220, 80, 28);
    park->SetCaption("Rust");
  }
  void TearDown() override {
    ParkPointer();
    FormTest::TearDown();
  }
  // What a control's client shows on the frame buffer (saved as file),
  // once the focus has gone to the parking button (no caret in the way).
  TTextReading Shown(TWinControl* c, HWND wnd, const char* file, const std::wstring& letters,
                     const std::wstring& misread) {
    FocusWindow(park->Handle());
    WaitForScreenToSettle();
    RECT box;
    GetClientRect(wnd, &box);
    MapWindowPoints(wnd, nullptr, reinterpret_cast<POINT*>(&box), 2);
    TRootPicture shot(file);
    if (!shot.Ok()) return TTextReading{};
    return ReadText([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, box, c->Font(), letters, misread);
  }
  TButton* park = nullptr;
};

}  // namespace

TEST_F(TypedLettersTest, AnEditGetsTheLettersTypedWhole) {
  auto* edit = Make<TEdit>();
  edit->SetBounds(20, 20, 300, 28);
  ShowInFront(form);
  FocusWindow(edit->Handle());
  const std::wstring typed = L"x" + kLodz + L" \u0396\u03C9\u03AE \u0416";  // xŁódź Ζωή Ж
  TypeWide(typed);
  EXPECT_TRUE(PumpUntil([&] { return edit->WideText() == typed; })) << WideToUtf8(edit->WideText());
  const TTextReading reading = Shown(edit, edit->Handle(), "typed_edit.png", typed, AnsiToWide(WideToAnsi(typed)));
  EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
}

// Typed into a combo holding "Lodewijk": no completion from the best-fit
// "L", in either style.
TEST_F(TypedLettersTest, TheComboCompletesWithTheLetterTyped) {
  auto* combo = Make<TComboBox>();
  combo->SetBounds(20, 20, 300, 28);
  combo->Items()->Add("Lodewijk");
  combo->Items()->Add("Marta");
  auto* fixed = Make<TComboBox>();
  fixed->SetStyle(csDropDownList);
  fixed->SetBounds(20, 80, 300, 28);
  fixed->Items()->Add("Lodewijk");
  fixed->Items()->Add("Marta");
  ShowInFront(form);
  FocusWindow(combo->EditHandle());
  TypeWide(kLodz);
  EXPECT_TRUE(PumpUntil([&] { return combo->WideText() == kLodz; })) << WideToUtf8(combo->WideText());
  EXPECT_EQ(combo->ItemIndex(), -1);
  const TTextReading reading = Shown(combo, combo->EditHandle(), "typed_combo.png", kLodz, L"L\u00F3dz");
  EXPECT_TRUE(reading.ShowsLetters()) << ReadingText(reading);
  // A letter of the code page still completes.
  FocusWindow(combo->EditHandle());
  for (size_t i = 0; i < kLodz.size(); ++i) TapKey(VK_BACK);
  TypeWide(L"m");
  EXPECT_TRUE(PumpUntil([&] { return combo->WideText() == L"marta"; })) << WideToUtf8(combo->WideText());

  FocusWindow(fixed->Handle());
  TypeWide(L"\u0141");
  PumpInput();
  EXPECT_EQ(fixed->ItemIndex(), -1) << "\u0141 is not the L of Lodewijk";
  TypeWide(L"m");
  EXPECT_TRUE(PumpUntil([&] { return fixed->ItemIndex() == 1; }));
}

// Alt and a letter outside the code page reach the labels' accelerators as
// that letter: "&\u0141ukasz" is chosen, not "&Lodewijk" of its best-fit "L".
// The letter is queued as the keyboard's translation queues it: Wine hands
// a Unicode key pressed with Alt on with the key's flags in its character
// (0x2141 for \u0141), which no keyboard layout does.
TEST_F(TypedLettersTest, AltAndALetterReachTheAcceleratorOfThatLetter) {
  struct Row {
    TLabel* label;
    TEdit* edit;
  } rows[2];
  const wchar_t* captions[] = {L"&Lodewijk", L"&\u0141ukasz"};
  for (int i = 0; i < 2; ++i) {
    rows[i].label = Make<TLabel>();
    rows[i].label->SetBounds(20, 20 + 40 * i, 100, 24);
    rows[i].label->SetCaption(WideString(captions[i]));
    rows[i].edit = Make<TEdit>();
    rows[i].edit->SetBounds(130, 20 + 40 * i, 200, 28);
    rows[i].label->SetFocusControl(rows[i].edit);
  }
  ShowInFront(form);
  FocusWindow(park->Handle());
  constexpr LPARAM kAltDown = LPARAM{1} << 29;
  PostMessageW(park->Handle(), WM_SYSCHAR, 0x0141, kAltDown | 1);
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() != park->Handle(); }));
  EXPECT_EQ(GetFocus(), rows[1].edit->Handle());
}
