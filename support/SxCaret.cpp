/*
 * Creates and destroys the system caret for a focused control from a bitmap or from a width,
 * height and grey look. The setters and Assign go through Changed, which calls OnChange at once
 * or, between BeginUpdate and EndUpdate, holds the call back until the end. The created_ flag
 * links the two system calls: DestroyCaret acts only after a successful CreateCaret.
 */
#include "support/SxCaret.h"

#include "framework/base/Guards.h"
#include "support/LibraryError.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxCaret, TPersistent)

TSxCaret::TSxCaret(TWinControl* owner) : owner_(owner), bitmap_(nullptr) {
  if (!owner) throw ELibraryError(ClassName() + ": cannot be created without a valid Owner");
  bitmap_ = new TBitmap();
}

TSxCaret::~TSxCaret() { delete bitmap_; }

bool TSxCaret::IsDefault() const { return width_ == 0 && height_ == 0 && !gray_ && bitmap_->Empty(); }

void TSxCaret::Changed() {
  if (updateCount_ > 0) {
    modified_ = true;
    return;
  }
  modified_ = false;
  if (OnChange) OnChange(this);
}

void TSxCaret::EndUpdate() {
  // A surplus EndUpdate does nothing; the outermost one reports the changes held back.
  if (updateCount_ > 0 && --updateCount_ == 0 && modified_) Changed();
}

void TSxCaret::SetBitmap(TBitmap* b) {
  bitmap_->Assign(b);
  width_ = 0;
  height_ = 0;
  gray_ = false;
  Changed();
}

void TSxCaret::SetWidth(int v) {
  if (v == width_) return;
  width_ = v;
  Changed();
}

void TSxCaret::SetHeight(int v) {
  if (v == height_) return;
  height_ = v;
  Changed();
}

void TSxCaret::SetGray(bool v) {
  if (v == gray_) return;
  gray_ = v;
  Changed();
}

void TSxCaret::Assign(TPersistent* source) {
  if (auto* other = dynamic_cast<TSxCaret*>(source)) {
    {
      TUpdateGuard update(this);
      bitmap_->Assign(other->bitmap_);
      width_ = other->width_;
      height_ = other->height_;
      gray_ = other->gray_;
      // The fields are written directly, without Changed, so this flag makes the end of the update
      // report the copy.
      modified_ = true;
    }
    return;
  }
  TPersistent::Assign(source);
}

bool TSxCaret::OwnerReady(bool losingFocus) const {
  return (losingFocus || owner_->Focused()) && !(owner_->ComponentState() & csDesigning) && !IsDefault();
}

void TSxCaret::CreateCaret() {
  if (!OwnerReady()) return;
  HWND wnd = owner_->Handle();
  // A width, height or grey set after the bitmap describes the caret.
  if (width_ == 0 && height_ == 0 && !gray_ && !bitmap_->Empty()) {
    if (!::CreateCaret(wnd, bitmap_->Handle(), 0, 0)) RaiseLastOSError();
  } else if (!::CreateCaret(wnd, reinterpret_cast<HBITMAP>(static_cast<INT_PTR>(gray_ ? 1 : 0)), width_, height_)) {
    // A failed first attempt is repeated as a solid caret of the same size before the system error
    // is raised.
    if (!::CreateCaret(wnd, nullptr, width_, height_)) RaiseLastOSError();
  }
  created_ = true;
  ::ShowCaret(wnd);
}

void TSxCaret::DestroyCaret(bool losingFocus) {
  if (!created_ || !OwnerReady(losingFocus)) return;
  if (::DestroyCaret()) created_ = false;
}

}  // namespace kelnor
