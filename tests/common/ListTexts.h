// A string list's texts as a vector, so a test can compare a whole list in
// one assertion and see every difference in its message.
#pragma once

#include <vector>

#include "framework/base/Strings.h"

namespace kelnor::test {

inline std::vector<AnsiString> ListTexts(const TStrings& list) {
  std::vector<AnsiString> texts;
  texts.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) texts.push_back(list.Get(i));
  return texts;
}

}  // namespace kelnor::test
