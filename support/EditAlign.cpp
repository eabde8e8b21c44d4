/*
 * Turns the edit's properties into window styles and decides what the Enter key does. CreateParams
 * reads the fields when the window is made, so the alignment, wrap and old-system setters store
 * their value and recreate the window. The multi-line setter instead purges the text of carriage
 * returns and leaves the window as it stands.
 */
#include "support/EditAlign.h"

namespace kelnor {

KELNOR_IMPLEMENT(TEditAlign, TCustomEdit)

AnsiString PurgeCRLF(const AnsiString& text) {
  AnsiString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    // Only a line feed goes with its carriage return; any other character
    // after one is text and stays.
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

TEditAlign::TEditAlign(TComponent* owner) : TCustomEdit(owner) {}

void TEditAlign::CreateParams(TCreateParams& p) {
  TCustomEdit::CreateParams(p);
  if (oldOS_ || multiLine_) p.Style |= ES_MULTILINE;
  if (alignment_ == taRightJustify) p.Style |= ES_RIGHT;
  if (alignment_ == taCenter) p.Style |= ES_CENTER;
  // A multi-line edit wraps its lines only without automatic horizontal scrolling.
  if (wordWrap_) p.Style &= ~static_cast<DWORD>(ES_AUTOHSCROLL);
}

void TEditAlign::SetAlignment(TAlignment v) {
  if (v == alignment_) return;
  alignment_ = v;
  RecreateWnd();
}

void TEditAlign::SetWordWrap(bool v) {
  if (v == wordWrap_) return;
  wordWrap_ = v;
  RecreateWnd();
}

void TEditAlign::SetOldOS(bool v) {
  if (v == oldOS_) return;
  oldOS_ = v;
  RecreateWnd();
}

void TEditAlign::SetMultiLine(bool v) {
  if (v == multiLine_) return;
  multiLine_ = v;
  PurgeTextOfCRLF();
}

void TEditAlign::PurgeTextOfCRLF() {
  const AnsiString text = Text();
  if (text.find('\r') == AnsiString::npos) return;
  SetText(PurgeCRLF(text));
}

void TEditAlign::KeyPress(char& key) {
  if (key == '\r') {
    // Comes before the multi-line test, so Enter leaves the field even there. The Tab is posted,
    // not sent, so it is handled after this key.
    if (exitOnEnterKey_) {
      key = 0;
      PostMessageA(Handle(), WM_KEYDOWN, VK_TAB, 0);
    } else if (!multiLine_) {
      key = 0;
    }
  }
  TCustomEdit::KeyPress(key);
}

void TEditAlign::DoEnter() {
  if (AutoSelect() && HandleAllocated()) SelectAll();
  TCustomEdit::DoEnter();
}

}  // namespace kelnor
