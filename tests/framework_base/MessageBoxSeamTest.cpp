// The default message box of the seam, shown for real: a message naming a
// file as a path text shows the name's own letters, not "<U+hex>".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "framework/base/Files.h"
#include "framework/base/Seams.h"

using namespace kelnor;

namespace {

struct TShownBox {
  HWND Box = nullptr;
  WideString Caption, Text;
};

BOOL CALLBACK CollectBoxStatic(HWND child, LPARAM data) {
  wchar_t cls[32] = {}, text[512] = {};
  GetClassNameW(child, cls, 32);
  GetWindowTextW(child, text, 512);
  auto* shown = reinterpret_cast<TShownBox*>(data);
  if (WideString(cls) == L"Static" && text[0]) shown->Text = text;
  return TRUE;
}

BOOL CALLBACK FindThreadBox(HWND w, LPARAM data) {
  wchar_t cls[32] = {};
  GetClassNameW(w, cls, 32);
  if (WideString(cls) != L"#32770" || !IsWindowVisible(w)) return TRUE;
  auto* shown = reinterpret_cast<TShownBox*>(data);
  shown->Box = w;
  return FALSE;
}

// Shows the box on a thread of its own, reads what it shows, and answers OK.
TShownBox ShowDefaultBox(const AnsiString& text, const AnsiString& caption, int& answer) {
  std::atomic<DWORD> thread{0};
  std::thread run([&] {
    thread = GetCurrentThreadId();
    answer = DefaultSeams().MessageBox(nullptr, text, caption, MB_OK);
  });
  TShownBox shown;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (thread) EnumThreadWindows(thread, FindThreadBox, reinterpret_cast<LPARAM>(&shown));
    if (shown.Box) {
      EnumChildWindows(shown.Box, CollectBoxStatic, reinterpret_cast<LPARAM>(&shown));
      if (!shown.Text.empty()) break;
    }
    Sleep(10);
  }
  if (shown.Box) {
    wchar_t title[256] = {};
    GetWindowTextW(shown.Box, title, 256);
    shown.Caption = title;
    PostMessageW(shown.Box, WM_COMMAND, IDOK, 0);
  } else {
    // No box to answer: the thread's own windows are closed so it ends.
    for (int i = 0; i < 100 && thread; ++i) PostThreadMessageW(thread, WM_QUIT, 0, 0);
  }
  run.join();
  return shown;
}

}  // namespace

TEST(MessageBoxSeam, TheDefaultBoxShowsTheLettersOfAPathText) {
  const WideString folder = L"C:\\\u0141\u00f3d\u017a \u0396\u03c9\u03ae";
  const AnsiString text = "Kan niet openen:\r\n" + PathTextOf(folder) + "\r\n\r\nReden: caf\xe9";
  ASSERT_NE(text.find("<U+0141>"), AnsiString::npos) << "the text names the folder as a path text";
  int answer = 0;
  const TShownBox shown = ShowDefaultBox(text, PathTextOf(L"Kelnor \u0396"), answer);
  ASSERT_NE(shown.Box, nullptr) << "no message box showed";
  EXPECT_EQ(shown.Text, L"Kan niet openen:\r\n" + folder + L"\r\n\r\nReden: caf\u00e9");
  EXPECT_EQ(shown.Caption, L"Kelnor \u0396");
  EXPECT_EQ(answer, IDOK);
}
