// The viewer on the main tab "Gevonden Tavrine bestanden": it opens a result
// file of the external finder Nardivex (TAB-separated, one row per line),
// shows its rows in the HTML list view and filters them by category.
//
// TFoundFilesPane is a component owned by the main window: it builds its
// controls on the tab sheet it is given and keeps the viewer's state.
#pragma once

#include <array>
#include <functional>

#include "app/KelnorState.h"
#include "listview/HtmlListView.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"
#include "skinned_toolbar/SbTextObjects.h"

namespace kelnor {

// The category filter's choices, in the order of its radio items.
enum class TFoundFilesCategory { All, FamilyTree, Backup, Configuration, Help };

// The rows of source that belong to a category: every row for All, else the
// rows holding the category's word anywhere, A-Z case ignored.
void FilterFoundFiles(TStrings* source, TFoundFilesCategory category, TStrings* target);

class TFoundFilesPane : public TComponent {
  KELNOR_CLASS(TFoundFilesPane, TComponent)
 public:
  TFoundFilesPane(TComponent* owner, TKelnorState& state, TWinControl* parent);
  ~TFoundFilesPane() override;

  // The controls' handlers.
  void BtnOpenGevondenClick(TObject* sender);
  void rgFilterBestandenClick(TObject* sender);
  void HtmlListViewClick(TObject* sender);
  void HtmlListViewEditing(TObject* sender, TListItem* item, bool& allowEdit);
  void BtnCopyToClick(TObject* sender);
  void SbButton1Click(TObject* sender);
  // Fills the list view and the rows from a result file; a file that cannot
  // be read raises and the list keeps its rows.
  void LoadFoundFiles(const AnsiString& path);
  // Shows the rows of one category (through "_temp_001.csv" beside the settings file).
  void ShowCategory(TFoundFilesCategory category);

  // Typed accessors.
  THtmlListView* ListView() const { return HtmlListView; }
  TSbRadioGroup* CategoryGroup() const { return rgFilterBestanden; }
  TFoundFilesCategory Category() const;
  AnsiString CountLine() const;
  AnsiString CodeLine() const;
  TStrings* Rows() const { return S.FoundFilesRows.get(); }
  // The inner tabs: the found files, and the (empty) content of a backup.
  TSbTabControl* InnerTabs() const { return TabControl2; }
  TSbTabItem* BackupContentTab() const { return tabInhoudVK; }
  // Column widths ("kol1" to "kol6" of the settings).
  std::array<int, 6> ColumnWidths() const;
  void SetColumnWidths(const std::array<int, 6>& widths);
  // The idle-time rule: the backup content tab only with category 2.
  void UpdateIdle();

 private:
  TKelnorState& S;
  TSbButton *BtnOpenGevonden, *BtnCopyTo, *SbButton1, *BtnOpenContaining;
  TSbRadioGroup* rgFilterBestanden;
  TSbLabel *lbAantal, *lbCode;
  TSbTabControl* TabControl2;
  TSbTabItem* tabInhoudVK = nullptr;
  THtmlListView* HtmlListView;
  TListView* ListViewVK;
};

}  // namespace kelnor
