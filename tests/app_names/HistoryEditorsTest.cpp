// The filter and search history editors: the editing steps with scripted
// Yes and No, OK into the combo box and its history file, and the dialogs.
#include <algorithm>
#include <memory>
#include <set>

#include "NamesFixture.h"
#include "app/HistoryEditors.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using Rows = std::vector<std::wstring>;

// A plain vector lets one comparison check number, order and spelling of the items together.
Rows ItemsOf(TsbHstcbo* c) {
  Rows r;
  for (int i = 0; i < c->Items()->Count(); ++i) r.push_back(c->Items()->Get(i));
  return r;
}

// Three combos share one history file, each under its own section. Docs and Gekop deliberately
// overlap in "abc" and "ABC", which exercises the comparison without regard to capitals when they
// are merged. The tests compare three places: the editor's rows, the combo's items and what the
// file holds.
class HistoryEditorsTest : public NamesTest {
 protected:
  void SetUp() override {
    NamesTest::SetUp();
    Host = std::make_unique<TForm>(nullptr);
    Host->HandleNeeded();
    // Only the path is set here. Nothing is saved during the setup, so a test can expect an empty
    // history until an Apply has run.
    Dat = AnsiToWide(Tree.Root() + "Kelnor2.dat");
    Docs = Combo(L"FilterTextDocs", L"F_", {L"*.jpg", L"abc", L"foto*"});
    Gekop = Combo(L"FilterTextGekop", L"F_", {L"ABC", L"*.pdf", L"zz*"});
    Zoek = Combo(L"ZoekText", L"Z_", {L"jansen", L"klaassen"});
  }
  void TearDown() override {
    // The form owns the combos and destroys them with it, so Docs, Gekop and Zoek must not be used
    // after this. It goes before the base class clears up.
    Host.reset();
    NamesTest::TearDown();
  }
  // A combo as the main window sets up its boxes, on the hidden host form.
  TsbHstcbo* Combo(const wchar_t* section, const wchar_t* prefix, const Rows& items) {
    // The form as owner deletes the combo; no test deletes one itself.
    auto* c = new TsbHstcbo(Host.get());
    c->SetParent(Host.get());
    c->SetSaveSection(section);
    c->SetPrefix(prefix);
    c->SetMaxHistoryLength(20);
    c->SetShowText(true);
    c->SetIniFile(Dat);
    // Added to the items directly and not through AddToHistory, so the history file stays
    // untouched.
    for (const auto& i : items) c->Items()->Add(i);
    return c;
  }
  // What a fresh combo loads from the history file for a section.
  Rows Stored(const wchar_t* section, const wchar_t* prefix) {
    // A separate combo without an owner reads the file anew, so the result shows what was really
    // saved and not what another combo has in memory. A section that was not written gives no
    // rows.
    TsbHstcbo c(nullptr);
    c.SetSaveSection(section);
    c.SetPrefix(prefix);
    c.SetMaxHistoryLength(20);
    c.SetIniFile(Dat);
    c.LoadHistory();
    return ItemsOf(&c);
  }

  std::unique_ptr<TForm> Host;
  WideString Dat;
  TsbHstcbo *Docs, *Gekop, *Zoek;
};

