/*
 * Wraps a native Windows image list: it adds, replaces, reorders and draws images of one size and
 * tells listeners about edits. The native list is created when Handle() is first needed; changing
 * the size or the mask setting discards it with its images, and the next use starts an empty one.
 * Bitmaps enter through temporary copies cut to whole image widths, with a mask that is either
 * copied or derived from a colour. Edits to the images report through Change(), which calls the
 * registered links and then OnChange, or only notes the change while an update is open. Lists and
 * links point at each other, and the destructor of either clears the other's pointer.
 */
#include "framework/ui/ImgList.h"

#include <algorithm>
#include <vector>

#include "framework/base/Guards.h"

namespace kelnor {

KELNOR_IMPLEMENT(TChangeLink, TObject)

TChangeLink::~TChangeLink() {
  if (sender_) sender_->UnRegisterChanges(this);
}

void TChangeLink::Change() {
  if (OnChange) OnChange(sender_);
}

KELNOR_IMPLEMENT(TCustomImageList, TComponent)
KELNOR_IMPLEMENT(TImageList, TCustomImageList)
KELNOR_IMPLEMENT(TDragImageList, TCustomImageList)

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::TCustomImageList(int width, int height, TComponent* owner)
    : TComponent(owner), width_(width), height_(height) {}

TCustomImageList::~TCustomImageList() {
  // A link may outlive the list. With its sender cleared, its destructor does not call back into a
  // destroyed object.
  for (TChangeLink* l : clients_) l->SetSender(nullptr);
  clients_.clear();
  FreeHandle();
}

void TCustomImageList::FreeHandle() {
  if (handle_) ImageList_Destroy(handle_);
  handle_ = nullptr;
}

void TCustomImageList::CreateImageList() {
  UINT flags = ILC_COLOR32 | (masked_ ? ILC_MASK : 0);
  // allocBy_ serves both as the initial capacity and as the step by which the list grows.
  handle_ = ImageList_Create(width_, height_, flags, allocBy_, allocBy_);
  if (!handle_) throw EInvalidOperation("Invalid image size");
  if (bkColor_ != clNone) ImageList_SetBkColor(handle_, ColorToRGB(bkColor_));
}

// Creates the native list on demand. Methods that only read or draw test handle_ directly instead,
// so that they do not create an empty list.
HIMAGELIST TCustomImageList::Handle() {
  if (!handle_) CreateImageList();
  return handle_;
}

// Takes over the handle: FreeHandle will destroy it later. The size follows the new list; with
// null the old size stays and the next use of Handle() creates an empty list.
void TCustomImageList::SetHandle(HIMAGELIST h) {
  FreeHandle();
  handle_ = h;
  if (h) {
    int w = 0, hgt = 0;
    ImageList_GetIconSize(h, &w, &hgt);
    width_ = w;
    height_ = hgt;
  }
  Change();
}

// An unchanged size returns before the range check, and a bad size throws before anything is
// altered. A real change drops all images, since a native list has one fixed image size.
void TCustomImageList::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  if (width <= 0 || height <= 0) throw EInvalidOperation("Invalid image size");
  width_ = width;
  height_ = height;
  if (handle_) {
    FreeHandle();
    Change();
  }
}

void TCustomImageList::SetWidth(int v) { SetSize(v, height_); }
void TCustomImageList::SetHeight(int v) { SetSize(width_, v); }

void TCustomImageList::SetMasked(bool v) {
  if (v == masked_) return;
  masked_ = v;
  // The mask is chosen when the native list is created, so the existing one has to go, along with
  // its images.
  if (handle_) {
    FreeHandle();
    Change();
  }
}

void TCustomImageList::SetBkColor(TColor c) {
  bkColor_ = c;
  if (handle_) ImageList_SetBkColor(handle_, c == clNone ? CLR_NONE : ColorToRGB(c));
}

int TCustomImageList::Count() { return handle_ ? ImageList_GetImageCount(handle_) : 0; }

