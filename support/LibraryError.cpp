#include "support/LibraryError.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(ELibraryError, Exception)

}  // namespace kelnor
