/*
 * Supplies the class implementation macros for the two dialog base classes.
 */
#include "support/SxBaseDlg.h"

namespace kelnor {

KELNOR_IMPLEMENT(TSxCommonDialog, TCommonDialog)
KELNOR_IMPLEMENT(TSxCommonDialogF, TSxCommonDialog)

}  // namespace kelnor
