/*
 * Supplies the class registration that the ELibraryError exception type needs.
 */
#include "support/LibraryError.h"

namespace kelnor {

KELNOR_IMPLEMENT(ELibraryError, Exception)

}  // namespace kelnor
