#!/bin/sh
# Runs a test program under Wine with the heap checks on (freed blocks
# filled and checked, guard bytes after every block) and fails when the
# program fails or Wine reports a damaged heap. Arguments: the wine
# command, the program, its arguments.
out=$(mktemp)
WINEDEBUG=warn+heap "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
if grep -E '(err|warn):heap' "$out" >/dev/null; then
  echo "FAIL: Wine reported heap damage"
  rc=1
fi
rm -f "$out"
exit $rc
