// Data sources and data links: a TDataSource connects a dataset to the
// objects that follow it (controls, detail datasets, exporters); each
// follower holds a TDataLink and hears the dataset's events through it.
// TMasterDataLink is the link a detail dataset holds to its master.
#pragma once

#include <vector>

#include "DataSet.h"

namespace kelnor {

using TDataChangeEvent = TEvent<void(TObject* Sender, TField* Field)>;

class TDataSource : public TComponent {
  KELNOR_CLASS(TDataSource, TComponent)
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  // Raises "Circular datalinks are not allowed" when the dataset already
  // follows this source (directly or through a chain of masters).
  void SetDataSet(TDataSet* ds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool v) { autoEdit_ = v; }
  // The dataset's state while enabled; dsInactive otherwise.
  TDataSetState State() const { return state_; }
  // Puts the dataset in edit mode when AutoEdit and it is browsing.
  void Edit();
  bool IsLinkedTo(TDataSet* ds) const;
  int DataLinkCount() const { return static_cast<int>(links_.size()); }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* c, TOperation op) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyDataLinks(TDataEvent event, intptr_t info);
  void UpdateState();
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

// A follower of a data source. Override the virtuals to react.
class TDataLink : public TPersistent {
  KELNOR_CLASS(TDataLink, TPersistent)
 public:
  TDataLink() = default;
  ~TDataLink() override;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* ds);
  TDataSet* DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }
  // The source is enabled and its dataset open.
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool v);
  // Starts editing through the source (AutoEdit); true when editing.
  bool Edit();
  // Tells the dataset the follower's pending value must be written now.
  void UpdateRecord();
  // Number of records the follower shows (this library keeps one).
  int BufferCount() const { return 1; }
  int ActiveRecord() const { return 0; }
  int RecordCount() const;

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) {}
  virtual void UpdateData() {}
  virtual void DataEvent(TDataEvent event, intptr_t info);

 private:
  friend class TDataSource;
  void UpdateState();
  void SetActive(bool v);
  void SetEditing(bool v);

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};

// The link of a dataset that follows another one (its detail side).
class TDetailDataLink : public TDataLink {
  KELNOR_CLASS(TDetailDataLink, TDataLink)
 public:
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

using TMasterNotifyEvent = TEvent<void()>;

// Links a detail dataset to its master: when the master opens, scrolls or
// changes one of the master fields, OnMasterChange runs; when it closes or
// is switched off, OnMasterDisable.
class TMasterDataLink : public TDetailDataLink {
  KELNOR_CLASS(TMasterDataLink, TDetailDataLink)
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}
  TDataSet* DetailDataSet() const override { return detail_; }
  // The master field names ("A;B") and the fields found for them.
  const AnsiString& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const AnsiString& names);
  const std::vector<TField*>& Fields() const { return fields_; }

  TMasterNotifyEvent OnMasterChange;
  TMasterNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  // Field changes of the master pass only for master fields, and none
  // while the master edits a key.
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;
  AnsiString fieldNames_;
  std::vector<TField*> fields_;
};

}  // namespace kelnor
