/*
 * Runs the file open, file save and colour dialogs and reports their progress through events.
 * Execute packs the properties into a request, passes it to a replaceable hook from Seams or
 * DefaultSeams, and stores the answer in the properties only on success. While a system file
 * dialog is up, HookProc ties its window to the object and feeds messages to WndProc, which turns
 * them into events. The colour dialog has no such window procedure here, so its Execute fires the
 * show and close events itself.
 */
#include "framework/ui/Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/base/Files.h"
#include "framework/base/Guards.h"
#include "framework/ui/Forms.h"

namespace kelnor {

namespace {
const char kDialogProp[] = "KelnorCommonDialog";

// "Text|*.txt|All|*.*" as the dialog wants it: pairs ended by nulls.
std::vector<char> FilterBuffer(const AnsiString& filter) {
  // Two nulls are added because one ends the last string and the other ends the list: "Text|*.txt"
  // becomes Text, null, *.txt, null, null.
  std::vector<char> r(filter.begin(), filter.end());
  for (char& c : r)
    if (c == '|') c = '\0';
  r.push_back('\0');
  r.push_back('\0');
  return r;
}

// The dialog runs wide: its names come back wide, as path texts.
AnsiString DialogText(HWND dialog, UINT msg) {
  wchar_t buf[MAX_PATH * 4] = {};
  LRESULT n = SendMessageW(dialog, msg, MAX_PATH * 4, reinterpret_cast<LPARAM>(buf));
  // A failed query answers with a negative number, which gives an empty text.
  return n > 0 ? PathTextOf(buf) : AnsiString();
}
}  // namespace

KELNOR_IMPLEMENT(TCommonDialog, TComponent)
KELNOR_IMPLEMENT(TOpenDialog, TCommonDialog)
KELNOR_IMPLEMENT(TSaveDialog, TOpenDialog)
KELNOR_IMPLEMENT(TColorDialog, TCommonDialog)

void TCommonDialog::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_INITDIALOG:
      m.Result = 1;
      break;
    // Comes on OK and on cancel alike, so OnClose does not tell how the dialog ended.
    case WM_DESTROY:
      DoClose();
      break;
    default:
      break;
  }
}

void TCommonDialog::DoShow() {
  if (OnShow) OnShow(this);
}

void TCommonDialog::DoClose() {
  if (OnClose) OnClose(this);
}

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner) { files_ = new TStringList(); }

TOpenDialog::~TOpenDialog() { delete files_; }

UINT_PTR CALLBACK TOpenDialog::HookProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  TOpenDialog* self = nullptr;
  // The object's pointer arrives only with WM_INITDIALOG, in lCustData; it is kept as a window
  // property for later messages. Messages before that find no property and get 0, the default
  // handling.
  if (msg == WM_INITDIALOG) {
    auto* ofn = reinterpret_cast<OPENFILENAMEA*>(lp);
    self = reinterpret_cast<TOpenDialog*>(ofn->lCustData);
    SetPropA(wnd, kDialogProp, self);
    self->handle_ = wnd;
  } else {
    self = static_cast<TOpenDialog*>(GetPropA(wnd, kDialogProp));
  }
  if (!self) return 0;
  TMessage m{msg, wp, lp, 0};
  // An exception must not unwind through the system's dialog code that called this hook, so it
  // ends here.
  try {
    self->WndProc(m);
  } catch (...) {
    if (Application) Application->HandleException(self);
  }
  // The last message a window gets, so the property is dropped only after WndProc has seen
  // everything else.
  if (msg == WM_NCDESTROY) {
    RemovePropA(wnd, kDialogProp);
    self->handle_ = nullptr;
  }
  return static_cast<UINT_PTR>(m.Result);
}

void TOpenDialog::WndProc(TMessage& m) {
  if (m.Msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<OFNOTIFYA*>(m.LParam);
    switch (n->hdr.code) {
      case CDN_INITDONE:
        DoShow();
        break;
      case CDN_SELCHANGE:
        DoSelectionChange();
        break;
      case CDN_FOLDERCHANGE:
        DoFolderChange();
        break;
      case CDN_TYPECHANGE:
        // Stored before the event, so an OnTypeChange handler already reads the new index.
        if (n->lpOFN) filterIndex_ = static_cast<int>(n->lpOFN->nFilterIndex);
        DoTypeChange();
        break;
      case CDN_FILEOK:
        if (!DoCanClose()) {
          // Refuse: the dialog stays open.
          SetWindowLongPtrA(handle_, DWLP_MSGRESULT, 1);
          m.Result = 1;
          return;
        }
        break;
      default:
        break;
    }
    return;
  }
  TCommonDialog::WndProc(m);
}

bool TOpenDialog::DoCanClose() {
  bool canClose = true;
  if (OnCanClose) OnCanClose(this, canClose);
  return canClose;
}

void TOpenDialog::DoSelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TOpenDialog::DoTypeChange() {
  if (OnTypeChange) OnTypeChange(this);
}

void TOpenDialog::DoFolderChange() {
  if (OnFolderChange) OnFolderChange(this);
}

AnsiString TOpenDialog::CurrentFolder() {
  // The hook's window is a child of the real dialog, and the CDM_ messages must go to that parent.
  // With no dialog open the answer is empty.
  return handle_ ? DialogText(GetParent(handle_), CDM_GETFOLDERPATH) : AnsiString();
}

