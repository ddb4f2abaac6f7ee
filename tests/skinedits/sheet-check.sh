#!/usr/bin/env bash
# Draws the fixture contact sheet of the skinned edits into a fresh folder and compares it with the
# approved one, so that a sheet left over from an earlier run can never pass.
# usage: sheet-check.sh <skinedits_tests.exe> <approved PNG> <wine-run.sh>
# On a difference this run's sheet and a diff picture stay in the working folder:
# skinedits_sheet_got.png, skinedits_sheet_diff.png.
set -uo pipefail
exe=$1 want=$2 winerun=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/sheet.XXXXXX")
trap 'rm -rf "$out"' EXIT
winout="Z:$(printf '%s' "$out" | tr / '\\')"
if ! PL_SHEET_DIR="$winout" "$winerun" "$exe" --gtest_filter='Sheet.FixtureSkin' --gtest_brief=1; then
  echo "FAIL: the sheet test failed"; exit 1
fi
got=$out/skinedits_sheet.png
[ -f "$got" ] || { echo "FAIL: the sheet test wrote no sheet"; exit 1; }
[ -f "$want" ] || { cp "$got" skinedits_sheet_got.png; echo "FAIL: $want missing (this run's sheet: $(pwd)/skinedits_sheet_got.png)"; exit 1; }
gs=$(identify -format '%wx%h' "$got") ws=$(identify -format '%wx%h' "$want")
if [ "$gs" != "$ws" ]; then
  cp "$got" skinedits_sheet_got.png
  echo "FAIL: sheet is $gs, approved is $ws"; exit 1
fi
# Colours within 8% count as equal (font smoothing); text pixels follow the host's fonts, so a
# few differing pixels are tolerated.
ae=$(compare -metric AE -fuzz 8% "$got" "$want" "$out/diff.png" 2>&1) || true
ae=${ae%% *}
if [[ "$ae" =~ ^[0-9]+$ ]] && [ "$ae" -le 150 ]; then
  echo "ok: sheet matches the approved one ($ae pixels differ beyond the fuzz)"
  rm -f skinedits_sheet_got.png skinedits_sheet_diff.png
  exit 0
fi
cp "$got" skinedits_sheet_got.png
cp "$out/diff.png" skinedits_sheet_diff.png 2>/dev/null || true
echo "FAIL: $ae pixels differ from $(basename "$want") (see $(pwd)/skinedits_sheet_diff.png)"
exit 1
