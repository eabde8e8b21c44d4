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
  void SetDataSet(TDataSet* v);
  TDseCustomDataEngine* DataEngine() const { return dataEngine_; }
  void SetDataEngine(TDseCustomDataEngine* v);
  TColumnSource ColumnSource() const { return columnSource_; }
  void SetColumnSource(TColumnSource v) { columnSource_ = v; }
  TDseDataLevels* DetailSources() const { return details_; }

  void Assign(TPersistent* source) override;

  // The export component the level belongs to (through its collection and
  // the levels above it); none while the level stands alone.
  TComponent* OwnerComponent() const;
  // Forgets c wherever this level or a level below it refers to it.
  void RemoveReference(TComponent* c);
  bool Refers(TComponent* c) const;

  // Per run: the level's engine and whether the run made it or the columns.
  TDseCustomDataEngine* Engine = nullptr;
  bool OwnsEngine = false;
  bool ColumnsGenerated = false;

 private:
  // The owning component learns when c is freed, and clears the level's
  // reference then (a level is no component of its own).
  void Watch(TComponent* c);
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
  // owner: the export component of the top levels; parent: the level whose
  // detail sources these are.
  explicit TDseDataLevels(TComponent* owner = nullptr, TDseDataLevel* parent = nullptr);
  TComponent* OwnerComponent() const;
  TPersistent* GetOwner() override;
  // Forgets c in every level, nested ones included.
  void RemoveReference(TComponent* c);
  bool Refers(TComponent* c) const;
  TDseDataLevel* Add() { return static_cast<TDseDataLevel*>(TCollection::Add()); }
  TDseDataLevel* Items(int i) const { return static_cast<TDseDataLevel*>(TCollection::Items(i)); }

 protected:
  // A new level is named after the count it makes.
  void Notify(TCollectionItem* item, int action) override;

 private:
  TComponent* owner_;
  TDseDataLevel* parent_;
};

}  // namespace kelnor