AnsiString TOpenDialog::CurrentFile() {
  return handle_ ? DialogText(GetParent(handle_), CDM_GETFILEPATH) : AnsiString();
}

bool TOpenDialog::TaskModalDialog(TDialogRequest& request) {
  return Seams().FileDialog ? Seams().FileDialog(request) : DefaultSeams().FileDialog(request);
}

bool TOpenDialog::Execute() {
  std::vector<char> filter = FilterBuffer(filter_);
  std::vector<char> file(64 * 1024, '\0');
  // The buffer starts zeroed and the copy stops two bytes short of its end, so the name stays
  // terminated.
  fileName_.copy(file.data(), std::min(fileName_.size(), file.size() - 2));
  AnsiString defExt = defaultExt_;
  // The system wants the extension without its dot: ".txt" becomes "txt". The request below still
  // carries the property as set.
  if (!defExt.empty() && defExt[0] == '.') defExt.erase(0, 1);

  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  ofn.hwndOwner = active && active->HandleAllocated() ? active->Handle()
                  : (Application ? Application->Handle() : nullptr);
  ofn.hInstance = GetModuleHandleA(nullptr);
  ofn.lpstrFilter = filter_.empty() ? nullptr : filter.data();
  ofn.nFilterIndex = static_cast<DWORD>(filterIndex_);
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
  ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
  ofn.lpstrDefExt = defExt.empty() ? nullptr : defExt.c_str();
  ofn.Flags = (options_ & ~ofOldStyleDialog) | OFN_ENABLEHOOK;
  // The system sends CDN_ notifications only to Explorer-style dialogs, so with ofOldStyleDialog
  // the events raised from WM_NOTIFY, OnShow and OnCanClose among them, do not fire.
  if (!(options_ & ofOldStyleDialog)) ofn.Flags |= OFN_EXPLORER;
  ofn.lpfnHook = &TOpenDialog::HookProc;
  ofn.lCustData = reinterpret_cast<LPARAM>(this);

  TDialogRequest request;
  request.Kind = IsSaveDialog() ? TDialogRequest::dkSave : TDialogRequest::dkOpen;
  request.Owner = ofn.hwndOwner;
  request.Title = title_;
  request.Filter = filter_;
  request.FilterIndex = filterIndex_;
  request.InitialDir = initialDir_;
  request.FileName = fileName_;
  request.DefaultExt = defaultExt_;
  request.Options = options_;
  request.Native = &ofn;

  // Cleared before the dialog runs: after a cancel the list is empty, while fileName_ keeps its
  // old value.
  files_->Clear();
  ofn_ = &ofn;
  bool ok = false;
  {
    // ofn lives on this stack frame, so the pointer to it must be reset even when the call throws.
    auto cleanup = ScopeExit([&] {
      ofn_ = nullptr;
      handle_ = nullptr;
    });
    ok = TaskModalDialog(request);
  }
  if (!ok) return false;
  fileName_ = request.FileName;
  if (request.FilterIndex > 0) filterIndex_ = request.FilterIndex;
  // Either form of answer fills both properties: a lone FileName becomes the one list entry, and a
  // list without FileName lends its first entry.
  if (request.Files.empty()) {
    if (!fileName_.empty()) files_->Add(fileName_);
  } else {
    for (const AnsiString& f : request.Files) files_->Add(f);
    if (fileName_.empty()) fileName_ = request.Files.front();
  }
  return true;
}

// ---- Colour dialog ----------------------------------------------------------

TColorDialog::TColorDialog(TComponent* owner) : TCommonDialog(owner), customColors_(new TStringList) {}

TColorDialog::~TColorDialog() { delete customColors_; }

bool TColorDialog::Execute() {
  COLORREF custom[16];
  for (COLORREF& c : custom) c = RGB(255, 255, 255);
  for (int i = 0; i < 16; ++i) {
    const AnsiString name = AnsiString("Color") + static_cast<char>('A' + i);
    const AnsiString value = customColors_->Values(name);
    if (value.empty()) continue;
    char* end = nullptr;
    const unsigned long v = std::strtoul(value.c_str(), &end, 16);
    // Only text that is hexadecimal to its end counts: "FF" is read as 255, while "12G" leaves the
    // slot white.
    if (end && *end == '\0') custom[i] = static_cast<COLORREF>(ColorToRGB(static_cast<TColor>(v)));
  }
  TCustomForm* active = Screen ? Screen->ActiveForm() : nullptr;
  HWND owner = active && active->HandleAllocated() ? active->Handle() : (Application ? Application->Handle() : nullptr);
  COLORREF color = ColorToRGB(color_);
  const auto& hook = Seams().ColorDialog ? Seams().ColorDialog : DefaultSeams().ColorDialog;
  DoShow();
  const bool ok = hook(owner, color, custom, options_);
  // Fires before the result is stored, so an OnClose handler still sees the previous colour.
  DoClose();
  if (!ok) return false;
  color_ = static_cast<TColor>(color);
  for (int i = 0; i < 16; ++i) {
    char text[16];
    // Padded to six digits in COLORREF order, red lowest: pure red is written as 0000FF. The names
    // run from ColorA to ColorP, as they are read above.
    std::snprintf(text, sizeof text, "%.6lX", static_cast<unsigned long>(custom[i]));
    customColors_->SetValue(AnsiString("Color") + static_cast<char>('A' + i), text);
  }
  return true;
}

}  // namespace kelnor
