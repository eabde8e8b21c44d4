// A hyperlink label: a click opens its address through the shell, and the
// mouse over it shows the link colour, underlined.
#pragma once

#include "framework/ui/StdCtrls.h"

namespace kelnor {

class TWebLabel : public TLabel {
  KELNOR_CLASS(TWebLabel, TLabel)
 public:
  explicit TWebLabel(TComponent* owner = nullptr);

  const AnsiString& WebAddress() const { return webAddress_; }
  void SetWebAddress(const AnsiString& v) { webAddress_ = v; }
  // Added as the subject of "mailto:" addresses, blanks encoded.
  const AnsiString& Subject() const { return subject_; }
  void SetSubject(const AnsiString& v) { subject_ = v; }
  TColor FontOverColor() const { return fontOverColor_; }
  void SetFontOverColor(TColor v) { fontOverColor_ = v; }

  // What a click opens: the address, with the encoded subject for mail.
  AnsiString TargetAddress() const;
  // Opens the address; the label's OnClick is not fired.
  void Click() override;

 protected:
  KELNOR_MESSAGES(
    KELNOR_MESSAGE(CM_MOUSEENTER, CMMouseEnter)
    KELNOR_MESSAGE(CM_MOUSELEAVE, CMMouseLeave))
  void CMMouseEnter(TMessage& m);
  void CMMouseLeave(TMessage& m);

 private:
  AnsiString webAddress_ = "http://";
  AnsiString subject_;
  TColor fontOverColor_ = 0xFF0000;
  // The font's look before the mouse came over the label.
  bool over_ = false;
  TColor keptColor_ = clWindowText;
  TFontStyles keptStyle_ = 0;
};

}  // namespace kelnor
