#include "skinned_toolbar/SbEditors.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "framework/base/SysUtils.h"
#include "skinned_toolbar/SbSkinManager.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSbUnicodeAdaptEdit, TEdit)
KELNOR_IMPLEMENT_SIMPLE(TSbUnicodeEdit, TSbUnicodeAdaptEdit)
KELNOR_IMPLEMENT_SIMPLE(TSbEdit, TSbUnicodeEdit)
KELNOR_IMPLEMENT_SIMPLE(TSbEditButton, TSbSpeedButton)
KELNOR_IMPLEMENT_SIMPLE(TSbCustomButtonEdit, TSbEdit)
KELNOR_IMPLEMENT_SIMPLE(TSbButtonEdit, TSbCustomButtonEdit)
KELNOR_IMPLEMENT_SIMPLE(TSbSpinEditOptions, TPersistent)
KELNOR_IMPLEMENT_SIMPLE(TSbSpinEdit, TSbEdit)
KELNOR_IMPLEMENT_SIMPLE(TSbWideItems, TUniStrings)
KELNOR_IMPLEMENT_SIMPLE(TSbComboBox, TCustomComboBox)
KELNOR_IMPLEMENT_SIMPLE(TSbListBox, TCustomListBox)

// ---- Wide edit -------------------------------------------------------------

TSbUnicodeAdaptEdit::TSbUnicodeAdaptEdit(TComponent* owner) : TEdit(owner) {}

void TSbUnicodeAdaptEdit::SetPasswordChar(wchar_t c) {
  if (widePasswordChar_ == c) return;
  widePasswordChar_ = c;
  AnsiString a = c ? WideToAnsi(WideString(1, c)) : AnsiString();
  TCustomEdit::SetPasswordChar(c == 0 ? 0 : (c < 256 && a.size() == 1 ? a[0] : '*'));
}

int TSbUnicodeAdaptEdit::GetSelStart() { return TCustomEdit::SelStart(); }
void TSbUnicodeAdaptEdit::SetSelStart(int v) { TCustomEdit::SetSelStart(v); }
int TSbUnicodeAdaptEdit::GetSelLength() { return TCustomEdit::SelLength(); }
void TSbUnicodeAdaptEdit::SetSelLength(int v) { TCustomEdit::SetSelLength(v); }

WideString TSbUnicodeAdaptEdit::GetSelText() {
  WideString t = WideText();
  int s = std::clamp(GetSelStart(), 0, static_cast<int>(t.size()));
  return t.substr(static_cast<size_t>(s), static_cast<size_t>(std::max(GetSelLength(), 0)));
}

TSbUnicodeEdit::TSbUnicodeEdit(TComponent* owner) : TSbUnicodeAdaptEdit(owner) {}

void TSbUnicodeEdit::SetAlignment(TAlignment v) {
  if (alignment_ == v) return;
  alignment_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void TSbUnicodeEdit::CreateParams(TCreateParams& params) {
  TSbUnicodeAdaptEdit::CreateParams(params);
  if (alignment_ == taRightJustify) params.Style |= ES_RIGHT;
  if (alignment_ == taCenter) params.Style |= ES_CENTER;
}

TSbEdit::TSbEdit(TComponent* owner) : TSbUnicodeEdit(owner) { GetSkinManager()->RegisterControl(this); }

TSbEdit::~TSbEdit() { GetSkinManager()->UnregisterControl(this); }

TSbEditButton::TSbEditButton(TComponent* owner) : TSbSpeedButton(owner) {}

TSbCustomButtonEdit::TSbCustomButtonEdit(TComponent* owner) : TSbEdit(owner) {
  editButton_ = new TSbEditButton(this);
  editButton_->SetCaption(L"...");
  editButton_->SetWidth(19);
  editButton_->SetAlign(alRight);
  editButton_->SetParent(this);
}

void TSbCustomButtonEdit::Notification(TComponent* c, TOperation op) {
  TSbEdit::Notification(c, op);
  if (op == opRemove && c == editButton_) editButton_ = nullptr;
}

// ---- Spin edit -------------------------------------------------------------

TSbSpinEdit::TSbSpinEdit(TComponent* owner) : TSbEdit(owner), spinOptions_(new TSbSpinEditOptions) {
  alignment_ = taRightJustify;
  SetText(WideString(L"0"));
}

TSbSpinEdit::~TSbSpinEdit() { delete spinOptions_; }

long double TSbSpinEdit::Clamp(long double v) const {
  long double lo = spinOptions_->MinValue(), hi = spinOptions_->MaxValue();
  if (lo == 0 && hi == 0) return v;  // no limits
  return std::clamp(v, std::min(lo, hi), std::max(lo, hi));
}

long double TSbSpinEdit::Value() {
  WideString t = WideText();
  for (auto& ch : t)
    if (ch == L',') ch = L'.';
  wchar_t* end = nullptr;
  long double v = spinOptions_->ValueType() == spnHex ? static_cast<long double>(std::wcstoll(t.c_str(), &end, 16))
                                                       : std::wcstold(t.c_str(), &end);
  if (end == t.c_str()) v = 0;
  return Clamp(v);
}

void TSbSpinEdit::SetValue(long double v) {
  v = Clamp(v);
  if (spinOptions_->ValueType() == spnInteger) v = std::round(v);
  AnsiString text;
  switch (spinOptions_->ValueType()) {
    case spnInteger: text = IntToStr(static_cast<long long>(v)); break;
    case spnHex: text = IntToHex(static_cast<long long>(v), 1); break;
    case spnFloat: {
      char buf[64];
      snprintf(buf, sizeof buf, "%.*Lf", std::max(spinOptions_->Decimal(), 0), v);
      text = buf;
      for (auto& ch : text)
        if (ch == '.') ch = FormatSettings().DecimalSeparator;
      break;
    }
  }
  WideString w = AnsiToWide(text);
  if (w == WideText()) return;
  SetText(w);
  if (OnValueChanged) OnValueChanged(this);
  if (spinOptions_->OnValueChanged) spinOptions_->OnValueChanged(spinOptions_);
}

void TSbSpinEdit::SpinUp() { SetValue(Value() + spinOptions_->Increment()); }
void TSbSpinEdit::SpinDown() { SetValue(Value() - spinOptions_->Increment()); }

void TSbSpinEdit::KeyDown(WORD& key, TShiftState shift) {
  if (key == VK_UP) {
    SpinUp();
    key = 0;
  } else if (key == VK_DOWN) {
    SpinDown();
    key = 0;
  }
  TSbEdit::KeyDown(key, shift);
}

bool TSbSpinEdit::DoMouseWheel(TShiftState shift, int delta, POINT pos) {
  if (TSbEdit::DoMouseWheel(shift, delta, pos)) return true;
  if (delta > 0) SpinUp();
  if (delta < 0) SpinDown();
  return true;
}

// ---- Wide items ------------------------------------------------------------

void TSbWideItems::CheckIndex(int index) const {
  if (index < 0 || index >= GetCount()) Error("List index out of bounds (%d)", index);
}

WideString TSbWideItems::Get(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)];
}

