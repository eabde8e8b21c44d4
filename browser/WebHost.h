// The host of the system web browser control in the preview: local HTML,
// HTM and PDF files and folders are shown in it. The control may render
// nothing (or not exist at all); the host then stays an empty window and
// every call returns without effect.
#pragma once

#include <windows.h>
#include <wininet.h>
#include <urlmon.h>

#include <functional>

#include "browser/CustomWebHost.h"
#include "framework/base/Component.h"
#include "framework/base/Stream.h"
#include "framework/base/Strings.h"

namespace kelnor {

class TWebHost;

// The proxy the browser's connection uses, set by ApplyProxy.
class TProxySettings : public TPersistent {
  KELNOR_CLASS(TProxySettings, TPersistent)
 public:
  int Port = 80;
  AnsiString Address, UserName, Password;
  bool AutoLoadProxy = false;
  AnsiString UserAgent;
};

// What happens to dialogs the browser opens.
class TDialogBoxes : public TPersistent {
  KELNOR_CLASS(TDialogBoxes, TPersistent)
 public:
  bool DisableAll = false;
  bool ReplaceCaption = true;
  bool ReplaceIcon = true;
  WideString NewCaption;
};

class TDisableErrors : public TPersistent {
  KELNOR_CLASS(TDisableErrors, TPersistent)
 public:
  bool EnableDDE = true;
  bool ScriptErrorsSuppressed = true;
  bool fpExceptions() const { return fpExceptions_; }
  // True restores the floating-point control word saved at start-up; False
  // masks every floating-point exception.
  void SetfpExceptions(bool v);

 private:
  friend class TWebHost;
  bool fpExceptions_ = true;
};

class TVisualEffects : public TPersistent {
  KELNOR_CLASS(TVisualEffects, TPersistent)
 public:
  bool DisableSounds = false;
  int TextSize = 2;
};

// Margins in millimetres.
class TMargins : public TPersistent {
  KELNOR_CLASS(TMargins, TPersistent)
 public:
  double Left = 0, Right = 0, Top = 0, Bottom = 0;
};

enum TPrintOrientationOption { poPortrait, poLandScape };

// Kept with the form; nothing prints from the browser.
class TPrintOptions : public TPersistent {
  KELNOR_CLASS(TPrintOptions, TPersistent)
 public:
  TPrintOptions();
  ~TPrintOptions() override;
  bool Enabled = false;
  TStringList* HTMLHeader() const { return htmlHeader_; }
  AnsiString Header, Footer;
  TMargins* Margins() const { return margins_; }
  TPrintOrientationOption Orientation = poPortrait;

