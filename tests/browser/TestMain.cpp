// Starts the browser unit and the application objects once, as the program
// does at start-up.
#include <gtest/gtest.h>

#include "browser/WebHost.h"
#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"

namespace {
class BrowserEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kelnor::RegisterWebHostUnit();
    kelnor::StartUnits();
    kelnor::InitForms();
    kelnor::Application->Initialize();
  }
  void TearDown() override { kelnor::StopUnits(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new BrowserEnvironment);
}  // namespace
