// An image list whose entries are PNG images with alpha. Each image is
// kept as a TPNGObject in PngImages (what is stored and drawn) and as an
// icon in the system image list (what handle and icon users get). A
// disabled entry is drawn from the same PNG, by default half transparent.
#pragma once

#include <memory>

#include "framework/base/Collection.h"
#include "framework/ui/ImgList.h"
#include "imaging/PngFunctions.h"
#include "imaging/PngImage.h"

namespace kelnor {

class TPngImageList;

class TPngImageCollectionItem : public TCollectionItem {
  KELNOR_CLASS(TPngImageCollectionItem, TCollectionItem)
 public:
  explicit TPngImageCollectionItem(TCollection* collection = nullptr) : TPngImageCollectionItem(collection, false) {}
  // noImage: the item starts without a TPNGObject (the list's own
  // operations make it).
  TPngImageCollectionItem(TCollection* collection, bool noImage);
  ~TPngImageCollectionItem() override;

  TPNGObject* PngImage() const { return pngImage_.get(); }
  // Takes a copy of png (null frees the image).
  void SetPngImage(TPNGObject* png);
  // Takes ownership of png without copying (used by the list).
  void AdoptPngImage(TPNGObject* png);
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& name) { name_ = name; }
  TColor Background() const { return background_; }
  void SetBackground(TColor c);

  void Assign(TPersistent* source) override;
  AnsiString DisplayName() const override;
  // Signals the collection that the item's picture changed.
  void ImageChanged() { Changed(false); }

 private:
  std::unique_ptr<TPNGObject> pngImage_;
  AnsiString name_;
  TColor background_ = clBtnFace;
};

class TPngImageCollectionItems : public TCollection {
  KELNOR_CLASS(TPngImageCollectionItems, TCollection)
 public:
  explicit TPngImageCollectionItems(TPersistent* owner);
  TPngImageCollectionItem* Add(bool noImage = false);
  TPngImageCollectionItem* Insert(int index, bool noImage = false);
  // Null outside 0 to Count() - 1.
  TPngImageCollectionItem* Items(int index) const;
  void Assign(TPersistent* source) override;
  TPersistent* GetOwner() override { return owner_; }

 protected:
  void Update(TCollectionItem* item) override;
  void Notify(TCollectionItem* item, int action) override;

 private:
  TPersistent* owner_;
};

class TPngImageList : public TImageList {
  KELNOR_CLASS(TPngImageList, TImageList)
 public:
  explicit TPngImageList(TComponent* owner = nullptr);
  ~TPngImageList() override;

  TPngImageCollectionItems* PngImages() const { return pngImages_; }
  virtual void SetPngImages(TPngImageCollectionItems* value);
  bool EnabledImages() const { return enabledImages_; }
  virtual void SetEnabledImages(bool value);
  TPngOptions PngOptions() const { return pngOptions_; }
  void SetPngOptions(TPngOptions value);
  // Changing the size empties the list.
  void SetWidth(int v);
  void SetHeight(int v);
  void SetSize(int width, int height);

  void BeginPngUpdate() { ++updateCount_; }
  bool PngUpdating() const { return updateCount_ > 0; }
  void EndPngUpdate(bool rebuild = true);
  // Makes the system image list afresh from PngImages.
  virtual void RebuildImageList();

  int Add(TBitmap* image, TBitmap* mask) override;
  int AddIcon(TIcon* icon) override;
  int AddImage(TCustomImageList* list, int index);
  void AddImages(TCustomImageList* list);
  int AddMasked(TBitmap* image, TColor maskColor) override;
  void Clear() override;
  // An index outside the list does nothing.
  void Delete(int index) override;
  void Insert(int index, TBitmap* image, TBitmap* mask);
  void InsertIcon(int index, TIcon* icon);
  void InsertMasked(int index, TBitmap* image, TColor maskColor);
  void Move(int curIndex, int newIndex) override;
  void Replace(int index, TBitmap* image, TBitmap* mask) override;
  void ReplaceIcon(int index, TIcon* icon) override;
  void ReplaceMasked(int index, TBitmap* image, TColor maskColor) override;

  void Assign(TPersistent* source) override;

 protected:
  void DoDraw(int index, TCanvas* canvas, int x, int y, UINT style, bool enabled) override;
  void Change() override;

 private:
  // Runs body inside BeginPngUpdate and EndPngUpdate; a failing body ends
  // the update without rebuilding.
  template <class Body>
  void WhilePngUpdating(bool rebuild, Body body);
  // Gives item the image made by fill; a failing fill deletes the item.
  template <class Fill>
  static void FillNewItem(TPngImageCollectionItem* item, Fill fill);
  // Adds a new item made by fill and appends its icon; the item's index.
  template <class Fill>
  int AddItem(Fill fill);
  template <class Fill>
  void InsertItem(int index, Fill fill);
  template <class Fill>
  void ReplaceItem(int index, Fill fill);
  // Rebuilds the system image list now, also inside an update bracket.
  void RefillSystemList();
  void CheckSize();

  TPngImageCollectionItems* pngImages_;
  bool enabledImages_ = true;
  TPngOptions pngOptions_ = pngBlendOnDisabled;
  int updateCount_ = 0;
  int knownWidth_ = 16, knownHeight_ = 16;
  bool clearing_ = false;
};

}  // namespace kelnor