 private:
  TStringList* htmlHeader_;
  TMargins* margins_;
};

enum TUserAgentMode { uaDefault, uaInternal, uaRegistry };

// Entries of the browser's context menu that can be removed.
enum TIEPopupMenuItem {
  rcsBack, rcsForward, rcsSavePageBkg, rcsSetAsBkg, rcsCopyBkg, rcsSetAsDeskT, rcsSelectAll, rcsPaste, rcsCreateSC,
  rcsAddToFav, rcsEncoding, rcsRefresh, rcsViewSource, rcsProperties, rcsPrint, rcsOpenNWindow, rcsOpenLink
};
using TIEPopupMenuItems = std::set<TIEPopupMenuItem>;
// The browser's menu command of an entry.
UINT PopupMenuItemCommand(TIEPopupMenuItem item);

// The Internet client's per-connection proxy options, through one hook so
// tests neither change nor depend on the machine's settings.
struct TProxyOptions {
  DWORD Flags = PROXY_TYPE_DIRECT;
  AnsiString Server;
  AnsiString Bypass;
};
struct TProxySeams {
  // Reads the default connection's options; false when they cannot be read.
  std::function<bool(TProxyOptions& options)> Query;
  // Writes them (with the agent name for the Internet handle) and refreshes.
  std::function<bool(const AnsiString& agent, const TProxyOptions& options)> Set;
  // Opens an HTTP connection with a login; true when it opened.
  std::function<bool(const AnsiString& agent, const AnsiString& address, int port, const AnsiString& user,
                     const AnsiString& password)>
      Login;
};
TProxySeams& ProxySeams();
const TProxySeams& DefaultProxySeams();

// Puts back the proxy options found before this program first changed them
// (direct access when they could not be read). The unit's stop runs it.
void RemoveProxy();
bool ProxyChanged();

// The unit's start and stop: floating-point control word, OLE, and the
// restoring of the proxy options and the navigation sound on the way out.
void RegisterWebHostUnit();

using TBusyWaitEvent = TEvent<void(TWebHost* Sender, DWORD AStartTime, DWORD& TimeOut, bool& Cancel)>;
using TVisibleEvent = TEvent<void(TObject* ASender, WORD Visible)>;
using TShowDialogEvent =
    TEvent<void(TObject* Sender, HWND h, int StyleEx, WideString& NewCaption, bool& Cancel)>;
using TCloseQueryEvent = TEvent<void(TObject* Sender, bool& CanClose)>;
using TWebMessageEvent = TEvent<void(TObject* Sender, TMessage& Msg, bool& Handled)>;
using TWindowStateChangedEvent = TEvent<void(TObject* Sender, int dwFlags, int dwValidFlagsMask)>;

class TWebHostProtocol;

class TWebHost : public TCustomWebHost {
  KELNOR_CLASS(TWebHost, TCustomWebHost)
 public:
  explicit TWebHost(TComponent* owner = nullptr);
  ~TWebHost() override;

  // Besides the core's host interfaces, a protocol stub
  // (IInternetProtocolRoot, IInternetProtocol): Start keeps the sink and
  // bind information, lets the sink's HTTP negotiation see the address and
  // answers INET_E_DEFAULT_ACTION, so the default handler does the work.
  HRESULT QuerySiteInterface(REFIID iid, void** out) override;
  // What the stub kept from the last Start (no new references).
  IInternetProtocolSink* ProtocolSink() const;
  IInternetBindInfo* ProtocolBindInfo() const;

  void Loaded() override;

  // An existing folder opens as "file:///" + its path; any other text that
  // is not blank is opened as given; blank text does nothing.
  void NavigateTo(const AnsiString& text);
  // Shows or hides the browser only when the value changes.
  void SetVisible(bool value);
  bool Visible() const { return visibleFlag_; }
  // Opens "about:blank" and lets the application process messages until the
  // blank page is complete, so the old page is gone when the caller goes
  // on. A control that never completes the page (no browser engine, a
  // document plug-in that does not unload) holds the window at most
  // BlankPageTimeout milliseconds; the call then returns like a completed
  // one, the old page may still show, and the blank page comes whenever
  // the control finishes it.
  void ClearToBlank();
  // Processes the browser's messages and the paints while the page loads,
  // but no keys or mouse: ends on completion, on Cancel from OnBusyWait,
  // once more than TimeOut ms have passed (0: no limit), when the user
  // presses a key, clicks or turns the wheel (the input is left for the
  // message loop; mere pointer moves wait there too without ending the
  // wait) and when the application terminates. Returns at once without a
  // window.
  void WaitWhileBusy(DWORD timeOut);

  // Far beyond the few milliseconds a blank page takes; short enough that a
  // control that never completes it does not seem to hang the window.
  static constexpr unsigned BlankPageTimeout = 2000;

 private:
  static bool UserInputWaiting();
  // False when the application was asked to quit.
  static bool ProcessMessagesButInput();

 public:

  // HTML text: one address line is navigated to, anything else loaded.
  TStringList* HTMLCode() const { return htmlCode_; }
  void SetHTMLCode(TStrings* value);
  int LoadHTMLStrings(TStrings* strings);
  HRESULT LoadHTMLStream(TStream* stream);

