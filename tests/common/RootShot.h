// A picture of the whole test display as the X server holds it: the root
// window read by ImageMagick's import, which Wine starts like any Linux
// program. What the user would see, drag pictures and all; no window's own
// painting is asked for. Where the messages may be pumped, the picture is
// taken once the screen has settled.
#pragma once

#include <windows.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/RealInput.h"
#include "tests/common/TestDib.h"

namespace kelnor::test {

// The screen's pixels as the X server holds them, read again and again
// into buffers the caller keeps: from the file the test display keeps its
// frame buffer in (Xvfb -fbdir, named in KELNOR_SCREEN_FILE), else copied
// from the screen through GDI. The file is a plain read; a copy through
// GDI goes through the X server and Wine's conversion, several times the
// work for each look at the screen.
class TScreenReader {
 public:
  TScreenReader() {
    wchar_t unixPath[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"KELNOR_SCREEN_FILE", unixPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH || unixPath[0] != L'/') return;
    std::wstring file = L"Z:";  // Wine's Z: drive is the Linux root
    for (const wchar_t* c = unixPath; *c; ++c) file += *c == L'/' ? L'\\' : *c;
    file_ = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
  }
  ~TScreenReader() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  TScreenReader(const TScreenReader&) = delete;
  TScreenReader& operator=(const TScreenReader&) = delete;

  // Whether what Read gives is the frame buffer's file (its header too).
  bool FromFile() const { return file_ != INVALID_HANDLE_VALUE; }

  // The whole screen into pixels (its earlier content overwritten); false
  // when it cannot be read.
  bool Read(std::vector<uint8_t>& pixels) {
    if (file_ != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER size{}, zero{};
      if (GetFileSizeEx(file_, &size) && size.QuadPart >= 100 && size.QuadPart < (int64_t{1} << 30) &&
          SetFilePointerEx(file_, zero, nullptr, FILE_BEGIN)) {
        pixels.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        if (ReadFile(file_, pixels.data(), static_cast<DWORD>(pixels.size()), &got, nullptr) && got == pixels.size())
          return true;
      }
      CloseHandle(file_);
      file_ = INVALID_HANDLE_VALUE;
    }
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) return false;
    if (!dib_ || dib_->Width() != w || dib_->Height() != h) dib_ = std::make_unique<TestDib>(w, h);
    if (!dib_->Bits()) return false;
    HDC screen = GetDC(nullptr);
    BitBlt(dib_->Dc(), 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    const auto* p = reinterpret_cast<const uint8_t*>(dib_->Bits());
    pixels.assign(p, p + static_cast<size_t>(w) * h * 4);
    return true;
  }

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
  std::unique_ptr<TestDib> dib_;
};

// The buffers the screen is read into, kept for the program's life: a
// picture of the screen is some megabytes, and memory made anew for every
// look costs more than the look (every page faults in, and the C library
// zeroes it a byte at a time under Wine).
struct TScreenBuffers {
  std::vector<uint8_t> last, now, before;
};
inline TScreenBuffers& ScreenBuffers() {
  static TScreenBuffers buffers;
  return buffers;
}

// Pumps messages until the screen has shown the same picture for a
// quarter of a second, or twenty seconds have passed: a loaded machine can
// put a window's paint on the display a good while after the program drew
// it. A picture that only flips back to the one before the last change (a
// blinking caret) counts as settled. Where the screen was read from the
// frame buffer's file and settled is given, settled receives the file as
// it stood once settled.
inline void WaitForScreenToSettle(std::vector<uint8_t>* settled = nullptr) {
  TScreenReader screen;
  std::vector<uint8_t>& last = ScreenBuffers().last;
  std::vector<uint8_t>& now = ScreenBuffers().now;
  std::vector<uint8_t>& before = ScreenBuffers().before;
  bool seenBefore = false;  // before holds a picture of this wait
  if (!screen.Read(last)) return;
  DWORD since = ::GetTickCount();
  for (const DWORD start = since; ::GetTickCount() - start < 20000;) {
    for (int i = 0; i < 10; ++i) {
      kelnor::Application->ProcessMessages();
      Sleep(5);
    }
    if (!screen.Read(now)) return;
    if (now != last) {
      if (!seenBefore || now != before) since = ::GetTickCount();
      before.swap(last);
      last.swap(now);
      seenBefore = true;
    } else if (::GetTickCount() - since >= 250) {
      break;
    }
  }
  if (settled && screen.FromFile()) settled->swap(last);
}

// Writes the display's frame buffer as an 8-bit RGB PNG to path, from the
// file the test display's server keeps it in (Xvfb -fbdir; the test
// sessions name it in KELNOR_SCREEN_FILE): an xwd dump of a true-colour
// screen, 32 bits a pixel. The pixels as the X server holds them, as
// import reads them, without starting a program for every picture (import
// took more than half a second of processor time for each). False when
// there is no such file or it is of another kind.
inline std::vector<uint8_t> ReadFrameBufferFile() {
  std::vector<uint8_t> raw;
  wchar_t unixPath[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"KELNOR_SCREEN_FILE", unixPath, MAX_PATH);
  if (n == 0 || n >= MAX_PATH || unixPath[0] != L'/') return raw;
  std::wstring file = L"Z:";  // Wine's Z: drive is the Linux root
  for (const wchar_t* c = unixPath; *c; ++c) file += *c == L'/' ? L'\\' : *c;
  HANDLE h = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return raw;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && size.QuadPart >= 100 && size.QuadPart < (int64_t{1} << 30)) {
    raw.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(h, raw.data(), static_cast<DWORD>(raw.size()), &got, nullptr) || got != raw.size()) raw.clear();
  }
  CloseHandle(h);
  return raw;
}

