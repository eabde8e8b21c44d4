// Pictures for list cell markup: THTMLPicture keeps a picture's encoded
// bytes and decodes and draws them through GDI+ (GIF, JPEG, PNG, TIFF,
// icons, metafiles); TPictureContainer holds named pictures; the picture
// cache holds the pictures loaded from addresses.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/base/Collection.h"
#include "framework/base/Component.h"
#include "framework/base/Stream.h"
#include "framework/graphics/Graphics.h"

namespace kelnor {

struct TDrawResult;

using TDownloadErrorEvent = TEvent<void(TObject* Sender, const AnsiString& err)>;
using TDownloadCancelEvent = TEvent<void(TObject* Sender, bool& Cancel)>;
using TDownloadProgressEvent = TEvent<void(TObject* Sender, DWORD dwSize, DWORD dwTotSize)>;

class THTMLPicture : public TGraphic {
  KELNOR_CLASS(THTMLPicture, TGraphic)
 public:
  THTMLPicture();
  ~THTMLPicture() override;

  void LoadFromStream(TStream* stream) override;
  void SaveToStream(TStream* stream) override;
  // Any failure leaves the picture empty; nothing is raised.
  void LoadFromFile(const AnsiString& fileName) override;
  void LoadFromResourceName(HINSTANCE instance, const AnsiString& name);
  // "RES://name", "FILE://path"; any other address leaves the picture empty.
  // An asynchronous picture starts a download thread for such an address,
  // which fetches nothing and leaves the picture busy.
  void LoadFromAddress(const AnsiString& address);
  void Assign(TPersistent* source) override;
  void Draw(TCanvas* canvas, const RECT& rect) override;

  bool Empty() const override { return holdsNothing_; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int) override {}
  void SetHeight(int) override {}

  bool IsGIF() const;
  int GetFrameCount();
  int Frame() const { return frame_; }
  void SetFrame(int v);
  int FramePixelWidth() const { return width_; }
  int FramePixelHeight() const { return height_; }
  int FrameXPos() const { return frameX_; }
  int FrameYPos() const { return frameY_; }
  int AnimationWidth() const { return animWidth_; }
  int AnimationHeight() const { return animHeight_; }
  bool Stretch() const { return stretch_; }
  void SetStretch(bool v) { stretch_ = v; }
  bool Asynchronous() const { return asynchronous_; }
  void SetAsynchronous(bool v) { asynchronous_ = v; }
  bool DownloadBusy() const { return downloadBusy_; }
  const AnsiString& SourceAddress() const { return sourceAddress_; }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // The file the bytes were read from (empty for a stream or a resource).
  const AnsiString& SourceName() const { return sourceName_; }

  // Where the program draws its pictures in the drawing worker
  // (PictureWorker.h), the size comes from it after a load, while the
  // window's loop runs (until then Width and Height are 0), and so do the
  // pixels of each size the picture is drawn at: Draw shows them once they
  // came and asks for them before. A picture the worker could not draw
  // shows its refusal instead (a framed reason, in a box of
  // RefusalWidth x RefusalHeight where its own size is not known).
  static constexpr int RefusalWidth = 160, RefusalHeight = 32;
  // Why the worker did not draw it; empty when it did or has not answered.
  const AnsiString& Refusal() const { return refusal_; }
  // Counts the loads: an answer for an earlier one is dropped.
  uint64_t Generation() const { return generation_; }
  // The worker's answer to an ask of generation for width x height (0 x 0:
  // the size), with the pixels it drew (w x h, premultiplied alpha).
  void TakeWorkerAnswer(uint64_t generation, int askedWidth, int askedHeight, const TDrawResult& result, int w, int h,
                        std::vector<uint32_t> pixels);

  TNotifyEvent OnFrameChange;
  // Declared for forms that set them; never raised.
  TDownloadErrorEvent OnDownLoadError;
  TNotifyEvent OnDownLoadComplete;
  TDownloadCancelEvent OnDownLoadCancel;
  TDownloadProgressEvent OnDownLoadProgress;

