// A question with buttons of the caller's own, in wide text: what a message
// box cannot ask (its buttons are Yes, No, Cancel and their kin). The real
// box behind the seam Seams().ChoiceBoxW.
#pragma once

#include <windows.h>

#include <vector>

#include "Strings.h"

namespace kelnor {

// Shows text under caption, with the question icon, and one push button
// per label in a row ('&' marks the key of a label). The default button
// has the focus and answers Enter. Returns the index of the button
// pressed, or -1 when the box was closed without one (Escape, its close
// box) or could not be made. Modal to owner.
int ShowChoiceBox(HWND owner, const WideString& text, const WideString& caption, const std::vector<WideString>& buttons,
                  int defaultButton);

// The control ids of the box's parts, for tests that find them: the text,
// and the first button (the others follow it).
constexpr int kChoiceBoxTextId = 11;
constexpr int kChoiceBoxFirstButtonId = 100;

}  // namespace kelnor
