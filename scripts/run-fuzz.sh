#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time, `parallel` targets at once, one
# process each, from its seed corpus (fuzz/corpus/<name>/, and fuzz/seeds/<name>/ where the
# tree keeps seeds) and the inputs it found before (<build>/fuzz-found/<name>/), with the
# words of fuzz/dictionaries/<name>.dict where there is one. Fails when a target finds a
# crash, a leak, undefined behaviour or a timeout (10 s an input; 30 s for the targets that
# open real media), and prints the input that did it.
#   scripts/run-fuzz.sh <build folder> [seconds per target] [targets at once]
# FUZZ_TARGETS="utf8 numbers" runs only those targets.
set -uo pipefail

BUILD=${1:?usage: run-fuzz.sh <build folder> [seconds] [parallel]}
SECONDS_EACH=${2:-60}
PARALLEL=${3:-1}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
LOGS="$BUILD/fuzz-logs"
mkdir -p "$LOGS" "$BUILD/fuzz-artifacts"
# The targets write every input to a file: in memory that is ten times faster than on disk.
if [ -z "${FUZZ_TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then FUZZ_TMPDIR=/dev/shm; fi
export TMPDIR=${FUZZ_TMPDIR:-${TMPDIR:-/tmp}}

TARGETS=()
for program in "$BUILD"/fuzz/fuzz_*; do
  name=$(basename "$program")
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" ${name#fuzz_} "* ]]; then continue; fi
  [ -x "$program" ] && TARGETS+=("$name")
done
if ((${#TARGETS[@]} == 0)); then
  echo "run-fuzz: no fuzz targets in $BUILD/fuzz" >&2
  exit 1
fi

run_one() {
  local target=$1 name=${1#fuzz_}
  local found="$BUILD/fuzz-found/$name"
  # A target whose seeds are all kept in git has no written corpus.
  mkdir -p "$found" "$ROOT/fuzz/corpus/$name"
  # A single input that takes more than 10 s is a hang; -rss_limit_mb bounds memory. The
  # targets that open real media through FFmpeg get 30 s: a header of a few bytes can make
  # a demuxer allocate (and the sanitizer's allocator clear) hundreds of megabytes.
  # The project folder's target opens a whole project: one allocation past 1 GB there is
  # a file's claim believed. Its inputs carry the whole media (up to 1 MB); the call
  # sequences' target opens a project and may publish it. Both get 60 s an input.
  local limit=10 memory=()
  case $name in decoder_cache | media_decoders) limit=30 ;; esac
  # Both go through the preview's renderer and a publish, whose libraries (Mesa, FFmpeg's
  # threaded scaler) keep allocations for the process: leaks are not judged there (the unit
  # tests and the other targets judge them), which also spares rerunning each input for it.
  local leaks=()
  case $name in
    project_folder) limit=60 memory=(-malloc_limit_mb=1024 -max_len=1048576) leaks=(-detect_leaks=0) ;;
    calls) limit=60 memory=(-max_len=65536) leaks=(-detect_leaks=0) ;;
  esac
  local seeds=() words=()
  [ -d "$ROOT/fuzz/seeds/$name" ] && seeds=("$ROOT/fuzz/seeds/$name")
  [ -f "$ROOT/fuzz/dictionaries/$name.dict" ] && words=(-dict="$ROOT/fuzz/dictionaries/$name.dict")
  ASAN_OPTIONS="${ASAN_OPTIONS:-}${leaks:+:detect_leaks=0}" \
  "$BUILD/fuzz/$target" -max_total_time="$SECONDS_EACH" -timeout="$limit" -rss_limit_mb=2048 \
    "${memory[@]}" "${leaks[@]}" "${words[@]}" -print_final_stats=1 \
    -artifact_prefix="$BUILD/fuzz-artifacts/$name-" \
    "$found" "$ROOT/fuzz/corpus/$name" "${seeds[@]}" >"$LOGS/$name.log" 2>&1
  echo $? >"$LOGS/$name.rc"
}
export -f run_one
export BUILD SECONDS_EACH ROOT LOGS

echo "run-fuzz: ${#TARGETS[@]} targets, $SECONDS_EACH s each, $PARALLEL at once"
printf '%s\n' "${TARGETS[@]}" | xargs -P "$PARALLEL" -I{} bash -c 'run_one {}'

failed=0
for target in "${TARGETS[@]}"; do
  name=${target#fuzz_}
  rc=$(cat "$LOGS/$name.rc" 2>/dev/null || echo missing)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$LOGS/$name.log" | tail -1)
  if [ "$rc" = "0" ]; then
    printf 'run-fuzz: %-20s clean, %s runs\n' "$name" "${runs:-?}"
    continue
  fi
  failed=1
  printf 'run-fuzz: %-20s FAILED (exit %s) after %s runs; log %s\n' "$name" "$rc" "${runs:-?}" \
    "$LOGS/$name.log"
  grep -E "^==[0-9]+==ERROR|runtime error|fuzz check failed|ALARM|Test unit written" \
    "$LOGS/$name.log" | head -5
  for input in $(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$LOGS/$name.log"); do
    echo "run-fuzz: the input ($input):"
    od -A d -c "$input" | head -20
  done
done
exit $failed
