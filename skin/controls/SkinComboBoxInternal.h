// What the combo box's units share: item text with images and tab stops,
// and the small picture buffers the engine composes in.
#pragma once

#include <memory>

#include "skin/controls/SkinComboBox.h"
#include "skin/controls/SkinListBox.h"

namespace kelnor::combo_detail {

DWORD ClockTicks();
using skin_look::NewPicture;
// Image (imageIndex when 0 or more, else index) and text of an item in text;
// the text moves right of the image slot whenever there are images.
void DrawItemImageAndText(TCanvas* canvas, const WideString& text, int index, RECT textRect, TCustomImageList* images,
                          int imageIndex, TStrings* tabWidths);
// The picture source of the fill and frame of the default-look states.
void FillStateRect(TCanvas* c, const RECT& r, TColor frame, TColor fill, bool withFrame = true);

}  // namespace kelnor::combo_detail
