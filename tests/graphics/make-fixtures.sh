#!/usr/bin/env bash
# Writes the image fixtures of the graphics tests with ImageMagick into the given folder.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
im() { convert "$@"; }
# 64x48 with a colour gradient, shapes and an alpha ramp.
im -size 64x48 gradient:'#ff0000-#0000ff' -fill '#00ff00' -draw 'rectangle 8,8 23,23' \
   -fill '#ffff00' -draw 'circle 44,24 52,24' -depth 8 base.ppm
im base.ppm \( -size 48x64 gradient:'#ffffff-#202020' -rotate 90 \) -alpha off -compose CopyOpacity -composite -depth 8 \
   -define png:color-type=6 PNG32:rgba.png
im base.ppm -define png:color-type=2 PNG24:rgb.png
im -size 40x30 xc:'#204080' -fill '#e0c020' -draw 'rectangle 5,5 20,20' -fill '#10a010' -draw 'rectangle 22,8 35,25' \
   PNG8:palette.png
im base.ppm -type TrueColor BMP3:bmp24.bmp
im palette.png -type Palette BMP3:pal8.bmp
im palette.png -type Palette -compress RLE BMP3:rle8.bmp
im rgba.png -define bmp:format=bmp4 -depth 8 BMP:bmp32.bmp
# Thousands of colours, smooth (a seeded plasma).
im -seed 7 -size 96x64 plasma: -depth 8 -define png:color-type=2 PNG24:many.png
im base.ppm -quality 95 -sampling-factor 1x1 photo.jpg
im base.ppm -depth 8 -compress none rgb.tif
# Exactly 200 and 300 distinct colours.
python3 - <<'PY'
def ppm(name, w, h, colors):
    with open(name, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h))
        for i in range(w * h):
            f.write(bytes(colors[i % len(colors)]))
c200 = [((i * 37) % 256, (i * 91) % 256, (i * 13 + 7) % 256) for i in range(200)]
ppm('c200.ppm', 40, 30, c200)
c300 = [((i * 7) % 256, (i * 53) % 256, (i * 101 + 3) % 256) for i in range(300)]
ppm('c300.ppm', 30, 20, c300)
PY
im c200.ppm -define png:color-type=2 PNG24:colors200.png
im c300.ppm -define png:color-type=2 PNG24:colors300.png
# Animated GIF: three frames with delays of 10, 20 and 30 hundredths.
im -size 16x16 -delay 10 xc:red -delay 20 xc:lime -delay 30 xc:blue -loop 0 anim.gif
# Delays 10, 0 and 20; and one frame only.
im -size 8x8 -delay 10 xc:red -delay 0 xc:lime -delay 20 xc:blue -loop 0 anim0.gif
im -size 8x8 xc:red still.gif
im rgba.png -resize 32x32 -define icon:auto-resize=32 icon.ico
rm -f base.ppm c200.ppm c300.ppm
touch .done
