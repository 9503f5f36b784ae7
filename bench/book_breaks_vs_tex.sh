#!/usr/bin/env bash
# How the book's lines end, beside TeX: compose_book's figures (lines, hyphenated line ends, pairs of
# consecutive hyphenated lines, lines looser than the word-spacing range, pages), as it sets the book
# and as it sets it without kerning and ligatures (--unkerned, the widths TeX has), and the same figures
# for TeX (pdfTeX in DVI mode) setting the same paragraphs in the same face (a TFM made from the
# compiled-in Source Serif 4 file by ttf2tfm: advances alike, no kerning or ligatures), the same
# measure (481.9 bp), size and leading (11 bp on 13.6 bp), word spaces of the font's space width
# stretching to 133 % and shrinking to 80 %, hyphen penalty 275, 10000 demerits for consecutive
# hyphens and for adjacent lines of distant fitness, 5000 for a hyphenated last full line, and words
# hyphenated at least two letters from either end. TeX is run with LaTeX's tolerances (a
# first pass without hyphens at badness 100, then 200), and, as this program breaks, with hyphens
# always considered and any badness allowed (\pretolerance -1, \tolerance 10000); and, where otftotfm
# is at hand, once more that way in a TFM that otftotfm makes from the same file with the font's
# kerning and standard ligatures, so that TeX sets the book with the widths compose_book sets it
# with (on TeX's side the kerning and ligatures of the TFM's lig/kern program). TeX's figures are
# read from its paragraph trace (\tracingparagraphs): the chosen breaks are followed back from the
# cheapest break at each paragraph's end. Its hyphenated lines include those ending in a hyphen of the
# text, which TeX breaks after as at a discretionary; a paragraph's end, which TeX also breaks as at
# one, is not counted. A loose line is one of fitness class "very loose" (badness over 100) that is
# not a paragraph's last line. Each run is also compared with compose_book paragraph by paragraph:
# how many paragraphs both set in as many lines, and how many with their hyphenated lines in the
# same places.
#
# Usage: bench/book_breaks_vs_tex.sh [build folder]   (default build/release; needs latex and ttf2tfm
# from texlive-latex-base and texlive-binaries, and for the kerned run otftotfm from lcdf-typetools)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
book=$build/bench/compose_book
text=/usr/share/common-licenses/GPL-3
repeats=20
face=${QV_NPM_FONTS_DIR:-/usr/local/share/quorvel-npm-fonts/node_modules}/source-serif/TTF/SourceSerif4-Regular.ttf
[[ -x $book ]] || { echo "build $book first (cmake --preset release && cmake --build $build --target compose_book)"; exit 1; }
command -v latex >/dev/null && command -v ttf2tfm >/dev/null || { echo "latex or ttf2tfm is missing: apt-get install texlive-latex-base texlive-binaries"; exit 1; }
[[ -f $face ]] || { echo "$face is missing (scripts/setup installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$face" "$work/book-face.ttf"
(cd "$work" && ttf2tfm book-face.ttf -q -T ec.enc book-face.tfm >/dev/null 2>&1) || { echo "ttf2tfm failed"; exit 1; }
modes="latex any"
# The kerned face: otftotfm keeps kerning and ligatures in a virtual font's TFM, which is all that
# TeX reads in DVI mode (the virtual font and its base font are for drivers).
if command -v otftotfm >/dev/null; then
  (cd "$work" && otftotfm -fkern -fliga -e ec -k 0 --no-type1 --no-updmap book-face.ttf book-face-kerned >/dev/null 2>&1) ||
    { echo "otftotfm failed"; exit 1; }
  modes="$modes kerned"
else
  echo "otftotfm is missing (apt-get install lcdf-typetools): TeX sets the book unkerned only"
fi

echo "compose_book: $("$book" "$text" "$repeats" --ends="$work/kerned.ends" | head -2 | tr '\n' ' ')"
echo "compose_book --unkerned (TeX's widths): $("$book" "$text" "$repeats" --unkerned --ends="$work/unkerned.ends" | head -2 | tr '\n' ' ')"

for mode in $modes; do
  python3 - "$text" "$repeats" "$mode" > "$work/book.tex" <<'PY'
import re, sys
raw = open(sys.argv[1], encoding="utf-8").read()
paras = [" ".join(l.strip() for l in block.splitlines() if l.strip())
         for block in re.split(r"\n\s*\n", raw)]
paras = [p for p in paras if p]
esc = {"\\": r"\textbackslash{}", "&": r"\&", "%": r"\%", "$": r"\$", "#": r"\#", "_": r"\_",
       "{": r"\{", "}": r"\}", "~": r"\textasciitilde{}", "^": r"\textasciicircum{}",
       "<": r"\textless{}", ">": r"\textgreater{}", '"': "''"}
body = "\n\n".join("".join(esc.get(c, c) for c in p) for p in paras)
tolerances = r"\pretolerance=100 \tolerance=200" if sys.argv[3] == "latex" else r"\pretolerance=-1 \tolerance=10000"
print(r"""\documentclass{article}
\usepackage[T1]{fontenc}
\paperwidth=595.28bp \paperheight=841.89bp
\textwidth=481.9bp \textheight=728.51bp
\oddsidemargin=\dimexpr 56.69bp - 1in\relax \evensidemargin=\oddsidemargin
\topmargin=\dimexpr 56.69bp - 1in\relax \headheight=0pt \headsep=0pt \footskip=0pt
\parindent=0pt \parskip=0pt \parfillskip=0pt plus 1fil
\pagestyle{empty}
\font\bookface=""" + ("book-face-kerned" if sys.argv[3] == "kerned" else "book-face") + r""" at 11bp
\hyphenchar\bookface=`\-
\begin{document}
\bookface \baselineskip=13.6bp \topskip=0pt \frenchspacing
\spaceskip=\fontdimen2\bookface plus 0.33\fontdimen2\bookface minus 0.2\fontdimen2\bookface
\xspaceskip=\spaceskip
\hyphenpenalty=275 \exhyphenpenalty=50 \doublehyphendemerits=10000 \finalhyphendemerits=5000
\adjdemerits=10000 \linepenalty=10 \emergencystretch=0pt \lefthyphenmin=2 \righthyphenmin=2
""" + tolerances + r"""
\hbadness=10000 \hfuzz=\maxdimen \tracingparagraphs=1 \tracingonline=0
\everypar{\immediate\write-1{@@@paragraph}}""")
for i in range(int(sys.argv[2])):
    print(body)
    print()
print(r"\end{document}")
PY
  (cd "$work" && max_print_line=1000000 error_line=254 half_error_line=238 latex -interaction=batchmode book.tex >/dev/null) ||
    { echo "latex failed; see $work/book.log"; exit 1; }
  ours=$work/unkerned.ends
  [[ $mode == kerned ]] && ours=$work/kerned.ends
  PYTHONPATH="$PWD/bench" python3 - "$work/book.log" "$mode" "$ours" <<'PY'
import re, sys
import tex_trace
log = open(sys.argv[1], encoding="latin-1").read()
pages = re.search(r"Output written on book\.dvi \((\d+) page", log)
lines = hyph = pairs = loose = overfull = 0
ends = []  # per paragraph, as compose_book --ends writes them
for chain in tex_trace.paragraph_breaks(log):
    lines += len(chain)
    ends.append("".join("-" if h else "." for (fit, h, t, p, b) in chain[:-1]))
    prev_h = False
    for i, (fit, h, t, p, b) in enumerate(chain):
        h = h and i + 1 < len(chain)  # TeX marks a paragraph's end as a hyphenated break
        if h:
            hyph += 1
            if prev_h:
                pairs += 1
        prev_h = h
        if i + 1 < len(chain) and fit == 0:
            loose += 1
        if b == "*":
            overfull += 1
mode = {"latex": "LaTeX tolerances", "any": "hyphens always, any badness",
        "kerned": "kerned and with ligatures, hyphens always, any badness"}[sys.argv[2]]
print(f"TeX ({mode}): lines {lines} hyphenated {hyph} "
      f"hyphen pairs {pairs} loose {loose} overfull {overfull} pages {pages.group(1) if pages else '?'}")
# Paragraph by paragraph beside compose_book on the same widths (unkerned, or kerned for the kerned
# face): as many lines, and those with the hyphenated lines in the same places.
ours = open(sys.argv[3]).read().split("\n")[:-1]
if len(ours) == len(ends):
    same_count = sum(len(a) == len(b) for a, b in zip(ours, ends))
    same_ends = sum(a == b for a, b in zip(ours, ends))
    print(f"  beside compose_book{'' if sys.argv[2] == 'kerned' else ' --unkerned'}: of {len(ends)} paragraphs "
          f"{same_count} have as many lines and {same_ends} the hyphenated lines in the same places")
else:
    print(f"  compose_book set {len(ours)} paragraphs, TeX {len(ends)}: not compared")
PY
done
