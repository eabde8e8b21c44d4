// The core of the web browser component: the OLE container of the system
// browser control together with the host side of the conversation. The
// browser asks its host for options, menus, dialogs, downloads and services;
// every answer is a published option or an event that lets the owner decide,
// and without a handler the answer lets the browser do its default.
//
// The browser is reached late-bound through its dispatch interface, so a
// test can put a fake object in its place (UseBrowserObject) where the real
// control cannot answer.
#pragma once

#include <windows.h>
#include <docobj.h>
#include <mshtmhst.h>
#include <oaidl.h>

#include <set>

#include "framework/base/Object.h"
#include "framework/ole/OleContainer.h"

namespace kelnor {

enum TDownloadControlOption {
  DownloadImages, DownloadVideos, DownloadBGSounds, DontExecuteScripts, DontExecuteJava, DontExecuteActiveX,
  DontDownloadActiveX, DownloadButDontDisplay, DontDownloadFrame, CheckPageResynchronize, DownloadAndIgnoreCache,
  DontDownloadBehaviors, SuppressedMetaCharset, DisableUrlIfEncodingUTF8, EnableUrlIfEncodingUTF8, ForceOfflineMode,
  DontPerformClientPull, DownloadInSilentMode, WorkOffline
};
using TDownloadControlOptions = std::set<TDownloadControlOption>;

enum TUserInterfaceOption {
  DisableTextSelect, DisableHelpMenu, DontUse3DBorders, DontUseScrollBars, PostponeScriptUntilActive,
  ForceOpenNewWindow, Reserved_OFFSCREEN, ForceFlatScrollBars, InsertDivTagOnEditMode, ActivateUIOnlyOnDocClick,
  ConsultBeforeRetrievingBehavior, CheckFontSupportsCodePage, DisableSubmitUrlInUTF8, EnableSubmitUrlInUTF8,
  EnablesFormsAutoComplete, ForceSameWindowNavigation, EmableImeLocalLanguages, EnableThemes, DisableThemes,
  DisablePicsRatings, DisableFrameSetBorder, DisablesAutoNameSpaceCorrection, DisableLocalFileAccess,
  DisableUntrustedProtocol, CheckNavigationDelegatedToHost, EnableRedirectNotification, EnableDomWindlessControls,
  EnableWindowedControls, ForceUserActivationOnActiveXJava
};
using TUserInterfaceOptions = std::set<TUserInterfaceOption>;

// Context-menu kinds by the browser's menu identifier; rcmAll disables all.
enum TIEPopupMenu {
  rcmDefault, rcmImage, rcmControl, rcmTable, rcmSelText, rcmAnchor, rcmUnKnown, rcmImageArt, rcmImgDynSrc,
  rcmDebug, rcmAll
};
using TIEPopupMenus = std::set<TIEPopupMenu>;

enum TDragDropHandlingType { ddtMS, ddtMy, ddtCustom, ddtNo };
enum TScriptErrorAction { eaContinue, eaCancel, eaAskUser };

// The flag a member stands for in the browser's host interface.
DWORD DownloadControlFlag(TDownloadControlOption option);
DWORD UserInterfaceFlag(TUserInterfaceOption option);

// Dispatch identifiers of the browser and of its ambient properties.
namespace webdisp {
constexpr DISPID Navigate = 104;
constexpr DISPID Document = 203;
constexpr DISPID Navigate2 = 500;
constexpr DISPID ExecWB = 502;
constexpr DISPID RegisterAsDropTarget = 553;
constexpr DISPID ReadyState = -525;
constexpr DISPID AmbientUserMode = -709;
constexpr DISPID AmbientDownloadControl = -5512;
constexpr DISPID AmbientUserAgent = -5513;
}  // namespace webdisp

class TWebHostSite;
class TWebHostDropTarget;
class TCustomWebHost;

using TScriptErrorEvent = TEvent<void(TObject* Sender, const AnsiString& ErrorLine, const AnsiString& ErrorCharacter,
                                      const AnsiString& ErrorCode, const AnsiString& ErrorMessage,
                                      const AnsiString& ErrorUrl, TScriptErrorAction& Action)>;
using TResultEvent = TEvent<void(TObject* Sender, HRESULT& Rezult)>;
using TActivateEvent = TEvent<void(TObject* Sender, BOOL fActivate)>;
using TResizeBorderEvent =
    TEvent<void(TObject* Sender, const RECT* prcBorder, IOleInPlaceUIWindow* pUIWindow, BOOL fRameWindow)>;
using TShowContextMenuEvent =
    TEvent<void(TObject* Sender, DWORD dwID, POINT* ppt, IUnknown* CommandTarget, IDispatch* Context, HRESULT& Result)>;
using TShowUIEvent = TEvent<void(TObject* Sender, DWORD dwID, IOleInPlaceActiveObject* pActiveObject,
                                 IOleCommandTarget* pCommandTarget, IOleInPlaceFrame* pFrame,
                                 IOleInPlaceUIWindow* pDoc, HRESULT& Rezult)>;
using TTranslateAcceleratorEvent =
    TEvent<void(TObject* Sender, const MSG* lpMsg, const GUID* pguidCmdGroup, DWORD nCmdID, bool& Done)>;
using TTranslateUrlEvent = TEvent<void(TObject* Sender, const wchar_t* pchURLIn, WideString& ppchURLOut)>;
using TGetExternalEvent = TEvent<void(TObject* Sender, IDispatch*& ppDispatch)>;
using TFilterDataObjectEvent = TEvent<void(TObject* Sender, IDataObject* pDO, IDataObject*& ppDORet)>;
using TGetHostInfoEvent = TEvent<void(TObject* Sender, DOCHOSTUIINFO* pInfo)>;
using TShowMessageEvent =
    TEvent<HRESULT(TObject* Sender, HWND hwnd, const wchar_t* lpstrText, const wchar_t* lpstrCaption, DWORD dwType,
                   const wchar_t* lpstrHelpFile, DWORD dwHelpContext, LRESULT& plResult)>;
using TShowHelpRequestEvent = TEvent<HRESULT(TObject* Sender, HWND hwnd, const wchar_t* pszHelpFile, UINT uCommand,
                                             DWORD dwData, POINT ptMouse, IDispatch* pDispatchObjectHit)>;
using TRefreshEvent = TEvent<void(TObject* Sender, int CmdID, bool& Cancel)>;
using TCommandExecEvent = TEvent<void(TObject* Sender, const GUID* CmdGroup, DWORD nCmdID, DWORD nCmdexecopt,
                                      VARIANT* vaIn, VARIANT* vaOut, HRESULT& Rezult)>;
using TQueryServiceEvent = TEvent<void(TObject* Sender, REFGUID rsid, REFIID iid, IUnknown*& Obj)>;
using TEvaluateNewWindowEvent =
    TEvent<void(TObject* Sender, const wchar_t* pszUrl, const wchar_t* pszName, const wchar_t* pszUrlContext,
                const wchar_t* pszFeatures, BOOL fReplace, DWORD dwFlags, DWORD dwUserActionTime, HRESULT& Rezult)>;
using TFileDownloadEvent = TEvent<void(TObject* Sender, IMoniker* pmk, IBindCtx* pbc, DWORD dwBindVerb, LONG grfBINDF,
                                       BINDINFO* pBindInfo, const wchar_t* pszHeaders, const wchar_t* pszRedir,
                                       UINT uiCP, HRESULT& Rezult)>;
using TAllowFocusChangeEvent = TEvent<void(TObject* Sender, BOOL& Value)>;
using TFilterPopupMenuEvent = TEvent<void(TObject* Sender, DWORD ID, HMENU Menu, IDispatch* Context)>;
using TMaskedCtrlCharEvent = TEvent<void(TObject* Sender, char MaskedChar)>;
using TAuthenticateEvent =
    TEvent<void(TObject* Sender, HWND& hwnd, WideString& UserName, WideString& PassWord, HRESULT& Rezult)>;
using TInvokeEvent = TEvent<void(TObject* Sender, DISPID DispID, REFIID iid, LCID LocaleID, WORD Flags,
                                 DISPPARAMS* Params, VARIANT* VarResult, EXCEPINFO* ExcepInfo, UINT* ArgErr,
                                 HRESULT& Rezult)>;
using TUserAgentProvider = TEvent<bool(AnsiString& agent)>;
// OnDragEnter and OnDropEvent: the effect starts as none, the result as S_OK.
using TDragDataEvent = TEvent<void(TObject* Sender, IDataObject* dataObj, int grfKeyState, POINT pt, int& dwEffect,
                                   HRESULT& Rezult)>;
using TDragOver2Event = TEvent<void(TObject* Sender, int grfKeyState, POINT pt, int& dwEffect, HRESULT& Rezult)>;
// The handler may put another target in place of the component's own; the
// component takes its own reference of whatever is left.
using TGetDropTargetEvent = TEvent<void(TObject* Sender, IDropTarget*& DropTarget)>;
using TGetIDsOfNamesEvent = TEvent<void(TObject* Sender, REFIID IID, LPOLESTR* Names, int NameCount, int LocaleID,
                                        DISPID* DispIDs, HRESULT& Rezult)>;
// A type information set by the handler is handed to the caller, who
// releases it: the handler gives a reference of its own.
using TGetTypeInfoEvent =
    TEvent<void(TObject* Sender, int Index, int LocaleID, ITypeInfo*& TypeInfo, HRESULT& Rezult)>;
using TGetTypeInfoCountEvent = TEvent<void(TObject* Sender, int& Count, HRESULT& Rezult)>;

// A copy of a wide text in task memory, which the browser frees; null for "".
wchar_t* TaskMemCopy(const WideString& text);

class TCustomWebHost : public TOleContainer {
  KELNOR_CLASS(TCustomWebHost, TOleContainer)
 public:
  explicit TCustomWebHost(TComponent* owner = nullptr);
  ~TCustomWebHost() override;

