#include "support/SxBaseDlg.h"

namespace kelnor {

KELNOR_IMPLEMENT_SIMPLE(TSxCommonDialog, TCommonDialog)
KELNOR_IMPLEMENT_SIMPLE(TSxCommonDialogF, TSxCommonDialog)

}  // namespace kelnor
