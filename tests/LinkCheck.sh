#!/usr/bin/env bash
# What the library and the headless programs link and show: no Qt library among the NEEDED
# entries of any of them, the library's SONAME, and the qv_ functions alone exported; with
# --no-sigrok, no libsigrok, GLib or libzip anywhere in what the library loads (ldd), while the
# programs still link libsigrok to read session files.
#
#   LinkCheck.sh [--no-sigrok] LIBRARY PROGRAM...
#
# One line per check, PASS or FAIL, with the NEEDED entries. Exit status: 0 all passed, 1 a
# check failed, 77 readelf missing, 2 wrong use.
set -u

no_sigrok=0
if [ "${1:-}" = --no-sigrok ]; then no_sigrok=1; shift; fi
if [ $# -lt 1 ]; then
  echo "usage: $0 LIBRARY PROGRAM..." >&2
  exit 2
fi
command -v readelf >/dev/null 2>&1 || { echo "SKIP link check: readelf (binutils) missing"; exit 77; }
# shellcheck source=support/Checks.sh
. "$(dirname "$0")/support/Checks.sh"

for file in "$@"; do
  needed=$(readelf -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  echo "     $(basename "$file") needs: $needed"
  [ -n "$needed" ] && ! grep -q 'libQt' <<<"$needed"
  verdict $? "$(basename "$file") links no Qt"
done

library=$1
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libquorvane.so.0 ]
verdict $? "the library's SONAME is libquorvane.so.0 (it is '$soname')"
# Defined dynamic symbols, the version nodes' own names left out.
symbols=$(readelf --dyn-syms -W "$library" | awk '$7 != "UND" && $4 != "SECTION" && $4 != "FILE" && NR > 3 {print $8}')
exported=$(sed 's/@.*//' <<<"$symbols" | grep -Ev '^QUORVANE_[0-9.]+$' | grep -v '^$' | sort -u)
others=$(grep -v '^qv_' <<<"$exported")
[ -n "$exported" ] && [ -z "$others" ]
verdict $? "the library exports the qv_ functions alone: $(tr '\n' ' ' <<<"$exported")${others:+; also: $(head -5 <<<"$others" | tr '\n' ' ')...}"
# The functions that 0.3 and 0.4 added carry their version's node, the first ones QUORVANE_0.
grep -qx 'qv_peek@@QUORVANE_0.3' <<<"$symbols" && grep -qx 'qv_cursor@@QUORVANE_0.3' <<<"$symbols" &&
  grep -qx 'qv_warnings@@QUORVANE_0.4' <<<"$symbols" && grep -qx 'qv_command@@QUORVANE_0' <<<"$symbols"
verdict $? "the functions added in 0.3 carry the version node QUORVANE_0.3, in 0.4 QUORVANE_0.4, the others QUORVANE_0"
if [ $no_sigrok = 1 ]; then
  loaded=$(ldd "$library" | awk '{print $1}' | tr '\n' ' ')
  ! grep -q -E 'libsigrok|libglib|libzip' <<<"$loaded"
  verdict $? "the library loads no libsigrok, GLib or libzip: $loaded"
  for program in "${@:2}"; do
    case $(basename "$program") in quorvane-snap|quorvane-bus)
      readelf -d "$program" | grep -q 'NEEDED.*libsigrok'
      verdict $? "$(basename "$program") links libsigrok for session files";;
    esac
  done
fi
exit $failed
