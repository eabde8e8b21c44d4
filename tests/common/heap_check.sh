#!/bin/sh
# Runs the tests of a Windows test program that free what hostile input
# made, under WINEDEBUG=warn+heap, and fails when Wine reports a heap fault
# (a block freed twice, a pointer that is no block, damaged heap data).
# First the canaries free a bad pointer (or write past a block) on
# purpose: every one's report must show, so that a quiet run means a clean
# one and not a silenced one. KELNOR_HEAP_CHECK tells the program that the
# heap is checked: the memory table then gives every record a heap block
# of its own, whose guard bytes the heap checks.
#   heap_check.sh <wine> <test program> <gtest filter>
wine="$1" exe="$2" filter="$3"
export KELNOR_HEAP_CHECK=1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
KELNOR_HEAP_CANARY=1 WINEDEBUG=warn+heap "$wine" "$exe" --gtest_filter='HeapCanary.*' >"$out" 2>&1 </dev/null
# gtest flushes each test's "[ RUN ]" line before the test runs, and Wine
# writes its reports unbuffered: a report belongs to the canary that ran
# last. Each canary needs one.
quiet=$(tr -d '\r' <"$out" | awk '
  /^\[ RUN      \] HeapCanary\./ { name = $4; ran[name] = 1; order[++n] = name; next }
  /:heap:/ && name != "" { seen[name] = 1 }
  END {
    if (n == 0) print "(no canary ran)"
    for (i = 1; i <= n; i++) if (!seen[order[i]]) print order[i]
  }')
if [ -n "$quiet" ]; then
  echo "FAIL: the deliberate heap fault was not reported; heap warnings would not be seen:" $quiet
  cat "$out"
  exit 1
fi
WINEDEBUG=warn+heap "$wine" "$exe" --gtest_brief=1 --gtest_filter="$filter" >"$out" 2>&1 </dev/null
rc=$?
# -a: a failure message may quote binary input; show it rather than
# grep's "binary file matches".
grep -a -v ':heap:' "$out" | tail -n 30
if grep -a -q ':heap:' "$out"; then
  echo "FAIL: Wine reported heap faults:"
  grep -a ':heap:' "$out" | head -n 20
  exit 1
fi
# A fault inside a procedure that Windows called (a window procedure, a
# hook) is caught by Wine's callback dispatcher, which lets the program go
# on: a read of freed memory there would otherwise pass unseen.
if grep -a -q 'KiUserCallbackDispatcher ignoring exception' "$out"; then
  echo "FAIL: Wine swallowed a fault in a procedure it called:"
  grep -a 'ignoring exception' "$out" | head -n 5
  exit 1
fi
exit $rc
