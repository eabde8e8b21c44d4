// The object model every Kelnor class builds on: TObject with class
// references (TClassInfo) kept in a by-name registry, message dispatch to
// handlers of a class or its ancestors, and comparable event delegates.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace kelnor {

using AnsiString = std::string;   // bytes in the ANSI code page
using WideString = std::wstring;  // UTF-16
using UnicodeString = std::wstring;
using TDateTime = double;         // days since 1899-12-30, time as fraction

class TObject;
class TComponent;
class TClassInfo;
using TClass = const TClassInfo*;

// A window message, or an internal notification sent to an object that
// may have no window at all.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

using TMessageHandler = std::function<void(TObject*, TMessage&)>;

// A class reference: name, parent, a factory for classes that can be made
// by name (stream reading, "class-returning" virtuals) and the message table.
class TClassInfo {
 public:
  using Factory = TObject* (*)(TComponent* owner);
  TClassInfo(const char* name, TClass parent, Factory factory, void (*init)(TClassInfo&));

  const std::string& ClassName() const { return name_; }
  TClass ClassParent() const { return parent_; }
  bool InheritsFrom(TClass other) const;
  // Makes an instance; raises EAbstractError-like EInvalidOperation when
  // the class cannot be made by name.
  TObject* Create(TComponent* owner = nullptr) const;
  bool CanCreate() const { return factory_ != nullptr; }

  // Adds a handler for message number msg to this class's table.
  void AddMessage(UINT msg, TMessageHandler handler) { messages_[msg] = std::move(handler); }
  template <class C>
  void Message(UINT msg, void (C::*method)(TMessage&)) {
    AddMessage(msg, [method](TObject* o, TMessage& m) { (static_cast<C*>(o)->*method)(m); });
  }
  // The handler of msg in this class or the nearest ancestor, or null.
  const TMessageHandler* FindMessage(UINT msg) const;

 private:
  std::string name_;
  TClass parent_;
  Factory factory_;
  std::map<UINT, TMessageHandler> messages_;
};

// Declares the class reference members; put it first in the class body.
#define KELNOR_CLASS(Cls, Parent)                                        \
 public:                                                                \
  using inherited = Parent;                                             \
  static ::kelnor::TClass StaticClass();                                \
  ::kelnor::TClass ClassType() const override { return StaticClass(); } \
                                                                        \
 private:                                                               \
  using KelnorSelf = Cls;

// The message table of a class, written inside the class body next to the
// handlers it names, so the handlers can stay protected. A handler keeps
// the message's name (WMPaint, CMFontChanged) and hides its ancestor's; it
// calls inherited::CMFontChanged(m) or TControl::CMFontChanged(m) where it
// extends it. A class without a table inherits its parent's handlers.
//
//  protected:
//   KELNOR_MESSAGES(
//     KELNOR_MESSAGE(WM_PAINT, WMPaint)
//     KELNOR_MESSAGE(CM_FONTCHANGED, CMFontChanged))
//   void WMPaint(TMessage& m);
//   void CMFontChanged(TMessage& m);
#define KELNOR_MESSAGES(...)                                                  \
  using KelnorMessageTableOwner = KelnorSelf;                                 \
  static void KelnorMessageTable([[maybe_unused]] ::kelnor::TClassInfo& info) { \
    __VA_ARGS__                                                               \
  }
// One entry of KELNOR_MESSAGES: message number and handler name.
#define KELNOR_MESSAGE(msg, handler) info.Message(msg, &KelnorSelf::handler);

namespace detail {
template <class C>
TObject* MakeByName(TComponent* owner) {
  if constexpr (std::is_abstract_v<C>) {
    return nullptr;
  } else if constexpr (std::is_constructible_v<C, TComponent*>) {
    return new C(owner);
  } else if constexpr (std::is_default_constructible_v<C>) {
    return new C();
  } else {
    return nullptr;
  }
}
template <class C>
constexpr TClassInfo::Factory FactoryOf() {
  if constexpr (std::is_abstract_v<C> ||
                !(std::is_constructible_v<C, TComponent*> || std::is_default_constructible_v<C>))
    return nullptr;
  else
    return &MakeByName<C>;
}
}  // namespace detail

