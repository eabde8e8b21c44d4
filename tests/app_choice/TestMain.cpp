// Starts the units once, in the program's own order, before any window.
#include <gtest/gtest.h>

#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"
#include "imaging/ImagingUnits.h"
#include "imaging/PngImage.h"
#include "support/SupportStartup.h"
#include "unicode/UniSystem.h"

namespace {
class ProgramUnits : public ::testing::Environment {
 public:
  void SetUp() override {
    kelnor::RegisterUnicodeUnits();
    kelnor::RegisterImagingUnits();
    kelnor::RegisterPngUnit();
    kelnor::RegisterSupportUnits();
    kelnor::RegisterFormsUnit();
    kelnor::StartUnits();
  }
  void TearDown() override { kelnor::StopUnits(); }
};
// Initializing this namespace-scope constant registers the environment before main begins, ahead
// of the test run. Googletest takes ownership of the object and deletes it itself, so no code here
// may delete it through gUnits.
const auto* const gUnits = ::testing::AddGlobalTestEnvironment(new ProgramUnits);
}  // namespace
