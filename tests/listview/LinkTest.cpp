// Anchors and web addresses in list view cells, with the user's own mouse:
// hovering an anchor enters and leaves it, clicking it reports it, and
// clicking a web address asks the handler and then the shell.
#include <gtest/gtest.h>

#include "ListViewFixture.h"
#include "framework/base/Seams.h"
#include "listview/HtmlListView.h"
#include "tests/common/RealInput.h"

using namespace kelnor;

TEST_F(ListViewTest, AnchorsAndAddressesFollowTheUsersMouse) {
  TSeamGuard guard;
  std::vector<std::string> opened;
  Seams().ShellExecute = [&](HWND, const AnsiString& verb, const AnsiString& file, const AnsiString&,
                             const AnsiString&, int) -> intptr_t {
    opened.push_back(verb + " " + file);
    return 33;
  };
  auto* lv = MakeView();
  lv->SetOwnerDraw(true);
  lv->SetURLShow(true);
  lv->SetReadOnly(true);  // a second click on a caption edits it otherwise
  lv->Columns()->Add()->SetWidth(160);
  lv->Columns()->Add()->SetWidth(200);
  TListItem* it = lv->Items()->Add();
  it->SetCaption("<A href=\"doc1\">open</A> en meer tekst");
  it->SubItems()->Add("http://voorbeeld.nl/a");
  std::vector<std::string> events;
  lv->OnAnchorEnter = TAnchorClickEvent([&](TObject*, const AnsiString& a) { events.push_back("enter " + a); });
  lv->OnAnchorExit = TAnchorClickEvent([&](TObject*, const AnsiString& a) { events.push_back("exit " + a); });
  lv->OnAnchorClick = TAnchorClickEvent([&](TObject*, const AnsiString& a) { events.push_back("click " + a); });
  bool handle = true;
  lv->OnURLClick = TURLClickEvent([&](TObject*, int item, const AnsiString& url, bool& handled) {
    events.push_back("url " + std::to_string(item) + " " + url);
    handled = handle;
  });
  kelnor::test::ShowInFront(form);
  const RECT r = lv->Items()->Item(0)->DisplayRect(LVIR_BOUNDS);
  const int y = (r.top + r.bottom) / 2;
  const POINT onAnchor = kelnor::test::ScreenPointOf(lv, r.left + 10, y);
  const POINT onPlainText = kelnor::test::ScreenPointOf(lv, r.left + 120, y);
  const POINT onAddress = kelnor::test::ScreenPointOf(lv, r.left + 160 + 40, y);

  kelnor::test::MoveMouseTo(onAnchor);
  kelnor::test::MoveMouseTo(onPlainText);
  kelnor::test::ClickAt(onAnchor);
  kelnor::test::ClickAt(onPlainText);  // no anchor under the release: nothing
  Sleep(GetDoubleClickTime() + 100);
  kelnor::test::ClickAt(onAddress);  // handled by the program
  Sleep(GetDoubleClickTime() + 100);
  handle = false;
  kelnor::test::ClickAt(onAddress);  // left to the shell
  kelnor::test::ParkPointer();
  const std::vector<std::string> want{"enter doc1",
                                      "exit doc1",
                                      "enter doc1",
                                      "click doc1",
                                      "exit doc1",
                                      "url 0 http://voorbeeld.nl/a",
                                      "url 0 http://voorbeeld.nl/a"};
  EXPECT_EQ(events, want);
  EXPECT_EQ(opened, (std::vector<std::string>{"open http://voorbeeld.nl/a"}));
  delete lv;
}
