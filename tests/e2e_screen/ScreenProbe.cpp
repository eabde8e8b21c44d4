// A small Windows program the screen test runs next to Kelnor.exe. It tells
// the shell where Kelnor's windows are and what each window paints itself,
// so the shell can hold the X root window (what the user sees) against it.
//
//   kelnor_screen_probe windows            visible top-level windows
//   kelnor_screen_probe children HWND      visible windows inside HWND
//   kelnor_screen_probe print HWND FILE    the window's own painting as a BMP
//   kelnor_screen_probe focus              the windows with the focus and the capture
//   kelnor_screen_probe foreground         the window in the foreground (the active one
//                                          of the thread that takes the keys)
//   kelnor_screen_probe listbox HWND       the list box's top row, current row and row height
//   kelnor_screen_probe send HWND MSG W L  the answer to a message that carries no pointer
//                                          (numbers in decimal), such as a tab control's
//                                          current tab or a list box's selection
//   kelnor_screen_probe idle HWND          waits until HWND and its children have
//                                          painted what they owe and its thread
//                                          is back in its message loop
//   kelnor_screen_probe serve              reads such commands from its input, a
//                                          line each, and answers each followed
//                                          by a line "<end>"
//
// The test asks hundreds of questions in a run; one process that stays
// spares it a Windows process start for each (most of a second each on a
// busy machine).
//
// Lines are "hwnd class left top width height style text", screen coordinates,
// hwnd in hexadecimal; texts are written in UTF-8.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

void Describe(HWND wnd) {
  wchar_t cls[256] = {};
  GetClassNameW(wnd, cls, 256);
  // One word: a class name with blanks ("Shell Embedding") would run into
  // the numbers after it.
  for (wchar_t& c : cls)
    if (c == L' ') c = L'_';
  wchar_t text[512] = {};
  // A hung window must not stop the probe.
  DWORD_PTR got = 0;
  SendMessageTimeoutW(wnd, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, &got);
  RECT r{};
  GetWindowRect(wnd, &r);
  std::printf("%llx %s %ld %ld %ld %ld %lx %s\n", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(wnd)),
              Utf8(cls).c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top,
              static_cast<unsigned long>(GetWindowLongW(wnd, GWL_STYLE)), Utf8(text).c_str());
}

BOOL CALLBACK TopLevel(HWND wnd, LPARAM) {
  if (IsWindowVisible(wnd)) Describe(wnd);
  return TRUE;
}

BOOL CALLBACK Child(HWND wnd, LPARAM) {
  if (IsWindowVisible(wnd)) Describe(wnd);
  return TRUE;
}

HWND ParseHandle(const char* s) { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::strtoull(s, nullptr, 16))); }

bool WriteBmp(const char* file, int w, int h, const std::vector<unsigned char>& bits) {
  const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
  BITMAPFILEHEADER fh{};
  BITMAPINFOHEADER ih{};
  ih.biSize = sizeof ih;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = 24;
  ih.biCompression = BI_RGB;
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof ih;
  fh.bfSize = fh.bfOffBits + stride * static_cast<DWORD>(h);
  FILE* f = std::fopen(file, "wb");
  if (!f) return false;
  std::fwrite(&fh, sizeof fh, 1, f);
  std::fwrite(&ih, sizeof ih, 1, f);
  std::fwrite(bits.data(), 1, bits.size(), f);
  return std::fclose(f) == 0;
}

int Print(HWND wnd, const char* file) {
  RECT r{};
  if (!GetWindowRect(wnd, &r)) return 2;
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return 2;
  HDC screen = GetDC(nullptr);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* pixels = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  PrintWindow(wnd, mem, 0);
  GdiFlush();
  const size_t stride = static_cast<size_t>((w * 3 + 3) & ~3);
  std::vector<unsigned char> bits(static_cast<const unsigned char*>(pixels),
                                  static_cast<const unsigned char*>(pixels) + stride * static_cast<size_t>(h));
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  ReleaseDC(nullptr, screen);
  return WriteBmp(file, w, h, bits) ? 0 : 3;
}

BOOL CALLBACK CountOwed(HWND wnd, LPARAM owed) {
  // Only reads the update region: without the erase flag this sends the
  // window nothing.
  if (IsWindowVisible(wnd) && GetUpdateRect(wnd, nullptr, FALSE)) ++*reinterpret_cast<int*>(owed);
  return TRUE;
}

