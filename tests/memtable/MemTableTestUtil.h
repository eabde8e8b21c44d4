// Helpers shared by the memory-table tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "memtable/mdMemTable.h"

namespace kelnor::test {

template <class F>
AnsiString ErrorOf(F f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// A stored value: the null flag 2 followed by the native bytes.
template <class T>
std::vector<uint8_t> Encoded(T v) {
  std::vector<uint8_t> b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));
  return b;
}

inline std::vector<uint8_t> EncodedText(const char* s) { return std::vector<uint8_t>(s, s + std::strlen(s) + 1); }

inline std::vector<uint8_t> EncodedWide(const wchar_t* s) {
  uint32_t bytes = static_cast<uint32_t>(std::wcslen(s) * 2);
  std::vector<uint8_t> b(4 + bytes);
  std::memcpy(b.data(), &bytes, 4);
  std::memcpy(b.data() + 4, s, bytes);
  return b;
}

}  // namespace kelnor::test
