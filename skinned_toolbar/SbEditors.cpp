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

TSbEditButton* TSbUnicodeEdit::AddEditButton(bool right, int width) {
  auto* b = new TSbEditButton(this);
  b->SetWidth(width < 0 ? GetSystemMetrics(SM_CXVSCROLL) : width);
  b->SetAlign(right ? alRight : alLeft);
  b->SetParent(this);
  b->FreeNotification(this);
  UpdateEditMargins();
  return b;
}

bool TSbUnicodeEdit::HasEditButtons() {
  if (!HandleAllocated()) return false;
  for (int i = 0; i < ControlCount(); ++i)
    if (dynamic_cast<TSbEditButton*>(Controls(i))) return true;
  return false;
}

void TSbUnicodeEdit::UpdateEditMargins() {
  if (!HandleAllocated()) return;
  int left = 0, right = 0;
  for (int i = 0; i < ControlCount(); ++i) {
    auto* b = dynamic_cast<TSbEditButton*>(Controls(i));
    if (!b || !b->Visible()) continue;
    if (b->Align() == alLeft) left += b->Width();
    if (b->Align() == alRight) right += b->Width();
  }
  if (left) left += 2;
  if (right) right += 2;
  SendMessageW(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(left, right));
}

void TSbUnicodeEdit::CreateWnd() {
  TSbUnicodeAdaptEdit::CreateWnd();
  UpdateEditMargins();
}

void TSbUnicodeEdit::CMFontChanged(TMessage& m) {
  TSbUnicodeAdaptEdit::CMFontChanged(m);
  UpdateEditMargins();
}

void TSbUnicodeEdit::CreateParams(TCreateParams& params) {
  TSbUnicodeAdaptEdit::CreateParams(params);
  params.Style |= WS_CLIPCHILDREN;
  if (alignment_ == taRightJustify) params.Style |= ES_RIGHT;
  if (alignment_ == taCenter) params.Style |= ES_CENTER;
}

TSbEdit::TSbEdit(TComponent* owner) : TSbUnicodeEdit(owner) { GetSkinManager()->RegisterControl(this); }

TSbEdit::~TSbEdit() { GetSkinManager()->UnregisterControl(this); }

TSbEditButton::TSbEditButton(TComponent* owner) : TSbSpeedButton(owner) {}

TSbCustomButtonEdit::TSbCustomButtonEdit(TComponent* owner) : TSbEdit(owner) {
  editButton_ = AddEditButton(true, 19);
  editButton_->SetCaption(L"...");
}

void TSbCustomButtonEdit::Notification(TComponent* c, TOperation op) {
  TSbEdit::Notification(c, op);
  if (op == opRemove && c == editButton_) editButton_ = nullptr;
}

// ---- Spin edit -------------------------------------------------------------

void TSbSpinEditOptions::DoValueChanged() {
  if (OnValueChanged) OnValueChanged(this);
}

void TSbSpinEditOptions::SetValue(long double v) {
  if (v == value_) return;
  if (minValue_ != maxValue_ && (v < minValue_ || v > maxValue_)) return;
  value_ = v;
  DoValueChanged();
  UpdateText();
}

void TSbSpinEditOptions::SetMinValue(long double v) {
  if (v == minValue_) return;
  minValue_ = v;
  if (v > value_) SetValue(v);
}

void TSbSpinEditOptions::SetMaxValue(long double v) {
  if (v == maxValue_) return;
  maxValue_ = v;
  if (v < value_) SetValue(v);
}

void TSbSpinEditOptions::SetDecimal(int v) {
  v = std::clamp(v, 0, 10);
  if (v == decimal_) return;
  decimal_ = v;
  UpdateText();
}

void TSbSpinEditOptions::SetValueType(TSbSpinType v) {
  if (v == valueType_) return;
  valueType_ = v;
  if (v == spnInteger || v == spnHex) increment_ = std::max<long double>(std::nearbyint(increment_), 1);
  UpdateText();
}

void TSbSpinEditOptions::SetPrefix(const WideString& v) {
  if (v == prefix_) return;
  prefix_ = v;
  UpdateText();
}

void TSbSpinEditOptions::SetPostfix(const WideString& v) {
  if (v == postfix_) return;
  postfix_ = v;
  UpdateText();
}

namespace {

// Rounded half to even into 64 bits; values past the range saturate.
int64_t RoundToInt64(long double v) {
  const long double r = std::nearbyint(v);
  if (!(r > -9.2233720368547758e18L)) return INT64_MIN;
  if (!(r < 9.2233720368547758e18L)) return INT64_MAX;
  return static_cast<int64_t>(r);
}

}  // namespace

