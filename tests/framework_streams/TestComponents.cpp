#include "TestComponents.h"

namespace kelnor::test {

KELNOR_IMPLEMENT_SIMPLE(TTestItem, TCollectionItem)
KELNOR_IMPLEMENT_SIMPLE(TTestThing, TComponent)
KELNOR_IMPLEMENT_SIMPLE(TFailingThing, TTestThing)

}  // namespace kelnor::test
