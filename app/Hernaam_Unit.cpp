#include "app/Hernaam_Unit.h"

#include <algorithm>

#include "app/ControlBuilders.h"
#include "app/Dialogs.h"
#include "app/MarkerTools.h"
#include "app/MyIniUtils.h"
#include "framework/base/Files.h"

namespace kelnor {

KELNOR_IMPLEMENT(THernaamForm, TForm)

using build::Make;

namespace {

const AnsiString kLengthPrefix = "lengte: (pad + bestandsnaam + extensie) = ";
const wchar_t kForbiddenInName[] = L"\\/:*?\"<>|";

bool OnlyBlanks(const WideString& s) {
  return std::all_of(s.begin(), s.end(), [](wchar_t c) { return c <= L' '; });
}

bool OnlyDots(const WideString& s) { return !s.empty() && s.find_first_not_of(L'.') == WideString::npos; }

WideString QuotedName(const WideString& name) { return L"\"" + ShortenedForMessage(name) + L"\""; }

}  // namespace

WideString TypedNameRefusal(const WideString& typed) {
  if (OnlyBlanks(typed)) return L"de nieuwe naam is leeg.";
  if (OnlyDots(typed)) return L"de naam " + QuotedName(typed) + L" is geen bestandsnaam: er staan alleen punten in.";
  for (wchar_t c : typed)
    if (c < L' ' || WideString(kForbiddenInName).find(c) != WideString::npos)
      return L"de naam " + QuotedName(typed) +
             L" bevat een teken dat Windows niet in een bestandsnaam toelaat (\\ / ? : * \" > < | of een stuurteken).";
  return WideString();
}

WideString KeptNameRefusal(const WideString& name) {
  const size_t dot = name.rfind(L'.');
  if (dot == WideString::npos) return WideString();
  const WideString base = name.substr(0, dot);
  if (!OnlyBlanks(base) && !OnlyDots(base)) return WideString();
  return L"de naam " + QuotedName(name) + L" heeft geen naam voor de extensie " + QuotedName(name.substr(dot)) + L".";
}

THernaamForm::THernaamForm(TComponent* owner, TKelnorState& state, int row, const AnsiString& duplicatePath)
    : TForm(owner), S(state), Row(row), DuplicatePath(duplicatePath) {
  // A wide window: the title names the file with its own letters.
  unicodeWindow_ = true;
  SetBorderStyle(bsToolWindow);
  SetPosition(poDesktopCenter);
  SetCaption("Hernoem bestand");
  SetClientSize(520, 262);

  lbOrigineel = Make<TLabel>(this, this, 12, 10, 300, 14, "Originele bestandsnaam:");
  OrigineleNaam = Make<TSbUnicodeAdaptEdit>(this, this, 12, 26, 496, 21);
  OrigineleNaam->SetEnabled(false);
  lbNieuw = Make<TLabel>(this, this, 12, 56, 130, 14, "Nieuwe bestandsnaam:");
  lbLengte = Make<TLabel>(this, this, 146, 56, 362, 14);
  HernaamEdit = Make<TSbUnicodeAdaptEdit>(this, this, 12, 72, 496, 21);
  lbOpmerking =
      Make<TLabel>(this, this, 12, 98, 496, 14,
                   "(opmerking: alleen de bestandsnaam wordt hernoemd, het pad en extensie blijfven hetzelfde)");
  lbVerboden = Make<TLabel>(this, this, 12, 122, 496, 14, "niet toegestane letters in een bestandsnaam zijn:");
  lbVerbodenTekens = Make<TLabel>(this, this, 12, 138, 496, 14,
                                  "\\  /  ?  :  *  \"  >  <  |  en bij voorkeur geen . dot/punt gebruiken");
  lbVerbodenTekens->SetShowAccelChar(false);
  lbMaxLengte = Make<TLabel>(this, this, 12, 158, 496, 14,
                             AnsiString("maximale lengte van een bestandsnaam inclusief extensie: ") + "255 letters");

  btnResetNaam = Make<TButton>(this, this, 12, 186, 150, 25, "Herstel naam");
  BtnRename = Make<TButton>(this, this, 184, 186, 150, 25, "Hernoem bestand");
  BtnRename->SetDefault(true);
  BtnClose = Make<TButton>(this, this, 358, 186, 150, 25, "Breek bewerking af");
  BtnClose->SetCancel(true);

  // Kept on the form for their settings; the user does not see them.
  cbCheckExt = Make<TCheckBox>(this, this, 12, 222, 240, 17, "Controleer op extensie");
  cbCheckExt->SetChecked(true);
  cbCheckExt->SetVisible(false);
  cbUpdateLijst = Make<TCheckBox>(this, this, 12, 240, 300, 17, "Update lijst met bestanden in het hoofdscherm");
  cbUpdateLijst->SetChecked(true);
  cbUpdateLijst->SetVisible(false);

  OnActivate = TNotifyEvent(this, &THernaamForm::FormActivate);
  OrigineleNaam->OnChange = TNotifyEvent(this, &THernaamForm::HernaamEditChange);
  HernaamEdit->OnChange = TNotifyEvent(this, &THernaamForm::HernaamEditChange);
  HernaamEdit->OnKeyDown = TKeyEvent(this, &THernaamForm::HernaamEditKeyDown);
  btnResetNaam->OnClick = TNotifyEvent(this, &THernaamForm::btnResetNaamClick);
  BtnRename->OnClick = TNotifyEvent(this, &THernaamForm::BtnRenameClick);
  BtnClose->OnClick = TNotifyEvent(this, &THernaamForm::BtnCloseClick);
  // The dialog opens ready for the new name.
  SetActiveControl(HernaamEdit);
}

bool THernaamForm::DuplicateMode() const { return S.DuplicateRenameMode; }

AnsiString THernaamForm::LengthText(size_t length) const {
  return kLengthPrefix + IntToStr(static_cast<int64_t>(length)) + " tekens";
}

WideString THernaamForm::NewNameText() { return HernaamEdit->WideText(); }

void THernaamForm::SetNewNameText(const WideString& text) { HernaamEdit->SetText(text); }

// Runs every time the dialog becomes the active window, also when one of
// its own message boxes closes; only the first fills the edits.
void THernaamForm::FormActivate(TObject*) {
  if (Filled) return;
  if (DuplicateMode()) {
    const WideString name = WidePathOf(ExtractFileName(DuplicatePath));
    HernaamEdit->SetText(name);
    OrigineleNaam->SetText(name);
    SourcePath = DuplicatePath;
    lbOpmerking->SetVisible(false);
  } else {
    if (Row < 0 || Row >= S.ShownNameList->Count() || Row >= S.ShownPathList->Count()) return;
    const WideString name = WidePathOf(Trim(S.ShownNameList->Get(Row)));
    HernaamEdit->SetText(name);
    OrigineleNaam->SetText(name);
    SourcePath = Trim(S.ShownPathList->Get(Row));
    cbUpdateLijst->SetChecked(IniReadBool(kOptionsSection, kKeyUpdateLijst, true, S.SettingsFilePath));
    cbCheckExt->SetChecked(IniReadBool(kOptionsSection, kKeyCheckExt, true, S.SettingsFilePath));
    lbOpmerking->SetVisible(true);
  }
  Filled = true;
  SetCaption(WidePathOf("Hernoem bestand: " + SourcePath));
  lbLengte->SetCaption(LengthText(WidePathOf(SourcePath).size()));
}

void THernaamForm::HernaamEditChange(TObject*) {
  lbLengte->SetCaption(LengthText(WidePathOf(ExtractFilePath(SourcePath)).size() + NewNameText().size()));
}

void THernaamForm::HernaamEditKeyDown(TObject*, WORD& key, TShiftState shift) {
  // The edit control of the system does not do it by itself.
  if (key != 'A' || !(shift & ssCtrl) || (shift & ssAlt)) return;
  HernaamEdit->SelectAll();
  key = 0;
}

void THernaamForm::btnResetNaamClick(TObject*) { HernaamEdit->SetText(OrigineleNaam->WideText()); }

void THernaamForm::RefuseTypedName(const WideString& reason) {
  // The text quotes the typed name as it stands: never read as a path text,
  // so a typed "<U+0141>" shows as typed. A text the code page writes and
  // that holds no such form goes as the other messages do.
  const WideString text = AnsiToWide(kRenameErrorText) + L":\r\n" + reason;
  const AnsiString narrow = PathTextOf(text);
  const UINT flags = MB_OK | MB_ICONERROR;
  if (!HoldsWideName(narrow))
    Seams().MessageBox(GetActiveWindow(), narrow, kApplicationTitle, flags);
  else
    Seams().MessageBoxW(GetActiveWindow(), text, AnsiToWide(kApplicationTitle), flags);
  if (HernaamEdit->CanFocus()) HernaamEdit->SetFocus();
}

void THernaamForm::BtnRenameClick(TObject*) {
  IniWriteBool(kOptionsSection, kKeyCheckExt, cbCheckExt->Checked(), S.SettingsFilePath);
  try {
    // The name as typed is judged before the kept extension joins it: an
    // emptied field would otherwise rename the file to its bare extension,
    // and a typed "<U+hex>" would be read as the letter it writes.
    const WideString typed = NewNameText();
    const WideString typedRefusal = TypedNameRefusal(typed);
    if (!typedRefusal.empty()) return RefuseTypedName(typedRefusal);
    AnsiString newPath = ExtractFilePath(SourcePath) + PathTextOf(typed);
    if (!DuplicateMode()) {
      // The extension stays the old one, capitals included.
      const AnsiString oldExt = ExtractFileExt(SourcePath);
      if (cbCheckExt->Checked() && ExtractFileExt(newPath) != oldExt) newPath = ChangeFileExt(newPath, oldExt);
      IniWriteBool(kOptionsSection, kKeyUpdateLijst, cbUpdateLijst->Checked(), S.SettingsFilePath);
    }
    if (newPath == SourcePath) {
      KelnorMessage("Er is geen verschil tussen de oude en nieuwe bestandsnaam", kmInformation);
      return;  // the dialog stays open
    }
    const WideString keptRefusal = KeptNameRefusal(WidePathOf(ExtractFileName(newPath)));
    if (!keptRefusal.empty()) return RefuseTypedName(keptRefusal);
    AnsiString reason;
    if (RenameMaterialFile(SourcePath, newPath, reason)) {
      if (!DuplicateMode()) IniWriteString(kOptionsSection, kKeyNew, newPath, S.SettingsFilePath);
      SetModalResult(mrOk);
      return;
    }
    // The dialog stays open with the typed name, so the user can mend it.
    KelnorMessage(kRenameErrorText + ":\r\n" + reason, kmError);
  } catch (const Exception& e) {
    KelnorMessage(kRenameErrorText + ":\r\n" + e.Message(), kmError);
  }
  if (HernaamEdit->CanFocus()) HernaamEdit->SetFocus();
}

void THernaamForm::BtnCloseClick(TObject*) {
  if (!DuplicateMode()) IniWriteBool(kOptionsSection, kKeyCheckExt, cbCheckExt->Checked(), S.SettingsFilePath);
  SetModalResult(mrCancel);
}

int Hernaam(TKelnorState& s, int currentRow, const AnsiString& duplicatePath, TComponent* owner) {
  if (s.DuplicateRenameMode) {
    if (Trim(duplicatePath).empty()) return mrCancel;
  } else if (currentRow < 0 || currentRow >= s.ShownPathList->Count() || currentRow >= s.ShownNameList->Count()) {
    return mrCancel;
  }
  const bool duplicateMode = s.DuplicateRenameMode;
  int result = mrCancel;
  {
    std::unique_ptr<THernaamForm> dialog(new THernaamForm(owner, s, currentRow, duplicatePath));
    result = dialog->ShowModal();
  }
  if (result == mrOk && !duplicateMode) UpdateScreen(s);
  return result;
}

}  // namespace kelnor
