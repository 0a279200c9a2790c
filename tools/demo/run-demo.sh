#!/usr/bin/env bash
# The main job, step by step: a short talk made here (espeak-ng speaking talk.txt, a deck of
# three slides), recorded through the application's own recording road on the synthetic
# microphone, camera and screen, captioned and published by the console, then read back by
# tools that are not the project's (check-demo.py). Everything lives under the output folder,
# which gets its own home, XDG folders and system root.
#
#   tools/demo/run-demo.sh <build folder> <output folder>
#
# Each step has a time-out and a log file; the first failure stops the run with
# "FAILED at step N (<name>)", its log and status 1. To try the failure handling,
# DEMO_FAIL_STEP=<n> makes step n fail and DEMO_HANG_STEP=<n> makes it hang (its time-out
# then cut to 2 s). DEMO_TALK names another text to speak. DEMO_MIN_FREE_KB lowers the
# free-space floor for runs that never start the application (the failure tests).
set -uo pipefail

BUILD=$(realpath "${1:?build folder}")
OUT=$(realpath -m "${2:?output folder}")
HERE=$(cd "$(dirname "$0")" && pwd)
TALK=${DEMO_TALK:-$HERE/talk.txt}
FPS=15
MIN_FREE_KB=${DEMO_MIN_FREE_KB:-$((5 * 1024 * 1024))}

rm -rf "$OUT"
mkdir -p "$OUT/logs" "$OUT/home/Documents" "$OUT/tmp" "$OUT/system-root" "$OUT/resources"
export HOME="$OUT/home" XDG_CONFIG_HOME="$OUT/home/.config" XDG_DATA_HOME="$OUT/home/.local/share"
export XDG_STATE_HOME="$OUT/home/.local/state" XDG_CACHE_HOME="$OUT/home/.cache"
export XDG_DOCUMENTS_DIR="$OUT/home/Documents" TMPDIR="$OUT/tmp"
export TENAREC_SYSTEM_ROOT="$OUT/system-root" TENAREC_RESOURCES_DIR="$OUT/resources"
export TENAREC_ASSETS_DIR="$BUILD/resources/assets"
# No display and no devices: the synthetic screen, camera and microphone.
unset DISPLAY
# Sanitizer builds: what Mesa's driver and fontconfig keep for the process's life.
printf 'leak:swrast_dri.so\nleak:libfontconfig.so\n' >"$OUT/leak-suppressions.txt"
export LSAN_OPTIONS="suppressions=$OUT/leak-suppressions.txt"

STEP=0
elapsed() { awk "BEGIN {print $(date +%s.%N) - $1}"; }
RUN_START=$(date +%s.%N)

# step <name> <time-out in s> <command...>: runs the command with its output in the step's
# log; stops the whole run on failure or time-out.
step() {
  local name=$1 limit=$2
  shift 2
  STEP=$((STEP + 1))
  LOG="$OUT/logs/$STEP-${name// /-}.log"
  printf '[%d] %-28s ' "$STEP" "$name"
  local start status
  start=$(date +%s.%N)
  if [ "${DEMO_HANG_STEP:-0}" = "$STEP" ]; then
    set -- sleep infinity
    limit=2
  fi
  if [ "${DEMO_FAIL_STEP:-0}" = "$STEP" ]; then
    echo "made to fail (DEMO_FAIL_STEP=$STEP)" >"$LOG"
    status=1
  else
    # The steps below that are functions of this script run in a shell of their own.
    timeout --kill-after=10 "$limit" bash -c '"$@"' "$name" "$@" >"$LOG" 2>&1
    status=$?
  fi
  printf '%6.1f s\n' "$(elapsed "$start")"
  if [ "$status" -ne 0 ]; then
    # 124: ended by the time-out; 137: killed by it when it did not end.
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      echo "    timed out after $limit s" >>"$LOG"
    fi
    echo "FAILED at step $STEP ($name): status $status; log: $LOG"
    tail -n 15 "$LOG" | sed 's/^/    /'
    exit 1
  fi
}

free_space() {
  local free
  free=$(df -Pk "$OUT" | awk 'NR == 2 {print $4}')
  echo "free space under $OUT: $((free / 1024)) MiB"
  if [ "$free" -lt "$MIN_FREE_KB" ]; then
    echo "The application needs at least 5 GiB free where it records; free some space under $OUT."
    return 1
  fi
}

make_talk() {
  # "en-us+klatt2" at 130 words a minute is the voice the open recogniser follows best.
  espeak-ng -v en-us+klatt2 -s 130 -f "$TALK" -w "$OUT/talk.wav" || return 1
  local ms
  ms=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$OUT/talk.wav" |
    awk '{printf "%d", $1 * 1000}')
  echo "talk: $OUT/talk.wav, $ms ms"
  # Three slides, each a third of the talk; the last one stays to the end.
  local third
  third=$(awk "BEGIN {printf \"%.1f\", $ms / 3000}")
  cat >"$OUT/deck.txt" <<EOF
# The demo's slides: seconds | title | background
$third | Recording | #C0392B
$third | Listening | #1E8449
$third | Publishing | #2463B0
EOF
  cat "$OUT/deck.txt"
  # The screen's frame rate is taken only together with PRESENTATION_CAPTURE: without it the
  # recording keeps its default 10 frames a second.
  cat >"$OUT/resources/qvtn.ini" <<EOF
AUTO_GENERATE_SWITCHOVER=true
LOG=true
PRESENTATION_CAPTURE=true
PRESENTATION_FPS=$FPS
PRESENTER_VIDEO_CAPTURE_FORMAT=WMV
EOF
}

record() {
  "$BUILD/tools/demo/TenarecRecordDemo" --wav "$OUT/talk.wav" --deck "$OUT/deck.txt" \
    --bound 150 || return 1
}

project_folder() { sed -n 's/^Project: //p' "$OUT/logs/3-record.log" | tail -n 1; }

export BUILD OUT TALK FPS MIN_FREE_KB
export -f free_space make_talk record
echo "Tenarec demo: record a short talk, caption it, publish it, read it back"
step "free space" 10 free_space
step "make the talk" 60 make_talk
step "record" 180 record
PROJECT=$(project_folder)
step "speech to text" 180 "$BUILD/bin/TenarecConsole" --STT --project "$PROJECT"
step "publish" 240 "$BUILD/bin/TenarecConsole" --publish --project "$PROJECT"
step "check" 120 /usr/bin/python3 "$HERE/check-demo.py" --project "$PROJECT" --talk "$TALK" \
  --deck "$OUT/deck.txt" --console-log "$OUT/logs/5-publish.log" --fps "$FPS" --out "$OUT"
echo
cat "$OUT/logs/$STEP-check.log"
printf 'Steps took %.1f s in all (logs: %s)\n' "$(elapsed "$RUN_START")" \
  "$OUT/logs"
