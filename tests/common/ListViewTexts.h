// The text a list view's row gives in a column, asked of the window in
// UTF-16 as a screen reader or the list's own painting asks it: what the
// user sees, not what the program holds.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>

namespace kelnor::test {

inline std::wstring ListRowTextW(HWND list, int row, int column) {
  wchar_t buffer[520] = {};
  LVITEMW it{};
  it.iSubItem = column;
  it.pszText = buffer;
  it.cchTextMax = 520;
  const LRESULT n = SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&it));
  return std::wstring(buffer, static_cast<size_t>(n));
}

}  // namespace kelnor::test
