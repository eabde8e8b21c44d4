// Property tables for component streams. C++ has no run-time list of a
// class's published properties, so each streamable class declares a short
// table next to itself, in its DeclareProperties override:
//
//   void DeclareProperties(TPropTable& t) override {
//     inherited::DeclareProperties(t);
//     t.Int("Count", &TFoo::Count, &TFoo::SetCount, 0);
//     t.Enum("Align", &TFoo::Align, &TFoo::SetAlign, alNone, {"alNone", "alTop"});
//     t.Object("Font", &TFoo::Font);
//     t.Component("PopupMenu", &TFoo::PopupMenu, &TFoo::SetPopupMenu);
//   }
//
// A value equal to the default (or, with an ancestor, to the ancestor's
// value) is not written.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "Object.h"

namespace kelnor {

class TPersistent;

enum class TPropKind {
  Integer,     // up to 32 bits, written in the smallest integer value type
  Int64,       // written as a 64-bit value when it does not fit 32 bits
  Boolean,
  Enum,        // an identifier from Names
  Set,         // bit i is Names[i]
  Float,       // written as extended
  String,      // AnsiString
  WideString,  // written as a wide string
  WideChar,    // one UTF-16 unit; read from a one-character string, written by its owner
  Object,      // an owned sub-object (collections and lists included)
  Component,   // a reference to a component, written by name
};

struct TPropInfo {
  AnsiString Name;
  TPropKind Kind = TPropKind::Integer;
  std::vector<AnsiString> Names;  // Enum, Set
  bool HasDefault = false;
  int64_t DefaultOrd = 0;
  double DefaultFloat = 0;
  AnsiString DefaultStr;
  WideString DefaultWStr;

  std::function<int64_t(TObject*)> GetOrd;
  std::function<void(TObject*, int64_t)> SetOrd;
  std::function<double(TObject*)> GetFloat;
  std::function<void(TObject*, double)> SetFloat;
  std::function<AnsiString(TObject*)> GetStr;
  std::function<void(TObject*, const AnsiString&)> SetStr;
  std::function<WideString(TObject*)> GetWStr;
  std::function<void(TObject*, const WideString&)> SetWStr;
  std::function<TPersistent*(TObject*)> GetObj;         // Object, Component
  std::function<void(TObject*, TPersistent*)> SetObj;  // Component
  std::function<bool(TObject*)> IsStored;              // null: always

  // Without a default a value is always written.
  TPropInfo& NoDefault() {
    HasDefault = false;
    return *this;
  }
  template <class C>
  TPropInfo& Stored(bool (C::*fn)() const) {
    IsStored = [fn](TObject* o) { return (static_cast<C*>(o)->*fn)(); };
    return *this;
  }
  // A property that is read but never written.
  TPropInfo& Stored(bool stored) {
    IsStored = [stored](TObject*) { return stored; };
    return *this;
  }
};

class TPropTable {
 public:
  const std::vector<TPropInfo>& Items() const { return items_; }
  // Case-insensitive lookup; null when the class has no such property.
  const TPropInfo* Find(const AnsiString& name) const;

