/*
 * Relays what happens in a dataset to the objects that follow it. The dataset's events enter at
 * TDataSource::DataEvent, go to the attached links first and then to the source's own handlers.
 * The source keeps a cached state that is dsInactive while it is disabled or has no dataset, and
 * each link derives its active and editing flags from that cache. Sources and links hold plain
 * pointers to each other, so attaching and detaching must go through SetDataSource, which keeps
 * both sides in step. A master link turns the same events into OnMasterChange or OnMasterDisable
 * for its detail dataset.
 */
#include "DataSource.h"

#include <algorithm>

#include "framework/base/Guards.h"

namespace kelnor {

KELNOR_IMPLEMENT(TDataSource, TComponent)
KELNOR_IMPLEMENT(TDataLink, TPersistent)
KELNOR_IMPLEMENT(TDetailDataLink, TDataLink)
KELNOR_IMPLEMENT(TMasterDataLink, TDetailDataLink)

// ============================================================================
// TDataSource
// ============================================================================
TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Each SetDataSource(nullptr) erases its link from links_ through RemoveDataLink, which is what
// ends the loop. The links are gone before the dataset is dropped, but OnStateChange can still run
// from that last step.
TDataSource::~TDataSource() {
  Destroying();
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

// The walk goes from this source to the detail datasets fed by it, then to the sources on those
// datasets. If B is a detail of this source and C is a detail of a source on B, IsLinkedTo(C) is
// true, so this source may not take C as its dataset. The recursion ends only while the links form
// no cycle.
bool TDataSource::IsLinkedTo(TDataSet* ds) const {
  // Follows the chain of master links behind this source's dataset.
  for (TDataLink* link : links_) {
    auto* detail = dynamic_cast<TDetailDataLink*>(link);
    if (!detail || !detail->DetailDataSet()) continue;
    TDataSet* d = detail->DetailDataSet();
    if (d == ds) return true;
    for (int i = 0; i < static_cast<int>(d->dataSources_.size()); ++i)
      if (d->dataSources_[static_cast<size_t>(i)]->IsLinkedTo(ds)) return true;
  }
  return false;
}

void TDataSource::SetDataSet(TDataSet* ds) {
  if (ds == dataSet_) return;
  // Checked before anything is detached, so a refused dataset leaves the old connection intact.
  if (ds && IsLinkedTo(ds)) DatabaseError(dbmsg::CircularDataLink, this);
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    dataSet_->RemoveFreeNotification(this);
  }
  dataSet_ = ds;
  if (ds) {
    ds->AddDataSource(this);
    // Without this request Notification would not learn of the dataset's destruction and dataSet_
    // would dangle.
    ds->FreeNotification(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  UpdateState();
}

void TDataSource::Edit() {
  if (autoEdit_ && state_ == dsBrowse && dataSet_) dataSet_->Edit();
}

void TDataSource::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  if (op == opRemove && c == dataSet_) {
    dataSet_->RemoveDataSource(this);
    dataSet_ = nullptr;
    // Runs with dataSet_ already null, so the state falls to dsInactive without asking the
    // departing dataset for it.
    UpdateState();
  }
}

void TDataSource::UpdateState() {
  TDataSetState s = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
  if (s == state_) return;
  bool wasActive = state_ != dsInactive;
  // Stored before anyone is told, because the links read the new value back through State(). Going
  // from dsInactive to dsBrowse raises OnStateChange and then OnDataChange; going from dsBrowse to
  // dsEdit raises only OnStateChange.
  state_ = s;
  NotifyDataLinks(deUpdateState, 0);
  if (OnStateChange) OnStateChange(this);
  // Opening shows the first record at once.
  if (!wasActive && state_ != dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // A link's handler may add or remove links: walk a copy.
  std::vector<TDataLink*> links = links_;
  // The copy may hold links that an earlier handler detached or destroyed, so a pointer is used
  // only if it is still in links_.
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // Handled ahead of the inactive test below, since this event is what brings an inactive source
  // to life.
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == dsInactive) return;
  NotifyDataLinks(event, info);
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default:
      break;
  }
}

// The back pointer must be set before UpdateState, which reads the source's state through it; a
// link joining an open source becomes active at once.
void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  link->dataSource_ = this;
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  link->dataSource_ = nullptr;
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  link->UpdateState();
}

