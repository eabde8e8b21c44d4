// Messages taken off the thread's queue in the form of the window they are
// for: a Unicode window's typed and Alt letters (WM_CHAR, WM_SYSCHAR) come
// whole, an ANSI window's in its code page, and each is dispatched in the
// form it was read in. A loop that reads every message through one kind of
// call either narrows a Unicode window's letters (Ł best-fit to L, Greek
// as "?") or hands an ANSI window wide characters as bytes.
#pragma once

#include <windows.h>

namespace kelnor {

// Takes the next message off the queue as PeekMessage does with flags
// (PM_REMOVE and any PM_QS_* kinds), read in its window's form; wide says
// which form it was read in. False when there is none.
bool TakeMessage(MSG& msg, UINT flags, bool& wide);
// As TakeMessage, of the messages for wnd (any window when null) from
// first to last (any when both are 0). A quit message comes whatever the
// filter, as PeekMessage gives it.
bool TakeMessageIn(MSG& msg, HWND wnd, UINT first, UINT last, UINT flags, bool& wide);
// Dispatches a message taken by TakeMessage in the form it was read in.
LRESULT DispatchTakenMessage(const MSG& msg, bool wide);
// Waits for the next message and takes it as TakeMessage does, for a modal
// loop of its own (a drag's, a button's press). False when it is WM_QUIT,
// which msg then holds.
bool WaitTakeMessage(MSG& msg, bool& wide);

// PeekMessageW for a loop that reads a message in wide form and handles or
// dispatches it itself; ReadingMessageWide() is true meanwhile, so a hook
// that passes typed letters on whole for loops of the ANSI kind leaves
// them to it.
BOOL PeekMessageWide(MSG& msg, HWND wnd, UINT first, UINT last, UINT flags);
bool ReadingMessageWide();

}  // namespace kelnor
