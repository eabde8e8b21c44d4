#include "imaging/PngImageList.h"

#include <memory>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/base/SysUtils.h"

namespace kelnor {

KELNOR_IMPLEMENT(TPngImageCollectionItem, TCollectionItem)
KELNOR_IMPLEMENT(TPngImageCollectionItems, TCollection)
KELNOR_IMPLEMENT(TPngImageList, TImageList)

// ---- Items ------------------------------------------------------------------------

// The item joins its collection only once it is whole: joining announces
// it, and the list then rebuilds its icons from the item's picture. Should
// that fail, the half-made item leaves the collection again as the
// exception unwinds the base.
TPngImageCollectionItem::TPngImageCollectionItem(TCollection* collection, bool noImage) : TCollectionItem(nullptr) {
  if (!noImage) pngImage_ = std::make_unique<TPNGObject>();
  if (collection) SetCollection(collection);
  name_ = "PngImage" + std::to_string(Index());
}

// Leaving the collection makes the list rebuild its icons. The item leaves
// here, while it is still whole, and nothing the rebuild raises may leave a
// destructor: the rebuild skips pictures it cannot use, and whatever else
// fails (the system out of image lists) leaves the old icons in place.
TPngImageCollectionItem::~TPngImageCollectionItem() {
  try {
    SetCollection(nullptr);
  } catch (...) {
  }
}

void TPngImageCollectionItem::SetPngImage(TPNGObject* png) {
  if (!png) {
    pngImage_.reset();
  } else {
    if (!pngImage_) pngImage_ = std::make_unique<TPNGObject>();
    pngImage_->Assign(png);
  }
  Changed(false);
}

void TPngImageCollectionItem::AdoptPngImage(TPNGObject* png) {
  if (png == pngImage_.get()) return;
  pngImage_.reset(png);
}

void TPngImageCollectionItem::SetBackground(TColor c) {
  if (c == background_) return;
  background_ = c;
  Changed(false);
}

void TPngImageCollectionItem::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TPngImageCollectionItem*>(source)) {
    if (s->pngImage_) {
      if (!pngImage_) pngImage_ = std::make_unique<TPNGObject>();
      pngImage_->Assign(s->pngImage_.get());
    } else {
      pngImage_.reset();
    }
    SetBackground(s->background_);
    name_ = s->name_;
    return;
  }
  TCollectionItem::Assign(source);
}

AnsiString TPngImageCollectionItem::DisplayName() const {
  return name_.empty() ? TCollectionItem::DisplayName() : name_;
}

// ---- Collection ---------------------------------------------------------------------

TPngImageCollectionItems::TPngImageCollectionItems(TPersistent* owner)
    : TCollection(TPngImageCollectionItem::StaticClass(),
                  [](TCollection* c) -> TCollectionItem* { return new TPngImageCollectionItem(c, false); }),
      owner_(owner) {}

TPngImageCollectionItem* TPngImageCollectionItems::Add(bool noImage) {
  if (!noImage) return static_cast<TPngImageCollectionItem*>(TCollection::Add());
  return new TPngImageCollectionItem(this, true);
}

TPngImageCollectionItem* TPngImageCollectionItems::Insert(int index, bool noImage) {
  TPngImageCollectionItem* item = Add(noImage);
  if (index >= 0 && index < Count()) item->SetIndex(index);
  return item;
}

void TPngImageCollectionItems::Notify(TCollectionItem* item, int action) {
  TCollection::Notify(item, action);
  // An item without a picture cannot become an icon: adding one on its own
  // is an error the caller sees. Inside an update bracket (the list's or
  // the collection's) the picture may still come before the rebuild.
  // (Only an added item is looked at: one being removed may be half
  // destroyed already.)
  constexpr int added = 0;
  if (action != added || UpdateCount() > 0) return;
  auto* list = dynamic_cast<TPngImageList*>(owner_);
  TPNGObject* png = static_cast<TPngImageCollectionItem*>(item)->PngImage();
  if (list && !list->PngUpdating() && png && !png->HasHeader())
    RaisePngError<EPNGHeaderNotPresent>(EPNGHeaderNotPresentText);
}

TPngImageCollectionItem* TPngImageCollectionItems::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TPngImageCollectionItem*>(TCollection::Items(index));
}

void TPngImageCollectionItems::Assign(TPersistent* source) {
  TCollection::Assign(source);
  Update(nullptr);
}

void TPngImageCollectionItems::Update(TCollectionItem* item) {
  TCollection::Update(item);
  if (auto* list = dynamic_cast<TPngImageList*>(owner_)) list->RebuildImageList();
}

// ---- The image list -----------------------------------------------------------------

TPngImageList::TPngImageList(TComponent* owner) : TImageList(owner) {
  pngImages_ = new TPngImageCollectionItems(this);
  knownWidth_ = Width();
  knownHeight_ = Height();
}

TPngImageList::~TPngImageList() {
  ++updateCount_;
  FreeAndNil(pngImages_);
}