// One editor runs through the whole table, so a step starts from the rows, clicked index and
// LastEdit left by the steps above it. Adding or moving a step changes what the following ones
// must expect.
TEST_F(HistoryEditorsTest, FilterEditingStepsTable) {
  enum Op { Add, Replace, Click, Delete, DeleteAll, Merge };
  const struct {
    Op op;
    const wchar_t* text;  // the edit's text (Add, Replace)
    int row;              // Click, Delete
    int answer;           // to the question (Delete, DeleteAll)
    Rows rows;
    const wchar_t* status;  // nullptr: not checked
    // The expected LastEdit after the step. A refused Add or Replace gives heFilterNone, even
    // after a successful edit. A click or an answer of No leaves the value as it was: the refused
    // DeleteAll still expects heMerge.
    int lastEdit;
  } steps[] = {
      {Add, L"ABC", 0, 0, {L"*.jpg", L"abc", L"foto*"}, L"Dit filter bestaat al", heFilterNone},
      {Add, L"*.png", 0, 0, {L"*.jpg", L"abc", L"foto*", L"*.png"}, nullptr, heAdd},
      {Click, nullptr, 1, 0, {L"*.jpg", L"abc", L"foto*", L"*.png"}, L"4 filters aan wezig", heAdd},
      // Its own text, also in other capitals, is a duplicate.
      {Replace, L"ABC", 0, 0, {L"*.jpg", L"abc", L"foto*", L"*.png"}, L"Dit filter bestaat al", heFilterNone},
      {Replace, L"*.tif", 0, 0, {L"*.jpg", L"*.tif", L"foto*", L"*.png"}, nullptr, heReplace},
      {Replace, L"FOTO*", 0, 0, {L"*.jpg", L"*.tif", L"foto*", L"*.png"}, L"Dit filter bestaat al", heFilterNone},
      {Delete, nullptr, 3, IDNO, {L"*.jpg", L"*.tif", L"foto*", L"*.png"}, nullptr, heFilterNone},
      {Delete, nullptr, 3, IDYES, {L"*.jpg", L"*.tif", L"foto*"}, L"3 filters aan wezig", heDelete},
      // The clicked row deleted: replacing it is refused and changes nothing.
      {Click, nullptr, 2, 0, {L"*.jpg", L"*.tif", L"foto*"}, L"3 filters aan wezig", heDelete},
      {Delete, nullptr, 2, IDYES, {L"*.jpg", L"*.tif"}, L"2 filters aan wezig", heDelete},
      {Replace, L"x", 0, 0, {L"*.jpg", L"*.tif"}, L"Dit filter bestaat al", heFilterNone},
      // The merge starts from the combos' stored items: "nieuw" is lost, and
      // "abc" counts as present beside "ABC".
      {Add, L"nieuw", 0, 0, {L"*.jpg", L"*.tif", L"nieuw"}, nullptr, heAdd},
      {Merge, nullptr, 0, 0, {L"*.jpg", L"*.pdf", L"ABC", L"foto*", L"zz*"}, nullptr, heMerge},
      {DeleteAll, nullptr, 0, IDNO, {L"*.jpg", L"*.pdf", L"ABC", L"foto*", L"zz*"}, nullptr, heMerge},
      {DeleteAll, nullptr, 0, IDYES, {}, L"0 filters aan wezig", heDeleteAll},
  };
  THistoryEditor e(true);
  e.Load(Docs);
  EXPECT_EQ(e.Status, L"3 filters aan wezig tbv bestanden in materiaalmap");
  EXPECT_EQ(e.LastEdit, heFilterNone);
  EXPECT_EQ(e.HistoryLength, 20);
  EXPECT_FALSE(e.CanReplace());
  EXPECT_FALSE(e.CanAdd());
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    Boxes.clear();
    // 0 in the table means that no question is expected; IDYES and IDNO are both nonzero, so the
    // test works for either answer.
    if (s.answer) Answers = {s.answer};
    // Steps without a text leave the edit as the previous step left it.
    if (s.text) e.Edit = s.text;
    switch (s.op) {
      case Add: e.Add(); break;
      case Replace: e.Replace(); break;
      case Click: e.RowClick(s.row); break;
      case Delete: e.Delete(s.row); break;
      case DeleteAll: e.DeleteAll(); break;
      // The material list {*.jpg, abc, foto*} and the linked list {ABC, *.pdf, zz*} give five rows
      // in sorted order: of the pair "abc" and "ABC" one stays, in the spelling of Gekop.
      case Merge: e.Merge(Docs, Gekop); break;
    }
    EXPECT_EQ(Rows(e.Rows.begin(), e.Rows.end()), s.rows);
    if (s.status) {
      EXPECT_EQ(e.Status, s.status);
    }
    EXPECT_EQ(e.LastEdit, s.lastEdit);
    if (s.answer) {
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_EQ(Boxes[0].Flags & MB_TYPEMASK, UINT(MB_YESNO));
      EXPECT_EQ(Boxes[0].Text, s.op == Delete ? "Weet u zeker dat u het geselecteerde filter wilt verwijderen?"
                                              : "Weet u zeker dat u alle filters wilt verwijderen?");
    } else {
      // Refusing a duplicate is told through Status; no message box may appear for it.
      EXPECT_TRUE(Boxes.empty());
    }
  }
  // The last text put in was "nieuw", so an empty edit shows that the steps clear it.
  EXPECT_TRUE(e.Edit.empty());
  // The index comes from the last Click step, on row 2; the deletes and the merge after it did not
  // reset it.
  EXPECT_EQ(e.SelectedIndex, 2) << "a delete keeps the clicked index";
  EXPECT_TRUE(e.CanReplace());
  EXPECT_EQ(ItemsOf(Docs), (Rows{L"*.jpg", L"abc", L"foto*"})) << "nothing reaches the combo before OK";
}

