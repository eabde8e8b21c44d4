// A label that shows rich text and, while active, scrolls it upward in a
// loop: the text rises from the bottom edge a few pixels per timer step.
#pragma once

#include <memory>

#include "framework/base/Strings.h"
#include "framework/ui/ExtCtrls.h"
#include "framework/ui/ExtCtrls2.h"
#include "support/UtilityWindow.h"

namespace kelnor {

class TpsvRTFLabel : public TPaintBox {
  KELNOR_CLASS(TpsvRTFLabel, TPaintBox)
 public:
  explicit TpsvRTFLabel(TComponent* owner = nullptr);
  ~TpsvRTFLabel() override;

  bool Active() const { return active_; }
  void SetActive(bool v);
  // The rich text source, one list line per text line.
  TStrings* Text() const { return text_; }
  void SetText(TStrings* v);
  int Interval() const;
  void SetInterval(int v);
  // Complete passes before the scrolling stops; 0 scrolls without end.
  int Repetitions() const { return repetitions_; }
  void SetRepetitions(int v);
  // Transparent: the text stands on the ground the parent paints under the
  // label; otherwise on the label's Color.
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool v);
  int ScrollPixels() const { return scrollPixels_; }
  void SetScrollPixels(int v);

  // One scroll step; the timer calls it, tests may too.
  void TimerTick(TObject* sender);
  int Step() const { return step_; }
  int CompletedCycles() const { return cycles_; }
  // The rendered text: the label's width, a whole number of label heights.
  TBitmap* ScrollPicture() const { return scroll_.get(); }
  // Renders the text now when it is due (the next paint would).
  void RenderIfNeeded();

 protected:
  void Paint() override;
  void BoundsChanged() override;

 private:
  void TextChanged(TObject* sender);
  void Render();
  void PaintParentGround(TCanvas* canvas);
  // Lays out the characters from `first` into `dc` over a page of the given
  // pixel size; returns the first character that did not fit.
  int FormatRange(HDC dc, int width, int height, int first, bool draw);
  void CreateEditor();
  UINT PlainTextFlags() const;

  bool active_ = false;
  TStringList* text_;
  TTimer* timer_;
  int repetitions_ = 0;
  bool transparent_ = true;
  bool wordWrap_ = false;
  int scrollPixels_ = 1;
  int step_ = 0;
  int cycles_ = 0;
  bool needsRender_ = true;
  std::unique_ptr<TUtilityWindow> host_;
  HWND editor_ = nullptr;
  std::unique_ptr<TBitmap> scroll_;
  std::unique_ptr<TBitmap> background_;
};

}  // namespace kelnor
