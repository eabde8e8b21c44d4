#include "skin/controls/SkinBoxCtrls.h"
