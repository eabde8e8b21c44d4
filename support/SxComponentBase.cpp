#include "support/SxComponentBase.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSxComponent, TComponent)

}  // namespace kelnor
