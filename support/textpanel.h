// A label whose caption is edited as a list of lines (separated by a
// carriage return alone) and which reports the mouse coming and going.
#pragma once

#include "framework/base/Strings.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

class TMemoPanel;

// A view of the label's caption as lines; it keeps no text of its own.
class TMemoLabelStrings : public TStrings {
 public:
  explicit TMemoLabelStrings(TMemoPanel* label) : label_(label) {}

  AnsiString Get(int index) const override;
  int Count() const override;
  void Clear() override;
  void Delete(int index) override;
  void Insert(int index, const AnsiString& s) override;

 private:
  AnsiString Caption() const;
  void SetCaption(const AnsiString& s);
  // Where line `index` starts: after `index` carriage returns, or the end.
  static size_t LineStart(const AnsiString& text, int index);
  TMemoPanel* label_;
};

class TMemoPanel : public TLabel {
  KELNOR_CLASS(TMemoPanel, TLabel)
 public:
  explicit TMemoPanel(TComponent* owner = nullptr);
  ~TMemoPanel() override;

  TStrings* Lines() const { return lines_; }
  void SetLines(TStrings* v) { lines_->Assign(v); }

  // Fired only while the label shows on a showing parent.
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseExit;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  bool CanReportMouse();
  TMemoLabelStrings* lines_;
};

}  // namespace kelnor
