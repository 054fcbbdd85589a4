#!/usr/bin/env bash
# make_test_summary_test.sh MAKE_TEST_SH: `make test` ends with its result.
#
# Runs the script `make test` runs with stand-ins for make and ctest (each
# stage passing or failing as a case asks, ctest writing a JUnit report of
# given counts) and checks the last two lines and the exit status. Each
# stage's time, which varies, is compared as "(T)".
set -euo pipefail

script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/lienzo-summary.XXXXXX")
trap 'rm -rf "$work"' EXIT

# make --no-print-directory TARGET JOBS=N: fails when TARGET is in FAIL.
cat >"$work/make" <<'FAKE'
#!/usr/bin/env bash
target=$2
echo "make $target"
echo "make[1]: Leaving directory '/somewhere'"
[[ " $FAIL " != *" $target "* ]]
FAKE
# ctest ... --output-junit FILE: writes the counts in COUNTS (tests
# failures skipped), fails when there are failures.
cat >"$work/ctest" <<'FAKE'
#!/usr/bin/env bash
while [[ $# -gt 0 && $1 != --output-junit ]]; do shift; done
read -r tests failures skipped <<<"$COUNTS"
printf '<?xml version="1.0"?>\n<testsuite name="x" tests="%s" failures="%s" disabled="0" skipped="%s"></testsuite>\n' \
  "$tests" "$failures" "$skipped" >"$2"
echo "100% tests passed"
((failures == 0))
FAKE
chmod +x "$work/make" "$work/ctest"

status=0
check() {
  local name=$1 fail=$2 counts=$3 want_stages=$4 want_counts=$5 want_exit=$6
  local out rc=0
  out=$(FAIL="$fail" COUNTS="$counts" MAKE="$work/make" CTEST="$work/ctest" JUNIT="$work/j.xml" \
    bash "$script" 2 2>&1) || rc=$?
  local last stages
  last=$(tail -n1 <<<"$out")
  stages=$(tail -n2 <<<"$out" | head -n1 | sed -E 's/\([0-9]+m[0-5][0-9]s\)/(T)/g')
  if [[ $last != "$want_counts" || $stages != "make test: $want_stages" || $rc != "$want_exit" ]]; then
    echo "$name: got exit $rc and" >&2
    tail -n2 <<<"$out" >&2
    echo "wanted exit $want_exit and" >&2
    printf 'make test: %s\n%s\n' "$want_stages" "$want_counts" >&2
    status=1
  fi
  rm -f "$work/j.xml"
}

all="format ok (T), script check ok (T), debug build ok (T), web build ok (T), debug tests ok (T), release build ok (T)"
check "all pass" "" "1034 0 2" "$all" "1032 passed, 0 failed, 2 skipped" 0
check "tests fail" "" "10 3 1" \
  "format ok (T), script check ok (T), debug build ok (T), web build ok (T), debug tests FAILED (T), release build ok (T)" \
  "6 passed, 3 failed, 1 skipped" 1
check "format fails, the rest still runs" "check-format" "5 0 0" \
  "format FAILED (T), script check ok (T), debug build ok (T), web build ok (T), debug tests ok (T), release build ok (T)" \
  "5 passed, 0 failed, 0 skipped" 1
check "no build, no tests" "build build-release" "5 0 0" \
  "format ok (T), script check ok (T), debug build FAILED (T), web build ok (T), debug tests SKIPPED, release build FAILED (T)" \
  "0 passed, 0 failed, 0 skipped" 1
exit $status
