// Small helpers for the windows that place their controls in code: make a
// control at a place with an optional caption, a radio group with its
// items, a tab of a skinned tab control.
#pragma once

#include <initializer_list>
#include <type_traits>

#include "framework/base/SysUtils.h"
#include "framework/ui/Controls.h"
#include "skinned_toolbar/SbControl.h"
#include "skinned_toolbar/SbPanels.h"
#include "skinned_toolbar/SbTabs.h"

namespace kelnor::build {

template <class T>
T* Make(TComponent* owner, TWinControl* parent, int x, int y, int w, int h, const AnsiString& caption = AnsiString()) {
  T* c = new T(owner);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  if (!caption.empty()) c->SetCaption(caption);
  return c;
}

inline TSbRadioGroup* NewRadioGroup(TComponent* owner, TWinControl* parent, int x, int y, int w, int h,
                                    const AnsiString& caption, std::initializer_list<const char*> items,
                                    int columns = 1) {
  auto* g = Make<TSbRadioGroup>(owner, parent, x, y, w, h, caption);
  g->SetColumns(columns);
  for (const char* i : items) g->Items()->Add(AnsiToWide(i));
  return g;
}

// A new tab of a tab control; the control makes its sheet.
inline TSbTabSheet* NewSheet(TSbTabControl* tc, const AnsiString& caption) {
  return tc->GetPage(tc->Add(AnsiToWide(caption)));
}

}  // namespace kelnor::build
