/*
 * Redraws a picture from an untouched copy whenever an effect setting changes. The setters store
 * their value and call ApplyEffects, which draws source_ into a 24-bit bitmap, runs the effects
 * over its bytes and assigns the result to the shown picture; starting from source_ keeps effects
 * from piling up. While busy_ is set, ShownPictureChanged does not take that result for a new
 * source and ApplyEffects returns at once. The fades are a series of SetBrightness calls with
 * messages handled in between.
 */
#include "support/SxEffectsImage.h"

#include <algorithm>
#include <utility>

#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxSpecialImage, TSxExImage)

TSxSpecialImage::TSxSpecialImage(TComponent* owner) : TSxExImage(owner), source_(new TPicture) {
  Picture()->OnChange = TNotifyEvent(this, &TSxSpecialImage::ShownPictureChanged);
}

TSxSpecialImage::~TSxSpecialImage() {
  *alive_ = false;
  Destroying();
  delete source_;
}

void TSxSpecialImage::Loaded() {
  TSxExImage::Loaded();
  // While loading, ShownPictureChanged skips the copy, so the loaded picture becomes the source
  // here.
  source_->Assign(Picture());
}

void TSxSpecialImage::ShownPictureChanged(TObject* sender) {
  // A picture that did not come from the effects is the new source.
  if (!busy_ && !IsLoading()) source_->Assign(Picture());
  PictureChanged(sender);
}

void TSxSpecialImage::SetBrightness(TSxBright v) {
  brightness_ = std::clamp(v, 0, 200);
  applying_ = true;
  auto done = ScopeExit([&] { applying_ = false; });
  ApplyEffects();
}

void TSxSpecialImage::SetInverted(bool v) {
  if (v == inverted_) return;
  inverted_ = v;
  applying_ = true;
  auto done = ScopeExit([&] { applying_ = false; });
  ApplyEffects();
}

void TSxSpecialImage::SetFlipped(bool v) {
  if (v == flipped_) return;
  flipped_ = v;
  applying_ = true;
  auto done = ScopeExit([&] { applying_ = false; });
  ApplyEffects();
}

void TSxSpecialImage::SetMirrored(bool v) {
  if (v == mirrored_) return;
  mirrored_ = v;
  applying_ = true;
  auto done = ScopeExit([&] { applying_ = false; });
  ApplyEffects();
}

void TSxSpecialImage::ApplyEffects() {
  if (busy_ || IsLoading() || TearingDown()) return;
  busy_ = true;
  auto done = ScopeExit([&] { busy_ = false; });

  TBitmap work;
  work.SetPixelFormat(pf24bit);
  work.SetSize(source_->Width(), source_->Height());
  if (source_->Graphic() && !source_->Graphic()->Empty()) work.Canvas()->Draw(0, 0, source_->Graphic());
  work.SetPixelFormat(pf24bit);
  const int w = work.Width(), h = work.Height();
  if (!work.Empty() && w > 0 && h > 0) {
    // GDI may batch drawing calls; they must be finished before the bitmap's memory is touched
    // directly.
    GdiFlush();
    // Maps 0 to 200 onto an offset of -255 to 255: brightness 50 gives -127, 100 gives 0, and 200
    // turns every byte into 255.
    const int d = (brightness_ - 100) * 255 / 100;
    auto row = [&](int y) { return static_cast<unsigned char*>(work.ScanLine(y)); };
    if (d != 0)
      for (int y = 0; y < h; ++y) {
        unsigned char* p = row(y);
        for (int i = 0; i < w * 3; ++i) p[i] = static_cast<unsigned char>(std::clamp(p[i] + d, 0, 255));
      }
    if (flipped_)
      for (int y = 0; y <= (h - 1) / 2; ++y) std::swap_ranges(row(y), row(y) + w * 3, row(h - 1 - y));
    // Inversion works on the brightened bytes, so brightness 0 with inversion on shows white.
    if (inverted_)
      for (int y = 0; y < h; ++y) {
        unsigned char* p = row(y);
        for (int i = 0; i < w * 3; ++i) p[i] = static_cast<unsigned char>(~p[i]);
      }
    if (mirrored_)
      for (int y = 0; y < h; ++y) {
        unsigned char* p = row(y);
        // Whole three-byte pixels are exchanged, so the colour order inside a pixel stays; with w
        // = 4 these are pixels 0 and 3, then 1 and 2.
        for (int i = 0; i <= (w - 1) / 2; ++i) std::swap_ranges(p + i * 3, p + i * 3 + 3, p + (w - 1 - i) * 3);
      }
  }
  if (applying_) Picture()->Assign(&work);
}

void TSxSpecialImage::FadeIn() { Fade(0, 2); }

void TSxSpecialImage::FadeOut() { Fade(100, -2); }

void TSxSpecialImage::Fade(int from, int step) {
  // Pending messages may run any handler, one that frees this control
  // included: after each pump only the shared flag is read until it says
  // the control is still there.
  std::shared_ptr<bool> alive = alive_;
  for (int i = 0, b = from; i < 51; ++i, b += step) {
    if (!*alive || TearingDown()) return;
    SetBrightness(b);
    if (Application) Application->ProcessMessages();
  }
}

void TSxSpecialImage::Reset() {
  {
    // With busy_ set, the setters store their defaults without a redraw.
    busy_ = true;
    auto done = ScopeExit([&] { busy_ = false; });
    SetBrightness(100);
    SetInverted(false);
    SetFlipped(false);
    SetMirrored(false);
  }
  TPicture copy;
  copy.Assign(source_);
  busy_ = true;
  auto done = ScopeExit([&] { busy_ = false; });
  Picture()->Assign(&copy);
}

}  // namespace kelnor
