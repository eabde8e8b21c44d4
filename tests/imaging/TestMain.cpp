// Starts the imaging units once for the whole test program, as the program
// itself does at start-up.
#include <gtest/gtest.h>

#include "framework/base/Startup.h"
#include "framework/graphics/Graphics.h"
#include "imaging/ImagingUnits.h"

namespace {
class ImagingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kelnor::RegisterImagingUnits();
    kelnor::StartUnits();
    if (!kelnor::TPicture::FileFormatClass("bmp"))
      kelnor::TPicture::RegisterFileFormat("bmp", "Bitmaps", kelnor::TBitmap::StaticClass());
  }
  void TearDown() override { kelnor::StopUnits(); }
};
const auto* const gEnvironment = ::testing::AddGlobalTestEnvironment(new ImagingEnvironment);
}  // namespace