TObject* TSbWideItems::GetObject(int index) const {
  CheckIndex(index);
  return target_->GetObject(index);
}

void TSbWideItems::PutObject(int index, TObject* o) {
  CheckIndex(index);
  target_->PutObject(index, o);
}

void TSbWideItems::Put(int index, const WideString& s) {
  CheckIndex(index);
  TObject* o = target_->GetObject(index);
  Delete(index);
  Insert(index, s);
  target_->PutObject(index, o);
}

void TSbWideItems::Clear() {
  items_.clear();
  target_->Clear();
}

void TSbWideItems::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
  target_->Delete(index);
}

void TSbWideItems::Insert(int index, const WideString& s) {
  if (index < 0 || index > GetCount()) Error("List index out of bounds (%d)", index);
  target_->Insert(index, WideToAnsi(s));
  items_.insert(items_.begin() + index, s);
}

int TSbWideItems::IndexOf(const WideString& s) const {
  WideString u = WideUpperCase(s);
  for (size_t i = 0; i < items_.size(); ++i)
    if (WideUpperCase(items_[i]) == u) return static_cast<int>(i);
  return -1;
}

void TSbWideItems::SetUpdateState(bool updating) {
  if (updating)
    target_->BeginUpdate();
  else
    target_->EndUpdate();
}

// ---- Combo box -------------------------------------------------------------

TSbComboBox::TSbComboBox(TComponent* owner) : TCustomComboBox(owner) {
  wideItems_ = new TSbWideItems(TCustomComboBox::Items());
  GetSkinManager()->RegisterControl(this);
}

TSbComboBox::~TSbComboBox() {
  GetSkinManager()->UnregisterControl(this);
  delete wideItems_;
}

WideString TSbComboBox::GetText() {
  const WideString shown = TCustomComboBox::GetText();
  if (shown == text_) return shown;
  const AnsiString a = WideToAnsi(shown);
  int i = ItemIndex();
  if (i >= 0 && i < wideItems_->Count() && WideToAnsi(wideItems_->Get(i)) == a) return wideItems_->Get(i);
  return shown;
}

void TSbComboBox::Change() { TCustomComboBox::Change(); }

void TSbComboBox::Select() {
  int i = ItemIndex();
  if (i >= 0 && i < wideItems_->Count()) text_ = wideItems_->Get(i);
  TCustomComboBox::Select();
}

// ---- List box --------------------------------------------------------------

TSbListBox::TSbListBox(TComponent* owner) : TCustomListBox(owner) {
  wideItems_ = new TSbWideItems(TCustomListBox::Items());
  SetStyle(lbOwnerDrawFixed);
  GetSkinManager()->RegisterControl(this);
}

TSbListBox::~TSbListBox() {
  GetSkinManager()->UnregisterControl(this);
  delete wideItems_;
}

void TSbListBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    TCustomListBox::DrawItem(index, rect, state);
    return;
  }
  TCanvas* c = Canvas();
  bool sel = (state & odSelected) != 0;
  c->Brush()->SetColor(sel ? clHighlight : Color());
  RECT r = rect;
  c->FillRect(r);
  if (index < 0 || index >= wideItems_->Count()) return;
  WideString t = wideItems_->Get(index);
  c->SetFont(Font());
  HDC dc = SbTextDC(c);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  r.left += 2;
  DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace kelnor
