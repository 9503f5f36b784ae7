#!/usr/bin/env bash
# Remakes the decoding corpus in this folder. Run by hand (never by the tests) after changing it:
#   apt-get install imagemagick libtiff-tools && libs/images/tests/data/make_corpus.sh
# Every image is made by ImageMagick's convert from one small synthetic picture (17 x 13, odd sizes so
# row padding shows), and every NAME.rgba beside it holds what `convert NAME -depth 8 rgba:-` decodes
# it to: the oracle the tests compare against. TIFF tag cases are made with tiffset and tiffcp.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The source pictures: red rises left to right, green top to bottom, blue in a pattern; the alpha
# version fades in from the left.
convert -size 17x13 xc:black -channel R -fx 'i/w' -channel G -fx 'j/h' -channel B -fx '((i*j)%7)/6' \
  +channel "$tmp/rgb.png"
convert "$tmp/rgb.png" -alpha set -channel A -fx '(i+1)/w' +channel "$tmp/rgba.png"
rgb="$tmp/rgb.png"
rgba="$tmp/rgba.png"

oracle() {  # oracle FILE [convert input options]: writes FILE.rgba
  local f=$1
  shift
  convert "$@" "$f" -depth 8 rgba:"$f.rgba"
}

# PNG: every bit depth and colour type, a palette with transparency, Adam7 interlacing.
convert "$rgb" -colorspace gray -threshold 50% -define png:bit-depth=1 -define png:color-type=0 png_gray1.png
convert "$rgb" -colorspace gray -depth 2 -define png:bit-depth=2 -define png:color-type=0 png_gray2.png
convert "$rgb" -colorspace gray -depth 4 -define png:bit-depth=4 -define png:color-type=0 png_gray4.png
convert "$rgb" -colorspace gray -depth 8 -define png:color-type=0 png_gray8.png
convert "$rgb" -colorspace gray -depth 16 -define png:color-type=0 png_gray16.png
convert "$rgba" -colorspace gray -depth 8 -define png:color-type=4 png_gray_alpha8.png
convert "$rgb" -depth 8 PNG24:png_rgb8.png
convert "$rgb" -depth 16 PNG48:png_rgb16.png
convert "$rgba" -depth 8 PNG32:png_rgba8.png
convert "$rgba" -depth 16 PNG64:png_rgba16.png
convert "$rgb" -colors 16 PNG8:png_palette.png
convert "$rgba" -channel A -threshold 50% +channel -colors 16 PNG8:png_palette_trns.png
convert "$rgb" -depth 8 -interlace PNG PNG24:png_interlaced.png
convert -size 3x2 'xc:gray(77)' -depth 8 -define png:color-type=0 png_gray77.png

# JPEG: baseline, progressive, grey, CMYK (Adobe marker, inverted inks).
convert "$rgb" -quality 95 jpeg_baseline.jpg
convert "$rgb" -quality 95 -interlace Plane jpeg_progressive.jpg
convert "$rgb" -colorspace gray -quality 95 jpeg_gray.jpg
convert "$rgb" -colorspace CMYK -quality 95 jpeg_cmyk.jpg
# YCCK, and CMYK with and without the Adobe marker (which says the inks are stored inverted), written
# through libjpeg by make_cmyk_jpeg.c from the inks convert gives.
cc -O2 make_cmyk_jpeg.c -ljpeg -o "$tmp/make_cmyk_jpeg"
convert "$rgb" -colorspace CMYK -depth 8 cmyk:"$tmp/inks.cmyk"
"$tmp/make_cmyk_jpeg" 17 13 ycck < "$tmp/inks.cmyk" > jpeg_ycck.jpg
"$tmp/make_cmyk_jpeg" 17 13 adobe < "$tmp/inks.cmyk" > jpeg_cmyk_adobe.jpg
"$tmp/make_cmyk_jpeg" 17 13 plain < "$tmp/inks.cmyk" > jpeg_cmyk_plain.jpg

# GIF: an animation whose first frame covers only part of the logical screen, transparency,
# interlacing.
convert \( -size 7x5 xc:"#3080c0" -repage 17x13+4+3 \) \( "$rgb" -repage 17x13+0+0 \) \
  -loop 0 -delay 10 gif_anim.gif
convert "$rgba" -channel A -threshold 50% +channel -colors 32 gif_trans.gif
convert "$rgb" -colors 64 -interlace GIF gif_interlaced.gif

# WebP: lossless with alpha, lossy, an animation.
convert "$rgba" -define webp:lossless=true webp_lossless.webp
convert "$rgb" -quality 90 webp_lossy.webp
convert "$rgb" \( "$rgb" -negate \) -loop 0 -delay 10 -define webp:lossless=true webp_anim.webp

