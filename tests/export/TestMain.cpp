// Starts the units and the application objects once for the whole test
// program, as the program itself does at start-up.
#include <gtest/gtest.h>

#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"

namespace {
class ExportEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kelnor::StartUnits();
    kelnor::InitForms();
    kelnor::Application->Initialize();
  }
  void TearDown() override { kelnor::StopUnits(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ExportEnvironment);
}  // namespace
