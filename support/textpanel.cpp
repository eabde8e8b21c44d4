/*
 * Lets a label's caption be edited as a string list. Each list call reads the caption afresh and
 * finds lines by their carriage returns; each change writes the whole text back, so list and label
 * cannot drift apart. The panel owns the list and passes on mouse entry and leave.
 */
#include "support/textpanel.h"

namespace kelnor {

KELNOR_IMPLEMENT(TMemoPanel, TLabel)

// ---- Lines of the caption --------------------------------------------------------

AnsiString TMemoLabelStrings::Caption() const { return label_->Caption(); }
void TMemoLabelStrings::SetCaption(const AnsiString& s) { label_->SetCaption(s); }

size_t TMemoLabelStrings::LineStart(const AnsiString& text, int index) {
  size_t pos = 0;
  for (int i = 0; i < index; ++i) {
    const size_t cr = text.find('\r', pos);
    if (cr == AnsiString::npos) return text.size();
    pos = cr + 1;
  }
  return pos;
}

// One more than the separators, except that an empty caption has no lines.
int TMemoLabelStrings::Count() const {
  const AnsiString text = Caption();
  if (text.empty()) return 0;
  int n = 1;
  for (char c : text) n += c == '\r';
  return n;
}

AnsiString TMemoLabelStrings::Get(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  const AnsiString text = Caption();
  const size_t start = LineStart(text, index);
  const size_t end = text.find('\r', start);
  return text.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
}

void TMemoLabelStrings::Clear() { SetCaption(""); }

void TMemoLabelStrings::Delete(int index) {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
  AnsiString text = Caption();
  const size_t start = LineStart(text, index);
  const size_t cr = text.find('\r', start);
  if (cr == AnsiString::npos)
    text.erase(start);
  else
    text.erase(start, cr - start + 1);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  SetCaption(text);
}

void TMemoLabelStrings::Insert(int index, const AnsiString& s) {
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  const AnsiString text = Caption();
  // The first line goes in without a separator.
  if (text.empty()) {
    SetCaption(s);
    return;
  }
  const size_t start = LineStart(text, index);
  // Into "a\rb", x at 1 gives "a\rx\rb"; at 2 the start is the text's end, so it is appended as
  // "a\rb\rx".
  if (start < text.size())
    SetCaption(text.substr(0, start) + s + '\r' + text.substr(start));
  else
    SetCaption(text + '\r' + s);
}

// ---- Label ----------------------------------------------------------------------

TMemoPanel::TMemoPanel(TComponent* owner) : TLabel(owner), lines_(new TMemoLabelStrings(this)) {}

TMemoPanel::~TMemoPanel() {
  Destroying();
  // Freed before the base label is torn down, since the list points back to it.
  delete lines_;
}

bool TMemoPanel::CanReportMouse() {
  return !TearingDown() && Visible() && Parent() && Parent()->Showing();
}

void TMemoPanel::CMMouseEnter(TMessage& m) {
  TLabel::CMMouseEnter(m);
  // The base class sees the message first; a nonzero LParam is not the label's own entry and is
  // not reported.
  if (m.LParam == 0 && OnMouseEnter && CanReportMouse()) OnMouseEnter(this);
}

void TMemoPanel::CMMouseLeave(TMessage& m) {
  TLabel::CMMouseLeave(m);
  if (m.LParam == 0 && OnMouseExit && CanReportMouse()) OnMouseExit(this);
}

}  // namespace kelnor
