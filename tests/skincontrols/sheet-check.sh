#!/usr/bin/env bash
# Draws the fixture contact sheet of the skinned controls and compares it with the approved one.
# usage: sheet-check.sh <skincontrols_tests.exe> <approved.png> <wine-run.sh>
# On a difference the sheet and a diff picture stay in the working folder:
# skincontrols_sheet_got.png, skincontrols_sheet_diff.png.
set -uo pipefail
exe=$1 approved=$2 winerun=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/sheet.XXXXXX")
trap 'rm -rf "$out"' EXIT
winout="Z:$(printf '%s' "$out" | tr / '\\')"
if ! PL_SHEET_DIR="$winout" "$winerun" "$exe" --gtest_filter='SkinControlsSheet.FixtureCells' --gtest_brief=1; then
  echo "FAIL: the sheet test failed"; exit 1
fi
got=$out/skincontrols_sheet.png
[ -f "$got" ] || { echo "FAIL: no sheet written"; exit 1; }
if [ ! -f "$approved" ]; then
  cp "$got" skincontrols_sheet_got.png
  echo "FAIL: no approved sheet at $approved (this run's sheet: $(pwd)/skincontrols_sheet_got.png)"; exit 1
fi
gsize=$(identify -format '%wx%h' "$got") asize=$(identify -format '%wx%h' "$approved")
if [ "$gsize" != "$asize" ]; then
  cp "$got" skincontrols_sheet_got.png
  echo "FAIL: sheet is $gsize, the approved one $asize"; exit 1
fi
# Text pixels follow the host's fonts: a small fuzz, and a few differing pixels are tolerated.
ae=$(compare -metric AE -fuzz 8% "$got" "$approved" "$out/diff.png" 2>&1) || true
ae=${ae%% *}
if [[ "$ae" =~ ^[0-9]+$ ]] && [ "$ae" -le 150 ]; then
  echo "ok: sheet matches the approved one ($ae pixels differ beyond the fuzz)"
  rm -f skincontrols_sheet_got.png skincontrols_sheet_diff.png
  exit 0
fi
cp "$got" skincontrols_sheet_got.png
cp "$out/diff.png" skincontrols_sheet_diff.png 2>/dev/null || true
echo "FAIL: $ae pixels differ from the approved sheet (see $(pwd)/skincontrols_sheet_diff.png)"
exit 1
