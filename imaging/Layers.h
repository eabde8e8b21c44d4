// Layers: an ordered stack of objects drawn over the picture of an image
// control, optionally painted on the screen canvas afterwards, and asked
// first for mouse input. The base layer paints nothing; concrete layers
// override Paint and DoHitTest.
#pragma once

#include <typeinfo>
#include <vector>

#include "framework/ui/Controls.h"
#include "imaging/Bitmap32.h"

namespace kelnor {

class TCustomLayer;
class TLayerCollection;

// Option bits of a layer.
constexpr uint32_t LOB_VISIBLE = 0x80000000u;
constexpr uint32_t LOB_GDI_OVERLAY = 0x40000000u;
constexpr uint32_t LOB_MOUSE_EVENTS = 0x20000000u;
constexpr uint32_t LOB_NO_UPDATE = 0x10000000u;
constexpr uint32_t LOB_NO_CAPTURE = 0x08000000u;
constexpr uint32_t LOB_INVALID = 0x04000000u;
constexpr uint32_t LOB_FORCE_UPDATE = 0x02000000u;

// Actions of OnListNotify.
enum TLayerListNotification { lnLayerAdded = 0, lnLayerInserted = 1, lnLayerDeleted = 2, lnCleared = 3 };

// The "virtual constructor" of a layer class.
using TLayerClass = TCustomLayer* (*)(TLayerCollection* collection);
// Remembers the constructor of a layer type, so that a copy of a collection
// makes each layer again as its own class.
void RegisterLayerClass(const std::type_info& type, TLayerClass layerClass);
// The constructor registered for a type, or null.
TLayerClass FindLayerClass(const std::type_info& type);
template <class L>
TCustomLayer* MakeLayer(TLayerCollection* collection) {
  static const bool registered = (RegisterLayerClass(typeid(L), &MakeLayer<L>), true);
  (void)registered;
  return new L(collection);
}

using TLayerListNotifyEvent =
    TEvent<void(TLayerCollection* Sender, TLayerListNotification Action, TCustomLayer* Layer, int Index)>;
using TLayerUpdateEvent = TEvent<void(TObject* Sender, TCustomLayer* Layer)>;
using TAreaUpdateEvent = TEvent<void(TObject* Sender, const TRect& Area, uint32_t Info)>;
using TGetScaleEvent = TEvent<void(TObject* Sender, float& ScaleX, float& ScaleY)>;
using TGetShiftEvent = TEvent<void(TObject* Sender, float& ShiftX, float& ShiftY)>;
using THitTestEvent = TEvent<void(TObject* Sender, int X, int Y, bool& Passed)>;
using TPaintLayerEvent = TEvent<void(TObject* Sender, TBitmap32* Buffer)>;
using TLayerMouseEvent = TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TLayerMouseMoveEvent = TEvent<void(TObject* Sender, TShiftState Shift, int X, int Y)>;

class TLayerCollection : public TPersistent {
  KELNOR_CLASS(TLayerCollection, TPersistent)
 public:
  // owner: the control whose cursor a mouse move over no layer restores.
  explicit TLayerCollection(TControl* owner = nullptr);
  ~TLayerCollection() override;
  TLayerCollection(const TLayerCollection&) = delete;
  TLayerCollection& operator=(const TLayerCollection&) = delete;

  TCustomLayer* Add(TLayerClass layerClass);
  template <class L>
  L* Add() {
    return static_cast<L*>(Add(&MakeLayer<L>));
  }
  // Puts layer at index (limited to 0 .. Count).
  TCustomLayer* Insert(int index, TLayerClass layerClass);
  void Delete(int index);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TCustomLayer* Items(int index) const { return items_.at(static_cast<size_t>(index)); }
  int IndexOf(const TCustomLayer* layer) const;

  void BeginUpdate();
  // Raises EAssertionFailed "Unpaired EndUpdate" when no update is open.
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  TCustomLayer* FindLayerAtPos(int x, int y, uint32_t optionsMask);
  TCustomLayer* MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  TCustomLayer* MouseMove(TShiftState shift, int x, int y);
  TCustomLayer* MouseUp(TMouseButton button, TShiftState shift, int x, int y);

  virtual void GetViewportScale(float& scaleX, float& scaleY);
  virtual void GetViewportShift(float& shiftX, float& shiftY);
  void Assign(TPersistent* source) override;

