// Layer collections: order, notifications, update brackets and the mouse
// listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ui/Forms.h"
#include "imaging/Layers.h"

using namespace kelnor;

namespace {

// A layer hit inside a rectangle that records what reaches it.
class TProbeLayer : public TCustomLayer {
 public:
  explicit TProbeLayer(TLayerCollection* c) : TCustomLayer(c) {}
  TRect area{0, 0, 50, 50};
  // Borrowed and null by default, in which case the overrides just pass the event on. A log that
  // is set has to stay alive while the layer can still get mouse events.
  std::vector<std::string>* log = nullptr;
  // PtInRect leaves the right and bottom sides out, so x and y from 0 to 49 hit. A layer that is
  // the mouse listener gets events without regard to this test.
  bool DoHitTest(int x, int y) override { return PtInRect(area, TPoint{x, y}); }
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    if (log) log->push_back("down");
    TCustomLayer::MouseDown(b, s, x, y);
  }
  void MouseMove(TShiftState s, int x, int y) override {
    if (log) log->push_back("move " + std::to_string(x));
    TCustomLayer::MouseMove(s, x, y);
  }
  void MouseUp(TMouseButton b, TShiftState s, int x, int y) override {
    if (log) log->push_back("up");
    TCustomLayer::MouseUp(b, s, x, y);
  }
};

struct Recorder {
  std::vector<std::string> events;
  // The handlers capture this, so an attached Recorder must keep its address while the collection
  // can still call them. List events are logged as the enumerator's number and the index, which
  // fixes those numbers too: 0 on Add, 2 for a layer removed by Clear, and 3 after it.
  void Attach(TLayerCollection& c) {
    c.OnChange = [this](TObject*) { events.push_back("change"); };
    c.OnChanging = [this](TObject*) { events.push_back("changing"); };
    c.OnListNotify = [this](TLayerCollection*, TLayerListNotification a, TCustomLayer*, int i) {
      events.push_back("list " + std::to_string(int(a)) + " " + std::to_string(i));
    };
    c.OnLayerUpdated = [this](TObject*, TCustomLayer*) { events.push_back("layer"); };
  }
};

}  // namespace

TEST(Layers, AddOrderIndexAndMoveLimits) {
  TLayerCollection c;
  auto* a = c.Add<TCustomLayer>();
  auto* b = c.Add<TCustomLayer>();
  auto* d = c.Add<TCustomLayer>();
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(a->Index(), 0);
  EXPECT_EQ(d->Index(), 2);
  EXPECT_EQ(a->LayerOptions(), LOB_VISIBLE);
  // The order goes from a, b, d to b, d, a and back. An index out of range is clamped and not
  // refused.
  a->MoveToIndex(99);  // beyond the count: to the top
  EXPECT_EQ(a->Index(), 2);
  EXPECT_EQ(b->Index(), 0);
  a->MoveToIndex(-5);  // negative: to the bottom
  EXPECT_EQ(a->Index(), 0);
  TCustomLayer lone(nullptr);
  EXPECT_EQ(lone.Index(), -1);
  delete b;
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(d->Index(), 1);
}

TEST(Layers, NotificationsAndUpdateBrackets) {
  Recorder r;  // outlives the collection, whose destructor still notifies
  TLayerCollection c;
  r.Attach(c);
  auto* layer = c.Add<TCustomLayer>();
  EXPECT_EQ(r.events, (std::vector<std::string>{"changing", "list 0 0", "change", "list 0 0"}));

  r.events.clear();
  layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
  EXPECT_EQ(r.events, (std::vector<std::string>{"changing", "layer", "change", "change"}));

  r.events.clear();  // the no-update bit silences the layer
  // The opening notification still goes out under the old options; by the time the closing one is
  // due the new bit holds it back, so a listener sees "changing" without a "change". Setting the
  // same options again does not even open a bracket.
  layer->SetLayerOptions(LOB_VISIBLE | LOB_NO_UPDATE);
  EXPECT_EQ(r.events, (std::vector<std::string>{"changing"}));
  r.events.clear();
  layer->SetLayerOptions(LOB_VISIBLE | LOB_NO_UPDATE);
  layer->Changed();
  EXPECT_TRUE(r.events.empty());

  r.events.clear();
  // Only the outermost pair notifies: the inner EndUpdate brings the count from 2 to 1 and stays
  // silent.
  c.BeginUpdate();
  c.BeginUpdate();
  c.EndUpdate();
  EXPECT_EQ(r.events, (std::vector<std::string>{"changing"}));
  c.EndUpdate();
  EXPECT_EQ(r.events, (std::vector<std::string>{"changing", "change"}));
  try {
    c.EndUpdate();
    FAIL() << "unpaired EndUpdate accepted";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Message(), "Unpaired EndUpdate");
  }
  c.BeginUpdate();  // back to 0

  r.events.clear();
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(r.events, (std::vector<std::string>{"changing", "list 2 0", "list 3 0", "change"}));
}

