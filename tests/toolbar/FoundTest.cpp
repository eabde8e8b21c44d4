// The tests' guard between a look-up and its use: what was found passes
// through; nothing found fails the test at the caller's line, naming what
// was looked for, and ends it before anything uses the null pointer.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/common/Found.h"

using kelnor::test::Found;
using kelnor::test::TLookUpFailed;

TEST(FoundTest, ALookUpThatFindsNothingFailsTheTestAtItsLineAndGoesNoFurther) {
  int value = 7;
  EXPECT_EQ(Found(&value, "the value"), &value);

  testing::TestPartResultArray failures;
  bool wentOn = false, ended = false;
  int line = 0;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    try {
      int* none = nullptr;
      line = __LINE__ + 1;
      *Found(none, "the viewer of Open") = 1;
      wentOn = true;
    } catch (const TLookUpFailed&) {
      ended = true;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_FALSE(wentOn);
  ASSERT_EQ(failures.size(), 1);
  const testing::TestPartResult& failure = failures.GetTestPartResult(0);
  EXPECT_TRUE(failure.nonfatally_failed());
  EXPECT_NE(std::string(failure.message()).find("looked for the viewer of Open and found nothing"), std::string::npos)
      << failure.message();
  ASSERT_NE(failure.file_name(), nullptr);
  EXPECT_NE(std::string(failure.file_name()).find("FoundTest.cpp"), std::string::npos) << failure.file_name();
  EXPECT_EQ(failure.line_number(), line);
}
