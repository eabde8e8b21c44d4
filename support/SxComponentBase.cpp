/*
 * Supplies the class macro's implementation part for the non-visual component base.
 */
#include "support/SxComponentBase.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxComponent, TComponent)

}  // namespace kelnor
