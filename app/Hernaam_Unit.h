// The rename dialog: one file of the material list (or of the duplicate
// list) gets a new name in its own folder. A fixed-size tool window centred
// on the desktop, built in code.
//
// The new-name edit is a framework edit (ANSI text in the system code page);
// NewNameText() and SetNewNameText() give it as wide text.
#pragma once

#include "app/KelnorState.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

class THernaamForm : public TForm {
  KELNOR_CLASS(THernaamForm, TForm)
 public:
  // row: the current row of the material list; duplicatePath: the entry of
  // the duplicate list, used when the state's DuplicateRenameMode is set.
  THernaamForm(TComponent* owner, TKelnorState& state, int row, const AnsiString& duplicatePath);

  void FormActivate(TObject* sender);
  void HernaamEditChange(TObject* sender);
  // Ctrl+A in the new-name field selects the whole name.
  void HernaamEditKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void btnResetNaamClick(TObject* sender);
  void BtnRenameClick(TObject* sender);
  void BtnCloseClick(TObject* sender);

  WideString NewNameText();
  void SetNewNameText(const WideString& text);

  AnsiString SourcePath;

  TLabel *lbOrigineel, *lbNieuw, *lbLengte, *lbOpmerking, *lbVerboden, *lbVerbodenTekens, *lbMaxLengte;
  TEdit *OrigineleNaam, *HernaamEdit;
  TButton *btnResetNaam, *BtnRename, *BtnClose;
  TCheckBox *cbCheckExt, *cbUpdateLijst;

 private:
  bool DuplicateMode() const;
  AnsiString LengthText(size_t length) const;

  TKelnorState& S;
  int Row;
  AnsiString DuplicatePath;
};

// "Hernoem bestand" (popup, F2): shows the dialog modally for the current
// row (or, in duplicate mode, for duplicatePath), frees it, and after a
// rename from the material list rescans. Does nothing without a file to
// rename. Returns the dialog's result (mrCancel when it was not shown).
int Hernaam(TKelnorState& s, int currentRow, const AnsiString& duplicatePath, TComponent* owner);

}  // namespace kelnor
