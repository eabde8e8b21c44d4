#!/bin/sh
# Makes a test program's inputs once per build and keeps them: the
# generator runs only when its key changed since it last succeeded into
# the same folder. The key is the generator's own files (the scripts of
# its folder, and any other file named), its command line and the
# environment variables that change what it makes.
#   test_inputs.sh STAMP KEYFILE... -- VAR... -- COMMAND...
# The build runs it (beside the compiler, so that the inputs are ready
# when the tests start) and so does the entry that sets up the inputs
# (which then finds them made, or makes them after a generator changed).
set -eu
stamp="$1"
shift
files=""
while [ "$1" != "--" ]; do files="$files $1"; shift; done
shift
vars=""
while [ "$1" != "--" ]; do vars="$vars $1=$(printenv "$1" || true)"; shift; done
shift
# shellcheck disable=SC2086
key=$( { cat $files; printf '%s\n' "$*" "$vars"; } | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
  echo "test inputs: made before, unchanged ($stamp)"
  exit 0
fi
# A run that fails or is stopped leaves no stamp: the next one makes the
# inputs again from the start.
mkdir -p "$(dirname "$stamp")"
rm -f "$stamp"
"$@"
echo "$key" >"$stamp"
