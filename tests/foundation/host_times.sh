#!/usr/bin/env bash
# File times as the host sees them: the small program sets times that the host's stat must show,
# and reads times that the host's touch set. Runs inside the Wine session of the test runner.
# usage: host_times.sh <foundation_versioned.exe>
set -u
exe=$1
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../tools/wine-run.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/found-times.XXXXXX")
trap 'rm -rf "$dir"' EXIT
winpath() { echo "Z:$1" | tr / '\\'; }
fail=0

# Wine and the host share the zone (TZ), so local times mean the same on both sides.
f="$dir/set by program.txt"
echo x >"$f"
"$run" "$exe" --times-set "$(winpath "$f")" || { echo "--times-set failed"; exit 1; }
want_w=$(date -d '2019-07-14 08:30:15' +%s)
want_a=$(date -d '2020-02-29 23:59:58' +%s)
got_w=$(stat -c %Y "$f"); got_a=$(stat -c %X "$f")
[ "$got_w" = "$want_w" ] || { echo "host mtime $got_w, expected $want_w"; fail=1; }
[ "$got_a" = "$want_a" ] || { echo "host atime $got_a, expected $want_a"; fail=1; }

g="$dir/set by host.txt"
echo y >"$g"
touch -m -d '2021-03-04 05:06:07' "$g"
touch -a -d '2022-12-31 23:00:01' "$g"
out=$("$run" "$exe" --times-get "$(winpath "$g")" | tr -d '\r')
expected=$'write=2021-03-04 05:06:07\naccess=2022-12-31 23:00:01'
[ "$out" = "$expected" ] || { echo "program read: $out"; echo "expected:     $expected"; fail=1; }

[ $fail = 0 ] && echo "host file times agree"
exit $fail
