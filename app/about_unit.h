// The about box: program name and version, the maker's links, and the
// credits of the free components the program is built with.
#pragma once

#include "framework/ui/ComCtrls.h"
#include "framework/ui/Forms.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

class TAboutBoxForm : public TForm {
  KELNOR_CLASS(TAboutBoxForm, TForm)
 public:
  explicit TAboutBoxForm(TComponent* owner = nullptr);
  void FormActivate(TObject* sender);

  AnsiString MyNewApp;
  TPageControl* PageControl1;
  TTabSheet *tabInfo, *tabFreeware;
  TLabel *Label1, *Label2, *Label3;
  TLabel *WebLabel1, *WebLabel2, *WebLabel3;
  TMemo* psvRTFLabel;  // the credits, shown still
  TButton* OKButton;

  // What each link label leads to (set on activation): its address, the
  // subject a mail link carries, its colour and its colour under the mouse.
  struct TWebLink {
    AnsiString Address, Subject;
    TColor Color = clWindowText, HoverColor = clWindowText;
  };
  TWebLink Links[3];
  // The address a click opens (a mail link with its subject).
  AnsiString LinkTarget(int index) const;

 private:
  int LinkIndex(TObject* sender) const;
  void WebLabelClick(TObject* sender);
  void WebLabelEnter(TObject* sender);
  void WebLabelLeave(TObject* sender);
};

}  // namespace kelnor
