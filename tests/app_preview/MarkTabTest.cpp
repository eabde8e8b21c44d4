// The sweep of marks before tabs in the text preview (texts made by
// make_mark_tab_texts.py before the program runs): a letter of every
// script with every mark, followed by a tab, a blank or a line end, eight
// times a line with a Hebrew word in front, in the memo wrapped. Under
// Wine the edit control's layout of a mark followed by a tab wrote outside
// its heap blocks (pointed Hebrew and a tab ended the program later): the
// process's heap must stay sound after every text (the heap entry runs
// this under Wine's heap check, which reports every fault), and the memo
// shows every letter of the file, a zero-width space before each tab that
// follows a mark. KELNOR_MARK_TAB_SWEEP=1 when the texts are made gives
// the long pass (every script's letter with every mark).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PreviewFixture.h"
#include "tests/common/RealInput.h"

using namespace kelnor;

namespace kelnor_test {
namespace {

using kelnor::test::PumpInput;
using kelnor::test::ShowInFront;

const std::string kMarkTabFolder = "mark-tabs\\";

std::vector<std::string> MarkTabTexts() {
  std::vector<std::string> names;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((kMarkTabFolder + "*.txt").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  do names.push_back(fd.cFileName);
  while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring FileTextWithoutMark(const std::string& path) {
  std::string bytes;
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return L"";
  bytes.resize(GetFileSize(f, nullptr));
  DWORD got = 0;
  ReadFile(f, bytes.data(), DWORD(bytes.size()), &got, nullptr);
  CloseHandle(f);
  if (bytes.size() < 2) return L"";
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
}

// Run by the heap entry alone (its texts take a minute or two to lay out).
TEST_F(PreviewTest, MarksBeforeTabsLeaveTheHeapSound) {
  if (GetEnvironmentVariableA("KELNOR_HEAP_CHECK", nullptr, 0) == 0) GTEST_SKIP() << "only under the heap check";
  const std::vector<std::string> texts = MarkTabTexts();
  ASSERT_GE(texts.size(), 40u) << "the fixture script made no texts";
  ShowInFront(Form.get());
  Pane->cbWordWrap()->SetChecked(true);
  Pane->ApplyWordWrap();
  for (const std::string& name : texts) {
    SCOPED_TRACE(name);
    const std::string path = kMarkTabFolder + name;
    const bool cut = LoadPreviewText(path, Pane->Memo(), PreviewMaxTextBytes) != TTextCut::None;
    RedrawWindow(Pane->Memo()->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpInput();
    ASSERT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << "the heap is damaged";
    const std::wstring shown = Pane->Memo()->WideText();
    // The window holds what the memo does, and neither holds anything the
    // file does not.
    const HWND memo = Pane->Memo()->Handle();
    std::wstring window(size_t(GetWindowTextLengthW(memo)) + 1, L'\0');
    window.resize(size_t(GetWindowTextW(memo, window.data(), int(window.size()))));
    EXPECT_TRUE(shown == window) << "the window's text differs";
    EXPECT_EQ(shown.find(L'\u200B'), std::wstring::npos) << "a character was added";
    const std::wstring file = FileTextWithoutMark(path);
    if (!cut) {
      EXPECT_TRUE(shown == file) << "letters changed";
    } else {
      EXPECT_TRUE(file.compare(0, shown.size(), shown) == 0) << "not the file's own beginning";
    }
  }
  Pane->Memo()->SetText(WideString());
  EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr));
}

}  // namespace
}  // namespace kelnor_test
