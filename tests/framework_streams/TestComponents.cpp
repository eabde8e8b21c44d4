/*
 * Holds the one out-of-class definition that each streamable test class needs, naming it with its
 * direct base.
 */
#include "TestComponents.h"

namespace kelnor::test {

KELNOR_IMPLEMENT(TTestItem, TCollectionItem)
KELNOR_IMPLEMENT(TTestThing, TComponent)
KELNOR_IMPLEMENT(TFailingThing, TTestThing)

}  // namespace kelnor::test
