// Data engines that read a dataset: the dataset engine (what this program
// uses over its memory table) and, on the same base, the engines that read
// the rows and column layout of a grid control.
#pragma once

#include "DseColumns.h"
#include "framework/base/Strings.h"
#include "framework/ui/Controls.h"

namespace kelnor {

// An engine over the dataset GetDataset gives.
class TDseCustomDBDataEngine : public TDseCustomDataEngine {
  KELNOR_CLASS(TDseCustomDBDataEngine, TDseCustomDataEngine)
 public:
  explicit TDseCustomDBDataEngine(TComponent* owner = nullptr);
  virtual TDataSet* GetDataset() = 0;

  void EnableControls() override;
  void DisableControls() override;
  void BeforeExecute() override;
  void AfterExecute() override;
  bool Eof() override;
  void First() override;
  void Next() override;
  void GetColumnValue(TDseColumn* column, Variant& value) override;
  int RecordCount() override;
  bool ColumnIsRequired(TDseColumn* column) override;
  bool ColumnIsReadOnly(TDseColumn* column) override;
  TField* FindColumnField(TDseColumn* column) override;

 protected:
  // One column per field of the dataset, in field order (reversed for
  // right-to-left), typed from the field.
  void FillColumnsFromDataSet(TDataSet* ds, TDseColumns* columns, bool rightToLeft);

 private:
  TBookmark bookmark_;
  int recordCount_ = 0;  // 0: not read yet
};

class TDseDatasetDataEngine : public TDseCustomDBDataEngine {
  KELNOR_CLASS(TDseDatasetDataEngine, TDseCustomDBDataEngine)
 public:
  explicit TDseDatasetDataEngine(TComponent* owner = nullptr);
  ~TDseDatasetDataEngine() override;
  TDataSet* Dataset() const { return dataset_; }
  void SetDataset(TDataSet* ds);

  TDataSet* GetDataset() override { return dataset_; }
  bool HasDataSet() override { return true; }
  void FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) override;
  bool Eof() override;
  void First() override;
  void Next() override;
  int RecordCount() override;

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  TDataSet* dataset_ = nullptr;
  bool oneRowDone_ = false;
};

// ---- Grid engines -----------------------------------------------------------------------
// Grids are recognised by their published properties: a windowed control
// with an object property "DataSource"; with "Columns" whose items have a
// "FieldName" it is a data grid, else "Selected" makes it a selection grid
// and "Fields" a field-list grid. A data grid publishes the bookmarks of
// its selected rows as the string list "SelectedRows", one bookmark's
// bytes per item.
enum TDseGridKind { gkDataGrid, gkSelectionGrid, gkFieldListGrid };
bool DetectGridKind(TControl* control, TDseGridKind& kind);
// The dataset of the grid's "DataSource" property, or none.
TDataSet* GetGridDataSet(TControl* control);

// The engines over a grid. They read the rows of the grid's dataset.
class TDseCustomGridDataEngine : public TDseCustomDBDataEngine {
  KELNOR_CLASS(TDseCustomGridDataEngine, TDseCustomDBDataEngine)
 public:
  explicit TDseCustomGridDataEngine(TComponent* owner = nullptr);
  ~TDseCustomGridDataEngine() override;
  TCustomControl* DBGrid() const { return grid_; }
  virtual void SetDBGrid(TCustomControl* grid);
  TDataSet* GetDataset() override { return GetGridDataSet(grid_); }
  void FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) override;

 protected:
  void Notification(TComponent* c, TOperation op) override;
  // One column per item of the grid's column collection, read through the
  // items' published properties; an empty collection gives the dataset's
  // columns.
  void FillColumnsFromCollection(TCollection* items, TDseColumns* columns, bool rightToLeft);
  TCustomControl* grid_ = nullptr;
};

class TDseDBGridDataEngine : public TDseCustomGridDataEngine {
  KELNOR_CLASS(TDseDBGridDataEngine, TDseCustomGridDataEngine)
 public:
  explicit TDseDBGridDataEngine(TComponent* owner = nullptr) : TDseCustomGridDataEngine(owner) {}
  bool HasDataSet() override { return true; }
  void FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) override;
  // With SelectedRecordOnly the rows are the grid's selected rows, in the
  // order of its bookmark list.
  bool Eof() override;
  void First() override;
  void Next() override;
  int RecordCount() override;

 private:
  TStrings* SelectedRows() const;
  void GotoSelected();
  int selectedIndex_ = 0;
};

class TDseSelectGridDataEngine : public TDseCustomGridDataEngine {
  KELNOR_CLASS(TDseSelectGridDataEngine, TDseCustomGridDataEngine)
 public:
  explicit TDseSelectGridDataEngine(TComponent* owner = nullptr) : TDseCustomGridDataEngine(owner) {}
  bool HasDataSet() override { return true; }
  // Selection grids only; anything else raises EDseNotSupportedClassException.
  void SetDBGrid(TCustomControl* grid) override;
  bool ExportFooters() const { return exportFooters_; }
  void SetExportFooters(bool v) { exportFooters_ = v; }
  void FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) override;
  void First() override;
  void Next() override;
  // With ExportFooters the grid's last row is its footer: no field values.
  bool ColumnHasField(int columnIndex) override;

 private:
  bool exportFooters_ = false;
  int row_ = 0;
};

class TDseDBStringGridDataEngine : public TDseCustomGridDataEngine {
  KELNOR_CLASS(TDseDBStringGridDataEngine, TDseCustomGridDataEngine)
 public:
  explicit TDseDBStringGridDataEngine(TComponent* owner = nullptr) : TDseCustomGridDataEngine(owner) {}
  // Field-list grids only; anything else raises EDseNotSupportedClassException.
  void SetDBGrid(TCustomControl* grid) override;
  void FillColumns(TDseColumns* columns, TDseColumnBands* bands, bool rightToLeft) override;
};

// The engine of the grid's kind, made for one run (the caller frees it).
TDseCustomDataEngine* CreateGridEngine(TCustomControl* grid);

// The column width and cell type a field gives a generated column.
int FieldColumnWidth(TField* f);
TCellType FieldCellType(TField* f);
int FieldColumnPrecision(TField* f);

}  // namespace kelnor
