// The rename dialog: one file of the material list (or of the duplicate
// list) gets a new name in its own folder. A fixed-size tool window centred
// on the desktop, built in code.
//
// Both name edits are wide edits: a name outside the code page shows and is
// typed with its own letters, and the rename keeps every character the user
// did not change. A name the file system cannot take is refused with the
// reason, and the dialog stays open with the typed text.
#pragma once

#include "app/KelnorState.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"
#include "skinned_toolbar/SbEditors.h"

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
  TSbUnicodeAdaptEdit *OrigineleNaam, *HernaamEdit;
  TButton *btnResetNaam, *BtnRename, *BtnClose;
  TCheckBox *cbCheckExt, *cbUpdateLijst;

 private:
  bool DuplicateMode() const;
  AnsiString LengthText(size_t length) const;
  // Says why the typed name cannot be used and gives the field the focus.
  void RefuseTypedName(const WideString& reason);

  TKelnorState& S;
  int Row;
  AnsiString DuplicatePath;
  // The edits are filled at the first activation only: a message box of
  // the dialog reactivates it, and the typed text must survive that.
  bool Filled = false;
};

// Why a name typed into the new-name field cannot be a file name, judged on
// the text as typed (before the kept extension is added back): empty or
// blanks only, dots only, or holding a character Windows refuses in a name
// (\ / : * ? " < > | or a control character). Empty when none.
WideString TypedNameRefusal(const WideString& typed);
// Why the new file name, once the kept extension is back, cannot be used:
// nothing (or only blanks or dots) before its extension, so the file would
// be named by its extension alone. Empty when none.
WideString KeptNameRefusal(const WideString& name);

// "Hernoem bestand" (popup, F2): shows the dialog modally for the current
// row (or, in duplicate mode, for duplicatePath), frees it, and after a
// rename from the material list rescans. Does nothing without a file to
// rename. Returns the dialog's result (mrCancel when it was not shown).
int Hernaam(TKelnorState& s, int currentRow, const AnsiString& duplicatePath, TComponent* owner);

}  // namespace kelnor