 private:
  void Decode();
  void ResetFrames();
  // Drops what the worker drew of the bytes held until now.
  void ForgetWorkerPictures();
  void DrawRefusal(TCanvas* canvas, const RECT& rect) const;
  struct TRendering {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
  };
  std::vector<TRendering> renderings_;
  AnsiString refusal_;
  AnsiString sourceName_;
  uint64_t generation_ = 0;
  bool asked_ = false;  // the worker was asked for it
  std::vector<uint8_t> bytes_;
  bool holdsNothing_ = true;
  int ppiX_ = 96, ppiY_ = 96;
  bool downloadBusy_ = false;
  bool asynchronous_ = true;
  int frameTotal_ = -1, frameCount2_ = -1, frameCount3_ = -1;
  int frame_ = 1;
  bool database_ = false;
  bool stretch_ = false;
  AnsiString downloadAddress_;
  AnsiString sourceAddress_;
  uint16_t frameX_ = 0, frameY_ = 0, frameW_ = 0, frameH_ = 0;
  uint16_t animWidth_ = 0, animHeight_ = 0;
  int width_ = 0, height_ = 0;
};

// How many download threads were started and how many have ended.
int PictureDownloadsStarted();
int PictureDownloadsFinished();

class TPictureItem : public TCollectionItem {
  KELNOR_CLASS(TPictureItem, TCollectionItem)
 public:
  explicit TPictureItem(TCollection* collection = nullptr);
  ~TPictureItem() override;
  THTMLPicture* Picture() const { return picture_; }
  void SetPicture(THTMLPicture* p) { picture_->Assign(p); }
  const AnsiString& Name() const { return name_; }
  void SetName(const AnsiString& v) { name_ = v; }
  int Tag() const { return tag_; }
  void SetTag(int v) { tag_ = v; }
  void Assign(TPersistent* source) override;

 protected:
  virtual THTMLPicture* CreatePicture();

 private:
  THTMLPicture* picture_ = nullptr;
  AnsiString name_;
  int tag_ = 0;
};

class TPictureContainer;

class TPictureCollection : public TOwnedCollection {
  KELNOR_CLASS(TPictureCollection, TOwnedCollection)
 public:
  explicit TPictureCollection(TPictureContainer* owner);
  TPictureItem* Add() { return static_cast<TPictureItem*>(TCollection::Add()); }
  TPictureItem* Items(int i) const { return static_cast<TPictureItem*>(TCollection::Items(i)); }
};

class TPictureContainer : public TComponent {
  KELNOR_CLASS(TPictureContainer, TComponent)
 public:
  explicit TPictureContainer(TComponent* owner = nullptr);
  ~TPictureContainer() override;
  TPictureCollection* Items() const { return items_; }
  AnsiString Version() const { return "2.0.0.0"; }
  void SetVersion(const AnsiString&) {}
  // The picture of the first item named name (case ignored), or null.
  virtual THTMLPicture* PictureByName(const AnsiString& name);

 protected:
  virtual TPictureCollection* CreateItems();

 private:
  TPictureCollection* items_ = nullptr;
};

// The pictures loaded from addresses; owns them.
class THTMLPictureCache {
 public:
  THTMLPictureCache() = default;
  ~THTMLPictureCache() { ClearPictureCache(); }
  THTMLPictureCache(const THTMLPictureCache&) = delete;
  THTMLPictureCache& operator=(const THTMLPictureCache&) = delete;
  THTMLPicture* AppendPicture();
  // The first picture whose SourceAddress is address (case counts).
  THTMLPicture* PictureByAddress(const AnsiString& address) const;
  void ClearPictureCache();
  int Count() const { return static_cast<int>(items_.size()); }
  THTMLPicture* Items(int i) const { return items_.at(static_cast<size_t>(i)); }

 private:
  std::vector<THTMLPicture*> items_;
};

}  // namespace kelnor