TEST(Layers, InvisibleLayerReportsOnlyWhenAsked) {
  Recorder r;
  int gdi = 0;
  TLayerCollection c;
  auto* layer = c.Add<TCustomLayer>();
  layer->SetVisible(false);
  r.Attach(c);
  c.OnGDIUpdate = [&](TObject*) { ++gdi; };
  layer->Changed();
  EXPECT_TRUE(r.events.empty());
  layer->SetLayerOptions(LOB_GDI_OVERLAY | LOB_FORCE_UPDATE);
  r.events.clear();
  layer->Changed();
  EXPECT_EQ(r.events, (std::vector<std::string>{"layer", "change"}));
  // gdi is not reset with the events, so 2 covers both the SetLayerOptions call and the Changed
  // after it. LOB_VISIBLE is missing from the new options, so the layer is still invisible and
  // reports because of LOB_FORCE_UPDATE.
  EXPECT_EQ(gdi, 2);
}

TEST(Layers, EmptyCollectionMouseCallsRestoreOwnerCursor) {
  TCustomControl owner;
  owner.SetCursor(crHandPoint);
  TLayerCollection c(&owner);
  // An hourglass that differs from the owner's cursor shows that the mouse calls set it. Screen is
  // shared by the tests, hence the reset to crDefault at the end.
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(c.MouseDown(mbLeft, 0, 5, 5), nullptr);
  EXPECT_EQ(c.MouseMove(0, 5, 5), nullptr);
  EXPECT_EQ(Screen->Cursor(), crHandPoint);
  EXPECT_EQ(c.MouseUp(mbLeft, 0, 5, 5), nullptr);
  Screen->SetCursor(crDefault);
}

TEST(Layers, ListenerKeepsTheMouseUntilTheLastButtonIsUp) {
  TLayerCollection c;
  std::vector<std::string> log;
  auto* layer = c.Add<TProbeLayer>();
  layer->log = &log;
  layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS);
  layer->SetCursor(crCross);

  EXPECT_EQ(c.FindLayerAtPos(10, 10, LOB_MOUSE_EVENTS), layer);
  EXPECT_EQ(c.FindLayerAtPos(10, 10, LOB_GDI_OVERLAY), nullptr);
  EXPECT_EQ(c.MouseDown(mbLeft, 0, 10, 10), layer);
  EXPECT_EQ(c.MouseListener(), layer);
  EXPECT_EQ(c.MouseDown(mbRight, 0, 200, 200), layer);  // outside, still the listener
  EXPECT_EQ(c.MouseMove(0, 300, 300), layer);
  EXPECT_EQ(Screen->Cursor(), crCross);
  c.MouseUp(mbLeft, 0, 300, 300);
  EXPECT_EQ(c.MouseListener(), layer);  // the right button is still down
  c.MouseUp(mbRight, 0, 300, 300);
  EXPECT_EQ(c.MouseListener(), nullptr);
  // The release lies outside the layer and the collection has no owner to take a cursor from, so
  // the default one comes back.
  EXPECT_EQ(Screen->Cursor(), crDefault);
  EXPECT_EQ(log, (std::vector<std::string>{"down", "down", "move 300", "up", "up"}));

  // Outside and without a listener the layer sees nothing.
  log.clear();
  EXPECT_EQ(c.MouseMove(0, 300, 300), nullptr);
  EXPECT_TRUE(log.empty());

  // A layer that never captures is found but does not become the listener.
  layer->SetLayerOptions(LOB_VISIBLE | LOB_MOUSE_EVENTS | LOB_NO_CAPTURE);
  EXPECT_EQ(c.MouseDown(mbLeft, 0, 10, 10), layer);
  EXPECT_EQ(c.MouseListener(), nullptr);
  Screen->SetCursor(crDefault);
}

