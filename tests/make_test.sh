#!/usr/bin/env bash
# make_test.sh JOBS: what `make test` runs, stage by stage, ending with the
# result of the whole run where a reader (and CI) finds it: the last line is
# "N passed, N failed, N skipped" over the debug suite, the line before it
# each stage's result and how long it took.
#
# Every stage runs even when an earlier one failed (a formatting slip should
# not hide a failing test), except the debug suite, which needs its build.
# Exits 0 only when every stage passed.
#
# Environment: MAKE and CTEST name the programs to run (make, ctest), JUNIT
# the report CTest writes (build/debug/ctest-results.xml).
set -uo pipefail

jobs=${1:-2}
make=${MAKE:-make}
ctest=${CTEST:-ctest}
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here" || exit 1

stages=()
failed_stage=0
junit=${JUNIT:-$here/build/debug/ctest-results.xml}

# Minutes and seconds since START (seconds since the epoch).
took() {
  local s=$(($(date +%s) - $1))
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

# stage NAME COMMAND...: runs COMMAND, notes "NAME ok (TIME)" or
# "NAME FAILED (TIME)".
stage() {
  local name=$1 start
  shift
  echo "== $name: $*"
  start=$(date +%s)
  if "$@"; then
    stages+=("$name ok ($(took "$start"))")
    return 0
  fi
  stages+=("$name FAILED ($(took "$start"))")
  failed_stage=1
  return 1
}

stage format "$make" --no-print-directory check-format JOBS="$jobs"
stage "script check" "$make" --no-print-directory check-js JOBS="$jobs"
built=true
stage "debug build" "$make" --no-print-directory build JOBS="$jobs" || built=false
stage "web build" "$make" --no-print-directory web JOBS="$jobs"
passed=0 failed=0 skipped=0
if [[ $built == true ]]; then
  rm -f "$junit"
  stage "debug tests" "$ctest" --preset debug -j "$jobs" --output-junit "$junit"
  # CTest's JUnit report counts each test once: tests, failures, skipped.
  if [[ -f $junit ]]; then
    read -r passed failed skipped < <(python3 - "$junit" <<'EOF'
import sys
import xml.etree.ElementTree as ET
suite = ET.parse(sys.argv[1]).getroot()
if suite.tag != "testsuite":
    suite = suite.find("testsuite")
tests = int(suite.get("tests", 0))
failures = int(suite.get("failures", 0)) + int(suite.get("errors", 0))
skipped = int(suite.get("skipped", 0)) + int(suite.get("disabled", 0))
print(tests - failures - skipped, failures, skipped)
EOF
    ) || { passed=0 failed=0 skipped=0; }
  fi
else
  stages+=("debug tests SKIPPED")
fi
stage "release build" "$make" --no-print-directory build-release JOBS="$jobs"

summary=""
for s in "${stages[@]}"; do summary+="${summary:+, }$s"; done
echo
echo "make test: $summary"
echo "$passed passed, $failed failed, $skipped skipped"
exit "$failed_stage"
