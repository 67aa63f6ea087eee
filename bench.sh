#!/usr/bin/env bash
# Installs what is missing, makes a fresh release build of everything in build-bench, each
# compile and link step timed, and runs all benchmarks: the headless core (Google Benchmark),
# replay beside `wc -l`, quorvane-view's go to and its live intake beside replay (Google
# Benchmark), then the window beside bare Qt on a virtual display. Ends with the table of
# figures and ratios, and the build's. Takes about four minutes after the build.
# BENCH_REUSE_BUILD=1 keeps build-bench as it is: only what changed is built, and the build's
# figures are left out.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/scripts/deps.sh test

fresh=1
[ "${BENCH_REUSE_BUILD:-0}" = 1 ] && [ -d build-bench ] && fresh=0
[ $fresh = 1 ] && rm -rf build-bench
step=$PWD/tools/scripts/timed-step.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER_LAUNCHER="$step" -DCMAKE_CXX_COMPILER_LAUNCHER="$step" \
  -DCMAKE_C_LINKER_LAUNCHER="$step" -DCMAKE_CXX_LINKER_LAUNCHER="$step" >/dev/null
steps=$PWD/build-bench/build-steps.log
: >"$steps"
echo "building everything in build-bench (log: build-bench/build.log)"
load=$(cut -d' ' -f1 /proc/loadavg)
TIMEFORMAT='%R %U %S'
{ time QUORVANE_STEP_LOG=$steps cmake --build build-bench -j"$(nproc)" >build-bench/build.log 2>&1; } 2>build-bench/build-time ||
  { tail -n 30 build-bench/build.log; exit 1; }

out=build-bench/bench
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) (figures are steadier when it is low)"
"$out/core_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/core.csv" --benchmark_out_format=csv
# Replay of the program's trace and of its VCD beside wc -l of the same files.
bash bench/ReplayRatio.sh build-bench
# quorvane-view's go to on a trace of 100 million cycles, and its live intake of the VCD above
# through a pipe beside the tool's replay of it, offscreen.
QT_QPA_PLATFORM=offscreen "$out/viewer_bench" --vcd="$out/replay/screen-4000.vcd"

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

# The build's figures, from the fresh build above: its wall and CPU time (the CPU of every
# process it ran), and its longest compile or link step by CPU.
[ $fresh = 1 ] || exit 0
read -r wall user sys <build-bench/build-time
awk '$1 > cpu { cpu = $1; step = $0 } END { print step }' "$steps" | {
  read -r cpu stepwall output
  row() { printf '| %-58s | %20s |\n' "$1" "$2"; }
  printf '\n'
  row "fresh release build of everything, $(nproc) jobs (load $load)" "value"
  printf '|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..22})"
  row "  wall time" "$(printf '%.0f s' "$wall")"
  row "  CPU time, all its processes" "$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.0f s", u + s }')"
  row "  compile and link steps" "$(wc -l <"$steps")"
  row "  longest step by CPU: ${output#"$PWD/build-bench/"}" "$(printf '%.1f CPU-s, %.1f s' "$cpu" "$stepwall")"
}
