// Detail levels of an export: below each main row, the rows of another
// source (a dataset, a data engine or a grid), each level with its own
// columns and, recursively, its own detail levels.
#pragma once

#include "DsExportBase.h"
#include "DseDataEngines.h"
#include "framework/base/Collection.h"

namespace kelnor {

class TDseDataLevels;

class TDseDataLevel : public TCollectionItem {
  KELNOR_CLASS(TDseDataLevel, TCollectionItem)
 public:
  explicit TDseDataLevel(TCollection* collection = nullptr);
  ~TDseDataLevel() override;

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(const AnsiString& v) { caption_ = v; }
  int ShiftCount() const { return shiftCount_; }
  void SetShiftCount(int v) { shiftCount_ = v; }
  TDseColumns* Columns() const { return columns_; }
  TDseColumnBands* Bands() const { return bands_; }
  TDseGroupings* Groupings() const { return groupings_; }
  TCustomControl* DBGrid() const { return dbGrid_; }
  // Only grids that an engine can read are accepted.
  void SetDBGrid(TCustomControl* v);
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* v) { dataSet_ = v; }
  TDseCustomDataEngine* DataEngine() const { return dataEngine_; }
  void SetDataEngine(TDseCustomDataEngine* v) { dataEngine_ = v; }
  TColumnSource ColumnSource() const { return columnSource_; }
  void SetColumnSource(TColumnSource v) { columnSource_ = v; }
  TDseDataLevels* DetailSources() const { return details_; }

  void Assign(TPersistent* source) override;

  // Per run: the level's engine and whether the run made it or the columns.
  TDseCustomDataEngine* Engine = nullptr;
  bool OwnsEngine = false;
  bool ColumnsGenerated = false;

 private:
  AnsiString caption_;
  int shiftCount_ = 1;
  TDseColumns* columns_;
  TDseColumnBands* bands_;
  TDseGroupings* groupings_;
  TCustomControl* dbGrid_ = nullptr;
  TDataSet* dataSet_ = nullptr;
  TDseCustomDataEngine* dataEngine_ = nullptr;
  TColumnSource columnSource_ = csDBGrid;
  TDseDataLevels* details_;
};

class TDseDataLevels : public TCollection {
  KELNOR_CLASS(TDseDataLevels, TCollection)
 public:
  TDseDataLevels();
  TDseDataLevel* Add() { return static_cast<TDseDataLevel*>(TCollection::Add()); }
  TDseDataLevel* Items(int i) const { return static_cast<TDseDataLevel*>(TCollection::Items(i)); }

 protected:
  // A new level is named after the count it makes.
  void Notify(TCollectionItem* item, int action) override;
};

}  // namespace kelnor
