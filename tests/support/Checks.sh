# What the scripted tests share, sourced by them: a scratch folder and the one-line report of
# each check. Sets work (removed at exit) and failed (1 once a check failed).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check NAME COMMAND...: runs the command quietly, reports PASS or FAIL with its output
  local name=$1
  shift
  if "$@" >"$work/last.out" 2>&1; then
    echo "PASS $name"
  else
    echo "FAIL $name"
    sed 's/^/     /' "$work/last.out" | tail -30
    failed=1
  fi
}
verdict() {  # verdict STATUS NAME: reports PASS when STATUS is 0, otherwise FAIL
  if [ "$1" = 0 ]; then echo "PASS $2"; else echo "FAIL $2"; failed=1; fi
}