  // A stand-in for the browser's dispatch interface (a new reference is
  // taken); null returns to the real control.
  void UseBrowserObject(IDispatch* browser);
  // The browser's dispatch interface (a new reference, or null).
  IDispatch* BrowserDispatch();

  // The host-side interfaces, as the browser asks its site for them.
  HRESULT QuerySiteInterface(REFIID iid, void** out) override;

  // Options.
  const TDownloadControlOptions& DownloadOptions() const { return downloadOptions_; }
  void SetDownloadOptions(const TDownloadControlOptions& v);
  const TUserInterfaceOptions& UserInterfaceOptions() const { return uiOptions_; }
  void SetUserInterfaceOptions(const TUserInterfaceOptions& v);
  DWORD DownloadFlags() const { return downloadFlags_; }
  DWORD UserInterfaceFlags() const { return uiFlags_; }
  const TIEPopupMenus& DisabledPopupMenus() const { return disabledPopupMenus_; }
  void SetDisabledPopupMenus(const TIEPopupMenus& v) { disabledPopupMenus_ = v; }
  const AnsiString& DisableCtrlShortcuts() const { return disableCtrlShortcuts_; }
  void SetDisableCtrlShortcuts(const AnsiString& v) { disableCtrlShortcuts_ = v; }
  TScriptErrorAction ScriptErrorAction() const { return scriptErrorAction_; }
  void SetScriptErrorAction(TScriptErrorAction v) { scriptErrorAction_ = v; }
  bool AllowFocus() const { return allowFocus_; }
  void SetAllowFocus(bool v) { allowFocus_ = v; }
  bool UserModeValue() const { return userModeValue_; }
  const AnsiString& HelpFile() const { return helpFile_; }
  void SetHelpFile(const AnsiString& v) { helpFile_ = v; }
  const AnsiString& OptionKeyPath() const { return optionKeyPath_; }
  void SetOptionKeyPath(const AnsiString& v) { optionKeyPath_ = v; }
  bool OverrideOptionKeyPath() const { return overrideOptionKeyPath_; }
  void SetOverrideOptionKeyPath(bool v) { overrideOptionKeyPath_ = v; }
  TDragDropHandlingType DropHandlingType() const { return dropHandlingType_; }
  // Revokes the drop target of the page window, then lets the browser
  // handle drops (ddtMS), registers the component's own target (ddtMy),
  // the own target or OnGetDropTarget's choice (ddtCustom, only when the
  // page window exists) or switches drops off (ddtNo).
  void SetDropHandlingType(TDragDropHandlingType v);
  // The component's own drop target, which raises the drag events (no new
  // reference).
  IDropTarget* OwnDropTarget() const;
  // The browser window kept while the control has no window of its own, so
  // that the browser and its page survive a re-creation of the window.
  HWND ParkedWindow() const { return parkedWindow_; }
  bool FloatingHosting() const { return floatingHosting_; }
  void SetFloatingHosting(bool v) { floatingHosting_ = v; }

