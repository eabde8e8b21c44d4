#!/bin/sh
# Runs the planted case of the lifetime harness (a window left with a
# pointer nobody watches) under Wine's heap check and passes only when the
# run was caught: a heap report or the fault that reading freed memory
# ends in (also one that Wine swallowed inside a window procedure). A run
# that passed quietly would mean the harness could not see what it looks
# for.
#   expect_heap_caught.sh <wine> <test program> <gtest filter>
here=$(dirname "$0")
out=$(mktemp)
trap 'rm -f "$out"' EXIT
KELNOR_LIFETIME_PLANT=1 sh "$here/../common/heap_check.sh" "$1" "$2" "$3" >"$out" 2>&1
rc=$?
if [ $rc -ne 0 ] && grep -a -q -E 'Wine reported heap faults|Wine swallowed a fault|Unhandled (page fault|exception)|page fault on' "$out"; then
  echo "the planted unwatched pointer was caught (exit $rc)"
  exit 0
fi
echo "FAIL: the planted unwatched pointer went unseen (exit $rc):"
tail -n 40 "$out"
exit 1
