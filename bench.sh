#!/usr/bin/env bash
# Installs what is missing, builds a release build in build-bench and runs all benchmarks:
# the headless core and quorvane-view's go to (Google Benchmark), then the window beside bare Qt on a virtual display.
# Ends with the table of figures and ratios. Takes about three minutes after the build.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/scripts/deps.sh test
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench -j2 --target core_bench viewer_bench window_bench quorvane quorvane-probe qt-bare oscfnt10

out=build-bench/bench
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (figures are steadier when it is low)"
"$out/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/core.csv" --benchmark_out_format=csv
# quorvane-view's go to on a trace of 100 million cycles, offscreen.
QT_QPA_PLATFORM=offscreen "$out/viewer_bench"

# A virtual display of our own, without a window manager; -br: a black screen behind the
# windows, which window_bench tells from a painted window.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1024x768x24 -br -nolisten tcp 3>"$displayfile" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -f "$displayfile"' EXIT
for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
: >"$out/window-bench.log"
DISPLAY=":$(head -n1 "$displayfile")" "$out/window_bench" --core="$out/core.csv" \
  --log="$out/window-bench.log" "$@"