  // Operations.
  HWND FindChildWindow(const AnsiString& className);
  HRESULT ExecDocumentCommand(const GUID* cmdGroup, DWORD cmdID, DWORD execOpt, VARIANT* vaIn, VARIANT* vaOut);
  void SetZoom(int level);
  void UIActivateDocument();
  bool ShowBrowserContextMenu(DWORD id, POINT pt, IUnknown* commandTarget, IDispatch* context);

  // Events.
  TNotifyEvent OnUnload, OnDragLeave, OnPopulateNSTable;
  TScriptErrorEvent OnScriptError;
  TResultEvent OnHideUI, OnUpdateUI;
  TShowUIEvent OnShowUI;
  TActivateEvent OnEnableModeless, OnOnDocWindowActivate, OnOnFrameWindowActivate;
  TResizeBorderEvent OnResizeBorder;
  TShowContextMenuEvent OnShowContextMenu;
  TTranslateAcceleratorEvent OnTranslateAccelerator;
  TTranslateUrlEvent OnTranslateUrl;
  TGetExternalEvent OnGetExternal;
  TFilterDataObjectEvent OnFilterDataObject;
  TGetHostInfoEvent OnGetHostInfo;
  TShowMessageEvent OnShowMessage;
  TShowHelpRequestEvent OnShowHelpRequest;
  TRefreshEvent OnRefresh;
  TCommandExecEvent OnCommandExec;
  TQueryServiceEvent OnQueryService;
  TEvaluateNewWindowEvent OnEvaluateNewWindow;
  TFileDownloadEvent OnFileDownload;
  TAllowFocusChangeEvent OnAllowFocusChange;
  TFilterPopupMenuEvent OnFilterPopupMenu;
  TMaskedCtrlCharEvent OnMaskedCtrlChar;
  TEvent<void(TObject* Sender, int cx, int cy)> OnMove, OnMoveBy, OnResize, OnResizeBy;
  TAuthenticateEvent OnAuthenticate;
  TInvokeEvent OnInvoke;
  TGetIDsOfNamesEvent OnGetIDsOfNames;
  TGetTypeInfoEvent OnGetTypeInfo;
  TGetTypeInfoCountEvent OnGetTypeInfoCount;
  TDragDataEvent OnDragEnter, OnDropEvent;
  TDragOver2Event OnDragOver2;
  TGetDropTargetEvent OnGetDropTarget;
  TEvent<HRESULT(TObject* Sender, ULONG ulZoomPercent)> OnZoomPercentChange;

