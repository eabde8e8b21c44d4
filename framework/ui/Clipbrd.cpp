#include "framework/ui/Clipbrd.h"

#include <cstring>
#include <vector>

#include "framework/base/Guards.h"
#include "framework/base/Strings.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MetafileRecords.h"

namespace kelnor {

KELNOR_IMPLEMENT(TClipboard, TPersistent)

namespace {
TClipboard*& ClipboardPtr() {
  static TClipboard* c = nullptr;
  return c;
}
}  // namespace

TClipboard* Clipboard() {
  if (!ClipboardPtr()) ClipboardPtr() = new TClipboard();
  return ClipboardPtr();
}

TClipboard* SetClipboard(TClipboard* clipboard) {
  TClipboard* old = ClipboardPtr();
  ClipboardPtr() = clipboard;
  return old;
}

TClipboard::~TClipboard() {
  if (openCount_ > 0) CloseClipboard();
  if (window_) DestroyWindow(window_);
}

HWND TClipboard::Window() {
  if (!window_) {
    HINSTANCE inst = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    if (!GetClassInfoW(inst, L"KelnorClipboard", &wc)) {
      wc.lpfnWndProc = DefWindowProcW;
      wc.hInstance = inst;
      wc.lpszClassName = L"KelnorClipboard";
      RegisterClassW(&wc);
    }
    window_ = CreateWindowExW(0, L"KelnorClipboard", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, nullptr);
  }
  return window_;
}

void TClipboard::Open() {
  if (openCount_ == 0) {
    // Another program may hold the clipboard for a moment (clipboard
    // viewers and managers read it after every change, and a busy machine
    // can stretch that moment): wait up to five seconds.
    bool ok = false;
    for (int i = 0; i < 250 && !ok; ++i) {
      ok = OpenClipboard(Window()) != 0;
      if (!ok) Sleep(20);
    }
    if (!ok) throw Exception("Cannot open clipboard");
    emptied_ = false;
  }
  ++openCount_;
}

void TClipboard::Close() {
  if (openCount_ == 0) return;
  if (--openCount_ == 0) CloseClipboard();
}

void TClipboard::Clear() {
  Open();
  EmptyClipboard();
  emptied_ = true;
  Close();
}

void TClipboard::Adding() {
  if (openCount_ > 0 && !emptied_) {
    EmptyClipboard();
    emptied_ = true;
  }
}

bool TClipboard::HasFormat(UINT format) { return IsClipboardFormatAvailable(format) != 0; }

int TClipboard::FormatCount() { return CountClipboardFormats(); }

UINT TClipboard::Formats(int index) {
  Open();
  UINT f = 0;
  for (int i = 0; i <= index; ++i) {
    f = EnumClipboardFormats(f);
    if (f == 0) break;
  }
  Close();
  return f;
}

AnsiString TClipboard::AsText() {
  AnsiString result;
  Open();
  HANDLE h = GetClipboardData(CF_TEXT);
  if (h) {
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (p) {
      size_t n = strnlen(p, GlobalSize(h));
      result.assign(p, n);
      GlobalUnlock(h);
    }
  }
  Close();
  return result;
}

void TClipboard::SetTextBuf(const char* buffer) { SetAsText(buffer ? buffer : ""); }

void TClipboard::SetAsText(const AnsiString& text) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  if (!g) throw EOutOfMemory("Out of memory");
  char* p = static_cast<char*>(GlobalLock(g));
  std::memcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(g);
  Open();
  auto cleanup = ScopeExit([&] { Close(); });
  Adding();
  if (!SetClipboardData(CF_TEXT, g)) {
    GlobalFree(g);
    RaiseLastOSError();
  }
}

HANDLE TClipboard::GetAsHandle(UINT format) {
  Open();
  HANDLE h = GetClipboardData(format);
  Close();
  return h;
}

void TClipboard::SetAsHandle(UINT format, HANDLE value) {
  Open();
  auto cleanup = ScopeExit([&] { Close(); });
  Adding();
  if (!SetClipboardData(format, value)) RaiseLastOSError();
}

