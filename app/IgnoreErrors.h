// Runs a step whose failure the user is not told of, and drops any error
// it raises. Each caller says in a line why the failure may pass unheard;
// anything else lets its errors reach the message loop, which shows them.
#pragma once

#include <utility>

namespace kelnor {

template <class F>
void IgnoreErrors(F&& step) noexcept {
  try {
    std::forward<F>(step)();
  } catch (...) {
  }
}

}  // namespace kelnor