// A busy machine can hold Kelnor's paints back for seconds; the screen is
// judged once they are done, not after a fixed time. Painting is the
// thread's last work before it waits for messages, which is when the
// picture reaches the X screen: a message sent after the paints returns
// from there. Gives up after a minute and says how many windows still owe.
int Idle(HWND top) {
  int owed = 0;
  for (int i = 0; i < 1200; ++i) {
    owed = 0;
    CountOwed(top, reinterpret_cast<LPARAM>(&owed));
    EnumChildWindows(top, CountOwed, reinterpret_cast<LPARAM>(&owed));
    if (owed == 0) break;
    Sleep(50);
  }
  DWORD_PTR got = 0;
  SendMessageTimeoutW(top, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &got);
  std::printf(owed ? "owed %d\n" : "idle\n", owed);
  return 0;
}

int Run(const std::vector<std::string>& a) {
  const size_t n = a.size();
  if (n >= 1 && a[0] == "windows") {
    EnumWindows(TopLevel, 0);
    return 0;
  }
  if (n >= 2 && a[0] == "children") {
    EnumChildWindows(ParseHandle(a[1].c_str()), Child, 0);
    return 0;
  }
  if (n >= 3 && a[0] == "print") return Print(ParseHandle(a[1].c_str()), a[2].c_str());
  if (n >= 2 && a[0] == "redraw") {
    RedrawWindow(ParseHandle(a[1].c_str()), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return 0;
  }
  if (n >= 2 && a[0] == "idle") return Idle(ParseHandle(a[1].c_str()));
  if (n >= 2 && a[0] == "listbox") {
    // The list box's first shown row, its current row and its row height.
    HWND box = ParseHandle(a[1].c_str());
    DWORD_PTR top = 0, caret = 0, height = 0;
    SendMessageTimeoutW(box, LB_GETTOPINDEX, 0, 0, SMTO_ABORTIFHUNG, 2000, &top);
    SendMessageTimeoutW(box, LB_GETCARETINDEX, 0, 0, SMTO_ABORTIFHUNG, 2000, &caret);
    SendMessageTimeoutW(box, LB_GETITEMHEIGHT, 0, 0, SMTO_ABORTIFHUNG, 2000, &height);
    std::printf("%ld %ld %ld\n", static_cast<long>(top), static_cast<long>(caret), static_cast<long>(height));
    return 0;
  }
  if (n >= 5 && a[0] == "send") {
    // Only messages whose parameters are plain numbers: a pointer into the
    // probe would mean nothing to Kelnor's process.
    DWORD_PTR answer = 0;
    const UINT msg = static_cast<UINT>(std::strtoul(a[2].c_str(), nullptr, 10));
    const WPARAM w = static_cast<WPARAM>(std::strtoll(a[3].c_str(), nullptr, 10));
    const LPARAM l = static_cast<LPARAM>(std::strtoll(a[4].c_str(), nullptr, 10));
    const LRESULT ok = SendMessageTimeoutW(ParseHandle(a[1].c_str()), msg, w, l, SMTO_ABORTIFHUNG, 5000, &answer);
    if (ok) std::printf("%lld\n", static_cast<long long>(static_cast<LRESULT>(answer)));
    return 0;
  }
  if (n >= 1 && a[0] == "foreground") {
    if (HWND w = GetForegroundWindow()) Describe(w);
    return 0;
  }
  if (n >= 1 && a[0] == "focus") {
    GUITHREADINFO gi{};
    gi.cbSize = sizeof gi;
    if (GetGUIThreadInfo(0, &gi) && gi.hwndFocus) Describe(gi.hwndFocus);
    if (gi.hwndCapture) {
      std::printf("capture: ");
      Describe(gi.hwndCapture);
    }
    return 0;
  }
  std::fprintf(stderr, "usage: kelnor_screen_probe windows | children HWND | print HWND FILE | focus | foreground | idle HWND | listbox HWND | "
               "send HWND MSG W L | serve\n");
  return 1;
}

// Commands from the input until it ends. A file name for "print" holds no
// spaces (the test's own folders).
int Serve() {
  char line[4096];
  while (std::fgets(line, sizeof line, stdin)) {
    std::vector<std::string> words;
    for (const char* p = std::strtok(line, " \t\r\n"); p; p = std::strtok(nullptr, " \t\r\n")) words.emplace_back(p);
    if (!words.empty()) Run(words);
    std::printf("<end>\n");
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "serve") return Serve();
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
