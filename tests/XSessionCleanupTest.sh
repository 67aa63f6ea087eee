#!/usr/bin/env bash
# The system tests' one clean-up (support/XSession.sh): a test that fails, or is stopped, after
# starting its program, a second process and a window manager still ends every one of them,
# and keeps its scratch folder only when a case failed. No display is needed: the processes
# stand in for them.
#
#   XSessionCleanupTest.sh
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=support/Checks.sh
. "$here/support/Checks.sh"

# run_case NAME HOW FAILURES: a test script that sources XSession.sh, starts three processes
# as its program, a feeder and its window manager, and ends as HOW says (exit 1, a failed
# command under set -u, or SIGTERM) with FAILURES failed cases. Writes their ids to NAME.pids
# and its scratch folder to NAME.work.
run_case() {
  local name=$1 how=$2 failures=$3
  cat >"$work/$name.sh" <<SCRIPT
set -u
. "$here/support/XSession.sh"
work=\$(mktemp -d "$work/scratch.XXXXXX")
echo "\$work" >"$work/$name.work"
failures=$failures
sleep 300 & pid=\$!
sleep 300 &
feeder=\$!
sleep 300 & wm_pid=\$!
echo "\$pid \$feeder \$wm_pid" >"$work/$name.pids"
case $how in
  exit) exit 1 ;;
  unset) echo "\$no_such_variable" ;;
  term) kill -TERM \$\$; sleep 300 ;;
esac
SCRIPT
  timeout -k 5 120 bash "$work/$name.sh" >"$work/$name.out" 2>&1
}

all_gone() { # PIDS...
  local p
  for p in "$@"; do kill -0 "$p" 2>/dev/null && return 1; done
  return 0
}

for how in exit unset term; do
  run_case "$how" "$how" 1
  read -r -a pids <"$work/$how.pids"
  check "a test ended by $how ends its program, its feeder and its window manager" all_gone "${pids[@]}"
  check "a test ended by $how with a failed case keeps its scratch folder" test -d "$(cat "$work/$how.work")"
done
run_case passed exit 0
check "a test whose cases passed removes its scratch folder" test ! -e "$(cat "$work/passed.work")"

exit "$failed"
