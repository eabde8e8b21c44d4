// The caret description of the library's memo: the system caret is made
// from a bitmap, or with a width, height and grey look, while the memo has
// the focus; all defaults leave the edit control's own caret alone.
#pragma once

#include "framework/base/Component.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/Controls.h"

namespace kelnor {

class TSxCaret : public TPersistent {
  KELNOR_CLASS(TSxCaret, TPersistent)
 public:
  // The owner memo is required.
  explicit TSxCaret(TWinControl* owner);
  ~TSxCaret() override;

  TBitmap* Bitmap() const { return bitmap_; }
  // Copies the picture; width, height and grey go back to 0, 0, False.
  void SetBitmap(TBitmap* b);
  int Width() const { return width_; }
  void SetWidth(int v);
  int Height() const { return height_; }
  void SetHeight(int v);
  bool Gray() const { return gray_; }
  void SetGray(bool v);

  // True when the description leaves the edit control's own caret.
  bool IsDefault() const;
  bool Created() const { return created_; }
  void CreateCaret();
  // losingFocus: called while the owner loses the focus, when the system
  // already names the next window as focused but the caret is still ours.
  void DestroyCaret(bool losingFocus = false);
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  void Assign(TPersistent* source) override;
  void DeclareProperties(TPropTable& table) override;

  // Set by the owner: recreates the system caret.
  TNotifyEvent OnChange;

 protected:
  // Streams hold the bitmap as the binary property "CaretBitmap", written
  // only when the bitmap is not empty.
  void DefineProperties(TFiler* filer) override;

 private:
  void Changed();
  bool OwnerReady(bool losingFocus = false) const;
  TWinControl* owner_;
  TBitmap* bitmap_;
  int width_ = 0;
  int height_ = 0;
  bool gray_ = false;
  int updateCount_ = 0;
  bool modified_ = false;
  bool created_ = false;
};

}  // namespace kelnor
