// The look of the owner-drawn file list rows the main window and the name
// finder share: striped rows in small Verdana, the selected row in blue.
#pragma once

#include <windows.h>

#include "framework/base/Files.h"
#include "framework/graphics/Graphics.h"
#include "framework/ui/StdCtrls.h"

namespace kelnor {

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
    c->DrawText(WidePathOf(text), at, DT_NOPREFIX | DT_SINGLELINE | DT_NOCLIP);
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
