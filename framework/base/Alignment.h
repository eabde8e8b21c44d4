// Text alignment, shared by controls and data fields (a field's alignment
// is the one its column shows in a control).
#pragma once

namespace kelnor {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

}  // namespace kelnor