// Defines the class reference in a source file; the message table comes
// from the class's KELNOR_MESSAGES, when it has one of its own.
#define KELNOR_IMPLEMENT(Cls, Parent)                                                     \
  ::kelnor::TClass Cls::StaticClass() {                                                   \
    static ::kelnor::TClassInfo ci(                                                       \
        #Cls, Parent::StaticClass(), ::kelnor::detail::FactoryOf<Cls>(),                  \
        std::is_same_v<Cls::KelnorMessageTableOwner, Cls> ? &Cls::KelnorMessageTable : nullptr); \
    return &ci;                                                                           \
  }

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;

  static TClass StaticClass();
  virtual TClass ClassType() const { return StaticClass(); }
  const std::string& ClassName() const { return ClassType()->ClassName(); }
  bool InheritsFrom(TClass c) const { return ClassType()->InheritsFrom(c); }
  template <class C>
  bool Is() const { return dynamic_cast<const C*>(this) != nullptr; }

  // Sends msg to the handler of this object's class or its nearest
  // ancestor; with none, to DefaultHandler.
  virtual void Dispatch(TMessage& msg);
  virtual void DefaultHandler(TMessage& msg) {}

 protected:
  // The empty table every class inherits until it declares KELNOR_MESSAGES.
  using KelnorMessageTableOwner = TObject;
  static void KelnorMessageTable(TClassInfo&) {}
};

// The by-name class registry used by stream reading and class lookups.
void RegisterClass(TClass cls);
void UnRegisterClass(TClass cls);
TClass GetClass(const std::string& name);   // null when unknown
TClass FindClass(const std::string& name);  // raises EClassNotFound when unknown

// A comparable event delegate: an object plus a member function, a free
// function, or (for tests and glue code) a callable that equals only
// copies of itself. Empty means "default behaviour".
template <class Sig>
class TEvent;

template <class R, class... Args>
class TEvent<R(Args...)> {
 public:
  TEvent() = default;
  TEvent(std::nullptr_t) {}
  template <class C, class M>
  TEvent(C* object, M method)
      : fn_(std::make_shared<std::function<R(Args...)>>(
            [object, method](Args... args) -> R { return (object->*method)(std::forward<Args>(args)...); })),
        object_(object) {
    static_assert(sizeof(M) <= sizeof(method_));
    std::memcpy(method_, &method, sizeof(M));
  }
  TEvent(R (*free)(Args...))
      : fn_(free ? std::make_shared<std::function<R(Args...)>>(free) : nullptr),
        object_(reinterpret_cast<void*>(free)) {}
  // A callable (lambda); equal only to copies of this delegate.
  template <class F, class = std::enable_if_t<std::is_invocable_r_v<R, F, Args...> &&
                                              !std::is_pointer_v<std::decay_t<F>> &&
                                              !std::is_same_v<std::decay_t<F>, TEvent>>>
  TEvent(F f) : fn_(std::make_shared<std::function<R(Args...)>>(std::move(f))) {
    object_ = fn_.get();
  }

  explicit operator bool() const { return fn_ != nullptr; }
  bool Assigned() const { return fn_ != nullptr; }
  // The callable is held for the length of the call: a handler that frees
  // the object holding this event (and with it the event) runs on with its
  // own captures whole.
  R operator()(Args... args) const {
    const std::shared_ptr<std::function<R(Args...)>> held = fn_;
    return (*held)(std::forward<Args>(args)...);
  }
  // The object a method delegate calls, or null.
  void* Object() const { return object_; }

  friend bool operator==(const TEvent& a, const TEvent& b) {
    if (!a.fn_ || !b.fn_) return !a.fn_ && !b.fn_;
    return a.object_ == b.object_ && std::memcmp(a.method_, b.method_, sizeof(method_)) == 0;
  }
  friend bool operator!=(const TEvent& a, const TEvent& b) { return !(a == b); }

 private:
  std::shared_ptr<std::function<R(Args...)>> fn_;
  void* object_ = nullptr;
  unsigned char method_[16] = {};
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

// Frees an owned object and nulls the pointer (the Pascal FreeAndNil).
template <class T>
void FreeAndNil(T*& p) {
  T* q = p;
  p = nullptr;
  delete q;
}

}  // namespace kelnor
