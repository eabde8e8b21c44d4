// The look of the owner-drawn file list rows the main window and the name
// finder share: striped rows in small Verdana, the selected row in blue.
#pragma once

#include <windows.h>
#include <usp10.h>

#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

// A line of a row's text in the canvas's font, as DrawText draws it (one
// line; DT_VCENTER and DT_NOCLIP as there). GDI under Wine draws a
// character beyond the basic plane ("\U0001F600") as its two halves, each
// a box: a text that holds one is laid out by Uniscribe, which takes the
// pair as the one character it is (its glyph, or one box where no font
// has it).
inline void DrawRowText(TCanvas* c, const WideString& text, RECT rect, UINT flags) {
  bool pair = false;
  for (size_t i = 0; i + 1 < text.size() && !pair; ++i)
    pair = IS_HIGH_SURROGATE(text[i]) && IS_LOW_SURROGATE(text[i + 1]);
  SCRIPT_STRING_ANALYSIS ssa = nullptr;
  const int n = static_cast<int>(text.size());
  if (pair) {
    c->TextExtent(AnsiString());  // the canvas's font in its device context
    if (FAILED(ScriptStringAnalyse(c->Handle(), text.c_str(), n, n * 3 / 2 + 16, -1, SSA_GLYPHS | SSA_FALLBACK, 0,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, &ssa)))
      ssa = nullptr;
  }
  if (!ssa) {
    c->DrawText(text, rect, flags);
    return;
  }
  const SIZE* size = ScriptString_pSize(ssa);
  const int y = (flags & DT_VCENTER) && size ? rect.top + (rect.bottom - rect.top - size->cy) / 2 : rect.top;
  ScriptStringOut(ssa, rect.left, y, (flags & DT_NOCLIP) ? 0 : ETO_CLIPPED, &rect, 0, 0, FALSE);
  ScriptStringFree(&ssa);
}

// Paints row index of a list into rect of its canvas; odd rows get stripe.
// A path text naming a file outside the code page shows the name's own
// characters.
inline void DrawStripedListRow(TCanvas* c, int index, RECT rect, TOwnerDrawState state, const AnsiString& text,
                               TColor stripe) {
  const bool wide = HoldsWideName(text);
  auto write = [&] {
    SetBkMode(c->Handle(), TRANSPARENT);
    if (!wide) {
      c->TextOut(rect.left + 5, rect.top + 1, text);
      return;
    }
    RECT at{rect.left + 5, rect.top + 1, rect.right, rect.bottom};
    DrawRowText(c, WidePathOf(text), at, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
  };
  c->Brush()->SetColor(index % 2 ? stripe : clWhite);
  c->FillRect(rect);
  c->Font()->SetName("Verdana");
  c->Font()->SetSize(8);
  c->Font()->SetColor(clBlack);
  write();
  if (state & odSelected) {
    c->Brush()->SetColor(TColor(12355664));
    c->FillRect(rect);
    c->Font()->SetColor(clWhite);
    write();
  }
}

}  // namespace kelnor