  template <class C, class D, class R, class A>
  TPropInfo& Int(const char* name, R (C::*get)() const, void (D::*set)(A), int64_t def) {
    TPropInfo& p = AddOrd(name, TPropKind::Integer, get, set);
    p.HasDefault = true;
    p.DefaultOrd = def;
    return p;
  }
  template <class C, class D, class R, class A>
  TPropInfo& Int64(const char* name, R (C::*get)() const, void (D::*set)(A), int64_t def) {
    TPropInfo& p = AddOrd(name, TPropKind::Int64, get, set);
    p.HasDefault = true;
    p.DefaultOrd = def;
    return p;
  }
  template <class C, class D, class A>
  TPropInfo& Bool(const char* name, bool (C::*get)() const, void (D::*set)(A), bool def) {
    TPropInfo& p = AddOrd(name, TPropKind::Boolean, get, set);
    p.HasDefault = true;
    p.DefaultOrd = def;
    return p;
  }
  template <class C, class D, class R, class A>
  TPropInfo& Enum(const char* name, R (C::*get)() const, void (D::*set)(A), std::type_identity_t<R> def,
                  std::initializer_list<const char*> names) {
    TPropInfo& p = AddOrd(name, TPropKind::Enum, get, set);
    p.HasDefault = true;
    p.DefaultOrd = static_cast<int64_t>(def);
    for (const char* n : names) p.Names.emplace_back(n);
    return p;
  }
  template <class C, class D, class R, class A>
  TPropInfo& Set(const char* name, R (C::*get)() const, void (D::*set)(A), std::type_identity_t<R> def,
                 std::initializer_list<const char*> names) {
    TPropInfo& p = Enum(name, get, set, def, names);
    p.Kind = TPropKind::Set;
    return p;
  }
  template <class C, class D, class R, class A>
  TPropInfo& Float(const char* name, R (C::*get)() const, void (D::*set)(A), double def) {
    TPropInfo& p = Add(name, TPropKind::Float);
    p.HasDefault = true;
    p.DefaultFloat = def;
    p.GetFloat = [get](TObject* o) { return static_cast<double>((static_cast<C*>(o)->*get)()); };
    p.SetFloat = [set](TObject* o, double v) { (static_cast<D*>(o)->*set)(static_cast<std::decay_t<A>>(v)); };
    return p;
  }
  template <class C, class D, class R, class A>
  TPropInfo& String(const char* name, R (C::*get)() const, void (D::*set)(A), const AnsiString& def = {}) {
    TPropInfo& p = Add(name, TPropKind::String);
    p.HasDefault = true;
    p.DefaultStr = def;
    p.GetStr = [get](TObject* o) { return AnsiString((static_cast<C*>(o)->*get)()); };
    p.SetStr = [set](TObject* o, const AnsiString& v) { (static_cast<D*>(o)->*set)(v); };
    return p;
  }
  template <class C, class D, class R, class A>
  TPropInfo& Wide(const char* name, R (C::*get)() const, void (D::*set)(A), const WideString& def = {}) {
    TPropInfo& p = Add(name, TPropKind::WideString);
    p.HasDefault = true;
    p.DefaultWStr = def;
    p.GetWStr = [get](TObject* o) { return WideString((static_cast<C*>(o)->*get)()); };
    p.SetWStr = [set](TObject* o, const WideString& v) { (static_cast<D*>(o)->*set)(v); };
    return p;
  }
  // A wide character. The table writer passes it over: the 8-bit form of
  // a character property cannot hold it, so its owner writes it under a
  // name of its own (see DefineProperties); reading it by its own name
  // takes a one-character string.
  template <class C, class D, class A>
  TPropInfo& WChar(const char* name, wchar_t (C::*get)() const, void (D::*set)(A), wchar_t def) {
    TPropInfo& p = AddOrd(name, TPropKind::WideChar, get, set);
    p.HasDefault = true;
    p.DefaultOrd = def;
    return p;
  }
  // An owned sub-object; its own properties are written under "Name.".
  template <class C, class R>
  TPropInfo& Object(const char* name, R* (C::*get)() const) {
    TPropInfo& p = Add(name, TPropKind::Object);
    p.GetObj = [get](TObject* o) -> TPersistent* { return (static_cast<C*>(o)->*get)(); };
    return p;
  }
  // A reference to another component, written by name and fixed up by name
  // once the whole tree is read.
  template <class C, class D, class R, class A>
  TPropInfo& Component(const char* name, R* (C::*get)() const, void (D::*set)(A*)) {
    TPropInfo& p = Add(name, TPropKind::Component);
    p.GetObj = [get](TObject* o) -> TPersistent* { return (static_cast<C*>(o)->*get)(); };
    p.SetObj = [set](TObject* o, TPersistent* v) { (static_cast<D*>(o)->*set)(dynamic_cast<A*>(v)); };
    return p;
  }

 private:
  TPropInfo& Add(const char* name, TPropKind kind);
  template <class C, class D, class R, class A>
  TPropInfo& AddOrd(const char* name, TPropKind kind, R (C::*get)() const, void (D::*set)(A)) {
    TPropInfo& p = Add(name, kind);
    p.GetOrd = [get](TObject* o) { return static_cast<int64_t>((static_cast<C*>(o)->*get)()); };
    p.SetOrd = [set](TObject* o, int64_t v) { (static_cast<D*>(o)->*set)(static_cast<std::decay_t<A>>(v)); };
    return p;
  }
  std::vector<TPropInfo> items_;
};

// The table of an object's class (built once per class and kept).
const TPropTable& PropertiesOf(TPersistent* instance);

}  // namespace kelnor
