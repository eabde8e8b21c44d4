// The error class of the library's controls and dialogs.
#pragma once

#include "framework/base/Exception.h"

namespace kelnor {

KELNOR_EXCEPTION(ELibraryError, Exception)

}  // namespace kelnor