// Apply chooses the combo's current item by the kind of the last edit, so the cases differ in that
// edit and in the item expected afterwards.
TEST_F(HistoryEditorsTest, ApplyWritesTheComboAndTheHistoryFile) {
  const struct {
    const char* what;
    std::function<void(THistoryEditor&)> edit;
    Rows rows;
    int itemIndex;
    const wchar_t* text;
  } cases[] = {
      {"add selects the new last item", [](THistoryEditor& e) { e.Edit = L"*.png"; e.Add(); },
       {L"*.jpg", L"abc", L"foto*", L"*.png"}, 3, L"*.png"},
      {"replace selects the replaced item", [](THistoryEditor& e) { e.RowClick(1); e.Edit = L"*.tif"; e.Replace(); },
       {L"*.jpg", L"*.tif", L"foto*"}, 1, L"*.tif"},
      {"delete selects the first item", [](THistoryEditor& e) { e.Delete(0); },
       {L"abc", L"foto*"}, 0, L"abc"},
      {"delete all empties list and text", [](THistoryEditor& e) { e.DeleteAll(); }, {}, -1, L""},
      {"merge selects the first item", [this](THistoryEditor& e) { e.Merge(Docs, Gekop); },
       {L"*.jpg", L"*.pdf", L"ABC", L"foto*", L"zz*"}, 0, L"*.jpg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The combo is shared by the cases and Apply changes it, so its items and text are put back
    // before the next editor loads them.
    Docs->Items()->Clear();
    for (const wchar_t* s : {L"*.jpg", L"abc", L"foto*"}) Docs->Items()->Add(s);
    // A nonempty text to start with, so that "delete all" has something to clear.
    Docs->SetText(L"abc");
    THistoryEditor e(true);
    e.Load(Docs);
    c.edit(e);
    e.Apply(Docs);
    EXPECT_EQ(ItemsOf(Docs), c.rows);
    EXPECT_EQ(Docs->ItemIndex(), c.itemIndex);
    EXPECT_EQ(Docs->WideText(), c.text);
    // The file is carried from case to case. The check therefore also proves that old entries
    // disappear: after "replace" saved three, "delete" must leave two, and "delete all" none.
    EXPECT_EQ(Stored(L"FilterTextDocs", L"F_"), c.rows);
  }
  EXPECT_EQ(Stored(L"FilterTextGekop", L"F_"), Rows{}) << "the other history is not written";
}

TEST_F(HistoryEditorsTest, AShorterHistoryLengthKeepsTheEntriesUntilTheNextAddition) {
  Docs->Items()->Clear();
  Rows thirty;
  // Thirty items go past the length of 20 because adding to Items directly does not apply the
  // limit.
  for (int i = 0; i < 30; ++i) {
    thirty.push_back(L"f" + std::to_wstring(i));
    Docs->Items()->Add(thirty.back());
  }
  THistoryEditor e(true);
  e.Load(Docs);
  e.HistoryLength = 20;
  // Apply hands over the new length and saves all 30 entries; lowering the length alone removes
  // nothing.
  e.Apply(Docs);
  EXPECT_EQ(Docs->MaxHistoryLength(), 20);
  EXPECT_EQ(ItemsOf(Docs), thirty);
  EXPECT_EQ(Stored(L"FilterTextDocs", L"F_").size(), 30u);
  // The addition trims the list once: the new text comes first and only the
  // oldest entry falls out, so 30 entries stay although the length is 20.
  Docs->AddToHistory(L"nieuw");
  // Worked out: "nieuw" in front, then f0 to f28; f29 falls out, and 1 + 29 makes 30 again.
  Rows expected{L"nieuw"};
  expected.insert(expected.end(), thirty.begin(), thirty.end() - 1);
  EXPECT_EQ(ItemsOf(Docs), expected);
  EXPECT_EQ(Docs->Items()->Count(), 30);
}

// The same editor class in its search mode: the texts differ, as does the value that stands for no
// edit.
TEST_F(HistoryEditorsTest, SearchEditorTexts) {
  THistoryEditor e(false);
  e.Load(Zoek);
  EXPECT_EQ(e.Status, L"2 zoekteksten aanwezig");
  // In search mode 4 is the value before any edit, and a refused Add gives it too.
  EXPECT_EQ(e.LastEdit, 4);
  e.Edit = L"JANSEN";
  EXPECT_FALSE(e.Add());
  EXPECT_EQ(e.Status, L"Deze zoektekst bestaat al");
  EXPECT_EQ(e.LastEdit, 4);
  e.RowClick(1);
  // The status texts after loading, clicking and deleting are spelled differently from one
  // another, and the comparisons are exact.
  EXPECT_EQ(e.Status, L"2 Zoekteksten aanwezig");
  // Two replies in advance, used in order: the first by Delete, the second by DeleteAll.
  Answers = {IDYES, IDYES};
  e.Delete(1);
  EXPECT_EQ(e.Status, L"1 zoekteksten aan wezig");
  EXPECT_EQ(Boxes.back().Text, "Weet u zeker dat u de geselecteerde zoektekst wilt verwijderen?");
  e.DeleteAll();
  EXPECT_EQ(Boxes.back().Text, "Weet u zeker dat u alle zoekteksten wilt verwijderen?");
  e.Merge(Zoek, Docs);  // the search editor has no merge
  EXPECT_TRUE(e.Rows.empty());
  // The value from DeleteAll is still there, so the merge changed neither the rows nor the kind of
  // edit.
  EXPECT_EQ(e.LastEdit, heDeleteAll);
  e.Apply(Zoek);
  EXPECT_TRUE(ItemsOf(Zoek).empty());
  EXPECT_EQ(Zoek->WideText(), L"");
  EXPECT_EQ(Stored(L"ZoekText", L"Z_"), Rows{});
}

// Left in the working folder for the shell-level check with Python: a
// filter history with texts outside the ANSI code page and an emptied
// search history.
TEST_F(HistoryEditorsTest, WritesAHistoryFileForTheOutsideCheck) {
  const WideString written = L"written_history.dat";
  // A file from an earlier run is removed, so finding it at the end proves that this run wrote it.
  DeleteFileW(written.c_str());
  // Both combos are pointed at the same new file; their sections keep the two histories apart.
  Docs->SetIniFile(written);
  Zoek->SetIniFile(written);
  THistoryEditor filter(true);
  filter.Load(Docs);
  filter.Rows = {L"Cr\u00e8me*", L"\u03a9mega*", L"*.jpg"};
  // The rows were set without an editing step, so the kind of edit is set by hand. With heMerge
  // Apply selects the first item, which is why the combo's text becomes the first of the three
  // rows.
  filter.LastEdit = heMerge;
  filter.Apply(Docs);
  THistoryEditor search(false);
  search.Load(Zoek);
  Answers = {IDYES};
  search.DeleteAll();
  search.Apply(Zoek);
  EXPECT_EQ(Docs->WideText(), L"Cr\u00e8me*");
  EXPECT_TRUE(FileExists("written_history.dat"));
}

// ---- The dialogs -------------------------------------------------------------------

TEST_F(HistoryEditorsTest, FilterDialogEditsTheHistoryOfTheOutputTab) {
  // The output tab decides which combo is edited: tab 1 takes the linked files' filters, the other
  // tabs tried take the material list's. The merge button names the list that is not being edited.
  const struct {
    int outputTab;
    // Points to the fixture's member, so the table can be compared with the combo the form picked.
    TsbHstcbo** edited;
    const char* status;
    const char* merge;
  } cases[] = {
      {0, &Docs, "3 filters aan wezig tbv bestanden in materiaalmap", "Samenvoegen met filters van gekoppelde bestanden"},
      {1, &Gekop, "3 filters aan wezig tbv gekoppelde bestanden", "Samenvoegen met filters van materiaal map"},
      // Other tabs have no filter of their own: the material list's.
      {2, &Docs, "3 filters aan wezig tbv bestanden in materiaalmap", "Samenvoegen met filters van gekoppelde bestanden"},
      {4, &Docs, "3 filters aan wezig tbv bestanden in materiaalmap", "Samenvoegen met filters van gekoppelde bestanden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputTab);
    auto f = std::make_unique<TFilterForm>(nullptr, Docs, Gekop, c.outputTab);
    EXPECT_EQ(f->EditedCombo(), *c.edited);
    EXPECT_EQ(f->EditsMaterialFilters(), *c.edited == Docs);
    EXPECT_EQ(f->Caption(), "Filters bewerken");
    EXPECT_EQ(f->SbLabel3->Caption(), c.status);
    EXPECT_EQ(f->BtnVoegSamen->Caption(), c.merge);
    EXPECT_EQ(f->lbFilters->Items()->Count(), 3);
    // The spin edit starts with the length of 20 that the combo was given.
    EXPECT_EQ(static_cast<int>(f->seMaxCountFilter->Value()), 20);
  }
}

TEST_F(HistoryEditorsTest, FilterDialogThroughItsControls) {
  auto f = std::make_unique<TFilterForm>(nullptr, Docs, Gekop, 0);
  f->HandleNeeded();
  // The buttons are enabled and disabled in IdleUpdate. No message loop runs here, so the test
  // calls it after a change and before it reads Enabled.
  f->IdleUpdate();
  EXPECT_FALSE(f->BtnReplace->Enabled());
  EXPECT_FALSE(f->BtnDelete->Enabled());
  EXPECT_FALSE(f->BtnAdd->Enabled());
  f->EditNewEncoding->SetText(L"*.gif");
  f->IdleUpdate();
  EXPECT_TRUE(f->BtnAdd->Enabled());
  f->BtnAddClick(f->BtnAdd);
  EXPECT_EQ(f->lbFilters->Items()->Count(), 4);
  f->lbFilters->SetItemIndex(0);
  // A click takes the row's text into the edit, ready to be changed and put back with Replace.
  f->lbFiltersClick(f->lbFilters);
  EXPECT_EQ(f->EditNewEncoding->WideText(), L"*.jpg");
  f->IdleUpdate();
  EXPECT_TRUE(f->BtnReplace->Enabled());
  // The Delete key deletes the current row after a Yes.
  Answers = {IDYES};
  WORD key = VK_DELETE;
  f->lbKeyUp(f->lbFilters, key, TShiftState());
  // Row 0, "*.jpg", was current and is gone, so "abc" moves up to the top.
  EXPECT_EQ(f->lbFilters->Items()->Get(0), L"abc");
  // A length outside 15..1000 is refused by the spin edit; the minimum is taken.
  const int before = static_cast<int>(f->seMaxCountFilter->Value());
  f->seMaxCountFilter->SetValue(5);
  // A refused value leaves the old one standing; 5 is not raised to the minimum.
  EXPECT_EQ(static_cast<int>(f->seMaxCountFilter->Value()), before);
  f->seMaxCountFilter->SetValue(kMinHistoryLength);
  EXPECT_EQ(static_cast<int>(f->seMaxCountFilter->Value()), kMinHistoryLength);
  f->BtnOkClick(f->BtnOk);
  EXPECT_EQ(f->ModalResult(), mrOk);
  // The three original filters plus "*.gif", less the deleted "*.jpg". Before OK the combo still
  // held its old items.
  EXPECT_EQ(ItemsOf(Docs), (Rows{L"abc", L"foto*", L"*.gif"}));
  EXPECT_EQ(Docs->MaxHistoryLength(), kMinHistoryLength);
  EXPECT_EQ(Stored(L"FilterTextDocs", L"F_"), (Rows{L"abc", L"foto*", L"*.gif"}));

  // The help page holds the mask syntax, 27 lines.
  ASSERT_NE(f->MemoPanel1, nullptr);
  EXPECT_EQ(f->MemoPanel1->Lines()->Count(), 27);
  // The escape \xEB stands for one byte and ends before the "s", which is not a hexadecimal digit.
  // The quoted word starts at column 27 of the line with index 17.
  EXPECT_EQ(f->MemoPanel1->Lines()->Get(17).find("'ge\xEBscaped'"), 27u);
  EXPECT_EQ(f->MemoPanel1->Lines()->Get(26), FilterHelpLines()[26]);
  SavePicture(f.get(), "filter_editor.png");
  // The help page as the screen shows it: every line whole, in the
  // fixed-pitch font, whatever height the system gives its lines (13 pixels
  // here, 15 on another display: a larger size stands in for that).
  f->PageControl->SetActiveTabIndex(1);
  // Distances to the right edge are measured before the font changes; the loop compares with them
  // to see that the buttons move along when the window is resized.
  const int okToRight = f->ClientWidth() - f->BtnOk->Left();
  const int replaceToRight = f->ClientWidth() - f->BtnReplace->Left();
  std::set<int> heights;
  // Ends with 8 again, so the page must also fit after going back from a larger font.
  for (int size : {8, 9, 10, 8}) {
    SCOPED_TRACE(size);
    if (f->MemoPanel1->Font()->Size() != size) {
      f->MemoPanel1->Font()->SetSize(size);
      // Changing the font does not count as fitting the page, so this follows a new size. A font
      // already at the wanted size is left alone, and the page is checked as it stands.
      f->FitHelpPage();
    }
    Application->ProcessMessages();
    SavePicture(f.get(), size == 8 ? "filter_help.png" : "filter_help_" + std::to_string(size) + "pt.png");
    HDC dc = GetDC(nullptr);
    // Text is measured with the font selected in the device context, so the memo's font goes in
    // first and the old one is put back before the release.
    HGDIOBJ old = SelectObject(dc, f->MemoPanel1->Font()->Handle());
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The GDI flag has an inverted meaning: TMPF_FIXED_PITCH is set for a font of variable width,
    // so a fixed-pitch font must have it clear.
    EXPECT_FALSE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH) << "the help is in a fixed-pitch font";
    int widest = 0;
    for (const AnsiString& line : FilterHelpLines()) {
      SIZE size{};
      GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
      widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    heights.insert(tm.tmHeight);
    EXPECT_LE(widest, f->MemoPanel1->Width()) << "every help line shows whole";
    // All 27 lines must fit below one another without scrolling.
    EXPECT_LE(27 * tm.tmHeight, f->MemoPanel1->Height());
    // The buttons on the right stay at the right edge.
    EXPECT_EQ(f->ClientWidth() - f->BtnOk->Left(), okToRight);
    EXPECT_EQ(f->ClientWidth() - f->BtnReplace->Left(), replaceToRight);
  }
  // The set keeps a height once, so the second pass at size 8 adds nothing; three entries need
  // three sizes that really differ.
  EXPECT_GE(heights.size(), 3u) << "the sizes tried give lines of different heights";
  // The set is sorted, so its last element is the greatest height tried.
  EXPECT_GE(*heights.rbegin(), 15);
}

// The list in the dialog is emptied first, so there is a change that Cancel has to throw away.
TEST_F(HistoryEditorsTest, CancelLeavesTheComboAndTheFileAlone) {
  auto f = std::make_unique<TFilterForm>(nullptr, Docs, Gekop, 0);
  Answers = {IDYES};
  f->BtnDelAllClick(f->BtnDelAll);
  EXPECT_EQ(f->lbFilters->Items()->Count(), 0);
  f->BtnCancel->Click();
  EXPECT_EQ(f->ModalResult(), mrCancel);
  EXPECT_EQ(ItemsOf(Docs), (Rows{L"*.jpg", L"abc", L"foto*"}));
  // No history was saved before this test's dialog, so an empty result means that Cancel wrote
  // nothing.
  EXPECT_EQ(Stored(L"FilterTextDocs", L"F_"), Rows{});
}

TEST_F(HistoryEditorsTest, SearchDialogAppliesFromTheButtonBarWithoutClosing) {
  auto f = std::make_unique<TZoekForm>(nullptr, Zoek);
  EXPECT_EQ(f->Caption(), "Zoekteksten bewerken");
  // The search dialog has no help page, and its pointer stays null; code shared with the filter
  // dialog must allow for that.
  EXPECT_EQ(f->tabHelp, nullptr);
  EXPECT_EQ(f->SbLabel3->Caption(), "2 zoekteksten aanwezig");
  f->EditNewEncoding->SetText(L"pietersen");
  f->BtnAddClick(f->BtnAdd);
  // The button bar applies the edits to the combo and the file while ModalResult stays mrNone, so
  // the dialog remains open.
  f->ButtonBarClick(f->ButtonBar);
  EXPECT_EQ(f->ModalResult(), mrNone);
  EXPECT_EQ(ItemsOf(Zoek), (Rows{L"jansen", L"klaassen", L"pietersen"}));
  // The text added last becomes the combo's text, as with an added filter.
  EXPECT_EQ(Zoek->WideText(), L"pietersen");
  EXPECT_EQ(Stored(L"ZoekText", L"Z_"), (Rows{L"jansen", L"klaassen", L"pietersen"}));
  SavePicture(f.get(), "search_editor.png");
}

}  // namespace
}  // namespace kelnor_test
