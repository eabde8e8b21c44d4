#include "browser/WebHost.h"

#include <exdisp.h>

#include "framework/base/Files.h"
#include "framework/base/Seams.h"
#include "framework/ui/Forms.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TWebHost, TOleContainer)

TWebHost::TWebHost(TComponent* owner) : TOleContainer(owner, CLSID_WebBrowser) {}

TWebHost::~TWebHost() = default;

IWebBrowser2* TWebHost::Browser() {
  HandleNeeded();
  return static_cast<IWebBrowser2*>(QueryControl(IID_IWebBrowser2));
}

void TWebHost::NavigateTo(const AnsiString& text) {
  const AnsiString target = Trim(text);
  if (target.empty()) return;
  const AnsiString url = DirectoryExists(text) ? "file:///" + text : text;
  IWebBrowser2* browser = Browser();
  if (!browser) return;
  BSTR address = SysAllocString(AnsiToWide(url).c_str());
  VARIANT empty;
  VariantInit(&empty);
  browser->Navigate(address, &empty, &empty, &empty, &empty);
  SysFreeString(address);
  browser->Release();
}

void TWebHost::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  TOleContainer::SetVisible(value);
}

bool TWebHost::PageComplete() {
  IWebBrowser2* browser = static_cast<IWebBrowser2*>(QueryControl(IID_IWebBrowser2));
  if (!browser) return true;  // nothing to wait for
  READYSTATE state = READYSTATE_UNINITIALIZED;
  const bool complete = FAILED(browser->get_ReadyState(&state)) || state == READYSTATE_COMPLETE;
  browser->Release();
  return complete;
}

void TWebHost::ClearToBlank() {
  NavigateTo("about:blank");
  const DWORD start = Seams().TickCount();
  while (!PageComplete()) {
    if (Seams().TickCount() - start >= BlankPageTimeout) break;
    if (Application) Application->ProcessMessages();
    // Sleep until a message comes or a short while has passed.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
}

}  // namespace kelnor
