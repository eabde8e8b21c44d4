/*
 * Streams wide character properties under extra names, reads past old duplicate entries of wide
 * strings, and ties helper objects to components. DefineWideProperties walks a component's
 * property table and registers the readers and writers with the filer. The helper table holds
 * pointers sorted by component address, which its binary search depends on. A helper enters the
 * table when constructed and leaves it when destroyed, which happens when its component goes away
 * or the table itself does.
 */
#include "UniClasses.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "UniSysUtils.h"
#include "UniSystem.h"

namespace kelnor {

// ---- Wide properties in component streams --------------------------------------------------

namespace {

// A wide character counts as default when it equals the ancestor's value
// (when the writer has one holding the same property) or else the declared
// default; without a declared default it never does.
bool WideCharHasData(TFiler* filer, TPersistent* component, const TPropInfo& prop) {
  if (prop.IsStored && !prop.IsStored(component)) return false;
  int64_t value = prop.GetOrd(component);
  // An ancestor's value replaces the declared default: with default "x" and ancestor "*", an "x"
  // is still written, since it differs from the ancestor.
  if (TPersistent* ancestor = filer->Ancestor()) {
    const TPropInfo* theirs = PropertiesOf(ancestor).Find(prop.Name);
    if (theirs && theirs->Kind == prop.Kind) return value != theirs->GetOrd(ancestor);
  }
  return !(prop.HasDefault && value == prop.DefaultOrd);
}

void ReadWideCharW(TReader* r, TPersistent* component, const TPropInfo& prop) {
  WideString text;
  switch (r->NextValue()) {
    case vaString:
    case vaWString:
      text = r->ReadWideString();
      break;
    default:
      r->PropValueError();
  }
  // One UTF-16 unit is the limit, so a character that needs a surrogate pair is rejected; an empty
  // text gives 0.
  if (text.size() > 1) r->PropValueError();
  prop.SetOrd(component, text.empty() ? 0 : text[0]);
}

// Unlike ReadWideCharW, this takes the first unit and ignores the rest.
void ReadWideCharUTF7(TReader* r, TPersistent* component, const TPropInfo& prop) {
  WideString text = UTF7ToWide(r->ReadString());
  prop.SetOrd(component, text.empty() ? 0 : text[0]);
}

}  // namespace

void DefineWideProperties(TFiler* filer, TPersistent* component) {
  // The table lives as long as the class; the callbacks run within this call.
  const TPropTable& table = PropertiesOf(component);
  for (const TPropInfo& p : table.Items()) {
    if (p.Name.empty()) break;
    const TPropInfo* prop = table.Find(p.Name);
    if (!prop || prop->Kind != p.Kind) continue;
    if (prop->Kind == TPropKind::WideString) {
      // Old streams kept a wide text a second time; the value itself is read
      // under the property's own name.
      filer->DefineProperty(prop->Name + "W", [](TReader* r) { r->SkipValue(); }, nullptr, false);
      // With no writer and no data these names matter only for reading; SkipValue moves the reader
      // past the value.
      filer->DefineProperty(prop->Name + "_UTF7", [](TReader* r) { r->SkipValue(); }, nullptr, false);
    } else if (prop->Kind == TPropKind::WideChar) {
      filer->DefineProperty(
          prop->Name + "W", [component, prop](TReader* r) { ReadWideCharW(r, component, *prop); },
          [component, prop](TWriter* w) {
            // Value kind, length 1, one UTF-16 unit.
            w->WriteWideString(WideString(1, static_cast<wchar_t>(prop->GetOrd(component))));
          },
          WideCharHasData(filer, component, *prop));
      filer->DefineProperty(
          prop->Name + "_UTF7", [component, prop](TReader* r) { ReadWideCharUTF7(r, component, *prop); }, nullptr,
          false);
    }
  }
}

// ---- Helpers and their table ------------------------------------------------------------------

KELNOR_IMPLEMENT(TWideComponentHelper, TComponent)

TWideComponentHelperTable::~TWideComponentHelperTable() {
  // The helper is taken off the list and its table_ cleared before the delete, so its destructor
  // does not call Remove on a table being torn down.
  while (!items_.empty()) {
    TWideComponentHelper* h = items_.back();
    items_.pop_back();
    h->table_ = nullptr;
    delete h;
  }
}

// Returns the first position whose address is not below the key, which is also where a new helper
// belongs. For addresses 10, 20, 30 and key 25, low moves to 2, high drops to 2, and 2 comes back
// with found false.
size_t TWideComponentHelperTable::IndexFor(const TComponent* component, bool& found) const {
  auto key = reinterpret_cast<uintptr_t>(component);
  size_t low = 0, high = items_.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    auto at = reinterpret_cast<uintptr_t>(items_[mid]->component_);
    if (at < key)
      low = mid + 1;
    else
      high = mid;
  }
  found = low < items_.size() && items_[low]->component_ == component;
  return low;
}

TWideComponentHelper* TWideComponentHelperTable::Find(const TComponent* component) const {
  bool found = false;
  size_t i = IndexFor(component, found);
  return found ? items_[i] : nullptr;
}

void TWideComponentHelperTable::Insert(TWideComponentHelper* helper) {
  bool found = false;
  size_t i = IndexFor(helper->component_, found);
  if (found) throw EUniInternalError("Unicode Internal Error: FindWideComponentHelperIndex failed.");
  items_.insert(items_.begin() + static_cast<ptrdiff_t>(i), helper);
}

void TWideComponentHelperTable::Remove(TWideComponentHelper* helper) {
  // Searches by helper, not by component address, because Notification has already cleared
  // component_ by the time the destructor gets here.
  items_.erase(std::remove(items_.begin(), items_.end(), helper), items_.end());
}

TWideComponentHelper::TWideComponentHelper(TComponent* owner) : TComponent(owner) {
  throw EUniInternalError("Unicode Internal Error: TWideComponentHelper.Create should never be encountered.");
}

TWideComponentHelper::TWideComponentHelper(TComponent* component, TWideComponentHelperTable* table)
    : TComponent(nullptr), component_(component), table_(table) {
  // Insert throws if the component already has a helper, and does so before any notification is
  // requested.
  table_->Insert(this);
  component_->FreeNotification(this);
}

TWideComponentHelper::~TWideComponentHelper() {
  if (table_) table_->Remove(this);
}

void TWideComponentHelper::Notification(TComponent* c, TOperation op) {
  TComponent::Notification(c, op);
  // The base class is called first because the helper deletes itself here; no member may be
  // touched after that.
  if (op == opRemove && c == component_) {
    component_ = nullptr;
    delete this;
  }
}

}  // namespace kelnor
