// The result of a look-up that a test goes on to use in the same
// expression, where an ASSERT cannot stand (inside a larger expression, or
// in a helper that returns a value):
//
//   const RECT r = Found(bar->View()->Find(item), "the viewer of Open")->Bounds;
//
// When the look-up finds nothing the test fails at the caller's line,
// naming what it looked for, and ends there: Found throws, GoogleTest
// reports the exception as the end of the test and goes on with the next
// one, and nothing dereferences the null pointer and takes the whole
// program down. Call it from the test's own code only, never from a handler
// that Windows calls (an exception must not leave a window procedure).
#pragma once

#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>
#include <string>

namespace kelnor::test {

// What Found throws: the test has already failed when it is thrown.
class TLookUpFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <class T>
T* Found(T* found, const std::string& what, std::source_location at = std::source_location::current()) {
  if (!found) {
    ADD_FAILURE_AT(at.file_name(), static_cast<int>(at.line())) << "looked for " << what << " and found nothing";
    throw TLookUpFailed("the test cannot go on without " + what);
  }
  return found;
}

}  // namespace kelnor::test
