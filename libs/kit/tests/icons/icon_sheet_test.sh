#!/bin/sh
# The icon catalogue's contact sheet against the reviewed one. Arguments: the icon_sheet binary, an
# output folder, the reviewed sheet. Run under xvfb-run.
set -u
bin=$1
out=$2
reviewed=$3
mkdir -p "$out"
rm -f "$out/icons.png"
"$bin" "$out/icons.png" || { echo "icon_sheet failed" >&2; exit 1; }
[ -f "$out/icons.png" ] || { echo "icon_sheet wrote no sheet" >&2; exit 1; }
if [ ! -f "$reviewed" ]; then
  echo "no reviewed sheet: look at $out/icons.png and copy it to $reviewed" >&2
  exit 1
fi
ae=$(compare -metric AE -fuzz 2% "$out/icons.png" "$reviewed" null: 2>&1)
case "$ae" in
  *[!0-9]*) echo "compare says $ae" >&2; exit 1 ;;
esac
[ "$ae" -le 200 ] || { echo "the sheet differs from the reviewed one in $ae pixels: $out/icons.png" >&2; exit 1; }
exit 0
