#include "DseDataLevels.h"

#include "DseLanguage.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDseDataLevel, TCollectionItem)
KELNOR_IMPLEMENT(TDseDataLevels, TCollection)

TDseDataLevel::TDseDataLevel(TCollection* collection)
    : TCollectionItem(collection),
      columns_(new TDseColumns()),
      bands_(new TDseColumnBands()),
      groupings_(new TDseGroupings()),
      details_(new TDseDataLevels()) {}

TDseDataLevel::~TDseDataLevel() {
  if (OwnsEngine) delete Engine;
  delete details_;
  delete groupings_;
  delete bands_;
  delete columns_;
}

void TDseDataLevel::SetDBGrid(TCustomControl* v) {
  TDseGridKind kind;
  if (v && !DetectGridKind(v, kind))
    throw EDseNotSupportedClassException(Format(DseDefaultText(1), {v->Name()}));
  dbGrid_ = v;
}

void TDseDataLevel::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TDseDataLevel*>(source);
  if (!s) return TCollectionItem::Assign(source);
  caption_ = s->caption_;
  shiftCount_ = s->shiftCount_;
  columns_->Assign(s->columns_);
  bands_->Assign(s->bands_);
  groupings_->Assign(s->groupings_);
  dbGrid_ = s->dbGrid_;
  dataSet_ = s->dataSet_;
  dataEngine_ = s->dataEngine_;
  columnSource_ = s->columnSource_;
  details_->Assign(s->details_);
}

TDseDataLevels::TDseDataLevels() : TCollection(TDseDataLevel::StaticClass()) {}

void TDseDataLevels::Notify(TCollectionItem* item, int action) {
  TCollection::Notify(item, action);
  constexpr int added = 0;  // the collection's "added" notice
  if (action == added) static_cast<TDseDataLevel*>(item)->SetCaption("Detail" + IntToStr(Count()));
}

}  // namespace kelnor