// The frame buffer's file read once: the screen's size and its pixels, as
// the PNG written from it holds them.
class TFrameBuffer {
 public:
  // Reads the file; false when there is none or it is of another kind.
  bool Load() { return Take(ReadFrameBufferFile()); }
  // The file's bytes as read (taken over).
  bool Take(std::vector<uint8_t> file) {
    raw_.swap(file);
    w_ = h_ = 0;
    if (raw_.size() < 100) return false;
    auto be32 = [&](size_t at) {
      return uint32_t{raw_[at]} << 24 | uint32_t{raw_[at + 1]} << 16 | uint32_t{raw_[at + 2]} << 8 | raw_[at + 3];
    };
    const uint32_t header = be32(0), format = be32(8), w = be32(16), hgt = be32(20), order = be32(28),
                   bpp = be32(44), stride = be32(48), visual = be32(52), ncolors = be32(76);
    const uint32_t masks[3] = {be32(56), be32(60), be32(64)};
    // ZPixmap, 32 bits a pixel, true colour, each colour a byte of its own.
    if (format != 2 || bpp != 32 || visual != 4 || w == 0 || hgt == 0 || w > 16384 || hgt > 16384 ||
        stride < w * 4 || header < 100 || ncolors > 65536)
      return false;
    const uint64_t start = uint64_t{header} + uint64_t{ncolors} * 12;
    if (start + uint64_t{stride} * hgt > raw_.size()) return false;
    for (int c = 0; c < 3; ++c) {
      const int shift = masks[c] == 0xFF0000 ? 2 : masks[c] == 0xFF00 ? 1 : masks[c] == 0xFF ? 0 : -1;
      if (shift < 0) return false;
      place_[c] = order == 0 ? shift : 3 - shift;
    }
    start_ = static_cast<size_t>(start), stride_ = stride, w_ = int(w), h_ = int(hgt);
    return true;
  }
  bool Ok() const { return w_ > 0; }
  int Width() const { return w_; }
  int Height() const { return h_; }
  // The pixel at a screen point; black outside the screen.
  COLORREF Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    const uint8_t* px = raw_.data() + start_ + size_t(stride_) * y + size_t(x) * 4;
    return RGB(px[place_[0]], px[place_[1]], px[place_[2]]);
  }
  // Writes the pixels as an 8-bit RGB PNG to path.
  bool SavePng(const std::wstring& path) const {
    if (!Ok()) return false;
    // Rows with filter type 0 (none), then compressed for the IDAT chunk;
    // both buffers kept for the next picture (see TScreenBuffers).
    static std::vector<uint8_t> rows, packed;
    rows.resize(static_cast<size_t>(w_ * 3 + 1) * h_);
    uint8_t* out = rows.data();
    for (int y = 0; y < h_; ++y) {
      const uint8_t* px = raw_.data() + start_ + size_t(stride_) * y;
      *out++ = 0;
      for (int x = 0; x < w_; ++x, px += 4) {
        *out++ = px[place_[0]];
        *out++ = px[place_[1]];
        *out++ = px[place_[2]];
      }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
    if (packed.size() < packedSize) packed.resize(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), 1) != Z_OK) return false;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&png](const char* kind, const uint8_t* body, size_t len) {
      const size_t at = png.size();
      for (int i = 3; i >= 0; --i) png.push_back(static_cast<uint8_t>(len >> (8 * i)));
      png.insert(png.end(), kind, kind + 4);
      png.insert(png.end(), body, body + len);
      const uLong crc = crc32(0, png.data() + at + 4, static_cast<uInt>(len + 4));
      for (int i = 3; i >= 0; --i) png.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    };
    const uint32_t w = uint32_t(w_), hgt = uint32_t(h_);
    const uint8_t ihdr[13] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                              uint8_t(hgt >> 24), uint8_t(hgt >> 16), uint8_t(hgt >> 8), uint8_t(hgt),
                              8, 2, 0, 0, 0};
    chunk("IHDR", ihdr, sizeof ihdr);
    chunk("IDAT", packed.data(), packedSize);
    chunk("IEND", nullptr, 0);
    // Written under another name first, so the file is whole once it is there.
    const std::wstring part = path + L".part";
    HANDLE h = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool written = WriteFile(h, png.data(), static_cast<DWORD>(png.size()), &put, nullptr) && put == png.size();
    CloseHandle(h);
    if (!written || !MoveFileExW(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileW(part.c_str());
      return false;
    }
    return true;
  }

 private:
  std::vector<uint8_t> raw_;
  size_t start_ = 0;
  uint32_t stride_ = 0;
  int w_ = 0, h_ = 0;
  int place_[3] = {0, 1, 2};
};

