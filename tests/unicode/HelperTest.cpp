// Companion helpers: found by their component, and freed with it.
#include <gtest/gtest.h>

#include "unicode/UniClasses.h"
#include "unicode/UniSysUtils.h"

using namespace kelnor;

// A helper enters the table when it is constructed, and deleting its component frees it and
// removes its entry, so the test deletes only the components.
TEST(WideComponentHelpers, FoundByComponentAndFreedWithIt) {
  TWideComponentHelperTable table;
  auto* a = new TComponent(nullptr);
  auto* b = new TComponent(nullptr);
  auto* ha = new TWideComponentHelper(a, &table);
  new TWideComponentHelper(b, &table);
  EXPECT_EQ(table.Find(a), ha);
  EXPECT_EQ(table.Count(), 2);
  // The refused duplicate leaves the first helper in place.
  EXPECT_THROW(new TWideComponentHelper(a, &table), EUniInternalError);
  delete a;
  EXPECT_EQ(table.Find(a), nullptr);
  EXPECT_EQ(table.Count(), 1);
  delete b;
  EXPECT_EQ(table.Count(), 0);
  EXPECT_THROW(TWideComponentHelper(nullptr), EUniInternalError);
}
