#!/usr/bin/env bash
# Whether two PDFs of one document show and give the same: the text pdftotext extracts byte for
# byte, every word's box (pdftotext -bbox) within a thousandth of a point, the same fonts embedded
# and subset (pdffonts, less the subset tags and encodings), and the second file passing qpdf
# --check. Also counts the pixels that differ on each page rendered by pdftoppm (compare -metric AE
# at 0 fuzz): poppler's arithmetic sets a glyph a quarter pixel over when the same position comes
# from other operators, so pages drawn differently differ by a few glyph edges there, as the same
# numbers moved from cm to Tm do; those counts are printed, not judged.
#
# Usage: bench/pdf_same.sh OLD.pdf NEW.pdf   (exit 0 when they are the same as above)
set -uo pipefail
old=$1 new=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
if qpdf --check "$new" >/dev/null 2>&1; then echo "qpdf --check: ok"; else echo "qpdf --check: FAILED"; status=1; fi
pdftotext "$old" "$work/old.txt" && pdftotext "$new" "$work/new.txt"
if cmp -s "$work/old.txt" "$work/new.txt"; then
  echo "pdftotext: identical ($(wc -c < "$work/old.txt") bytes)"
else
  echo "pdftotext: DIFFERS"; status=1
fi
fonts() { pdffonts "$1" | tail -n +3 | awk '{ sub(/^[A-Z][A-Z][A-Z][A-Z][A-Z][A-Z]\+/, "", $1); print $1, $2, $3, $(NF-4), $(NF-3) }' | sort; }
if [[ "$(fonts "$old")" == "$(fonts "$new")" ]]; then
  echo "pdffonts: the same fonts embedded and subset ($(fonts "$new" | wc -l))"
else
  echo "pdffonts: DIFFER"; diff <(fonts "$old") <(fonts "$new"); status=1
fi
pdftotext -bbox "$old" "$work/old.html" && pdftotext -bbox "$new" "$work/new.html"
python3 - "$work/old.html" "$work/new.html" <<'PY' || status=1
import re, sys
word = re.compile(r'<word xMin="([^"]+)" yMin="([^"]+)" xMax="([^"]+)" yMax="([^"]+)">([^<]*)</word>')
a, b = (word.findall(open(f, encoding="utf-8").read()) for f in sys.argv[1:3])
if len(a) != len(b) or any(x[4] != y[4] for x, y in zip(a, b)):
    print("word boxes: the words differ"); sys.exit(1)
worst = max((abs(float(p) - float(q)) for x, y in zip(a, b) for p, q in zip(x[:4], y[:4])), default=0)
print(f"word boxes: {len(a)} words, largest difference {worst:.4f} pt")
sys.exit(0 if worst <= 0.001 else 1)
PY
pdftoppm -r 150 "$old" "$work/old" & pdftoppm -r 150 "$new" "$work/new"; wait
pages=0 differing=0 pixels=0
for f in "$work"/old-*.ppm; do
  pages=$((pages + 1))
  g=$work/new-${f##*/old-}
  if ! cmp -s "$f" "$g"; then
    differing=$((differing + 1))
    pixels=$((pixels + $(compare -metric AE -fuzz 0 "$f" "$g" null: 2>&1 | cut -d' ' -f1)))
  fi
done
echo "pixels (150 dpi, AE at 0 fuzz): $differing of $pages pages differ, $pixels pixels in all"
exit $status
