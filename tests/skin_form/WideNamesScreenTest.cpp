// Names in seven scripts as the skinned popup menu, the skinned hint and
// the skinned list box show them on the display: every row in letters,
// none of them as the question marks (or the best-fit Latin letters) the
// code page would make of them. Read from the display's frame buffer; the
// pictures are saved beside the test (wide_names_*.png).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/base/Guards.h"
#include "skin/controls/SkinListBox.h"
#include "skin/form/SkinHint.h"
#include "tests/common/InkMask.h"
#include "tests/common/RealInput.h"
#include "tests/common/RootPicture.h"
#include "tests/common/RootShot.h"
#include "tests/skin_form/SkinFormFixture.h"

namespace kelnor::test {
namespace {

struct TWideName {
  const char* script;
  std::wstring text;
};

// A reference row first: the question mark the code page puts for a letter
// it lacks, and the best-fit Latin form of the Polish name.
const std::wstring kQuestionMark = L"?";
const std::wstring kPolishNarrowed = L"L\u00F3dz";
const std::vector<TWideName>& WideNames() {
  static const std::vector<TWideName> names = {
      {"Greek", L"\u0395\u03BB\u03AD\u03BD\u03B7 \u0396\u03C9\u03AE"},
      {"Hebrew", L"\u05E8\u05D1\u05E7\u05D4 \u05DB\u05D4\u05DF"},
      {"Arabic", L"\u0641\u0627\u0637\u0645\u0629 \u0627\u0644\u0632\u0647\u0631\u0627\u0621"},
      {"Chinese", L"\u738B\u79C0\u82F1 \u5BB6\u8C31"},
      {"Korean", L"\uAE40\uBBFC\uC900 \uC871\uBCF4"},
      {"Thai", L"\u0E2A\u0E21\u0E0A\u0E32\u0E22 \u0E43\u0E08\u0E14\u0E35"},
      {"Polish", L"\u0141\u00F3d\u017A"},
  };
  return names;
}

// The rows of one picture: the question mark's row, the narrowed Polish
// row, then one row per name, each a screen rectangle of the same height.
void ExpectNamesInLetters(const char* file, const std::vector<RECT>& rows) {
  ASSERT_EQ(rows.size(), WideNames().size() + 2);
  TRootPicture shot(file);
  ASSERT_TRUE(shot.Ok());
  const auto inkOf = [&](const RECT& r) {
    return InkRectOf([&](int x, int y) { return shot.AtScreen(POINT{x, y}); }, r, 96);
  };
  const TInkRect question = FirstGlyphOf(inkOf(rows[0]));
  ASSERT_GE(question.w, 2) << "the question mark shows (" << file << ")";
  const TInkRect narrowed = inkOf(rows[1]);
  for (size_t i = 0; i < WideNames().size(); ++i) {
    SCOPED_TRACE(WideNames()[i].script);
    const TInkRect row = inkOf(rows[i + 2]);
    EXPECT_GT(row.InkCount(), 20) << "the name shows (" << file << ")";
    EXPECT_EQ(GlyphCount(row, question), 0) << "the name shows question marks (" << file << ")";
    if (WideNames()[i].text == L"\u0141\u00F3d\u017A") {
      EXPECT_NE(row.ink, narrowed.ink) << "the Polish name shows as its best-fit Latin form (" << file << ")";
    }
  }
}

std::vector<std::wstring> RowTexts() {
  std::vector<std::wstring> texts{kQuestionMark, kPolishNarrowed};
  for (const TWideName& n : WideNames()) texts.push_back(n.text);
  return texts;
}

class WideNamesScreenTest : public SkinFormTest {
 protected:
  void SetUp() override {
    SkinFormTest::SetUp();
    form->SetBounds(40, 40, 420, 320);
    ShowInFront(form);
  }
};

TEST_F(WideNamesScreenTest, ASkinnedPopupMenuShowsEveryScriptInLetters) {
  MenuSkin skin;
  auto* menu = new TskSkinPopupMenu(form);
  menu->SetSkinData(skin.data);
  // A first item takes the highlight on opening: the rows read below all
  // show in the plain look.
  std::vector<std::wstring> texts{L"Namen"};
  for (const std::wstring& text : RowTexts()) texts.push_back(text);
  for (const std::wstring& text : texts) {
    auto* item = new TMenuItem(menu->Items());
    item->SetCaption(text);
    menu->Items()->Add(item);
  }
  menu->PopupFromRect(RECT{480, 40, 480, 40}, false);
  ASSERT_EQ(Chain()->WindowCount(), 1);
  TskSkinPopupWindow* w = Chain()->Window(0);
  ASSERT_EQ(w->ItemCount(), static_cast<int>(texts.size()));
  ASSERT_EQ(w->ActiveIndex, 0);
  WaitForScreenToSettle();
  std::vector<RECT> rows;
  int widest = 0;
  for (int i = 1; i < w->ItemCount(); ++i) {
    RECT r = w->Item(i)->ObjectRect;
    OffsetRect(&r, w->PopupPos.x, w->PopupPos.y);
    rows.push_back(r);
    widest = std::max(widest, WideTextWidth(w->Canvas(), texts[static_cast<size_t>(i)]));
  }
  ExpectNamesInLetters("wide_names_menu.png", rows);
  // The window is measured on the wide captions: the widest fits.
  EXPECT_GT(w->Width(), widest);
  Chain()->Hide();
}

TEST_F(WideNamesScreenTest, ASkinnedListBoxShowsEveryScriptInLetters) {
  auto* list = new TskSkinListBox(form);
  list->SetParent(form);
  list->SetBounds(10, 10, 260, 250);
  for (const std::wstring& text : RowTexts()) list->WideItems()->Add(text);
  // Its ANSI view is the narrowed form; the rows keep their letters.
  EXPECT_EQ(list->Items()->Count(), static_cast<int>(RowTexts().size()));
  EXPECT_EQ(list->WideItems()->Get(2), WideNames()[0].text);
  list->SetItemIndex(-1);
  WaitForScreenToSettle();
  std::vector<RECT> rows;
  TskListBox* inner = list->InnerList();
  for (int i = 0; i < static_cast<int>(RowTexts().size()); ++i) {
    RECT r = inner->ItemRect(i);
    const POINT tl = inner->ClientToScreen(POINT{r.left, r.top});
    rows.push_back(RECT{tl.x, tl.y, tl.x + RectWidth(r), tl.y + RectHeight(r)});
  }
  ExpectNamesInLetters("wide_names_list.png", rows);
}

// The hint of a control whose hint is wide, shown by the application when
// the pointer rests on the control: the skinned hint window shows the wide
// hint, one name a line.
TEST_F(WideNamesScreenTest, ASkinnedHintShowsEveryScriptInLetters) {
  Application->SetMainForm(form);
  auto* hint = new TskSkinHint(form);
  Application->SetShowHint(true);
  Application->SetHintPause(50);
  // The hint stays until the picture is read: a loaded machine may take
  // longer than the hide pause to settle the screen.
  const int hidePause = Application->HintHidePause();
  Application->SetHintHidePause(600000);
  auto restoreHidePause = ScopeExit([&] { Application->SetHintHidePause(hidePause); });
  auto* target = new TRecordingControl(form, nullptr);
  target->SetParent(form);
  target->SetBounds(300, 200, 60, 40);
  WideString text;
  for (const std::wstring& line : RowTexts()) text += (text.empty() ? L"" : L"@") + line;
  target->SetHint(text);
  target->SetShowHint(true);
  ParkPointer();
  MoveMouseTo(ScreenPointOf(target, 30, 20));
  HWND shown = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    shown = FindWindowA("KelnorTskSkinHintWindow", nullptr);
    return shown && IsWindowVisible(shown);
  })) << "the hint shows";
  auto* window = dynamic_cast<TskSkinHintWindow*>(TWinControl::FindControl(shown));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->WideCaption(), ReplaceLineSeparators(text, L"@"));
  WaitForScreenToSettle();
  // The plain look: lines from two pixels in, one font height apart.
  TBitmap measure;
  measure.Canvas()->Font()->Assign(hint->DefaultFont());
  const int lineHeight = WideTextHeight(measure.Canvas(), L"Wg");
  RECT box;
  GetWindowRect(shown, &box);
  std::vector<RECT> rows;
  for (size_t i = 0; i < RowTexts().size(); ++i) {
    const int top = box.top + 2 + static_cast<int>(i) * lineHeight;
    rows.push_back(RECT{box.left + 2, top, box.right - 2, top + lineHeight});
  }
  ExpectNamesInLetters("wide_names_hint.png", rows);
  ParkPointer();
  Application->CancelHint();
  Application->SetMainForm(nullptr);
}

}  // namespace
}  // namespace kelnor::test
