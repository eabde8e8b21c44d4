// Image lists over the common controls' HIMAGELIST. Adding, replacing,
// deleting and drawing are virtual so that an image list of another kind
// (PNG pictures with alpha) can take them over.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "framework/base/Component.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

class TCustomImageList;

// Tells a client (menu, toolbar) that an image list changed.
class TChangeLink : public TObject {
  KELNOR_CLASS(TChangeLink, TObject)
 public:
  TChangeLink() = default;
  ~TChangeLink() override;
  TCustomImageList* Sender() const { return sender_; }
  void SetSender(TCustomImageList* s) { sender_ = s; }
  virtual void Change();
  TNotifyEvent OnChange;

 private:
  TCustomImageList* sender_ = nullptr;
};

enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };
enum TImageType { itImage, itMask };

class TCustomImageList : public TComponent {
  KELNOR_CLASS(TCustomImageList, TComponent)
 public:
  explicit TCustomImageList(TComponent* owner = nullptr);
  TCustomImageList(int width, int height, TComponent* owner = nullptr);
  ~TCustomImageList() override;

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Changing the size empties the list.
  void SetWidth(int v);
  void SetHeight(int v);
  void SetSize(int width, int height);
  virtual int Count();
  HIMAGELIST Handle();
  bool HandleAllocated() const { return handle_ != nullptr; }
  // Takes over a list made elsewhere (the image list frees it).
  void SetHandle(HIMAGELIST h);
  bool Masked() const { return masked_; }
  void SetMasked(bool v);
  TColor BkColor() const { return bkColor_; }
  void SetBkColor(TColor c);
  TColor BlendColor() const { return blendColor_; }
  void SetBlendColor(TColor c) { blendColor_ = c; }
  TDrawingStyle DrawingStyle() const { return drawingStyle_; }
  void SetDrawingStyle(TDrawingStyle s) { drawingStyle_ = s; }
  TImageType ImageType() const { return imageType_; }
  void SetImageType(TImageType t) { imageType_ = t; }
  int AllocBy() const { return allocBy_; }
  void SetAllocBy(int v) { allocBy_ = v; }

  // Adds the images of a bitmap as wide as a multiple of Width; mask may
  // be null. Returns the index of the first image added, or -1.
  virtual int Add(TBitmap* image, TBitmap* mask);
  // Pixels of maskColor become transparent.
  virtual int AddMasked(TBitmap* image, TColor maskColor);
  virtual int AddIcon(TIcon* icon);
  virtual void Replace(int index, TBitmap* image, TBitmap* mask);
  virtual void ReplaceMasked(int index, TBitmap* image, TColor maskColor);
  virtual void ReplaceIcon(int index, TIcon* icon);
  // Raises EInvalidOperation "Invalid ImageList Index" for a bad index.
  virtual void Delete(int index);
  virtual void Clear();
  virtual void Move(int curIndex, int newIndex);

  // Draws image index; a disabled image is drawn embossed in grey.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  void Draw(TCanvas* canvas, int x, int y, int index, TDrawingStyle ds, TImageType it, bool enabled = true);
  // The image on a bitmap of the list's size.
  virtual void GetBitmap(int index, TBitmap* image);
  virtual void GetIcon(int index, TIcon* icon);

  void BeginUpdate() { ++updating_; }
  void EndUpdate();
  void RegisterChanges(TChangeLink* link);
  void UnRegisterChanges(TChangeLink* link);
  void Assign(TPersistent* source) override;

  TNotifyEvent OnChange;
  void DeclareProperties(TPropTable& table) override;

 protected:
  // Component streams hold the images as the binary property "Bitmap":
  // the number of images, then each image as an icon file.
  void DefineProperties(TFiler* filer) override;
  virtual void ReadData(TStream* stream);
  virtual void WriteData(TStream* stream);
  virtual void DoDraw(int index, TCanvas* canvas, int x, int y, UINT style, bool enabled);
  virtual void Change();
  virtual void CreateImageList();
  void FreeHandle();
  void CheckIndex(int index);
  // Copies of the caller's pictures at the list's size (the list never
  // changes or holds the caller's bitmaps).
  HBITMAP CopyPicture(TBitmap* image, int& width);
  HBITMAP CopyMask(TBitmap* mask, int width);
  HBITMAP MaskFromColor(HBITMAP image, int width, TColor maskColor);

 private:
  HIMAGELIST handle_ = nullptr;
  int width_ = 16;
  int height_ = 16;
  bool masked_ = true;
  TColor bkColor_ = clNone;
  TColor blendColor_ = clNone;
  TDrawingStyle drawingStyle_ = dsNormal;
  TImageType imageType_ = itImage;
  int allocBy_ = 4;
  int updating_ = 0;
  bool changed_ = false;
  std::vector<TChangeLink*> clients_;
};

class TImageList : public TCustomImageList {
  KELNOR_CLASS(TImageList, TCustomImageList)
 public:
  explicit TImageList(TComponent* owner = nullptr) : TCustomImageList(owner) {}
  TImageList(int width, int height, TComponent* owner = nullptr) : TCustomImageList(width, height, owner) {}
};

// The pictures of a drag: which image follows the pointer and which of its
// points sits under the pointer.
class TDragImageList : public TCustomImageList {
  KELNOR_CLASS(TDragImageList, TCustomImageList)
 public:
  explicit TDragImageList(TComponent* owner = nullptr) : TCustomImageList(owner) {}
  TDragImageList(int width, int height, TComponent* owner = nullptr) : TCustomImageList(width, height, owner) {}
  void SetDragImage(int index, int hotSpotX, int hotSpotY) {
    dragIndex_ = index;
    dragHotspot_ = POINT{hotSpotX, hotSpotY};
  }
  int DragIndex() const { return dragIndex_; }
  POINT DragHotspot() const { return dragHotspot_; }

 private:
  int dragIndex_ = 0;
  POINT dragHotspot_{};
};

}  // namespace kelnor