WideString TSbSpinEditOptions::ValueText() const {
  switch (valueType_) {
    case spnInteger: return AnsiToWide(IntToStr(RoundToInt64(value_)));
    case spnHex: return AnsiToWide(IntToHex(RoundToInt64(value_), 1));
    case spnFloat: break;
  }
  return AnsiToWide(FloatToStrF(static_cast<double>(value_), ffFixed, 15, decimal_));
}

void TSbSpinEditOptions::UpdateText() {
  if (TextUpdate) TextUpdate(prefix_ + ValueText() + postfix_);
}

// Stepping works in floating point all the way: a whole-number step taken
// through 32 bits would wrap past 2^31, and a zero step has no multiple to
// land on.
void TSbSpinEditOptions::IncrementValue() {
  if (increment_ == 0) return;
  if (valueSnap_)
    SetValue(std::floor(value_ / increment_ + 1 + increment_ * 1e-10L) * increment_);
  else
    SetValue(value_ + increment_);
}

void TSbSpinEditOptions::DecrementValue() {
  if (increment_ == 0) return;
  if (valueSnap_)
    SetValue(std::ceil(value_ / increment_ - 1 - increment_ * 1e-10L) * increment_);
  else
    SetValue(value_ - increment_);
}

void TSbSpinEditOptions::UpdateValueFromText(bool force) {
  WideString t = TextQuery ? TextQuery() : WideString();
  if (!prefix_.empty())
    if (size_t at = t.find(prefix_); at != WideString::npos) t.erase(at, prefix_.size());
  if (!postfix_.empty())
    if (size_t at = t.find(postfix_); at != WideString::npos) t.erase(at, postfix_.size());
  size_t b = 0, e = t.size();
  while (b < e && t[b] < 33) ++b;
  while (e > b && t[e - 1] < 33) --e;
  t = t.substr(b, e - b);
  long double result = value_;
  if (!t.empty()) {
    const AnsiString a = WideToAnsi(t);
    switch (valueType_) {
      case spnInteger: {
        int64_t v = 0;
        if (TryStrToInt64(a, v)) result = static_cast<long double>(v);
        break;
      }
      case spnHex: {
        int64_t v = 0;
        if (TryStrToInt64("$" + a, v)) result = static_cast<long double>(v);
        break;
      }
      case spnFloat: {
        double v = 0;
        if (TryStrToFloat(a, v)) result = v;
        break;
      }
    }
  }
  if (force || result != value_) {
    SetValue(result);
    UpdateText();
  }
}

TSbSpinEdit::TSbSpinEdit(TComponent* owner)
    : TSbEdit(owner), spinOptions_(new TSbSpinEditOptions), OnValueChanged(spinOptions_->OnValueChanged) {
  alignment_ = taRightJustify;
  spinOptions_->TextQuery = [this] { return WideText(); };
  spinOptions_->TextUpdate = [this](const WideString& text) {
    const WideString old = WideText();
    if (text == old) return;
    SetText(text);
    if (text.size() > old.size() && HandleAllocated())
      SetSelStart(static_cast<int>(old.size() + spinOptions_->Prefix().size()));
  };
  SetText(WideString(L"0"));
}

TSbSpinEdit::~TSbSpinEdit() {
  spinOptions_->TextUpdate = nullptr;
  delete spinOptions_;
}

void TSbSpinEdit::SpinUp() { spinOptions_->IncrementValue(); }
void TSbSpinEdit::SpinDown() { spinOptions_->DecrementValue(); }

void TSbSpinEdit::KeyDown(WORD& key, TShiftState shift) {
  TSbEdit::KeyDown(key, shift);
  if (key == VK_UP) {
    SpinUp();
    key = 0;
  } else if (key == VK_DOWN) {
    SpinDown();
    key = 0;
  }
}

void TSbSpinEdit::KeyPress(char& key) {
  if (key == '\r') {
    key = 0;
    spinOptions_->UpdateValueFromText(true);
    return;
  }
  TSbEdit::KeyPress(key);
}

void TSbSpinEdit::DoExit() {
  spinOptions_->UpdateValueFromText(true);
  TSbEdit::DoExit();
}

void TSbSpinEdit::Change() {
  if (extendedAccept_) spinOptions_->UpdateValueFromText(false);
  TSbEdit::Change();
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
