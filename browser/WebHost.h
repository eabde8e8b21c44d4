// The host of the system web browser control in the preview: local HTML,
// HTM and PDF files and folders are shown in it. The control may render
// nothing (or not exist at all); the host then stays an empty window and
// every call returns without effect.
#pragma once

#include "framework/ole/OleContainer.h"

struct IWebBrowser2;

namespace kelnor {

class TWebHost : public TOleContainer {
  KELNOR_CLASS(TWebHost, TOleContainer)
 public:
  explicit TWebHost(TComponent* owner = nullptr);
  ~TWebHost() override;

  // An existing folder opens as "file:///" + its path; any other text that
  // is not blank is opened as given; blank text does nothing.
  void NavigateTo(const AnsiString& text);
  // Shows or hides the browser only when the value changes.
  void SetVisible(bool value);
  bool Visible() const { return FVisible; }
  // Opens "about:blank" and lets the application process messages until the
  // page is complete, at most BlankPageTimeout milliseconds: a control that
  // never completes the page must not hang the program.
  void ClearToBlank();

  static constexpr unsigned BlankPageTimeout = 3000;

 private:
  IWebBrowser2* Browser();
  bool PageComplete();

  bool FVisible = true;
};

}  // namespace kelnor
