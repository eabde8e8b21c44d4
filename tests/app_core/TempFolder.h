// A fresh folder under the temporary folder, removed with its files at the
// end: the shared temp tree under the names other test folders use.
#pragma once

#include <string>

#include "tests/common/TempTree.h"

namespace kelnor_test {

class TempFolder {
 public:
  const std::string& Path() const { return tree_.Root(); }  // with trailing backslash
  std::string File(const std::string& name) const { return tree_.Root() + name; }

  static void WriteBytes(const std::string& file, const std::string& bytes) { kelnor::test::WriteBytes(file, bytes); }
  static std::string ReadBytes(const std::string& file) { return kelnor::test::ReadBytes(file); }

 private:
  kelnor::test::TempTree tree_{"kelnor_app_core_"};
};

}  // namespace kelnor_test
