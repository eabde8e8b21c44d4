// Open and save dialogs with a details view, a focused file list, a
// remembered size centred on the main window's monitor, replaceable
// captions, and events for share violations and dialog errors. On systems
// whose dialog cannot be resized (Windows 95 and NT 4) the component makes
// it resizable itself.
#pragma once

#include "framework/ui/Dialogs.h"

namespace kelnor {

enum TSxOpenDialogAC { acEdit, acListView };
enum TSxOpenDialogAS { asSmallIcon, asReport };
using TDialogErrorEvent = TEvent<void(TObject* Sender, DWORD ErrorCode)>;

class TSxOpenDialog : public TOpenDialog {
  KELNOR_CLASS(TSxOpenDialog, TOpenDialog)
 public:
  explicit TSxOpenDialog(TComponent* owner = nullptr);
  ~TSxOpenDialog() override;

  TSxOpenDialogAC ActiveControl() const { return activeControl_; }
  void SetActiveControl(TSxOpenDialogAC v) { activeControl_ = v; }
  TSxOpenDialogAS ActiveStyle() const { return activeStyle_; }
  void SetActiveStyle(TSxOpenDialogAS v) { activeStyle_ = v; }
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool v) { autoSize_ = v; }
  const AnsiString& DefBtnCaption() const { return defBtnCaption_; }
  void SetDefBtnCaption(const AnsiString& v);
  const AnsiString& FilterLabelCaption() const { return filterLabelCaption_; }
  void SetFilterLabelCaption(const AnsiString& v);
  int Width() const { return width_; }
  void SetWidth(int v) { width_ = v; }
  int Height() const { return height_; }
  void SetHeight(int v) { height_ = v; }
  bool UseUserSize() const { return useUserSize_; }
  void SetUseUserSize(bool v) { useUserSize_ = v; }

  TDialogErrorEvent OnError;
  TCloseQueryEvent OnShareViolation;

  // The dialog window while it is shown.
  HWND DialogWindow() const { return dialog_; }
  // True for the systems whose dialog the component resizes itself.
  bool OldSystem() const { return oldSystem_; }

  void WndProc(TMessage& m) override;

 protected:
  bool TaskModalDialog(TDialogRequest& request) override;
  void DoShow() override;
  void DoFolderChange() override;
  // The first-show adjustments: details view, focus, placement.
  void AdjustOnFirstShow();
  void ApplyCaptions();

 private:
  static LRESULT CALLBACK SizingWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp);
  void MakeResizable();
  void LayoutControls();
  void PaintSizeGrip();

  TSxOpenDialogAC activeControl_ = acEdit;
  TSxOpenDialogAS activeStyle_ = asSmallIcon;
  bool autoSize_ = false;
  AnsiString defBtnCaption_;
  AnsiString filterLabelCaption_;
  int width_ = 0;
  int height_ = 0;
  bool useUserSize_ = false;

  HWND dialog_ = nullptr;
  RECT lastClient_{};
  int initialWidth_ = 0;
  int initialHeight_ = 0;
  bool oldSystem_ = false;
  bool shown_ = false;
  WNDPROC oldDialogProc_ = nullptr;
};

class TSxSaveDialog : public TSxOpenDialog {
  KELNOR_CLASS(TSxSaveDialog, TSxOpenDialog)
 public:
  using TSxOpenDialog::TSxOpenDialog;
  // Runs the save variant of the dialog.
  bool TaskModalDialog(TDialogRequest& request) override { return TSxOpenDialog::TaskModalDialog(request); }

 protected:
  bool IsSaveDialog() const override { return true; }
};

// Unloads the library preloaded for the details view (unit shutdown).
void ReleaseDialogLibraries();
// Registers that shutdown with the start-up registry.
void RegisterSxDialogsUnit();

}  // namespace kelnor