  // Set by the descendant: the agent announced to the browser, and the
  // call made once the browser reports that its view window exists.
  TUserAgentProvider UserAgentProvider;
  TEvent<void()> ViewWindowHook;

  // Answers of the host interfaces, callable directly.
  virtual bool FilterCtrlShortcut(const MSG& msg);
  virtual HRESULT HandleScriptError(VARIANT* vaIn, VARIANT* vaOut);
  virtual bool ProvidesService(REFGUID serviceId, REFIID iid, void** obj);
  virtual bool HasPopupMenuFilter() { return OnFilterPopupMenu.Assigned(); }
  virtual void FilterPopupMenu(DWORD id, HMENU menu, IDispatch* context);
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info);

 protected:
  // A window re-created while the component lives adopts the parked one.
  void CreateWnd() override;
  void DestroyWnd() override;
  // Calls the browser late-bound; answers the call's result.
  HRESULT BrowserInvoke(DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result);
  // The browser's document (a new reference, or null).
  IDispatch* Document();
  // Tells the browser that an ambient property changed.
  void AmbientChanged(DISPID id);

 private:
  friend class TWebHostSite;
  friend class TWebHostDropTarget;
  HRESULT GetDropTarget(IDropTarget** out);
  HRESULT ShowContextMenu(DWORD id, POINT* pt, IUnknown* target, IDispatch* context);
  HRESULT TranslateAccel(const MSG* msg, const GUID* group, DWORD cmd);
  HRESULT Exec(const GUID* group, DWORD cmd, DWORD opt, VARIANT* in, VARIANT* out);
  HRESULT AmbientInvoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr);
  void SetRegisterAsDropTarget(bool v);
  HRESULT WindowService(int kind, LONG x, LONG y);

  TWebHostSite* hostSite_ = nullptr;
  TWebHostDropTarget* dropTarget_ = nullptr;
  HWND parkedWindow_ = nullptr;
  IDispatch* browserOverride_ = nullptr;
  TDownloadControlOptions downloadOptions_;
  TUserInterfaceOptions uiOptions_;
  DWORD downloadFlags_ = 0;
  DWORD uiFlags_ = 0;
  TIEPopupMenus disabledPopupMenus_;
  AnsiString disableCtrlShortcuts_ = "N";
  TScriptErrorAction scriptErrorAction_ = eaContinue;
  bool allowFocus_ = true;
  bool userModeValue_ = true;
  AnsiString helpFile_, optionKeyPath_;
  bool overrideOptionKeyPath_ = false;
  TDragDropHandlingType dropHandlingType_ = ddtMS;
  bool floatingHosting_ = false;
};

}  // namespace kelnor
