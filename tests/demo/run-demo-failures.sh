#!/usr/bin/env bash
# The demo run's failure handling: a step that fails or hangs stops the run with
# "FAILED at step N (<name>)", that step's log and status 1, and no later step runs. The
# application never starts here, so the free-space floor is lifted (a full CI disk must not
# fail this test).
#
#   tests/demo/run-demo-failures.sh <run-demo.sh> <scratch folder>
set -uo pipefail

RUN=${1:?run-demo.sh}
SCRATCH=${2:?scratch folder}
rm -rf "$SCRATCH"
mkdir -p "$SCRATCH/empty-build"

# name | environment | failing step | its name | its status | text in its log
CASES=(
  # No recording program in the build folder: the record step fails for real.
  "missing_program||3|record|1|TenarecRecordDemo"
  # A step that never ends is ended by its time-out.
  "hanging_step|DEMO_HANG_STEP=2|2|make the talk|124|timed out after 2 s"
  "made_to_fail|DEMO_FAIL_STEP=1|1|free space|1|made to fail"
)

failures=0
fail() {
  echo "FAIL [$1]: $2"
  failures=$((failures + 1))
}

for row in "${CASES[@]}"; do
  IFS='|' read -r name environment step stepName stepStatus logText <<<"$row"
  out="$SCRATCH/$name"
  # shellcheck disable=SC2086 # the environment column is one assignment or none
  output=$(env DEMO_MIN_FREE_KB=0 $environment "$RUN" "$SCRATCH/empty-build" "$out" 2>&1)
  status=$?
  log="$out/logs/$step-${stepName// /-}.log"
  [ "$status" -eq 1 ] || fail "$name" "status $status, expected 1"
  grep -qxF "FAILED at step $step ($stepName): status $stepStatus; log: $log" <<<"$output" ||
    fail "$name" "no failure line for step $step in: $output"
  grep -qF "$logText" "$log" 2>/dev/null || fail "$name" "'$logText' not in $log"
  # Nothing after the failing step: no line of its own, no log.
  while read -r line; do
    number=${line#[}
    number=${number%%]*}
    [ "$number" -le "$step" ] || fail "$name" "step $number ran"
  done < <(grep '^\[[0-9]*\]' <<<"$output")
  for later in "$out"/logs/*.log; do
    number=$(basename "$later")
    [ "${number%%-*}" -le "$step" ] || fail "$name" "a later step left $later"
  done
done

rm -rf "$SCRATCH"
[ "$failures" -eq 0 ] && echo "all ${#CASES[@]} cases hold"
exit $((failures > 0))
