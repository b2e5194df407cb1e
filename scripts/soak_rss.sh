#!/bin/sh
# A long headless run of the program with a guest program that never ends
# (tests/guest/soak_mix.c), its resident memory sampled every 10 s, for the
# memory bound the README states. Not part of CI.
#   scripts/soak_rss.sh [SECONDS] [LOG]     (default 3600 s, build/soak_rss.txt)
# Prints the resident size at 1, 10, 30 and 60 minutes (those reached).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-3600}
log=${2:-$here/build/soak_rss.txt}
rm -f "$log"
cd "$here/build"
# A copy runs, so that the build may relink the test program meanwhile.
copy=$(mktemp "${TMPDIR:-/tmp}/soak_test_state.XXXXXX")
trap 'rm -f "$copy"' EXIT
cp tests/test_state "$copy"
chmod +x "$copy"
TESSARIN_SOAK_SECONDS=$seconds TESSARIN_SOAK_LOG=$log \
  "$copy" --gtest_also_run_disabled_tests --gtest_filter=SoakRun.DISABLED_MemoryOverALongRun > /dev/null
for minute in 1 10 30 60; do
  grep "^t=$((minute * 60)) " "$log" | sed "s/^/at $minute min: /" | cut -d' ' -f1-7 || true
done
