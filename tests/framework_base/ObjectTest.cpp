/*
 * Checks the base object model: class information and the class registry, message dispatch, event
 * delegates, the start and stop order of units, and exceptions. Handlers write to strings or
 * counters, and the tests compare these to see which handler ran and in what order. The small
 * class family at the top gives dispatch three cases: a handler of the class's own, an inherited
 * one, and none at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/base/Exception.h"
#include "framework/base/Startup.h"

using namespace kelnor;

namespace {
// Message numbers from WM_USER up are left to applications, so these do not collide with system
// window messages.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

class TAnimal : public TObject {
  KELNOR_CLASS(TAnimal, TObject)
 public:
  std::string heard;
  // Receives messages that no handler in the class chain claims and records them, so a
  // fall-through shows up in the log.
  void DefaultHandler(TMessage& m) override { heard += "default;"; }

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(kPing, Ping)
    KELNOR_MESSAGE(kPong, Pong))
  void Ping(TMessage& m) { heard += "animal-ping;"; m.Result = 1; }
  void Pong(TMessage& m) { heard += "animal-pong;"; }
};
class TDog : public TAnimal {
  KELNOR_CLASS(TDog, TAnimal)
 protected:
  // Same name as the ancestor's handler: it hides it for this class only.
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(kPing, Ping))
  void Ping(TMessage& m) { heard += "dog-ping;"; m.Result = 2; }
};
// A class without a table of its own answers with its parent's handlers.
class TPuppy : public TDog {
  KELNOR_CLASS(TPuppy, TDog)
};
KELNOR_IMPLEMENT(TAnimal, TObject)
KELNOR_IMPLEMENT(TDog, TAnimal)
KELNOR_IMPLEMENT(TPuppy, TDog)
}  // namespace

TEST(ObjectModel, ClassNamesAndInheritance) {
  TDog d;
  // Asking through a base reference shows that the class comes from the object and not from the
  // declared type.
  TObject& o = d;
  EXPECT_EQ(o.ClassName(), "TDog");
  EXPECT_TRUE(o.InheritsFrom(TAnimal::StaticClass()));
  EXPECT_TRUE(o.InheritsFrom(TObject::StaticClass()));
  EXPECT_FALSE(TAnimal().InheritsFrom(TDog::StaticClass()));
  EXPECT_EQ(TDog::StaticClass()->ClassParent(), TAnimal::StaticClass());
}

TEST(ObjectModel, DispatchFindsNearestHandlerOrDefault) {
  TDog d;
  TMessage m{kPing};
  d.Dispatch(m);
  EXPECT_EQ(m.Result, 2);
  TMessage p{kPong};
  d.Dispatch(p);  // inherited handler
  TMessage q{WM_USER + 9};
  d.Dispatch(q);
  EXPECT_EQ(d.heard, "dog-ping;animal-pong;default;");

  TAnimal a;
  TMessage ap{kPing};
  a.Dispatch(ap);
  EXPECT_EQ(ap.Result, 1);
  EXPECT_EQ(a.heard, "animal-ping;");

  TPuppy pup;
  TMessage pp{kPing};
  pup.Dispatch(pp);
  EXPECT_EQ(pp.Result, 2);
  EXPECT_EQ(pup.heard, "dog-ping;");
}

TEST(ObjectModel, RegistryFindsByNameWithoutCase) {
  RegisterClass(TDog::StaticClass());
  EXPECT_EQ(FindClass("tdog"), TDog::StaticClass());
  // The two lookups differ on an unknown name: GetClass returns null and FindClass throws.
  EXPECT_EQ(GetClass("TCat"), nullptr);
  EXPECT_THROW(FindClass("TCat"), EClassNotFound);
  // Create hands back a new object that the caller has to free.
  std::unique_ptr<TObject> made(FindClass("TDog")->Create());
  EXPECT_EQ(made->ClassName(), "TDog");
  // The registry outlives this test, so the entry is taken out again.
  UnRegisterClass(TDog::StaticClass());
  EXPECT_EQ(GetClass("TDog"), nullptr);
}

namespace {
// The handlers add 1 and 10, so a total of 11 proves one call of each.
struct Listener {
  int hits = 0;
  void OnA(TObject*) { ++hits; }
  void OnB(TObject*) { hits += 10; }
};
void FreeHandler(TObject*) {}
}  // namespace

TEST(ObjectModel, DelegatesCompareByObjectAndMethod) {
  Listener a, b;
  TNotifyEvent e1(&a, &Listener::OnA), e2(&a, &Listener::OnA), e3(&a, &Listener::OnB), e4(&b, &Listener::OnA);
  EXPECT_TRUE(e1 == e2);
  EXPECT_FALSE(e1 == e3);
  EXPECT_FALSE(e1 == e4);
  EXPECT_TRUE(TNotifyEvent() == TNotifyEvent(nullptr));
  EXPECT_FALSE(e1 == TNotifyEvent());
  EXPECT_TRUE(TNotifyEvent(&FreeHandler) == TNotifyEvent(&FreeHandler));
  int calls = 0;
  TNotifyEvent l([&](TObject*) { ++calls; });
  TNotifyEvent lcopy = l;
  EXPECT_TRUE(l == lcopy);
  // Equality for a lambda follows the copied delegate and not the source text: a second lambda
  // with the same body is a different handler.
  EXPECT_FALSE(l == TNotifyEvent([&](TObject*) { ++calls; }));
  e1(nullptr);
  e3(nullptr);
  l(nullptr);
  EXPECT_EQ(a.hits, 11);
  EXPECT_EQ(calls, 1);
}

// A handler that frees the object holding its event (a tab's close
// handler that frees the tab) runs on with its captures whole, and so do
// the callables of events that are reassigned or cleared during their own
// call.
TEST(ObjectModel, ADelegateKeepsItsCallableForTheLengthOfItsCall) {
  struct Holder {
    TNotifyEvent OnDone;
  };
  for (const char* how : {"freed", "reassigned", "cleared"}) {
    SCOPED_TRACE(how);
    auto* holder = new Holder;
    // A capture of the handler's own: the watch says whether it still is.
    auto token = std::make_shared<int>(1);
    const std::weak_ptr<int> watch = token;
    const std::weak_ptr<int>* watching = &watch;
    std::string seen;
    const std::string what = how;
    // The holder is captured by reference so the handler can set the test's own pointer to null.
    // The watch is reached through a plain pointer, as a captured shared pointer to the token
    // would be one more owner.
    holder->OnDone = TNotifyEvent([&holder, &seen, what, token, watching](TObject*) {
      if (what == "freed") {
        delete holder;
        holder = nullptr;
      } else if (what == "reassigned") {
        holder->OnDone = TNotifyEvent([](TObject*) {});
      } else {
        holder->OnDone = nullptr;
      }
      // Runs after the event has been freed or replaced and reads the handler's own captures, so
      // the callable has to be alive still.
      seen = what + (watching->expired() ? " gone" : " whole");
    });
    // Leaves the callable as the token's sole keeper, so the watch expires exactly when the
    // callable is destroyed.
    token.reset();
    holder->OnDone(nullptr);
    EXPECT_EQ(seen, what + " whole");
    // Once the call is over, nothing keeps the callable.
    EXPECT_TRUE(watch.expired());
    // Null in the "freed" round, where this does nothing.
    delete holder;
  }
}

TEST(Startup, UnitsStartByRankAndStopInReverse) {
  std::string log;
  // Registered in the opposite order to the ranks, so the log shows that rank 10 starts before 20
  // whatever the order of registration.
  RegisterUnit("test.b", 20, [&] { log += "+b"; }, [&] { log += "-b"; });
  RegisterUnit("test.a", 10, [&] { log += "+a"; }, [&] { log += "-a"; });
  StartUnits();
  EXPECT_TRUE(UnitStarted("test.a"));
  StopUnits();
  EXPECT_EQ(log, "+a+b-b-a");
  EXPECT_FALSE(UnitStarted("test.b"));
}

TEST(Exceptions, KindsAndMessages) {
  try {
    // Caught through a reference to the ancestor, so the object keeps its real class and ClassName
    // still gives EFOpenError.
    throw EFOpenError("Cannot open file");
  } catch (EStreamError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file");
    EXPECT_EQ(e.ClassName(), "EFOpenError");
  }
  try {
    RaiseLastOSError(ERROR_FILE_NOT_FOUND);
  } catch (EOSError& e) {
    EXPECT_EQ(e.ErrorCode, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // ERROR_FILE_NOT_FOUND is 2, and the message has to carry that number.
    EXPECT_NE(e.Message().find("Code: 2."), std::string::npos);
  }
}