  bool MouseEvents() const { return mouseEvents_; }
  void SetMouseEvents(bool v);
  TCustomLayer* MouseListener() const { return mouseListener_; }
  void SetMouseListener(TCustomLayer* layer);
  TControl* Owner() const { return owner_; }

  // Notifications raised by the layers.
  void Changing();
  void Changed();
  void GDIUpdate();
  void DoUpdateLayer(TCustomLayer* layer);
  // A layer reports a changed area of the buffer (concrete layers use it).
  void DoUpdateArea(const TRect& area, uint32_t info);

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;
  TNotifyEvent OnGDIUpdate;
  TLayerListNotifyEvent OnListNotify;
  TLayerUpdateEvent OnLayerUpdated;
  TAreaUpdateEvent OnAreaUpdated;
  TGetScaleEvent OnGetViewportScale;
  TGetShiftEvent OnGetViewportShift;

 private:
  friend class TCustomLayer;
  void InsertItem(TCustomLayer* layer);
  void RemoveItem(TCustomLayer* layer);
  void Notify(TLayerListNotification action, TCustomLayer* layer, int index);

  std::vector<TCustomLayer*> items_;
  bool mouseEvents_ = true;
  TCustomLayer* mouseListener_ = nullptr;
  int updateCount_ = 0;
  TControl* owner_;
};

class TCustomLayer : public TNotifiablePersistent {
  KELNOR_CLASS(TCustomLayer, TNotifiablePersistent)
 public:
  explicit TCustomLayer(TLayerCollection* collection);
  ~TCustomLayer() override;
  TCustomLayer(const TCustomLayer&) = delete;
  TCustomLayer& operator=(const TCustomLayer&) = delete;

  // The class a copy of this layer is made with (collection Assign): the
  // constructor registered for its type (every layer made through MakeLayer
  // registers its type), or null when it is not known.
  virtual TLayerClass LayerClass() const;

  void Changed() override;
  void Changing();

  // Objects told (Notification) when this layer is destroyed. A layer on the
  // list that is destroyed first leaves it.
  void AddNotification(TCustomLayer* layer);
  void RemoveNotification(TCustomLayer* layer);

  int Index() const;
  void SetIndex(int v) { MoveToIndex(v); }
  bool Visible() const { return (layerOptions_ & LOB_VISIBLE) != 0; }
  void SetVisible(bool v);
  uint32_t LayerOptions() const { return layerOptions_; }
  TCursor Cursor() const { return cursor_; }
  TLayerCollection* LayerCollection() const { return collection_; }
  // The mouse buttons this layer saw pressed and not yet released.
  unsigned MouseButtons() const { return buttons_; }

  void DoPaint(TBitmap32* buffer);
  bool HitTest(int x, int y);

  // Called by the collection.
  virtual bool DoHitTest(int x, int y) { return true; }
  virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
  virtual void Notification(TCustomLayer* layer) {}
  virtual void Paint(TBitmap32* buffer) {}
  virtual void PaintGDI(TCanvas* canvas) {}
  virtual void MoveToIndex(int newIndex);
  virtual void SetCursor(TCursor c);
  virtual void SetLayerCollection(TLayerCollection* c);
  virtual void SetLayerOptions(uint32_t v);

  THitTestEvent OnHitTest;
  TPaintLayerEvent OnPaint;
  TNotifyEvent OnDestroy;
  TLayerMouseEvent OnMouseDown;
  TLayerMouseMoveEvent OnMouseMove;
  TLayerMouseEvent OnMouseUp;

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  friend class TLayerCollection;
  friend class TMicroTilesRepaintOptimizer;
  // Sets or clears the invalid mark without any notification.
  void SetInvalidMark(bool on) {
    if (on) layerOptions_ |= LOB_INVALID;
    else layerOptions_ &= ~LOB_INVALID;
  }

  std::vector<TCustomLayer*> freeNotifies_;  // told when this layer dies
  std::vector<TCustomLayer*> notifiers_;     // the layers whose lists hold this one
  TLayerCollection* collection_ = nullptr;
  unsigned buttons_ = 0;  // bit 1 << TMouseButton
  uint32_t layerOptions_ = 0;
  TCursor cursor_ = crDefault;
};

}  // namespace kelnor
