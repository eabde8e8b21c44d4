// The clipboard: text, handles of any format, and pictures.
#pragma once

#include "framework/base/Component.h"

namespace kelnor {

class TClipboard : public TPersistent {
  KELNOR_CLASS(TClipboard, TPersistent)
 public:
  TClipboard() = default;
  ~TClipboard() override;
  // Opens the clipboard (nested calls count); raises Exception
  // "Cannot open clipboard" when another program holds it.
  void Open();
  void Close();
  void Clear();
  bool HasFormat(UINT format);
  int FormatCount();
  UINT Formats(int index);

  AnsiString AsText();
  // Replaces the clipboard's contents by the text.
  void SetAsText(const AnsiString& text);
  void SetTextBuf(const char* buffer);
  HANDLE GetAsHandle(UINT format);
  // Puts a handle on the clipboard (which then owns it).
  void SetAsHandle(UINT format, HANDLE value);
  // A TPicture or TGraphic (bitmap, metafile) or text from a TStrings.
  void Assign(TPersistent* source) override;

 protected:
  void AssignTo(TPersistent* dest) override;

 private:
  HWND Window();
  void Adding();
  HWND window_ = nullptr;
  int openCount_ = 0;
  bool emptied_ = false;
};

// The program's clipboard object.
TClipboard* Clipboard();
// Replaces it; returns the old one (the caller frees it).
TClipboard* SetClipboard(TClipboard* clipboard);

}  // namespace kelnor
