/*
 * Keeps the detail levels of an export as a tree and stops their links to grids, datasets and
 * engines from outliving those objects. Ownership runs down: a level owns its column sets and its
 * nested collection. The search for the export component climbs the other way, from level to
 * collection to parent level. Each setter asks the linked object to tell that component when it is
 * freed, and RemoveReference then clears the link throughout the tree below.
 */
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
      details_(new TDseDataLevels(nullptr, this)) {}

TDseDataLevel::~TDseDataLevel() {
  // Only an engine the run made is freed here; grids, datasets and assigned engines are merely
  // referred to.
  if (OwnsEngine) delete Engine;
  delete details_;
  delete groupings_;
  delete bands_;
  delete columns_;
}

void TDseDataLevel::SetDBGrid(TCustomControl* v) {
  TDseGridKind kind;
  if (v && !DetectGridKind(v, kind)) {
    // The export component's language event translates this text as it does
    // the same refusal of the component's own grid; a level outside any
    // component has only the default text.
    auto* component = dynamic_cast<TDseCustomBaseComponent*>(OwnerComponent());
    const AnsiString text = component ? component->GetLanguageString(1) : DseDefaultText(1);
    throw EDseNotSupportedClassException(Format(text, {v->Name()}));
  }
  // Reached only after the check, so a refused grid leaves the earlier one in place. Null skips
  // the check and clears the link.
  dbGrid_ = v;
  Watch(v);
}

void TDseDataLevel::SetDataSet(TDataSet* v) {
  dataSet_ = v;
  Watch(v);
}

void TDseDataLevel::SetDataEngine(TDseCustomDataEngine* v) {
  dataEngine_ = v;
  Watch(v);
}

TComponent* TDseDataLevel::OwnerComponent() const {
  auto* levels = dynamic_cast<TDseDataLevels*>(Collection());
  return levels ? levels->OwnerComponent() : nullptr;
}

void TDseDataLevel::Watch(TComponent* c) {
  TComponent* owner = OwnerComponent();
  if (c && owner) c->FreeNotification(owner);
}

void TDseDataLevel::RemoveReference(TComponent* c) {
  if (!c) return;
  if (dbGrid_ == c) dbGrid_ = nullptr;
  if (dataSet_ == c) dataSet_ = nullptr;
  if (dataEngine_ == c) dataEngine_ = nullptr;
  // An engine the level owns keeps its pointer, because the destructor still needs it.
  if (Engine == c && !OwnsEngine) Engine = nullptr;
  details_->RemoveReference(c);
}

bool TDseDataLevel::Refers(TComponent* c) const {
  return c && (dbGrid_ == c || dataSet_ == c || dataEngine_ == c || (Engine == c && !OwnsEngine) ||
               details_->Refers(c));
}

void TDseDataLevel::Assign(TPersistent* source) {
  auto* s = dynamic_cast<TDseDataLevel*>(source);
  if (!s) return TCollectionItem::Assign(source);
  caption_ = s->caption_;
  shiftCount_ = s->shiftCount_;
  columns_->Assign(s->columns_);
  bands_->Assign(s->bands_);
  groupings_->Assign(s->groupings_);
  // The links go through the setters so that this level's own component is asked for notice, not
  // just the source's. Engine, OwnsEngine and ColumnsGenerated belong to a run and are not copied.
  SetDBGrid(s->dbGrid_);
  SetDataSet(s->dataSet_);
  SetDataEngine(s->dataEngine_);
  columnSource_ = s->columnSource_;
  details_->Assign(s->details_);
}

TDseDataLevels::TDseDataLevels(TComponent* owner, TDseDataLevel* parent)
    : TCollection(TDseDataLevel::StaticClass()), owner_(owner), parent_(parent) {}

TComponent* TDseDataLevels::OwnerComponent() const {
  // A nested collection is built with a parent and no owner, so the climb ends at the topmost
  // collection.
  if (owner_) return owner_;
  return parent_ ? parent_->OwnerComponent() : nullptr;
}

TPersistent* TDseDataLevels::GetOwner() {
  if (parent_) return parent_;
  return owner_;
}

void TDseDataLevels::RemoveReference(TComponent* c) {
  for (int i = 0; i < Count(); ++i) Items(i)->RemoveReference(c);
}

bool TDseDataLevels::Refers(TComponent* c) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Refers(c)) return true;
  return false;
}

void TDseDataLevels::Notify(TCollectionItem* item, int action) {
  TCollection::Notify(item, action);
  constexpr int added = 0;  // the collection's "added" notice
  if (action == added) static_cast<TDseDataLevel*>(item)->SetCaption("Detail" + IntToStr(Count()));
}

}  // namespace kelnor