HBITMAP TCustomImageList::CopyPicture(TBitmap* image, int& width) {
  // Rounds down to whole images: with width_ 16, a 50 pixel bitmap gives 50 / 16 * 16 = 48, three
  // images. A 10 pixel one gives 0 and is raised to 16, its right part staying black. The caller
  // gets the width back and must delete the returned bitmap.
  width = image->Width() / width_ * width_;
  if (width <= 0) width = width_;
  HDC screen = GetDC(nullptr);
  // Made for the screen DC: a new memory DC holds a monochrome bitmap, and a bitmap compatible
  // with it would be monochrome too.
  HBITMAP bmp = CreateCompatibleBitmap(screen, width, height_);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, width, height_};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  BitBlt(dc, 0, 0, std::min(width, image->Width()), std::min(height_, image->Height()), image->Canvas()->Handle(), 0,
         0, SRCCOPY);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bmp;
}

HBITMAP TCustomImageList::CopyMask(TBitmap* mask, int width) {
  if (!mask) return nullptr;
  HBITMAP bmp = CreateBitmap(width, height_, 1, 1, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  // White means transparent, so whatever a smaller mask bitmap does not cover stays transparent.
  PatBlt(dc, 0, 0, width, height_, WHITENESS);
  HDC src = mask->Canvas()->Handle();
  // In a copy from colour to monochrome, pixels of the source's background colour become 1 and all
  // others 0. Setting it to white makes only pure white transparent.
  COLORREF oldBk = ::SetBkColor(src, RGB(255, 255, 255));
  BitBlt(dc, 0, 0, std::min(width, mask->Width()), std::min(height_, mask->Height()), src, 0, 0, SRCCOPY);
  ::SetBkColor(src, oldBk);
  SelectObject(dc, old);
  DeleteDC(dc);
  return bmp;
}

// Returns a new mask that the caller must delete, and also alters the image passed in.
HBITMAP TCustomImageList::MaskFromColor(HBITMAP image, int width, TColor maskColor) {
  HBITMAP mask = CreateBitmap(width, height_, 1, 1, nullptr);
  HDC idc = CreateCompatibleDC(nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldI = SelectObject(idc, image);
  HGDIOBJ oldM = SelectObject(mdc, mask);
  // Pixels of the mask colour become 1 (transparent) in the mask ...
  ::SetBkColor(idc, ColorToRGB(maskColor));
  BitBlt(mdc, 0, 0, width, height_, idc, 0, 0, SRCCOPY);
  // ... and black in the image, as masked drawing needs.
  ::SetBkColor(idc, RGB(255, 255, 255));
  SetTextColor(idc, RGB(0, 0, 0));
  // The raster operation keeps destination AND NOT source. A mask bit of 1 is widened to white, so
  // the pixel becomes black; a 0 is widened to black and leaves the pixel as it was. This is why
  // the two colours are set just above.
  BitBlt(idc, 0, 0, width, height_, mdc, 0, 0, 0x00220326);  // DSna
  SelectObject(idc, oldI);
  SelectObject(mdc, oldM);
  DeleteDC(idc);
  DeleteDC(mdc);
  return mask;
}

// Returns the index of the first image added, or -1. A wide bitmap adds several images at once.
// The native list copies the pixels, so both temporary bitmaps are deleted whatever the result.
int TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  if (!image) return -1;
  int w = 0;
  HBITMAP img = CopyPicture(image, w);
  HBITMAP msk = CopyMask(mask, w);
  int r = ImageList_Add(Handle(), img, msk);
  DeleteObject(img);
  if (msk) DeleteObject(msk);
  if (r >= 0) Change();
  return r;
}

int TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
  if (!image) return -1;
  int w = 0;
  HBITMAP img = CopyPicture(image, w);
  // Without masks the colour is ignored and the picture goes in unchanged.
  HBITMAP msk = masked_ ? MaskFromColor(img, w, maskColor) : nullptr;
  int r = ImageList_Add(Handle(), img, msk);
  DeleteObject(img);
  if (msk) DeleteObject(msk);
  if (r >= 0) Change();
  return r;
}

int TCustomImageList::AddIcon(TIcon* icon) {
  if (!icon || icon->Empty()) return -1;
  int r = ImageList_AddIcon(Handle(), icon->Handle());
  if (r >= 0) Change();
  return r;
}

