#!/usr/bin/env bash
# Runs the Wine test binary's PeerOutput tests, then checks the pictures they wrote with ImageMagick.
# usage: peer-check.sh <graphics_tests.exe> <fixtures dir> <wine-run.sh>
set -uo pipefail
exe=$1 fx=$2 winerun=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/gfxpeer.XXXXXX")
trap 'rm -rf "$out"' EXIT
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
pass() { echo "ok: $*"; }

winout="Z:$(printf '%s' "$out" | tr / '\\')"
if ! PL_GFX_PEER_DIR="$winout" "$winerun" "$exe" --gtest_filter='PeerOutput.*' --gtest_brief=1; then
  echo "FAIL: the test binary failed"; exit 1
fi

# Pixel-exact: absolute error count 0 over all channels (alpha included).
exact() {
  local got=$1 want=$2 ae
  [ -f "$out/$got" ] || { fail "$got missing"; return; }
  ae=$(compare -metric AE "$out/$got" "$want" null: 2>&1) || true
  [ "$ae" = "0" ] && pass "$got pixel-exact" || fail "$got differs from $(basename "$want") in $ae pixels"
}
exact png_rgba.png "$fx/rgba.png"
exact bmp24_out.bmp "$fx/bmp24.bmp"
exact png_from_bmp.png "$fx/bmp24.bmp"
exact gdip.bmp "$fx/rgb.png"
exact tiff_out.tif "$fx/rgb.png"
exact gif200.gif "$fx/colors200.png"
# 32-bit BMP: colours and alpha as in the source.
exact bmp32_out.bmp "$fx/rgba.png"

# JPEG: a PSNR bound (ImageMagick's own quality-75 JPEG of this image reaches about 29 dB).
psnr=$(compare -metric PSNR "$out/jpeg_out.jpg" "$fx/many.png" null: 2>&1 | awk '{print $1}')
if awk -v p="$psnr" 'BEGIN { exit !(p == "inf" || p + 0 >= 27) }'; then pass "jpeg PSNR $psnr dB"
else fail "jpeg PSNR $psnr dB below 27"; fi
[ "$(identify -format '%m' "$out/jpeg_out.jpg")" = "JPEG" ] || fail "jpeg_out.jpg is not a JPEG"

# GIFs from the quantizer: 256 palette entries, entry 255 black, at most 254 colours used.
for g in gif200.gif gif_many.gif; do
  info=$(identify -verbose "$out/$g" 2>&1)
  entries=$(printf '%s\n' "$info" | awk '/Colormap entries:/ {print $3}')
  black=$(printf '%s\n' "$info" | grep -E '^ +255: \(0,0,0\)' || true)
  colours=$(identify -format '%k' "$out/$g")
  if [ "$entries" = "256" ] && [ -n "$black" ] && [ "$colours" -le 254 ]; then
    pass "$g: 256 entries, 255 black, $colours colours"
  else
    fail "$g: entries=$entries colours=$colours black255='${black}'"
  fi
done
# Many colours: reduced to at most 254, dithered close to the source.
colours=$(identify -format '%k' "$out/gif_many.gif")
[ "$colours" -gt 100 ] || fail "gif_many.gif has only $colours colours"
psnr=$(compare -metric PSNR "$out/gif_many.gif" "$fx/many.png" null: 2>&1 | awk '{print $1}')
awk -v p="$psnr" 'BEGIN { exit !(p + 0 >= 25) }' && pass "gif_many PSNR $psnr dB" || fail "gif_many PSNR $psnr dB"

# A loaded GIF saved again is byte-identical.
cmp -s "$out/anim_copy.gif" "$fx/anim.gif" && pass "anim_copy.gif byte-identical" || fail "anim_copy.gif differs"
[ "$(identify "$out/anim_copy.gif" | wc -l)" = "3" ] || fail "anim_copy.gif lost frames"

echo "$fails failure(s)"
[ "$fails" -eq 0 ]
