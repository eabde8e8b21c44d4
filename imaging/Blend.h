// Colour blending and merging, colour arithmetic and the bilinear
// interpolators. The routines that have faster forms are reached through
// routine variables set once at start-up; callers never pick a form.
#pragma once

#include <cstdint>

#include "imaging/LowLevel.h"

namespace kelnor {

enum TCombineMode { cmBlend, cmMerge };

// Function types of the blend tables.
using TCombineReg = TColor32 (*)(TColor32 x, TColor32 y, TColor32 w);
using TCombineMem = void (*)(TColor32 f, TColor32& b, TColor32 w);
using TCombineLine = void (*)(const TColor32* src, TColor32* dst, int count, TColor32 w);
using TBlendReg = TColor32 (*)(TColor32 f, TColor32 b);
using TBlendMem = void (*)(TColor32 f, TColor32& b);
using TBlendRegEx = TColor32 (*)(TColor32 f, TColor32 b, TColor32 m);
using TBlendMemEx = void (*)(TColor32 f, TColor32& b, TColor32 m);
using TBlendLine = void (*)(const TColor32* src, TColor32* dst, int count);
using TBlendLineEx = void (*)(const TColor32* src, TColor32* dst, int count, TColor32 m);

// ---- Blending (routine variables) --------------------------------------------
// W = 0 gives y, W = 255 gives x, else per channel (alpha included)
// (x*W + 128) shr 8 + (y*(255-W) + 128) shr 8.
extern TCombineReg CombineReg;
extern TCombineMem CombineMem;
extern TCombineLine CombineLine;
// Foreground over background by the foreground's alpha.
extern TBlendReg BlendReg;
extern TBlendMem BlendMem;
extern TBlendRegEx BlendRegEx;  // with master alpha m
extern TBlendMemEx BlendMemEx;
extern TBlendLine BlendLine;
extern TBlendLineEx BlendLineEx;

// Compositing onto a background that may itself be transparent (one form).
TColor32 MergeReg(TColor32 f, TColor32 b);
void MergeMem(TColor32 f, TColor32& b);
TColor32 MergeRegEx(TColor32 f, TColor32 b, TColor32 m);
void MergeMemEx(TColor32 f, TColor32& b, TColor32 m);
void MergeLine(const TColor32* src, TColor32* dst, int count);
void MergeLineEx(const TColor32* src, TColor32* dst, int count, TColor32 m);

// Blend tables indexed by TCombineMode.
extern TBlendReg BLEND_REG[2];
extern TBlendMem BLEND_MEM[2];
extern TBlendRegEx BLEND_REG_EX[2];
extern TBlendMemEx BLEND_MEM_EX[2];
extern TBlendLine BLEND_LINE[2];
extern TBlendLineEx BLEND_LINE_EX[2];

// ---- Colour arithmetic (per channel, alpha included) --------------------------
using TColorOp = TColor32 (*)(TColor32 a, TColor32 b);
extern TColorOp ColorAdd;         // min(a + b, 255)
extern TColorOp ColorSub;         // max(a - b, 0)
TColor32 ColorDiv(TColor32 a, TColor32 b);  // 255 where a is 0, else min(b*256 div a, 255)
extern TColorOp ColorModulate;    // (a*b) shr 8
extern TColorOp ColorMax;
extern TColorOp ColorMin;
extern TColorOp ColorDifference;  // abs(a - b)
extern TColorOp ColorAverage;     // (a + b) shr 1
extern TColorOp ColorExclusion;   // a + b - (a*b) shr 7
extern TColor32 (*ColorScale)(TColor32 c, TColor32 w);  // min((c*w) shr 8, 255)

// ---- Interpolators -------------------------------------------------------------
// 24.8 form: p1 points at the top-left pixel, p2 at the bottom-left; wx
// weights the left column, wy the top row; weights above 255 count as 255.
extern TColor32 (*Interpolator)(uint32_t wx, uint32_t wy, const TColor32* p1, const TColor32* p2);
// 16.16 form: the weights are the upper 16 bits of wx and wy, limited to 255.
extern TColor32 (*Interpolator16)(uint32_t wx, uint32_t wy, const TColor32* p1, const TColor32* p2);
// Average of a width x height block; rowStride is the distance between rows
// in bytes.
extern TColor32 (*BlockAverage)(int width, int height, const TColor32* src, int rowStride);

// ---- Tables --------------------------------------------------------------------
// Product table: [j][i] = Round(i*j/255). Quotient table: [j][i] =
// Round(i*255/j) kept to 8 bits, 0 for j = 0.
using TByteTable = uint8_t[256][256];
const TByteTable& ProductTable();
const TByteTable& QuotientTable();
// Entry i = Round(255 * (i/255)^gamma); 0.7 at start-up.
extern uint8_t GAMMA_TABLE[256];
void SetGamma(double gamma = 0.7);

// Start-up: builds the tables and chooses the routine forms.
void BlendStartup();
void BlendShutdown();

}  // namespace kelnor
