// Starts the imaging and support units and the application objects once,
// as the program does at start-up.
#include <gtest/gtest.h>

#include "framework/base/Startup.h"
#include "framework/ui/Forms.h"
#include "imaging/ImagingUnits.h"
#include "imaging/PngImage.h"
#include "support/StrMan.h"

namespace {
class PreviewEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kelnor::RegisterImagingUnits();
    kelnor::RegisterPngUnit();
    kelnor::RegisterStrManUnit();
    kelnor::StartUnits();
    kelnor::InitForms();
    kelnor::Application->Initialize();
  }
  void TearDown() override { kelnor::StopUnits(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new PreviewEnvironment);
}  // namespace
