// Joins the clipboard-viewer chain for the life of its form and reports
// every change of the clipboard's contents; also hands out the program's
// clipboard object.
#pragma once

#include "framework/ui/Clipbrd.h"

namespace kelnor {

class TUtilityWindow;

class TPBClipBoard : public TComponent {
  KELNOR_CLASS(TPBClipBoard, TComponent)
 public:
  explicit TPBClipBoard(TComponent* owner = nullptr);
  ~TPBClipBoard() override;

  static TClipboard* GetClipboard();
  const AnsiString& Version() const { return version_; }
  void SetVersion(const AnsiString&) {}  // fixed

  TNotifyEvent OnChange;

  // Joins the chain when the owning form has loaded (never at design time).
  void Loaded() override;
  // The hidden window in the chain, or null before Loaded.
  HWND WindowHandle() const;
  HWND NextViewer() const { return nextViewer_; }

 private:
  bool HandleMessage(TMessage& msg);
  TUtilityWindow* window_ = nullptr;
  HWND nextViewer_ = nullptr;
  AnsiString version_ = "1.20.00.00";
};

}  // namespace kelnor
