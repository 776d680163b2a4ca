#!/usr/bin/env bash
# Robustness of the real program: the soak with kills at random moments, and the hostile pet
# files. CI runs the short modes; `tests/soak/run.sh --long` runs the long ones.
# Uses build/nubbly-pet, or the program named by $NUBBLY_PET.
# The last line is "N passed, M failed"; the exit status is non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")"
mode=--short
[ "${1:-}" = "--long" ] && mode=
log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0 failed=0
for script in soak.py hostile.py; do
  echo "== $script $mode"
  python3 "$script" $mode 2>&1 | tee "$log"
  out=$(tail -n 1 "$log")
  if [[ $out =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    passed=$((passed + BASH_REMATCH[1])) failed=$((failed + BASH_REMATCH[2]))
  else
    echo "FAIL $script ended without its tally"
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
