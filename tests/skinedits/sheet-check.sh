#!/usr/bin/env bash
# Compares the contact sheet the window tests wrote with the approved one beside this script.
# usage: sheet-check.sh <sheet written by the run> <approved PNG>
set -uo pipefail
got=$1 want=$2
[ -f "$got" ] || { echo "FAIL: $got missing (did skinedits_tests run?)"; exit 1; }
[ -f "$want" ] || { echo "FAIL: $want missing"; exit 1; }
gs=$(identify -format '%wx%h' "$got") ws=$(identify -format '%wx%h' "$want")
[ "$gs" = "$ws" ] || { echo "FAIL: sheet is $gs, approved is $ws"; exit 1; }
# Colours within 8% count as equal (font smoothing); text pixels follow the host's fonts, so a
# few differing pixels are tolerated.
ae=$(compare -metric AE -fuzz 8% "$got" "$want" null: 2>&1) || true
ae=${ae%% *}
if [[ "$ae" =~ ^[0-9]+$ ]] && [ "$ae" -le 150 ]; then
  echo "ok: sheet matches the approved one ($ae pixels differ beyond the fuzz)"; exit 0
fi
compare -fuzz 8% "$got" "$want" "${got%.png}-diff.png" 2>/dev/null || true
echo "FAIL: $ae pixels differ from $(basename "$want"); see ${got%.png}-diff.png"
exit 1
