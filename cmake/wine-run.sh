#!/bin/sh
# Runs a Windows test program under Wine for ctest. Wine may start helper
# processes (services, the desktop) that outlive the test and would hold
# ctest's output pipe open, so the output goes through a file instead.
# When ctest gave the test a session (scripts/test), the program runs on
# that session's display and in its prefix: alone there.
if [ -n "${CTEST_RESOURCE_GROUP_0_SESSIONS:-}" ] && [ -n "${KELNOR_SESSIONS:-}" ]; then
  id=${CTEST_RESOURCE_GROUP_0_SESSIONS#id:}
  id=${id%%,*}
  if [ -f "$KELNOR_SESSIONS/$id/display" ]; then
    DISPLAY=$(cat "$KELNOR_SESSIONS/$id/display")
    WINEPREFIX=$KELNOR_SESSIONS/$id/prefix
    export DISPLAY WINEPREFIX
    # The display's frame buffer, which the tests read as the screen.
    if [ -f "$KELNOR_SESSIONS/$id/screen/Xvfb_screen0" ]; then
      KELNOR_SCREEN_FILE=$(readlink -f "$KELNOR_SESSIONS/$id/screen/Xvfb_screen0")
      export KELNOR_SCREEN_FILE
    fi
  fi
fi
out=$(mktemp)
"$@" >"$out" 2>&1 </dev/null
rc=$?
# A test program always prints before it ends; a failure with no output at
# all means Wine did not start it (a session's wineserver still busy), so it
# gets one more start rather than a result it never produced.
if [ $rc -ne 0 ] && [ ! -s "$out" ]; then
  sleep 2
  "$@" >"$out" 2>&1 </dev/null
  rc=$?
fi
cat "$out"
rm -f "$out"
exit $rc
