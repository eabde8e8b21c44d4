// The common open and save dialogs. Execute goes through the dialog seam
// (Seams().FileDialog) with the OPENFILENAMEA in the request, so the real
// hook shows the system dialog (which it runs wide, so that no character of
// a name is lost) and tests answer it themselves. Names in and out are path
// texts (framework/base/Files.h).
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "framework/base/Seams.h"
#include "framework/base/Strings.h"
#include "framework/ui/Forms.h"

namespace kelnor {

// Options of the file dialogs: the OFN_ flags, plus ofOldStyleDialog.
enum : unsigned {
  ofReadOnly = OFN_READONLY, ofOverwritePrompt = OFN_OVERWRITEPROMPT, ofHideReadOnly = OFN_HIDEREADONLY,
  ofNoChangeDir = OFN_NOCHANGEDIR, ofShowHelp = OFN_SHOWHELP, ofNoValidate = OFN_NOVALIDATE,
  ofAllowMultiSelect = OFN_ALLOWMULTISELECT, ofExtensionDifferent = OFN_EXTENSIONDIFFERENT,
  ofPathMustExist = OFN_PATHMUSTEXIST, ofFileMustExist = OFN_FILEMUSTEXIST, ofCreatePrompt = OFN_CREATEPROMPT,
  ofShareAware = OFN_SHAREAWARE, ofNoReadOnlyReturn = OFN_NOREADONLYRETURN,
  ofNoTestFileCreate = OFN_NOTESTFILECREATE, ofNoNetworkButton = OFN_NONETWORKBUTTON,
  ofNoLongNames = OFN_NOLONGNAMES, ofNoDereferenceLinks = OFN_NODEREFERENCELINKS,
  ofEnableIncludeNotify = OFN_ENABLEINCLUDENOTIFY, ofEnableSizing = OFN_ENABLESIZING,
  ofDontAddToRecent = OFN_DONTADDTORECENT, ofForceShowHidden = OFN_FORCESHOWHIDDEN,
  ofOldStyleDialog = 0x80000000u,
};
using TOpenOptions = unsigned;

// Base of the common dialogs. While a dialog is shown, Handle is our hook
// window (a child of the dialog) and its messages go through WndProc.
class TCommonDialog : public TComponent {
  KELNOR_CLASS(TCommonDialog, TComponent)
 public:
  explicit TCommonDialog(TComponent* owner = nullptr) : TComponent(owner) {}
  virtual bool Execute() = 0;
  // The hook window while the dialog is shown; null otherwise.
  HWND Handle() const { return handle_; }
  // The dialog window itself (the hook window's parent).
  HWND DialogHandle() const { return handle_ ? GetParent(handle_) : nullptr; }
  int HelpContext() const { return helpContext_; }
  void SetHelpContext(int v) { helpContext_ = v; }
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

  // Messages of the hook window; unhandled ones answer 0 (the dialog's default).
  virtual void WndProc(TMessage& m);

 protected:
  virtual void DoShow();
  virtual void DoClose();

  HWND handle_ = nullptr;
  int helpContext_ = 0;
};

class TOpenDialog : public TCommonDialog {
  KELNOR_CLASS(TOpenDialog, TCommonDialog)
 public:
  explicit TOpenDialog(TComponent* owner = nullptr);
  ~TOpenDialog() override;
  bool Execute() override;

  const AnsiString& Title() const { return title_; }
  void SetTitle(const AnsiString& v) { title_ = v; }
  const AnsiString& Filter() const { return filter_; }
  void SetFilter(const AnsiString& v) { filter_ = v; }
  int FilterIndex() const { return filterIndex_; }
  void SetFilterIndex(int v) { filterIndex_ = v; }
  const AnsiString& InitialDir() const { return initialDir_; }
  void SetInitialDir(const AnsiString& v) { initialDir_ = v; }
  const AnsiString& FileName() const { return fileName_; }
  void SetFileName(const AnsiString& v) { fileName_ = v; }
  // Every chosen file (one with a single choice).
  TStrings* Files() const { return files_; }
  const AnsiString& DefaultExt() const { return defaultExt_; }
  void SetDefaultExt(const AnsiString& v) { defaultExt_ = v; }
  TOpenOptions Options() const { return options_; }
  void SetOptions(TOpenOptions v) { options_ = v; }
  // The folder shown and the file selected while the dialog is open.
  AnsiString CurrentFolder();
  AnsiString CurrentFile();

  TCloseQueryEvent OnCanClose;
  TNotifyEvent OnSelectionChange;
  TNotifyEvent OnTypeChange;
  TNotifyEvent OnFolderChange;

  void WndProc(TMessage& m) override;

 protected:
  // Runs the dialog of the request through the seam; a descendant may
  // run it differently.
  virtual bool TaskModalDialog(TDialogRequest& request);
  virtual bool IsSaveDialog() const { return false; }
  virtual bool DoCanClose();
  virtual void DoSelectionChange();
  virtual void DoTypeChange();
  virtual void DoFolderChange();

 private:
  static UINT_PTR CALLBACK HookProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  AnsiString title_, filter_, initialDir_, fileName_, defaultExt_;
  int filterIndex_ = 1;
  TStringList* files_;
  TOpenOptions options_ = ofHideReadOnly | ofEnableSizing;
  OPENFILENAMEA* ofn_ = nullptr;  // while shown
};

class TSaveDialog : public TOpenDialog {
  KELNOR_CLASS(TSaveDialog, TOpenDialog)
 public:
  using TOpenDialog::TOpenDialog;

 protected:
  bool IsSaveDialog() const override { return true; }
};

// Options of the colour dialog: the CC_ flags.
enum : unsigned { cdFullOpen = CC_FULLOPEN, cdPreventFullOpen = CC_PREVENTFULLOPEN, cdShowHelp = CC_SHOWHELP,
                  cdSolidColor = CC_SOLIDCOLOR, cdAnyColor = CC_ANYCOLOR };
using TColorDialogOptions = unsigned;

// The system's colour dialog, through the colour-dialog seam. The custom
// colours are lines "ColorA=RRGGBB" to "ColorP=..." (hexadecimal, the
// colour's TColor value); missing ones are white.
class TColorDialog : public TCommonDialog {
  KELNOR_CLASS(TColorDialog, TCommonDialog)
 public:
  explicit TColorDialog(TComponent* owner = nullptr);
  ~TColorDialog() override;
  TColor Color() const { return color_; }
  void SetColor(TColor c) { color_ = c; }
  TColorDialogOptions Options() const { return options_; }
  void SetOptions(TColorDialogOptions v) { options_ = v; }
  TStrings* CustomColors() const { return customColors_; }
  bool Execute() override;

 private:
  TColor color_ = clBlack;
  TColorDialogOptions options_ = 0;
  TStrings* customColors_;
};

}  // namespace kelnor