  // Options.
  TProxySettings* ProxySettings() const { return proxySettings_; }
  TDialogBoxes* DialogBoxes() const { return dialogBoxes_; }
  TDisableErrors* DisableErrors() const { return disableErrors_; }
  TVisualEffects* VisualEffects() const { return visualEffects_; }
  TPrintOptions* PrintOptions() const { return printOptions_; }
  const TIEPopupMenuItems& DisabledPopupMenuItems() const { return disabledItems_; }
  void SetDisabledPopupMenuItems(const TIEPopupMenuItems& v) { disabledItems_ = v; }
  bool EnableMessageHandler() const { return enableMessageHandler_; }
  void SetEnableMessageHandler(bool v) { enableMessageHandler_ = v; }
  const AnsiString& HostNS() const { return hostNS_; }
  void SetHostNS(const AnsiString& v) { hostNS_ = v; }
  const AnsiString& HostCSS() const { return hostCSS_; }
  void SetHostCSS(const AnsiString& v) { hostCSS_ = v; }
  AnsiString About() const { return "Web browser host"; }
  void SetAbout(const AnsiString&) {}
  bool EmulateWindowMoves() const { return emulateWindowMoves_; }

  const AnsiString& UserAgent() const { return userAgent_; }
  void SetUserAgent(const AnsiString& v);
  TUserAgentMode UserAgentMode() const { return userAgentMode_; }
  void SetUserAgentMode(TUserAgentMode v);
  // The value this instance wrote under the registry's user-agent key.
  const AnsiString& RegistryUserAgentText() const { return registryUserAgentText_; }
  void ApplyUserAgent();
  void RemoveRegistryUserAgent();
  void ApplyProxy();

  // The owner form's activation hook: acts on the browser's own dialogs.
  void HookOwner();
  void UnhookOwner();
  void HandleNewDialog(WPARAM wParam, LPARAM lParam);
  // True when the window is a dialog the browser opened.
  bool IsBrowserDialog(HWND wnd);

  void SetFocus() override;
  // Watches the browser's view windows so that a click into the page makes
  // this control the form's active control.
  void SubclassChildren();

  TBusyWaitEvent OnBusyWait;
  TVisibleEvent OnVisible;
  TShowDialogEvent OnShowDialog;
  TCloseQueryEvent OnCloseQuery;
  TWebMessageEvent OnMessage;
  TWindowStateChangedEvent OnWindowStateChanged;

  HRESULT GetHostInfo(DOCHOSTUIINFO* info) override;
  bool HasPopupMenuFilter() override;
  void FilterPopupMenu(DWORD id, HMENU menu, IDispatch* context) override;

 protected:
  void WndProc(TMessage& msg) override;
  // A host created before its form has a window hooks the form once the
  // windows exist.
  void CreateWnd() override;

 private:
  void HTMLCodeChanged(TObject* sender);
  bool GetInternalUserAgent(AnsiString& agent);
  void OwnerWindowProc(TMessage& msg);
  bool PageComplete();
  struct TChildRecord {
    HWND Wnd = nullptr;
    WNDPROC Previous = nullptr;
  };
  static LRESULT CALLBACK ChildWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void Subclass(TChildRecord& record, HWND wnd);
  void RestoreChildren();
  TChildRecord folderView_, firstChild_, secondChild_;

  bool visibleFlag_ = true;
  TStringList* htmlCode_;
  TProxySettings* proxySettings_;
  TDialogBoxes* dialogBoxes_;
  TDisableErrors* disableErrors_;
  TVisualEffects* visualEffects_;
  TPrintOptions* printOptions_;
  TIEPopupMenuItems disabledItems_;
  bool enableMessageHandler_ = true;
  AnsiString hostNS_, hostCSS_;
  bool isXPSP2_ = true;
  bool emulateWindowMoves_ = false;
  AnsiString userAgent_, registryUserAgentText_, internalUserAgentText_;
  TUserAgentMode userAgentMode_ = uaDefault;
  bool registryUserAgentWritten_ = false;
  bool runTimeLoaded_ = false;
  TWinControl* hookedOwner_ = nullptr;
  TWndMethod savedOwnerProc_;
  TWebHostProtocol* protocol_;
};

}  // namespace kelnor