// ============================================================================
// TDataLink
// ============================================================================
TDataLink::~TDataLink() {
  // Virtual calls made during this destructor reach TDataLink's own empty hooks, so an override of
  // ActiveChanged does not run here.
  if (dataSource_) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == dataSource_) return;
  if (auto* detail = dynamic_cast<TDetailDataLink*>(this); detail && ds && detail->DetailDataSet()) {
    TDataSet* mine = detail->DetailDataSet();
    // Refuses a source that shows the detail dataset itself, or one whose dataset already depends
    // on it through further links. This comes before the old source is released.
    if (ds->DataSet() == mine || (ds->DataSet() && mine->DataSourceCount() > 0 && [&] {
          for (TDataSource* s : mine->dataSources_)
            if (s->IsLinkedTo(ds->DataSet())) return true;
          return false;
        }()))
      DatabaseError(dbmsg::CircularDataLink);
  }
  if (dataSource_) dataSource_->RemoveDataLink(this);
  if (ds) ds->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool v) {
  if (v == readOnly_) return;
  readOnly_ = v;
  UpdateState();
}

bool TDataLink::Edit() {
  // The source's Edit returns nothing; editing_ changes only when the new state comes back through
  // UpdateState. A read-only link therefore returns false.
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While set, DataEvent drops field and record changes, so the follower is not refreshed by the
  // value it is just writing.
  updating_ = true;
  auto done = ScopeExit([&] { updating_ = false; });
  UpdateData();
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  return active_ && ds && !ds->IsEmpty() ? 1 : 0;
}

void TDataLink::SetActive(bool v) {
  if (v == active_) return;
  active_ = v;
  ActiveChanged();
}

void TDataLink::SetEditing(bool v) {
  if (v == editing_) return;
  editing_ = v;
  EditingChanged();
}

void TDataLink::UpdateState() {
  TDataSetState s = dataSource_ ? dataSource_->State() : dsInactive;
  // Active goes first, so ActiveChanged runs before EditingChanged when both flags change.
  SetActive(s != dsInactive);
  SetEditing((s == dsEdit || s == dsInsert || s == dsSetKey) && !readOnly_);
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deUpdateState:
      UpdateState();
      break;
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
      DataSetChanged();
      break;
    case deDataSetScroll:
      DataSetScrolled(static_cast<int>(info));
      break;
    case deLayoutChange:
      LayoutChanged();
      break;
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

// ============================================================================
// TMasterDataLink
// ============================================================================
void TMasterDataLink::SetFieldNames(const AnsiString& names) {
  if (names == fieldNames_) return;
  fieldNames_ = names;
  // Called directly because the source's state has not changed, yet the field list must be looked
  // up again.
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  TDataSet* master = DataSet();
  if (Active() && master) {
    try {
      master->GetFieldList(fields_, fieldNames_);
    } catch (const EDatabaseError&) {
      // A failed lookup must not leave part of the list behind, as RecordChanged takes a non-empty
      // list as a working link.
      fields_.clear();
      throw;
    }
  }
  if (detail_ && !detail_->IsDestroying()) {
    // An active master with no master fields counts as disabled.
    if (Active() && !fields_.empty()) {
      if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
      OnMasterDisable();
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_ && detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  TDataSource* source = DataSource();
  if (!source || source->State() == dsSetKey || !detail_ || !detail_->Active() || fields_.empty()) return;
  // A null field means the whole record may have changed, as after a scroll, and passes. With the
  // names "A;B", a change to B passes and a change to C is dropped.
  if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange();
}

}  // namespace kelnor