void TCustomImageList::CheckIndex(int index) {
  // Count() is 0 while there is no native list, so every index is refused then.
  if (index < 0 || index >= Count()) throw EInvalidOperation("Invalid ImageList Index");
}

void TCustomImageList::Replace(int index, TBitmap* image, TBitmap* mask) {
  CheckIndex(index);
  int w = 0;
  HBITMAP img = CopyPicture(image, w);
  HBITMAP msk = CopyMask(mask, w);
  bool ok = ImageList_Replace(Handle(), index, img, msk);
  // The temporary bitmaps are released before the result is tested, so the throw does not leak
  // them.
  DeleteObject(img);
  if (msk) DeleteObject(msk);
  if (!ok) throw EInvalidOperation("Failed to replace image");
  Change();
}

void TCustomImageList::ReplaceMasked(int index, TBitmap* image, TColor maskColor) {
  CheckIndex(index);
  int w = 0;
  HBITMAP img = CopyPicture(image, w);
  HBITMAP msk = MaskFromColor(img, w, maskColor);
  bool ok = ImageList_Replace(Handle(), index, img, msk);
  DeleteObject(img);
  DeleteObject(msk);
  if (!ok) throw EInvalidOperation("Failed to replace image");
  Change();
}

void TCustomImageList::ReplaceIcon(int index, TIcon* icon) {
  CheckIndex(index);
  if (ImageList_ReplaceIcon(Handle(), index, icon->Handle()) < 0) throw EInvalidOperation("Failed to replace image");
  Change();
}

void TCustomImageList::Delete(int index) {
  CheckIndex(index);
  // The images behind the removed one move down by one index.
  ImageList_Remove(Handle(), index);
  Change();
}

void TCustomImageList::Clear() {
  if (handle_) ImageList_Remove(handle_, -1);
  Change();
}

void TCustomImageList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  // The list is filled again, in the new order, with icons made from its
  // images. (The system's swap of two images inside one list leaves the
  // swapped ones without their picture under some systems, and an image
  // written over one with alpha can keep the old image's alpha; an icon
  // added to an emptied list carries its picture with its mask or alpha
  // whole.) Every icon is made before the list is touched.
  std::vector<int> order(static_cast<size_t>(Count()));
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // newIndex is the final position, counted after the removal. Moving 0 to 2 among four images: 0
  // 1 2 3 becomes 1 2 3, then 1 2 0 3.
  order.erase(order.begin() + curIndex);
  order.insert(order.begin() + newIndex, curIndex);
  std::vector<HICON> icons;
  // Declared after icons, so it runs before the vector is destroyed, also when making an icon
  // throws below.
  auto freeIcons = ScopeExit([&] {
    for (HICON icon : icons) DestroyIcon(icon);
  });
  for (int from : order) {
    HICON icon = ImageList_GetIcon(Handle(), from, ILD_TRANSPARENT);
    if (!icon) throw EInvalidOperation("Failed to move image");
    icons.push_back(icon);
  }
  ImageList_Remove(Handle(), -1);
  for (HICON icon : icons) ImageList_AddIcon(Handle(), icon);
  Change();
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, bool enabled) {
  Draw(canvas, x, y, index, drawingStyle_, imageType_, enabled);
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle ds, TImageType it, bool enabled) {
  // Unlike the editing methods, drawing ignores a bad index without throwing.
  if (!handle_ || index < 0 || index >= Count() || !canvas) return;
  UINT style = 0;
  switch (ds) {
    case dsFocus: style = ILD_FOCUS; break;
    case dsSelected: style = ILD_SELECTED; break;
    case dsTransparent: style = ILD_TRANSPARENT; break;
    default: style = ILD_NORMAL; break;
  }
  if (it == itMask) style |= ILD_MASK;
  DoDraw(index, canvas, x, y, style, enabled);
}

