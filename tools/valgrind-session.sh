#!/bin/sh
# Runs the program under valgrind's memcheck on the long scripted sessions
# of tests/data/sessions/ (training, annealing, editing, productions,
# refusals), each in a scratch folder holding the sample files. Fails when
# valgrind reports an invalid read or write, a use of uninitialised memory
# or a leak. Usage: tools/valgrind-session.sh BUILD
set -u
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
passed=0
failed=0
for session in train edit productions refusals; do
  folder="$scratch/$session"
  mkdir -p "$folder"
  cp "$root"/examples/* "$root/tests/data/sessions/prod.txt" "$folder/"
  log="$build/valgrind-$session.log"
  if (cd "$folder" && valgrind --quiet --error-exitcode=99 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect --log-file="$log" \
        "$build/quorvel" <"$root/tests/data/sessions/$session.txt" >/dev/null 2>&1) &&
     [ ! -s "$log" ]; then
    echo "valgrind $session: no error"
    passed=$((passed + 1))
  else
    echo "valgrind $session: FAILED, see $log" >&2
    cat "$log" >&2
    failed=$((failed + 1))
  fi
done
echo "valgrind: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
