// The active tab of a tab row on the screen under themes: beside an
// unchecked neighbour the selected tab runs on 2 pixels over it, and as the
// first tab 2 pixels to the left of its place, where the row keeps room for
// them; those pixels must show the theme's selected tab item (its left
// edge line too) as the theme draws it.
#pragma once

#include <windows.h>

#include <string>

#include "skinned_toolbar/SbTabs.h"
#include "tests/common/RootPicture.h"
#include "tests/skinned_toolbar/ThemePicture.h"

namespace kelnor::test {

struct TTabEdgeCheck {
  int Strips = 0;    // neighbours (or the first tab's left edge) whose strip was judged
  int Compared = 0;  // pixels the theme's tab covers in them
  int Wrong = 0;
  std::string FirstWrong;
};

inline TTabEdgeCheck CheckActiveTabEdges(TRootPicture& shot, kelnor::TSbCustomTabSet* set) {
  using namespace kelnor;
  TTabEdgeCheck out;
  TSbTabToolbar* row = set->TabToolbar();
  TSbTabItem* tab = row ? row->ActiveTab() : nullptr;
  if (!tab || !tab->Visible()) return out;
  row->View()->ValidatePositions();
  auto* active = dynamic_cast<TSbTabItemViewer*>(row->View()->Find(tab));
  if (!active || !active->Placed) return out;
  TSbTabItemViewer* prev = row->NextTabViewer(active, false, true);
  TSbTabItemViewer* next = row->NextTabViewer(active, true, true);
  const bool first = row->NextTabViewer(nullptr, true, true) == active;
  const bool atTop = set->TabPosition() == ttpTop;
  // The selected tab item as the row draws it over the active tab's place:
  // 2 pixels wider on each side with a neighbour (on the left also as the
  // first tab), 1 longer toward the pane.
  const RECT a = active->Bounds;
  RECT shape = a;
  if (prev || first) shape.left -= 2;
  if (next) shape.right += 2;
  if (atTop)
    ++shape.bottom;
  else
    --shape.top;
  const TThemePicture want(L"tab", first ? 2 : 1, 3, shape.right - shape.left, shape.bottom - shape.top, !atTop);
  if (!want.Ok()) return out;
  auto judgeStrip = [&](int from) {
    ++out.Strips;
    for (int x = from; x < from + 2; ++x)
      for (int y = a.top; y < a.bottom; ++y) {
        const COLORREF c = want.At(x - shape.left, y - shape.top);
        if (c == TThemePicture::kSeeThrough) continue;
        ++out.Compared;
        const COLORREF seen = shot.At(row, x, y);
        if (seen != c && out.Wrong++ == 0)
          out.FirstWrong = set->Name().c_str() + std::string(" at ") + std::to_string(x) + "," + std::to_string(y) +
                           ": " + std::to_string(seen) + " for " + std::to_string(c);
      }
  };
  auto judge = [&](TSbTabItemViewer* neighbour, int from) {
    if (neighbour && !neighbour->Item()->Checked()) judgeStrip(from);
  };
  judge(prev, a.left - 2);
  judge(next, a.right);
  if (first && !prev) judgeStrip(a.left - 2);
  return out;
}

}  // namespace kelnor::test
