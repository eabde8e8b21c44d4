/*
 * Makes a label act as a link: mouse entry swaps the font's colour and style for the link look,
 * leaving puts the kept ones back, and a click hands the built address to the shell.
 */
#include "support/WebLabel.h"

#include "framework/base/Seams.h"

namespace kelnor {

KELNOR_IMPLEMENT(TWebLabel, TLabel)

TWebLabel::TWebLabel(TComponent* owner) : TLabel(owner) {
  SetWidth(79);
  SetCursor(crHandPoint);
  SetTransparent(true);
}

AnsiString TWebLabel::TargetAddress() const {
  // A subject "Old photo" adds "?subject=Old%20photo"; addresses without "mailto:" ignore it.
  if (subject_.empty() || webAddress_.find("mailto:") == AnsiString::npos) return webAddress_;
  AnsiString encoded;
  encoded.reserve(subject_.size() + 16);
  for (char c : subject_) {
    if (c == ' ')
      encoded += "%20";
    else
      encoded += c;
  }
  return webAddress_ + "?subject=" + encoded;
}

void TWebLabel::Click() {
  if (TearingDown()) return;
  // HandleAllocated is asked first, so a click does not make a window for the parent.
  HWND owner = Parent() && Parent()->HandleAllocated() ? Parent()->Handle() : nullptr;
  Seams().ShellExecute(owner, "", TargetAddress(), "", "", SW_SHOWNORMAL);
}

void TWebLabel::CMMouseEnter(TMessage& m) {
  TLabel::CMMouseEnter(m);
  // Only the label's own entry; a child's entry passes through parents.
  if (m.LParam != 0 || over_) return;
  // Guards the kept look: a repeated entry would otherwise save the link look as the normal one.
  over_ = true;
  keptColor_ = Font()->Color();
  keptStyle_ = Font()->Style();
  Font()->SetColor(fontOverColor_);
  Font()->SetStyle(fsUnderline);
}

void TWebLabel::CMMouseLeave(TMessage& m) {
  TLabel::CMMouseLeave(m);
  if (m.LParam != 0 || !over_) return;
  over_ = false;
  Font()->SetColor(keptColor_);
  Font()->SetStyle(keptStyle_);
}

}  // namespace kelnor
