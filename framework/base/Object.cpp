/*
 * Implements run-time class references, message lookup and the by-name registry. Dispatch asks the
 * object's class for a handler, and the search climbs the parent links, so a descendant's entry
 * hides its ancestor's. Registry names are upper-cased both when stored and when looked up, which
 * makes lookups case-insensitive.
 */
#include "Object.h"

#include <mutex>

#include "Exception.h"
#include "SysUtils.h"

namespace kelnor {

TClassInfo::TClassInfo(const char* name, TClass parent, Factory factory, void (*init)(TClassInfo&))
    : name_(name), parent_(parent), factory_(factory) {
  if (init) init(*this);
}

bool TClassInfo::InheritsFrom(TClass other) const {
  for (TClass c = this; c; c = c->parent_)
    if (c == other) return true;
  return false;
}

TObject* TClassInfo::Create(TComponent* owner) const {
  if (!factory_) throw EInvalidOperation("Cannot create an instance of " + name_);
  return factory_(owner);
}

const TMessageHandler* TClassInfo::FindMessage(UINT msg) const {
  for (TClass c = this; c; c = c->parent_) {
    auto it = c->messages_.find(msg);
    if (it != c->messages_.end()) return &it->second;
  }
  return nullptr;
}

TClass TObject::StaticClass() {
  static TClassInfo ci("TObject", nullptr, nullptr, nullptr);
  return &ci;
}

void TObject::Dispatch(TMessage& msg) {
  if (const TMessageHandler* h = ClassType()->FindMessage(msg.Msg))
    (*h)(this, msg);
  else
    DefaultHandler(msg);
}

namespace {
std::map<std::string, TClass, std::less<>>& ClassRegistry() {
  // Built on first use, so classes can be registered while statics of other source files are still
  // being initialized.
  static std::map<std::string, TClass, std::less<>> registry;
  return registry;
}
}  // namespace

void RegisterClass(TClass cls) { ClassRegistry()[UpperCase(cls->ClassName())] = cls; }

void UnRegisterClass(TClass cls) {
  auto it = ClassRegistry().find(UpperCase(cls->ClassName()));
  // A class registered later under the same name has replaced this entry and must stay.
  if (it != ClassRegistry().end() && it->second == cls) ClassRegistry().erase(it);
}

TClass GetClass(const std::string& name) {
  auto it = ClassRegistry().find(UpperCase(name));
  return it == ClassRegistry().end() ? nullptr : it->second;
}

TClass FindClass(const std::string& name) {
  TClass c = GetClass(name);
  if (!c) throw EClassNotFound("Class " + name + " not found");
  return c;
}

}  // namespace kelnor
