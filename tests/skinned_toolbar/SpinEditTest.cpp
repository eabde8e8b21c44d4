// The spin edit's value rules: range, stepping with and without snapping,
// value types, reading the text back; and stepping past 32 bits.
#include <gtest/gtest.h>

#include <functional>

#include "skinned_toolbar/SbEditors.h"
#include "tests/framework_ui/UiFixture.h"

using namespace kelnor;

namespace {

// Adds nothing to the form fixture but its own test name. The tests reach the value through the
// edit or through its SpinOptions, and check the text along with it, since the two can differ
// until the text is read back.
class SpinEditTest : public FormTest {};

// The minimum-count field of the main window: 15 to 1000.
TEST_F(SpinEditTest, RangeOfTheMinimumCountField) {
  auto* s = Make<TSbSpinEdit>();
  s->SpinOptions()->SetMaxValue(1000);
  s->SpinOptions()->SetMinValue(15);  // past the value: the value follows
  EXPECT_EQ(s->Value(), 15);
  EXPECT_EQ(s->WideText(), L"15");
  int changes = 0;
  // Attached after the range is set, so the move to 15 is not counted.
  s->OnValueChanged = [&](TObject*) { ++changes; };
  struct Step {
    const char* what;
    std::function<void()> act;
    long double value;
    const wchar_t* text;
  };
  // The steps share one control and build on each other: each starts from the value the one before
  // it left.
  const Step steps[] = {
      {"below the range is ignored", [&] { s->SetValue(5); }, 15, L"15"},
      {"inside", [&] { s->SetValue(999); }, 999, L"999"},
      {"up to the top", [&] { s->SpinUp(); }, 1000, L"1000"},
      {"up at the top does nothing", [&] { s->SpinUp(); }, 1000, L"1000"},
      {"typed past the range, Enter shows the old value",
       [&] {
         s->SetText(L"2000");
         s->Perform(WM_CHAR, '\r');
       },
       1000, L"1000"},
      {"unparsable text read back with force", [&] {
         s->SetText(L"abc");
         s->SpinOptions()->UpdateValueFromText(true);
       },
       1000, L"1000"},
      {"down", [&] { s->SpinDown(); }, 999, L"999"},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    st.act();
    EXPECT_EQ(s->Value(), st.value);
    EXPECT_EQ(s->WideText(), st.text);
  }
  // The refused and reverted steps raise no event, so only the real changes count.
  EXPECT_EQ(changes, 3);  // 999, 1000, 999
}

// With snapping a step goes to the next multiple, so 12 becomes 15 or 10; without it the increment
// is simply added or taken off, giving 17 or 7. A value already on a multiple, such as 15, moves a
// whole step.
TEST_F(SpinEditTest, SteppingSnapsToMultiplesOfTheIncrement) {
  struct Case {
    bool snap;
    long double increment, from, up, down;
  };
  const Case cases[] = {
      {true, 5, 12, 15, 10},
      {false, 5, 12, 17, 7},
      {true, 0.25L, 1.1L, 1.25L, 1.0L},
      {true, 5, 15, 20, 10},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<double>(k.from));
    auto* o = Make<TSbSpinEdit>()->SpinOptions();
    // Set before the increment, because the integer type does not keep a fractional step such as
    // 0.25.
    o->SetValueType(spnFloat);
    o->SetValueSnap(k.snap);
    o->SetIncrement(k.increment);
    o->SetValue(k.from);
    o->IncrementValue();
    EXPECT_NEAR(static_cast<double>(o->Value()), static_cast<double>(k.up), 1e-9);
    // Stepping up has changed the value, so the start is set again before stepping down.
    o->SetValue(k.from);
    o->DecrementValue();
    EXPECT_NEAR(static_cast<double>(o->Value()), static_cast<double>(k.down), 1e-9);
  }
}

// Stepping once went through a 32-bit integer and wrapped past 2^31, and a
// zero step divided by zero.
TEST_F(SpinEditTest, SteppingPast32BitsAndAZeroIncrement) {
  auto* s = Make<TSbSpinEdit>();
  TSbSpinEditOptions* o = s->SpinOptions();
  o->SetValue(2147483647.0L);
  s->SpinUp();
  EXPECT_EQ(o->Value(), 2147483648.0L);
  EXPECT_EQ(s->WideText(), L"2147483648");
  o->SetValue(-2147483648.0L);
  s->SpinDown();
  EXPECT_EQ(o->Value(), -2147483649.0L);
  o->SetValue(5000000000.0L);
  // A zero step leaves the value alone and raises no event, first with the snapping setting as it
  // stands and then with snapping off.
  o->SetIncrement(0);
  int changes = 0;
  o->OnValueChanged = [&](TObject*) { ++changes; };
  s->SpinUp();
  s->SpinDown();
  o->SetValueSnap(false);
  s->SpinUp();
  EXPECT_EQ(o->Value(), 5000000000.0L);
  EXPECT_EQ(changes, 0);
}

TEST_F(SpinEditTest, ValueTypesPrefixPostfixAndDecimals) {
  auto* s = Make<TSbSpinEdit>();
  TSbSpinEditOptions* o = s->SpinOptions();
  o->SetValueType(spnFloat);
  o->SetIncrement(0.25L);
  o->SetValue(2.5L);
  EXPECT_EQ(s->WideText(), L"2,50");  // the locale's decimal comma
  o->SetDecimal(20);
  // The number of decimals is capped at 10.
  EXPECT_EQ(o->Decimal(), 10);
  o->SetDecimal(1);
  o->SetPrefix(L"x ");
  o->SetPostfix(L" %");
  EXPECT_EQ(s->WideText(), L"x 2,5 %");
  // The extra space after the prefix and the one at the end do not stop the text from being read.
  s->SetText(L"x  3,75 % ");
  o->UpdateValueFromText(false);
  EXPECT_EQ(o->Value(), 3.75L);
  o->SetValueType(spnInteger);
  EXPECT_EQ(o->Increment(), 1);  // a whole step of at least one
  EXPECT_EQ(s->WideText(), L"x 4 %");  // 3.75 rounded
  o->SetPrefix(L"");
  o->SetPostfix(L"");
  o->SetValueType(spnHex);
  o->SetValue(255);
  EXPECT_EQ(s->WideText(), L"FF");
  s->SetText(L"1a");
  o->UpdateValueFromText(false);
  // Lowercase digits are read too: 1 * 16 + 10 = 26.
  EXPECT_EQ(o->Value(), 26);
  o->SetValueType(spnInteger);
  o->SetValue(2.5L);
  // 2.5 lies halfway and goes to the even 2, where rounding halves up would give 3.
  EXPECT_EQ(s->WideText(), L"2");  // halves to even
}

TEST_F(SpinEditTest, ExtendedAcceptReadsEveryChange) {
  auto* s = Make<TSbSpinEdit>();
  s->SetExtendedAccept(true);
  s->SetText(L"42");
  EXPECT_EQ(s->Value(), 42);
  // Without extended acceptance a new text alone does not change the value, so it stays 42.
  s->SetExtendedAccept(false);
  s->SetText(L"43");
  EXPECT_EQ(s->Value(), 42);
}

}  // namespace