inline bool SaveFrameBufferPng(const std::wstring& path) {
  TFrameBuffer screen;
  return screen.Load() && screen.SavePng(path);
}

// Saves the root window as a PNG in the working folder (the build folder
// of the test program) and gives back whether the picture arrived. The
// messages are pumped meanwhile, so the application goes on drawing;
// without pump (from inside a modal loop of the program, whose messages
// are the loop's to take) it only waits. Where the picture came from the
// frame buffer and shown is given, shown holds the pixels written.
inline bool SaveRootWindowPng(const char* name, bool pump = true, TFrameBuffer* shown = nullptr) {
  wchar_t dir[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, dir);
  if (n == 0 || n >= MAX_PATH || (dir[0] != L'Z' && dir[0] != L'z') || dir[1] != L':') return false;
  // Wine's Z: drive is the Linux root.
  std::wstring unixDir(dir + 2);
  for (wchar_t& c : unixDir)
    if (c == L'\\') c = L'/';
  const std::wstring target = unixDir + L"/" + std::wstring(name, name + strlen(name));
  const std::wstring winTarget = std::wstring(dir) + L"\\" + std::wstring(name, name + strlen(name));
  DeleteFileW(winTarget.c_str());
  // Where the messages are pumped, the screen has settled and the frame
  // buffer is read at once. Inside a program's modal loop the picture is
  // taken by import, as before: the time it takes to start has been the
  // grace those tests give an animation to end.
  if (pump) {
    std::vector<uint8_t> file;
    WaitForScreenToSettle(&file);
    TFrameBuffer settled;
    if ((file.empty() ? settled.Load() : settled.Take(std::move(file))) && settled.SavePng(winTarget)) {
      if (shown) *shown = std::move(settled);
      return true;
    }
  }
  // Without the frame buffer's file (a display of another kind): import.
  // Written under another name first, so the file is whole once it is there.
  std::wstring cmd = L"Z:\\bin\\sh -c \"import -window root '" + target + L".part.png' && mv '" + target +
                     L".part.png' '" + target + L"'\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  // A Linux program gives no process handle: its file says it is done.
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  auto arrived = [&] { return GetFileAttributesW(winTarget.c_str()) != INVALID_FILE_ATTRIBUTES; };
  if (!pump) {
    for (int i = 0; i < 6000 && !arrived(); ++i) Sleep(5);  // the same half minute and more
    return arrived();
  }
  for (int i = 0; i < 3; ++i)  // up to half a minute on a loaded machine
    if (PumpUntil(arrived)) return true;
  return false;
}

}  // namespace kelnor::test
