// What the imaging units' start-up leaves registered for the rest of the
// program.
#include <gtest/gtest.h>

#include "framework/base/Object.h"
#include "imaging/PngImageList.h"

using namespace kelnor;

// A stored form names its icon list by class; reading it finds the class.
TEST(ImagingUnits, ThePngImageListIsRegisteredForStoredForms) {
  EXPECT_EQ(FindClass("TPngImageList"), TPngImageList::StaticClass());
}
