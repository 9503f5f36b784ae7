#!/usr/bin/env bash
# The book benchmark: Debian's GPL-3 text repeated 20 times, in 11 pt type on 13.6 pt leading,
# justified and hyphenated, on A4 pages with 20 mm margins, composed by compose_book (cold, one run)
# and typeset by pdflatex (texlive-latex-base) in the same run, once writing its PDF and once with
# -draftmode (writing the PDF is about a fifth of pdflatex's time, and compose_book writes none),
# and exported to PDF by export_book (composition and export with subset fonts, cold, then again
# with the composition cached). Prints the times and ratios: composing alone, and the whole
# compose_book process, to pdflatex; the whole process to pdflatex -draftmode; the cold export
# (composing and writing the PDF, as pdflatex does) to pdflatex; and both files' sizes. Lengths are PostScript points (bp), the
# points of this program; TeX's own pt is 1/72.27 inch, 0.38 % smaller.
#
# Usage: bench/book_vs_pdflatex.sh [build folder]   (default build/release, built with the release
# preset; install pdflatex with: apt-get install texlive-latex-base)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
book=$build/bench/compose_book
export=$build/bench/export_book
text=/usr/share/common-licenses/GPL-3
repeats=20
[[ -x $book && -x $export ]] || { echo "build $book and $export first (cmake --preset release && cmake --build $build --target compose_book export_book)"; exit 1; }
command -v pdflatex >/dev/null || { echo "pdflatex is missing: apt-get install texlive-latex-base"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same paragraphs as compose_book: lines joined, a blank line ends a paragraph; TeX's special
# characters escaped.
python3 - "$text" "$repeats" > "$work/book.tex" <<'PY'
import re, sys
raw = open(sys.argv[1], encoding="utf-8").read()
paras = [" ".join(l.strip() for l in block.splitlines() if l.strip())
         for block in re.split(r"\n\s*\n", raw)]
paras = [p for p in paras if p]
esc = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_",
       "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}", "^": r"\textasciicircum{}",
       "<": r"\textless{}", ">": r"\textgreater{}", '"': "''"}
body = "\n\n".join("".join(esc.get(c, c) for c in p) for p in paras)
print(r"""\documentclass[11pt]{article}
\paperwidth=595.28bp \paperheight=841.89bp
\pdfpagewidth=\paperwidth \pdfpageheight=\paperheight
\textwidth=481.9bp \textheight=728.51bp
\oddsidemargin=\dimexpr 56.69bp - 1in\relax \evensidemargin=\oddsidemargin
\topmargin=\dimexpr 56.69bp - 1in\relax \headheight=0pt \headsep=0pt \footskip=0pt
\parindent=0pt \parskip=0pt
\pagestyle{empty}
\begin{document}
\fontsize{11bp}{13.6bp}\selectfont""")
for i in range(int(sys.argv[2])):
    print(body)
    print()
print(r"\end{document}")
PY

# One run first, so fonts TeX makes on first use are not counted; the second is timed.
(cd "$work" && pdflatex -interaction=batchmode book.tex >/dev/null) || { echo "pdflatex failed; see $work/book.log"; exit 1; }
start=$(date +%s.%N)
(cd "$work" && pdflatex -interaction=batchmode book.tex >/dev/null) || { echo "pdflatex failed; see $work/book.log"; exit 1; }
end=$(date +%s.%N)
tex=$(awk "BEGIN { print $end - $start }")
pages=$(grep -o 'Output written on book.pdf ([0-9]* pages' "$work/book.log" | grep -o '[0-9]* pages' || true)
start=$(date +%s.%N)
(cd "$work" && pdflatex -draftmode -interaction=batchmode book.tex >/dev/null) || { echo "pdflatex -draftmode failed; see $work/book.log"; exit 1; }
end=$(date +%s.%N)
draft=$(awk "BEGIN { print $end - $start }")

start=$(date +%s.%N)
out=$("$book" "$text" "$repeats")
end=$(date +%s.%N)
wall=$(awk "BEGIN { print $end - $start }")
echo "compose_book: $out"
compose=$(echo "$out" | sed -n 's/.*compose \([0-9.]*\) s.*/\1/p')
printf 'pdflatex             %.3f s (%s)\n' "$tex" "${pages:-? pages}"
printf 'pdflatex -draftmode  %.3f s\n' "$draft"
printf 'composing            %.3f s (the whole program %.3f s)\n' "$compose" "$wall"
printf 'composing ÷ pdflatex                        %.3f\n' "$(awk "BEGIN { print $compose / $tex }")"
printf 'compose_book process ÷ pdflatex             %.3f\n' "$(awk "BEGIN { print $wall / $tex }")"
printf 'compose_book process ÷ pdflatex -draftmode  %.3f\n' "$(awk "BEGIN { print $wall / $draft }")"

exported=$("$export" "$text" "$repeats" "$work/export.pdf")
echo "export_book: $exported"
cold=$(echo "$exported" | sed -n 's/.*cold \([0-9.]*\) s.*/\1/p')
cached=$(echo "$exported" | sed -n 's/.*cached \([0-9.]*\) s.*/\1/p')
printf 'export, cold         %.3f s (composition cached: %.3f s)\n' "$cold" "$cached"
printf 'cold export ÷ pdflatex                      %.3f\n' "$(awk "BEGIN { print $cold / $tex }")"
printf 'file sizes: export_book %s bytes, pdflatex %s bytes\n' "$(stat -c %s "$work/export.pdf")" "$(stat -c %s "$work/book.pdf")"
