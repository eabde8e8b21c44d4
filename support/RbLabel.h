// A label drawn super-sampled: the caption is drawn n times larger and
// every n × n block averaged into one pixel, with an optional drop shadow
// and extra spacing between the characters.
#pragma once

#include "framework/ui/StdCtrls.h"

namespace kelnor {

enum TSamplingQuality { sqBest, sqHigh, sqMedium, sqLow, sqNone };

// The sampling factor of a quality: 9, 5, 3, 2 or 1.
int SamplingFactor(TSamplingQuality q);

class TRbLabel;

class TTLabelProp : public TPersistent {
  KELNOR_CLASS(TTLabelProp, TPersistent)
 public:
  explicit TTLabelProp(TRbLabel* label = nullptr) : label_(label) {}

  TSamplingQuality Quality() const { return quality_; }
  void SetQuality(TSamplingQuality v);
  int CharSpace() const { return charSpace_; }
  void SetCharSpace(int v);
  bool Shadow() const { return shadow_; }
  void SetShadow(bool v);
  int ShadowXpos() const { return shadowXpos_; }
  void SetShadowXpos(int v);
  int ShadowYpos() const { return shadowYpos_; }
  void SetShadowYpos(int v);
  TColor ShadowColor() const { return shadowColor_; }
  void SetShadowColor(TColor v);

  void Assign(TPersistent* source) override;
  TRbLabel* Label() const { return label_; }

 private:
  friend class TRbLabel;
  void Repaint();
  TRbLabel* label_;
  TSamplingQuality quality_ = sqMedium;
  int charSpace_ = 0;
  bool shadow_ = false;
  int shadowXpos_ = 5;
  int shadowYpos_ = 5;
  TColor shadowColor_ = 0x808080;
};

class TRbLabel : public TCustomLabel {
  KELNOR_CLASS(TRbLabel, TCustomLabel)
 public:
  explicit TRbLabel(TComponent* owner = nullptr);
  ~TRbLabel() override;

  TTLabelProp* LabelProp() const { return labelProp_; }
  // Takes the given object; the label frees the one it held before.
  void SetLabelProp(TTLabelProp* p);

 protected:
  void Paint() override;

 private:
  TTLabelProp* labelProp_;
};

}  // namespace kelnor
