# Sourced by the shell-level worksheet checks. run_xlrd_check DIR runs the
# Python on its standard input with Debian's python3-xlrd, after a prelude
# that gives it d (the folder DIR), check(what, got, want), which gathers
# the differences, and finish(message), which prints them and fails, or
# prints message.
run_xlrd_check() {
  py=/usr/bin/python3
  "$py" -c "import xlrd" 2>/dev/null || { echo "FAIL: python3-xlrd is not installed (scripts/setup installs it)"; return 1; }
  {
    cat <<'PY'
import sys

d = sys.argv[1]
fail = []

def check(what, got, want):
    if got != want:
        fail.append("%s: %r, expected %r" % (what, got, want))

def finish(message):
    if fail:
        print("\n".join("FAIL: " + f for f in fail))
        sys.exit(1)
    print(message)
PY
    cat
  } | "$py" - "$1"
}
