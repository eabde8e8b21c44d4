// The file-name finder and the history editors reached from the window's
// menus and buttons; the modal dialogs are answered from a timer.
#include <functional>

#include "MainFormFixture.h"
#include "app/HistoryEditors.h"
#include "app/NameFinder.h"
#include "framework/ui/ExtCtrls.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

class NameToolsTest : public MainFormTest {
 protected:
  // Runs trigger; while it shows a modal dialog of type T owned by the
  // window, answer runs on it once. False when no such dialog came.
  template <class T>
  bool WithDialog(const std::function<void()>& trigger, const std::function<void(T*)>& answer) {
    bool seen = false;
    TTimer timer(nullptr);
    timer.SetInterval(30);
    timer.SetOnTimer([&](TObject* t) {
      for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto* d = dynamic_cast<T*>(Form->Components(i))) {
          static_cast<TTimer*>(t)->SetEnabled(false);
          seen = true;
          answer(d);
          return;
        }
    });
    trigger();
    timer.SetEnabled(false);
    Application->ProcessMessages();
    return seen;
  }
  static std::vector<AnsiString> Captions(TTBCustomItem* menu) {
    std::vector<AnsiString> r;
    for (int i = 0; i < menu->CountChildren(); ++i) r.push_back(WideToAnsi(menu->ChildAt(i)->DisplayCaption()));
    return r;
  }
};

TEST_F(NameToolsTest, MenuEntriesActionsAndButtons) {
  MakeInstallation({"a.txt"});
  TMainForm& f = Open();
  const auto bestand = Captions(f.mnBestand);
  const auto finder = std::find(bestand.begin(), bestand.end(), "Vind bestanden met spaties etc ...");
  ASSERT_NE(finder, bestand.end());
  EXPECT_EQ(*(finder - 1), f.Act_OpenMateriaalMap->Caption());
  const auto bewerken = Captions(f.mnBewerken);
  const auto filter = std::find(bewerken.begin(), bewerken.end(), "Bewerk filtertekst ...");
  ASSERT_NE(filter, bewerken.end());
  ASSERT_NE(filter + 1, bewerken.end());
  EXPECT_EQ(*(filter + 1), "Bewerk zoektekst ...");
  EXPECT_EQ(f.Act_Edit_filtertext->Hint(), "Bewerk filteritems");
  EXPECT_EQ(f.Act_Edit_zoektekst->Hint(), "Bewerk zoekitems");
  EXPECT_EQ(Captions(f.PopupTaken->Items()), (std::vector<AnsiString>{"Bewerk filtertekst ...", "Bewerk zoektekst ..."}));
  // The buttons beside the three combos run the actions; the filter editor
  // waits for expert mode.
  EXPECT_EQ(f.BtnEditFilterDocs->Action(), f.Act_Edit_filtertext);
  EXPECT_EQ(f.BtnEditFilterGekop->Action(), f.Act_Edit_filtertext);
  EXPECT_EQ(f.BtnEditZoekDocs->Action(), f.Act_Edit_zoektekst);
  EXPECT_EQ(f.BtnEditFilterDocs->Left(), f.cFilterDocs->Left() + f.cFilterDocs->Width() + 2);
  EXPECT_LE(f.BtnEditFilterDocs->Left() + f.BtnEditFilterDocs->Width(), f.btnFilterAanDocs->Left());
  EXPECT_TRUE(f.Act_Edit_zoektekst->Enabled());
  f.SetdbMode(1);
  EXPECT_TRUE(f.Act_Edit_filtertext->Enabled());
  f.IdleUpdate();
  EXPECT_EQ(f.BtnEditFilterDocs->Caption(), "...");
}

TEST_F(NameToolsTest, FilterEditorEditsTheHistoryOfTheActiveOutputTab) {
  MakeInstallation({"a.txt"});
  TMainForm& f = Open();
  f.SetdbMode(1);
  f.cFilterDocs->Items()->Clear();
  f.cFilterDocs->Items()->Add(L"*.jpg");
  f.cFilterGekop->Items()->Clear();
  f.cFilterGekop->Items()->Add(L"*.pdf");
  for (TOutputTab tab : {TOutputTab::Files, TOutputTab::Linked, TOutputTab::Info}) {
    SCOPED_TRACE(IndexOf(tab));
    f.OutputTabControl->SetActiveTabIndex(IndexOf(tab));
    TsbHstcbo* edited = nullptr;
    ASSERT_TRUE(WithDialog<TFilterForm>([&] { f.Act_Edit_filtertext->Execute(); }, [&](TFilterForm* d) {
      edited = d->EditedCombo();
      d->BtnCancel->Click();
    }));
    EXPECT_EQ(edited, tab == TOutputTab::Linked ? f.cFilterGekop : f.cFilterDocs);
  }
  // OK after "Verwijder alles" on the information tab empties the material
  // filter's history, never the linked list's.
  f.OutputTabControl->SetActiveTabIndex(IndexOf(TOutputTab::Info));
  Answers = {IDYES};
  ASSERT_TRUE(WithDialog<TFilterForm>([&] { f.BtnEditFilterDocs->Click(); }, [&](TFilterForm* d) {
    d->BtnDelAllClick(d->BtnDelAll);
    d->BtnOkClick(d->BtnOk);
  }));
  EXPECT_EQ(f.cFilterDocs->Items()->Count(), 0);
  EXPECT_EQ(f.cFilterGekop->Items()->Count(), 1);
  // Closing the window keeps it empty in the history file.
  CloseForm();
  TMainForm& again = Open();
  EXPECT_EQ(again.cFilterDocs->Items()->Count(), 0);
}

TEST_F(NameToolsTest, SearchEditorAndFinderOpenFromTheMenu) {
  MakeInstallation({"a b.txt", "c.txt"});
  TMainForm& f = Open();
  ASSERT_TRUE(WithDialog<TZoekForm>([&] { f.mnEditZoek->PerformClick(); }, [&](TZoekForm* d) {
    d->EditNewEncoding->SetText(L"jansen");
    d->BtnAddClick(d->BtnAdd);
    d->BtnOkClick(d->BtnOk);
  }));
  EXPECT_EQ(f.cZoekDocs->WideText(), L"jansen");

  // The finder scans the material folder when it is not scanned yet.
  EXPECT_FALSE(f.S.MaterialScanned);
  AnsiString title;
  int listed = -1;
  ASSERT_TRUE(WithDialog<TSpaceForm>([&] { f.mnVindSpaties->PerformClick(); }, [&](TSpaceForm* d) {
    d->FormActivate(d);
    title = d->Caption();
    d->VindAfwijkingen(d->BtnSpaties);
    listed = d->ListBox1->Count();
    d->SbItem1Click(d);
  }));
  EXPECT_TRUE(f.S.MaterialScanned);
  EXPECT_EQ(title, "Kelnor 2.20 - 2 bestanden uit materiaalmap  " + MaterialFolder + "  te onderzoeken");
  EXPECT_EQ(listed, 1);
}

}  // namespace
}  // namespace kelnor_test