void TPngImageList::EndPngUpdate(bool rebuild) {
  const bool outermost = updateCount_ == 1;
  if (updateCount_ > 0) --updateCount_;
  if (rebuild && outermost) RebuildImageList();
}

void TPngImageList::SetPngImages(TPngImageCollectionItems* value) {
  if (!value || value == pngImages_) return;
  pngImages_->Assign(value);
  Change();
}

void TPngImageList::SetEnabledImages(bool value) {
  if (value == enabledImages_) return;
  enabledImages_ = value;
  RebuildImageList();
}

void TPngImageList::SetPngOptions(TPngOptions value) {
  if (value == pngOptions_) return;
  pngOptions_ = value;
  RebuildImageList();
}

void TPngImageList::SetWidth(int v) { SetSize(v, Height()); }
void TPngImageList::SetHeight(int v) { SetSize(Width(), v); }

void TPngImageList::SetSize(int width, int height) {
  TImageList::SetSize(width, height);
  CheckSize();
}

// A new size, however it was set, empties the list: the images were made
// for the old one.
void TPngImageList::CheckSize() {
  if (Width() == knownWidth_ && Height() == knownHeight_) return;
  knownWidth_ = Width();
  knownHeight_ = Height();
  Clear();
}

void TPngImageList::Change() {
  if (!clearing_ && pngImages_) CheckSize();
  TImageList::Change();
}

namespace {
// A fully transparent image: colour and alpha 0, the mask all white.
void AddBlankImage(HIMAGELIST list, int width, int height) {
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  std::vector<uint8_t> ones(static_cast<size_t>((width + 15) / 16 * 2) * height, 0xFF);
  HBITMAP mask = CreateBitmap(width, height, 1, 1, ones.data());
  if (!colour || !mask || ImageList_Add(list, colour, mask) < 0) {
    if (colour) DeleteObject(colour);
    if (mask) DeleteObject(mask);
    throw EInvalidOperation("Invalid image size");
  }
  DeleteObject(colour);
  DeleteObject(mask);
}
}  // namespace

void TPngImageList::RebuildImageList() {
  if (updateCount_ > 0 || !pngImages_) return;
  HIMAGELIST fresh = ImageList_Create(Width(), Height(), ILC_COLOR32 | (Masked() ? ILC_MASK : 0), 0, AllocBy());
  if (!fresh) throw EInvalidOperation("Invalid image size");
  try {
    for (int i = 0; i < pngImages_->Count(); ++i) {
      TPngImageCollectionItem* item = pngImages_->Items(i);
      // An item without a picture keeps its place with a blank image, so
      // that every later item stays at the index its callers know; raising
      // here would end a destructor that rebuilds.
      if (!item->PngImage() || !item->PngImage()->HasHeader()) {
        AddBlankImage(fresh, Width(), Height());
        continue;
      }
      HICON icon;
      if (enabledImages_ || pngOptions_ == 0) {
        icon = PngToIcon(item->PngImage(), item->Background());
      } else {
        TPNGObject copy;
        copy.Assign(item->PngImage());
        if (pngOptions_ & pngBlendOnDisabled) BlendPng(&copy, 127);
        if (pngOptions_ & pngGrayscaleOnDisabled) GreyPng(&copy, 255);
        icon = PngToIcon(&copy, clNone);
      }
      ImageList_AddIcon(fresh, icon);
      DestroyIcon(icon);
    }
  } catch (...) {
    ImageList_Destroy(fresh);
    throw;
  }
  knownWidth_ = Width();
  knownHeight_ = Height();
  clearing_ = true;
  SetHandle(fresh);
  clearing_ = false;
}

template <class Body>
void TPngImageList::WhilePngUpdating(bool rebuild, Body body) {
  BeginPngUpdate();
  // A body that failed rebuilds nothing from its half-made change.
  bool done = false;
  auto end = ScopeExit([&] { EndPngUpdate(done && rebuild); });
  body();
  done = true;
}

template <class Fill>
void TPngImageList::FillNewItem(TPngImageCollectionItem* item, Fill fill) {
  auto png = std::make_unique<TPNGObject>();
  try {
    fill(png.get());
  } catch (...) {
    delete item;
    throw;
  }
  item->AdoptPngImage(png.release());
}

namespace {

// The ways an image reaches the list, as fills for a new PNG image.
auto FromBitmap(TBitmap* image, TBitmap* mask) {
  return [=](TPNGObject* png) { BitmapAndMaskToPng(image, mask, png, false); };
}
auto FromIcon(TIcon* icon) {
  return [=](TPNGObject* png) { GraphicToPng(icon, png); };
}
auto FromKeyColour(TBitmap* image, TColor maskColor) {
  return [=](TPNGObject* png) { BitmapWithKeyColourToPng(image, maskColor, png); };
}

}  // namespace

template <class Fill>
int TPngImageList::AddItem(Fill fill) {
  int index = -1;
  WhilePngUpdating(true, [&] {
    TPngImageCollectionItem* item = pngImages_->Add(true);
    FillNewItem(item, fill);
    HICON icon = PngToIcon(item->PngImage(), item->Background());
    ImageList_AddIcon(Handle(), icon);
    DestroyIcon(icon);
    index = item->Index();
    Change();
  });
  return index;
}

