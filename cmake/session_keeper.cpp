// Holds a test session's Wine desktop open while the session lasts.
//
// Wine closes a desktop about a second after the last program that uses it
// ends, and its desktop process (explorer) then exits. The test programs of
// a session run one after another, so the next one often started just as
// that desktop was being closed: every window it tried to make was refused,
// and the whole program failed in its set-up. This program uses the desktop
// and waits, without a window of its own, until the session's wineserver is
// stopped; the desktop and its process then live as long as the session.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Asking for the desktop window joins the desktop (and starts its process).
  if (!GetDesktopWindow()) return 1;
  // The session waits for this line before it hands itself out.
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "ready\n", 6, &written, nullptr);
  Sleep(INFINITE);
  return 0;
}