void TClipboard::Assign(TPersistent* source) {
  if (auto* pic = dynamic_cast<TPicture*>(source)) {
    if (pic->Graphic()) Assign(pic->Graphic());
    return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(source)) {
    // The clipboard gets a copy: the bitmap keeps its own handle.
    HANDLE copy = ::CopyImage(bmp->Handle(), IMAGE_BITMAP, 0, 0, 0);
    if (!copy) RaiseLastOSError();
    SetAsHandle(CF_BITMAP, copy);
    return;
  }
  if (auto* mf = dynamic_cast<TMetafile*>(source)) {
    HENHMETAFILE copy = CopyEnhMetaFileA(mf->Handle(), nullptr);
    if (!copy) RaiseLastOSError();
    SetAsHandle(CF_ENHMETAFILE, copy);
    return;
  }
  if (auto* g = dynamic_cast<TGraphic*>(source)) {
    TBitmap b;
    b.Assign(g);
    Assign(&b);
    return;
  }
  if (auto* s = dynamic_cast<TStrings*>(source)) {
    SetAsText(s->Text());
    return;
  }
  TPersistent::Assign(source);
}

void TClipboard::AssignTo(TPersistent* dest) {
  // A picture on the clipboard is a bitmap or a metafile (the system offers
  // an old-style metafile picture as an enhanced metafile as well).
  const bool metafileOnly = !HasFormat(CF_BITMAP) && HasFormat(CF_ENHMETAFILE);
  if (auto* mf = dynamic_cast<TMetafile*>(dest)) {
    Open();
    auto cleanup = ScopeExit([&] { Close(); });
    // The system makes an enhanced metafile of an old-style metafile
    // picture by playing its records: where the program that copied it put
    // the old style there (it comes first of the two), those records are
    // walked before the enhanced one is asked for. The enhanced one is
    // walked when the metafile takes it.
    UINT format = 0;
    while ((format = EnumClipboardFormats(format)) != 0 && format != CF_ENHMETAFILE && format != CF_METAFILEPICT) {
    }
    if (format == CF_METAFILEPICT) {
      HANDLE picture = GetClipboardData(CF_METAFILEPICT);
      const auto* mfp = picture ? static_cast<const METAFILEPICT*>(GlobalLock(picture)) : nullptr;
      if (!mfp) return;
      auto unlock = ScopeExit([&] { GlobalUnlock(picture); });
      std::vector<uint8_t> bits(GetMetaFileBitsEx(mfp->hMF, 0, nullptr));
      if (bits.empty() || GetMetaFileBitsEx(mfp->hMF, UINT(bits.size()), bits.data()) != bits.size())
        throw EInvalidGraphic("Metafile is not valid");
      WalkWinMetafile(bits.data(), bits.size());
    }
    HENHMETAFILE h = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
    if (h) {
      HENHMETAFILE copy = CopyEnhMetaFileA(h, nullptr);
      if (!copy) RaiseLastOSError();
      mf->SetHandle(copy);
    }
    return;
  }
  if (auto* bmp = dynamic_cast<TBitmap*>(dest)) {
    if (metafileOnly) {
      // The metafile drawn at its own size over white: a bitmap pasted from
      // a drawing shows the drawing.
      TMetafile mf;
      AssignTo(&mf);
      bmp->SetSize(mf.Width(), mf.Height());
      if (mf.Width() > 0 && mf.Height() > 0) {
        RECT r{0, 0, mf.Width(), mf.Height()};
        FillRect(bmp->Canvas()->Handle(), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        bmp->Canvas()->StretchDraw(r, &mf);
      }
      return;
    }
    HBITMAP h = static_cast<HBITMAP>(GetAsHandle(CF_BITMAP));
    if (h) bmp->SetHandle(static_cast<HBITMAP>(::CopyImage(h, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    return;
  }
  if (auto* pic = dynamic_cast<TPicture*>(dest)) {
    if (metafileOnly)
      AssignTo(pic->Metafile());
    else
      AssignTo(pic->Bitmap());
    return;
  }
  if (auto* s = dynamic_cast<TStrings*>(dest)) {
    s->SetText(AsText());
    return;
  }
  TPersistent::AssignTo(dest);
}

}  // namespace kelnor