TEST(Layers, DestroyNotifiesAndAssignCopies) {
  TLayerCollection c;
  auto* a = c.Add<TProbeLayer>();
  auto* watcher = c.Add<TProbeLayer>();
  struct TWatch : TProbeLayer {
    using TProbeLayer::TProbeLayer;
    TCustomLayer* gone = nullptr;
    void Notification(TCustomLayer* l) override { gone = l; }
  };
  auto* w = c.Add<TWatch>();
  a->AddNotification(w);
  int destroyed = 0;
  a->OnDestroy = [&](TObject*) { ++destroyed; };
  a->SetLayerOptions(LOB_VISIBLE | LOB_GDI_OVERLAY);
  a->SetCursor(crCross);

  TLayerCollection copy;
  // Assign replaces what the target held: the count is 3 afterwards, not 4.
  copy.Add<TCustomLayer>();
  copy.Assign(&c);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Items(0)->LayerOptions(), LOB_VISIBLE | LOB_GDI_OVERLAY);
  EXPECT_EQ(copy.Items(0)->Cursor(), crCross);

  TCustomLayer* gone = a;
  delete a;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(w->gone, gone);
  EXPECT_EQ(watcher->Index(), 0);
  EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

namespace {
// A layer class that overrides nothing about copying and adds a field.
class TTintLayer : public TProbeLayer {
 public:
  using TProbeLayer::TProbeLayer;
  int tint = 0;

 protected:
  void AssignTo(TPersistent* dest) override {
    // A destination of another class skips tint and still gets the inherited part from the base
    // call.
    if (auto* other = dynamic_cast<TTintLayer*>(dest)) other->tint = tint;
    TProbeLayer::AssignTo(dest);
  }
};
// Made directly, never through a collection's Add.
class TLooseLayer : public TCustomLayer {
 public:
  using TCustomLayer::TCustomLayer;
};
struct TNoteWatch : TCustomLayer {
  using TCustomLayer::TCustomLayer;
  std::vector<TCustomLayer*> gone;
  void Notification(TCustomLayer* l) override { gone.push_back(l); }
};
}  // namespace

TEST(Layers, CopiesKeepEachLayersClassAndSelfAssignKeepsTheLayers) {
  TLayerCollection c;
  c.Add<TCustomLayer>();
  c.Add<TTintLayer>()->tint = 7;
  c.Add<TProbeLayer>();

  TLayerCollection copy;
  copy.Assign(&c);
  ASSERT_EQ(copy.Count(), 3);
  // typeid compares the exact class, so a derived layer copied as a plain TCustomLayer would fail
  // below. The static_cast is valid because of the fatal check before it.
  EXPECT_EQ(typeid(*copy.Items(0)), typeid(TCustomLayer));
  ASSERT_EQ(typeid(*copy.Items(1)), typeid(TTintLayer));
  EXPECT_EQ(static_cast<TTintLayer*>(copy.Items(1))->tint, 7);
  EXPECT_EQ(typeid(*copy.Items(2)), typeid(TProbeLayer));

  TCustomLayer* first = c.Items(0);
  // Clearing the target before copying would delete the source here, as both are c. The same
  // pointer at index 0 shows that the layers were left alone.
  c.Assign(&c);
  ASSERT_EQ(c.Count(), 3);
  EXPECT_EQ(c.Items(0), first);

  // A layer whose class cannot be made again is refused before anything goes.
  new TLooseLayer(&c);
  EXPECT_THROW(copy.Assign(&c), EConvertError);
  EXPECT_EQ(copy.Count(), 3);
}

TEST(Layers, FreeNotificationListsForgetLayersDestroyedFirst) {
  TLayerCollection c;
  auto* a = c.Add<TNoteWatch>();
  auto* b = c.Add<TNoteWatch>();
  auto* watcher = c.Add<TNoteWatch>();
  a->AddNotification(b);
  a->AddNotification(watcher);
  a->AddNotification(watcher);  // listed once
  b->AddNotification(a);
  delete b;  // a must not tell the freed b later
  delete a;
  // The watcher was listed with a alone, and twice, yet has one entry; b's deletion was told to a,
  // not to it.
  EXPECT_EQ(watcher->gone, std::vector<TCustomLayer*>{a});

  auto* d = c.Add<TNoteWatch>();
  d->AddNotification(watcher);
  d->RemoveNotification(watcher);
  delete d;
  // The size is checked and not the pointer, since d may have been given the address of a layer
  // freed before.
  EXPECT_EQ(watcher->gone.size(), 1u);
}
