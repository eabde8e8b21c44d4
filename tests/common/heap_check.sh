#!/bin/sh
# Runs the tests of a Windows test program that free what hostile input
# made, under WINEDEBUG=warn+heap, and fails when Wine reports a heap fault
# (a block freed twice, a pointer that is no block, damaged heap data).
# First a canary frees a bad pointer (or writes past a block) on purpose:
# its report must show, so that a quiet run means a clean one and not a
# silenced one. KELNOR_HEAP_CHECK tells the program that the heap is
# checked: the memory table then gives every record a heap block of its
# own, whose guard bytes the heap checks.
#   heap_check.sh <wine> <test program> <gtest filter>
wine="$1" exe="$2" filter="$3"
export KELNOR_HEAP_CHECK=1
out=$(mktemp)
trap 'rm -f "$out"' EXIT
KELNOR_HEAP_CANARY=1 WINEDEBUG=warn+heap "$wine" "$exe" --gtest_filter='HeapCanary.*' >"$out" 2>&1 </dev/null
if ! grep -a -q ':heap:' "$out"; then
  echo "FAIL: the deliberate heap fault was not reported; heap warnings would not be seen"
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
exit $rc
