// Routines on PNG images used by the PNG image list: making a picture
// half transparent or grey, drawing with those options, and turning
// bitmaps, icons and image-list entries into PNG images with alpha.
#pragma once

#include "framework/graphics/Graphics.h"
#include "framework/ui/ImgList.h"
#include "imaging/PngImage.h"

namespace kelnor {

enum TPngOption : unsigned { pngBlendOnDisabled = 1, pngGrayscaleOnDisabled = 2 };
// A set of TPngOption bits.
using TPngOptions = unsigned;

// Scales every alpha value by (amount + 1) / 256 (grey, palette and RGB
// images get an alpha channel first); the single transparent colour, when
// the image has one, becomes fully transparent.
void BlendPng(TPNGObject* png, uint8_t amount);
// Mixes every colour with its grey level; 255 gives pure grey.
void GreyPng(TPNGObject* png, uint8_t amount);
// Draws the image as it is (no options) or blended and/or greyed.
void DrawPngWithOptions(TPNGObject* png, TCanvas* canvas, const RECT& rect, TPngOptions options);
// dest becomes a copy of a PNG, or the picture of a bitmap or icon with
// its transparency as alpha; other graphics give a blank image.
void GraphicToPng(TGraphic* graphic, TPNGObject* dest);
// dest becomes the colour bitmap with each alpha the red part of the
// mask's pixel (255 minus it when invert is set; 255 without a mask).
void BitmapAndMaskToPng(TBitmap* image, TBitmap* mask, TPNGObject* dest, bool invert);
// dest becomes the bitmap with alpha 0 where the pixel equals keyColor.
void BitmapWithKeyColourToPng(TBitmap* image, TColor keyColor, TPNGObject* dest);
// dest becomes entry index of an image list (a PNG list's own image, or
// any list's icon with its mask as alpha).
void PngFromImageList(TPNGObject* dest, TCustomImageList* list, int index);
// An icon of the image's size for the system image list; the caller
// destroys it. With common controls of version 6 or later the alpha icon,
// else the masked icon over the background.
HICON PngToIcon(TPNGObject* png, TColor background);
// An icon whose colours carry the image's alpha; its mask is black.
HICON PngToAlphaIcon(TPNGObject* png);
// An icon of the image drawn over the background colour, without alpha,
// whose mask is white where the image is fully transparent.
HICON PngToMaskedIcon(TPNGObject* png, TColor background);
// True when the common controls in use are of version 6 or later.
bool CommonControlsHaveAlpha();
bool IsXpOrLater();

// a / 256 × (amount + 1), rounded to the nearest integer, halves to even.
uint8_t ScaleAlpha(int a, int amount);

}  // namespace kelnor
