#!/usr/bin/env bash
# Prints the build targets of the test programs whose CTest tests match a regular expression,
# in a configured tree whether or not they are built yet, so that a run of a few suites builds
# only their programs (make test32 I386_SCOPE=ci).
#   scripts/ctest-programs.sh <build folder> <regular expression>
set -euo pipefail
dir=${1:?build folder}
regex=${2:?regular expression}
# A program's tests are named "<program>.<shard or filter>", or "<program>.NOT_BUILT" before
# it is built (cmake/QVTestShards.cmake); a test that runs no program of ours (the layering
# checks) names no target of the tree.
ctest --test-dir "$dir" -N -R "$regex" | sed -n 's/^ *Test *#[0-9]*: \([^.]*\)\..*/\1/p' | sort -u |
  while read -r name; do
    if ninja -C "$dir" -t query "$name" >/dev/null 2>&1; then
      echo "$name"
    fi
  done