void TCustomImageList::DoDraw(int index, TCanvas* canvas, int x, int y, UINT style, bool enabled) {
  HDC dc = canvas->Handle();
  if (enabled) {
    COLORREF blend = blendColor_ == clNone ? CLR_DEFAULT : ColorToRGB(blendColor_);
    ImageList_DrawEx(handle_, index, dc, x, y, 0, 0, CLR_NONE, blend, style);
    return;
  }
  // Disabled: the opaque shape of the image, embossed in the 3-D colours.
  HBITMAP mono = CreateBitmap(width_, height_, 1, 1, nullptr);
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, mono);
  PatBlt(mdc, 0, 0, width_, height_, WHITENESS);
  ImageList_DrawEx(handle_, index, mdc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_MASK);
  // These colours turn the mask's 0 into black and its 1 into white during the copy, which the
  // raster operation relies on.
  COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
  COLORREF oldBk = ::SetBkColor(dc, RGB(255, 255, 255));
  HBRUSH light = CreateSolidBrush(ColorToRGB(clBtnHighlight));
  HBRUSH dark = CreateSolidBrush(ColorToRGB(clBtnShadow));
  HGDIOBJ oldBrush = SelectObject(dc, light);
  // The light shape goes first, one pixel right and down; the dark one then covers all but its
  // lower right edge.
  BitBlt(dc, x + 1, y + 1, width_, height_, mdc, 0, 0, 0x00B8074A);  // PSDPxax: brush where the mask is 0
  SelectObject(dc, dark);
  BitBlt(dc, x, y, width_, height_, mdc, 0, 0, 0x00B8074A);
  // A brush must not be deleted while it is selected, so the old one goes back first.
  SelectObject(dc, oldBrush);
  DeleteObject(light);
  DeleteObject(dark);
  SetTextColor(dc, oldText);
  ::SetBkColor(dc, oldBk);
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(mono);
}

void TCustomImageList::GetBitmap(int index, TBitmap* image) {
  if (!image || !handle_ || index < 0 || index >= Count()) return;
  image->SetSize(width_, height_);
  RECT r{0, 0, width_, height_};
  // The background is painted first because it shows through the transparent parts; without a
  // background colour the button face stands in.
  image->Canvas()->Brush()->SetColor(bkColor_ == clNone ? clBtnFace : bkColor_);
  image->Canvas()->FillRect(r);
  ImageList_Draw(handle_, index, image->Canvas()->Handle(), 0, 0, ILD_NORMAL);
  image->SetModified(true);
}

void TCustomImageList::GetIcon(int index, TIcon* icon) {
  if (!icon || !handle_ || index < 0 || index >= Count()) return;
  icon->SetHandle(ImageList_GetIcon(handle_, index, ILD_NORMAL));
}

void TCustomImageList::Change() {
  if (updating_ > 0) {
    changed_ = true;
    return;
  }
  // Runs over a copy of the list, because a handler may register or unregister links meanwhile.
  for (TChangeLink* l : std::vector<TChangeLink*>(clients_)) l->Change();
  if (OnChange) OnChange(this);
}

void TCustomImageList::EndUpdate() {
  // Updates nest. With updating_ at 2 and several edits made, the first call lowers it to 1 and
  // stays silent; the second reaches 0 and sends a single Change().
  if (updating_ > 0) --updating_;
  if (updating_ == 0 && changed_) {
    changed_ = false;
    Change();
  }
}

void TCustomImageList::RegisterChanges(TChangeLink* link) {
  // Registering the same link twice keeps one entry, so it is called once per change.
  if (std::find(clients_.begin(), clients_.end(), link) == clients_.end()) clients_.push_back(link);
  link->SetSender(this);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* link) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), link), clients_.end());
  // The sender is cleared only if it is this list; a link that has since registered elsewhere
  // keeps its new one.
  if (link->Sender() == this) link->SetSender(nullptr);
}

void TCustomImageList::Assign(TPersistent* source) {
  if (auto* s = dynamic_cast<TCustomImageList*>(source)) {
    FreeHandle();
    width_ = s->width_;
    height_ = s->height_;
    masked_ = s->masked_;
    bkColor_ = s->bkColor_;
    blendColor_ = s->blendColor_;
    drawingStyle_ = s->drawingStyle_;
    imageType_ = s->imageType_;
    allocBy_ = s->allocBy_;
    // The images are duplicated, so both lists own separate handles. If the source has none yet,
    // this one stays without too. The registered links are not copied.
    if (s->handle_) handle_ = ImageList_Duplicate(s->handle_);
    Change();
    return;
  }
  TComponent::Assign(source);
}

}  // namespace kelnor