int TPngImageList::Add(TBitmap* image, TBitmap* mask) {
  if (!image) return -1;
  return AddItem(FromBitmap(image, mask));
}

int TPngImageList::AddIcon(TIcon* icon) {
  if (!icon) return -1;
  return AddItem(FromIcon(icon));
}

int TPngImageList::AddImage(TCustomImageList* list, int index) {
  if (!list) return -1;
  return AddItem([&](TPNGObject* png) { PngFromImageList(png, list, index); });
}

void TPngImageList::AddImages(TCustomImageList* list) {
  if (!list) return;
  WhilePngUpdating(true, [&] {
    int n = list == this ? pngImages_->Count() : list->Count();
    for (int i = 0; i < n; ++i) AddImage(list, i);
    Change();
  });
}

int TPngImageList::AddMasked(TBitmap* image, TColor maskColor) {
  if (!image) return -1;
  return AddItem(FromKeyColour(image, maskColor));
}

void TPngImageList::Clear() {
  BeginPngUpdate();
  clearing_ = true;
  auto cleanup = ScopeExit([&] {
    clearing_ = false;
    EndPngUpdate(false);
  });
  pngImages_->Clear();
  if (HandleAllocated()) ImageList_Remove(Handle(), -1);
  TImageList::Change();
}

void TPngImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  WhilePngUpdating(false, [&] {
    if (index < pngImages_->Count()) pngImages_->Delete(index);
    ImageList_Remove(Handle(), index);
    Change();
  });
}

// The system image list is filled again from the pictures, in item order,
// so the new icon lands at its item's place. (Swapping icons inside a
// 32-bit list with alpha leaves the swapped ones without their picture
// under some systems; making each icon afresh keeps them whole.)
void TPngImageList::RefillSystemList() {
  const int saved = updateCount_;
  updateCount_ = 0;
  auto restore = ScopeExit([&] { updateCount_ = saved; });
  RebuildImageList();
}

template <class Fill>
void TPngImageList::InsertItem(int index, Fill fill) {
  WhilePngUpdating(false, [&] {
    TPngImageCollectionItem* item = pngImages_->Insert(index, true);
    FillNewItem(item, fill);
    RefillSystemList();
    Change();
  });
}

void TPngImageList::Insert(int index, TBitmap* image, TBitmap* mask) {
  if (!image) return;
  InsertItem(index, FromBitmap(image, mask));
}

void TPngImageList::InsertIcon(int index, TIcon* icon) {
  if (!icon) return;
  InsertItem(index, FromIcon(icon));
}

void TPngImageList::InsertMasked(int index, TBitmap* image, TColor maskColor) {
  if (!image) return;
  InsertItem(index, FromKeyColour(image, maskColor));
}

void TPngImageList::Move(int curIndex, int newIndex) {
  if (curIndex < 0 || curIndex >= pngImages_->Count() || curIndex == newIndex) return;
  if (newIndex < 0 || newIndex >= pngImages_->Count()) return;
  WhilePngUpdating(false, [&] {
    pngImages_->Items(curIndex)->SetIndex(newIndex);
    RefillSystemList();
    Change();
  });
}

template <class Fill>
void TPngImageList::ReplaceItem(int index, Fill fill) {
  TPngImageCollectionItem* item = pngImages_->Items(index);
  if (!item) return;
  WhilePngUpdating(false, [&] {
    auto png = std::make_unique<TPNGObject>();
    fill(png.get());
    item->AdoptPngImage(png.release());
    HICON icon = PngToIcon(item->PngImage(), item->Background());
    ImageList_ReplaceIcon(Handle(), index, icon);
    DestroyIcon(icon);
    Change();
  });
}

void TPngImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  if (!image) return;
  ReplaceItem(index, FromBitmap(image, mask));
}

void TPngImageList::ReplaceIcon(int index, TIcon* icon) {
  if (!icon) return;
  ReplaceItem(index, FromIcon(icon));
}

void TPngImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor) {
  if (!image) return;
  ReplaceItem(index, FromKeyColour(image, maskColor));
}

void TPngImageList::DoDraw(int index, TCanvas* canvas, int x, int y, UINT, bool enabled) {
  TPngImageCollectionItem* item = pngImages_->Items(index);
  if (!item || !item->PngImage()) return;
  RECT r{x, y, x + Width(), y + Height()};
  DrawPngWithOptions(item->PngImage(), canvas, r, enabled ? 0 : pngOptions_);
}

void TPngImageList::Assign(TPersistent* source) {
  clearing_ = true;
  {
    auto cleanup = ScopeExit([&] { clearing_ = false; });
    TImageList::Assign(source);
  }
  knownWidth_ = Width();
  knownHeight_ = Height();
  if (auto* s = dynamic_cast<TPngImageList*>(source)) {
    SetPngImages(s->pngImages_);
    SetEnabledImages(s->enabledImages_);
    pngOptions_ = s->pngOptions_;
    RebuildImageList();
  }
}

}  // namespace kelnor