# TIFF: RGB planar, LZW RGBA, tiles, grey 16-bit, palette, bilevel, JPEG-compressed YCbCr, float.
convert "$rgb" -depth 8 -interlace plane -compress none tiff_rgb_planar.tif
convert "$rgba" -depth 8 -compress lzw tiff_rgba_lzw.tif
convert "$rgba" -depth 8 -compress zip -define tiff:tile-geometry=16x16 tiff_rgba_tiled.tif
convert "$rgb" -colorspace gray -depth 16 -compress none tiff_gray16.tif
convert "$rgb" -colors 16 -type palette -compress none tiff_palette.tif
convert "$rgb" -colorspace gray -threshold 50% -type bilevel -compress group4 tiff_bilevel.tif
convert "$rgb" -depth 8 -compress none "$tmp/rgb8.tif"
tiffcp -c jpeg:95 "$tmp/rgb8.tif" tiff_ycbcr_jpeg.tif
convert "$rgb" -depth 32 -define quantum:format=floating-point -compress zip tiff_rgb_float.tif

# CMYK TIFFs: 8-bit, 16-bit, with alpha (LZW), and the tag cases.
convert "$rgb" -colorspace CMYK -depth 8 -compress none tiff_cmyk8.tif
convert "$rgb" -colorspace CMYK -depth 16 -compress none tiff_cmyk16.tif
convert "$rgba" -colorspace CMYK -depth 8 -compress lzw tiff_cmyka_lzw.tif
convert "$rgb" -colorspace CMYK -alpha opaque -depth 8 -compress none tiff_cmyka_opaque.tif
cp tiff_cmyk8.tif tiff_cmyk_inkset2.tif && tiffset -s 332 2 tiff_cmyk_inkset2.tif
tiffcp -p separate tiff_cmyk8.tif tiff_cmyk_planar.tif
cp tiff_cmyka_lzw.tif tiff_cmyka_premultiplied.tif && tiffset -s 338 1 1 tiff_cmyka_premultiplied.tif
cp tiff_cmyka_lzw.tif tiff_cmyka_unspecified.tif && tiffset -s 338 1 0 tiff_cmyka_unspecified.tif
cp tiff_cmyka_lzw.tif tiff_cmyka_no_extra.tif && tiffset -u 338 tiff_cmyka_no_extra.tif
convert "$rgb" -colorspace CMYK -depth 32 -define quantum:format=floating-point -compress zip \
  tiff_cmyk_float.tif
convert "$rgb" -colorspace CMYK -depth 8 -compress none TIFF64:bigtiff_cmyk8.tif
# Headers claiming pictures past the decoding limits (the strips stay as they were).
cp tiff_gray16.tif huge_gray16.tif && tiffset -s 256 20000 huge_gray16.tif && tiffset -s 257 20000 huge_gray16.tif
cp tiff_cmyk8.tif huge_cmyk8.tif && tiffset -s 256 9000 huge_cmyk8.tif && tiffset -s 257 9000 huge_cmyk8.tif
# Four 16-bit ink values that show the rounding to 8 bits: 65535, 32768, 128, 129 in every channel.
printf '\xff\xff\xff\xff\xff\xff\xff\xff\x80\x00\x80\x00\x80\x00\x80\x00\x00\x80\x00\x80\x00\x80\x00\x80\x00\x81\x00\x81\x00\x81\x00\x81' \
  > "$tmp/inks.cmyk"
convert -size 4x1 -depth 16 -endian MSB cmyk:"$tmp/inks.cmyk" -compress none tiff_cmyk16_inks.tif

# BMP: 1, 4 and 8-bit palettes, RLE8, 16-bit 5-6-5 bit fields, 24-bit, 32-bit with an alpha mask,
# the old 12-byte header.
convert "$rgb" -colorspace gray -threshold 50% -type bilevel BMP3:bmp_1bit.bmp
convert "$rgb" -colors 16 -type palette BMP3:bmp_4bit.bmp
convert "$rgb" -colors 200 -type palette -compress none BMP3:bmp_8bit.bmp
convert "$rgb" -colors 200 -type palette -compress RLE BMP3:bmp_rle8.bmp
convert "$rgb" -define bmp:subtype=RGB565 bmp_565.bmp
convert "$rgb" -type truecolor BMP3:bmp_24bit.bmp
convert "$rgba" -type truecolormatte bmp_32bit_alpha.bmp
convert "$rgb" -type truecolor BMP2:bmp_core.bmp

# The inks and alpha of the CMYK TIFFs, as convert reads them.
for f in tiff_cmyk8.tif tiff_cmyk16.tif tiff_cmyka_lzw.tif bigtiff_cmyk8.tif; do
  convert "$f" -depth 8 cmyk:"$f.cmyk"
done
convert tiff_cmyka_lzw.tif -alpha extract -depth 8 gray:tiff_cmyka_lzw.tif.alpha

for f in png_*.png jpeg_*.jpg gif_*.gif webp_*.webp tiff_*.tif bmp_*.bmp; do
  case $f in
    # convert reads every CMYK JPEG as inverted, marker or not: the tests compare this one with
    # jpeg_cmyk_adobe.jpg instead.
    jpeg_cmyk_plain.jpg) ;;
    gif_anim.gif) convert "$f[0]" -background none -flatten -depth 8 rgba:"$f.rgba" ;;
    webp_anim.webp) convert "$f[0]" -depth 8 rgba:"$f.rgba" ;;
    *) oracle "$f" ;;
  esac
done

# Files the sniffing tests read: a PSD, a PSB, an icon (EPS and PDF files are written by the tests).
convert "$rgb" psd_rgb.psd
convert "$rgb" PSB:psb_rgb.psb
convert "$rgb" ico_rgb.ico
