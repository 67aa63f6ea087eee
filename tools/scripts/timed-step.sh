#!/usr/bin/env bash
# A compiler and linker launcher that times each build step: runs the command it is given and
# appends one line to $QUORVANE_STEP_LOG: the step's CPU seconds (user + system, its children
# included), its wall seconds and its output file. ./bench.sh sets it for a fresh build.
[ -n "${QUORVANE_STEP_LOG:-}" ] || exec "$@"
start=$(date +%s%N)
"$@"
status=$?
end=$(date +%s%N)
times >"${QUORVANE_STEP_LOG}.$$"
output=unknown
while [ $# -gt 0 ]; do
  if [ "$1" = -o ] && [ $# -gt 1 ]; then output=$2; fi
  shift
done
# The second line of `times` is the children's user and system time, as "1m2.345s 0m0.678s".
awk -v wall=$(((end - start) / 1000000)) -v output="$output" 'NR == 2 {
  cpu = 0
  for (i = 1; i <= 2; ++i) { split($i, p, /[ms]/); cpu += p[1] * 60 + p[2] }
  printf "%.2f %.2f %s\n", cpu, wall / 1000, output
}' "${QUORVANE_STEP_LOG}.$$" >>"$QUORVANE_STEP_LOG"
rm -f "${QUORVANE_STEP_LOG}.$$"
exit $status
