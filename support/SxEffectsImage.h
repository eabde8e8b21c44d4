// A picture control that keeps an untouched copy of its picture and shows
// it with brightness, flip, inversion and mirror applied, and fades it in
// from black or out to black.
#pragma once

#include <memory>

#include "support/SxExExtCtrls.h"

namespace kelnor {

// 0 to 200; 100 shows the colours unchanged.
using TSxBright = int;

class TSxSpecialImage : public TSxExImage {
  KELNOR_CLASS(TSxSpecialImage, TSxExImage)
 public:
  explicit TSxSpecialImage(TComponent* owner = nullptr);
  ~TSxSpecialImage() override;

  TSxBright Brightness() const { return brightness_; }
  // Always applies again, also with the value in force.
  void SetBrightness(TSxBright v);
  bool Inverted() const { return inverted_; }
  void SetInverted(bool v);
  bool Flipped() const { return flipped_; }
  void SetFlipped(bool v);
  bool Mirrored() const { return mirrored_; }
  void SetMirrored(bool v);
  // Writing the shown picture also makes it the source picture.
  void SetPicture(TPicture* p) { Picture()->Assign(p); }
  // The untouched picture the effects start from.
  TPicture* SourcePicture() const { return source_; }

  // Brightness 0, 2, ..., 100 (and back for FadeOut), handling pending
  // messages after each step. A handler that frees the control meanwhile
  // ends the fade: the loop touches nothing of it afterwards.
  void FadeIn();
  void FadeOut();
  // No effects: the source picture as it is.
  void Reset();

 protected:
  void Loaded() override;

 private:
  void ShownPictureChanged(TObject* sender);
  void ApplyEffects();
  void Fade(int from, int step);

  TPicture* source_;
  TSxBright brightness_ = 100;
  bool inverted_ = false;
  bool flipped_ = false;
  bool mirrored_ = false;
  bool busy_ = false;
  bool applying_ = false;
  // False from the start of destruction; a fade that pumps messages holds
  // a share of it to learn whether the control still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelnor
