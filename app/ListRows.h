// The look of the owner-drawn file list rows the main window and the name
// finder share: striped rows in small Verdana, the selected row in blue.
#pragma once

#include <windows.h>

#include "framework/graphics/Graphics.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

// Paints row index of a list into rect of its canvas; odd rows get stripe.
inline void DrawStripedListRow(TCanvas* c, int index, RECT rect, TOwnerDrawState state, const AnsiString& text,
                               TColor stripe) {
  c->Brush()->SetColor(index % 2 ? stripe : clWhite);
  c->FillRect(rect);
  c->Font()->SetName("Verdana");
  c->Font()->SetSize(8);
  c->Font()->SetColor(clBlack);
  SetBkMode(c->Handle(), TRANSPARENT);
  c->TextOut(rect.left + 5, rect.top + 1, text);
  if (state & odSelected) {
    c->Brush()->SetColor(TColor(12355664));
    c->FillRect(rect);
    c->Font()->SetColor(clWhite);
    SetBkMode(c->Handle(), TRANSPARENT);
    c->TextOut(rect.left + 5, rect.top + 1, text);
  }
}

}  // namespace kelnor
