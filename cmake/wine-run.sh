#!/bin/sh
# Runs a Windows test program under Wine for ctest. Wine may start helper
# processes (services, the desktop) that outlive the test and would hold
# ctest's output pipe open, so the output goes through a file instead.
out=$(mktemp)
"$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
