#!/usr/bin/env bash
# The book benchmark: Debian's GPL-3 text repeated 20 times, in 11 pt type on 13.6 pt leading,
# justified and hyphenated, on A4 pages with 20 mm margins, composed by compose_book (cold, one run)
# and typeset by pdflatex (texlive-latex-base) in the same run, once writing its PDF and once with
# -draftmode (writing the PDF is about a fifth of pdflatex's time, and compose_book writes none),
# and exported to PDF by export_book (composition and export with subset fonts, cold, then again
# with the composition cached). Prints the times and ratios: composing alone, and the whole
# compose_book process, to pdflatex; the whole process to pdflatex -draftmode; the cold export
# (composing and writing the PDF, as pdflatex does) to pdflatex; and both files' sizes. Then the book
# end to end through the engine (book_to_pdf: a new document, the text placed with autoflow, exported
# by "file.exportPdf" to a file) beside pdflatex: QV_RUNS alternating runs of each (11 by default),
# timed as whole processes (wall and CPU seconds, peak memory; medians, with the spread of the runs
# and of each run's CPU ratio to the pdflatex run beside it) with both files' sizes, on all cores and on
# two (taskset -c 0,1), and again for the text repeated four times as often (the 600-page book)
# and for a book of the same size whose paragraphs do not repeat (the text once, then 19 copies with
# each paragraph's words shuffled by a fixed seed: the figure a real book gets, since repeated
# paragraphs are taken from the composition's caches);
# then LibreOffice (soffice --headless --convert-to pdf of a flat ODF text of the same paragraphs,
# page size, margins and type; LibreOffice sets it in a substitute for Source Serif 4 unless that is
# installed), timed once on the two cores. Last a summary of the two-core runs: both books' CPU and
# wall ratios to pdflatex, bytes and peak memory, the 600-page book's growth over the 156-page one,
# and LibreOffice's figures from the same run. bench/pdf_same.sh compares two exports of the book. Lengths are PostScript points (bp), the points of this program; TeX's
# own pt is 1/72.27 inch, 0.38 % smaller.
#
# First of all, how both end the book's lines: pairs of consecutive hyphenated lines and loose lines
# (word spaces over 1.33 times their natural width) as compose_book sets the book, and as pdflatex
# sets it, read from its paragraph trace (\tracingparagraphs) in a run of its own that is not timed;
# without pdflatex its figures are said to be missing and the bench stops there.
#
# Usage: bench/book_vs_pdflatex.sh [build folder]   (default build/release, built with the release
# preset; scripts/setup --bench installs pdflatex and LibreOffice Writer; without LibreOffice that
# row is skipped). QV_TWO_CORES names the two cores of the 2-core runs (default 0,1); QV_RUNS the
# number of alternating runs of each end-to-end row (default 11: on two cores the distinct book's CPU
# swung from 0.115 to 0.168 s between runs, and the median of five moved its ratio by more than the
# margin to its aim from one run of the bench to the next).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
two_cores=${QV_TWO_CORES:-0,1}
book=$build/bench/compose_book
export=$build/bench/export_book
engine=$build/bench/book_to_pdf
text=/usr/share/common-licenses/GPL-3
repeats=20
[[ -x $book ]] || { echo "build $book first (cmake --preset release && cmake --build $build --target compose_book export_book book_to_pdf)"; exit 1; }
ends=$("$book" "$text" "$repeats" | head -2 | tr '\n' ' ')
if ! command -v pdflatex >/dev/null; then
  echo "line ends, compose_book: $ends"
  echo "pdflatex is missing: its hyphenated pairs and loose lines are not shown beside compose_book's, nor its times (scripts/setup --bench installs texlive-latex-base)"
  exit 1
fi
[[ -x $book && -x $export && -x $engine ]] || { echo "build $book, $export and $engine first (cmake --preset release && cmake --build $build --target compose_book export_book book_to_pdf)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same paragraphs as compose_book: lines joined, a blank line ends a paragraph; TeX's special
# characters escaped; $1 copies of the text (of $2 when given).
tex_of() {
python3 - "${2:-$text}" "$1" <<'PY'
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
}
tex_of "$repeats" > "$work/book.tex"

# One run first, so fonts TeX makes on first use are not counted; the second is timed.
(cd "$work" && pdflatex -interaction=batchmode book.tex >/dev/null) || { echo "pdflatex failed; see $work/book.log"; exit 1; }

# The line ends beside compose_book's: the book again with TeX's paragraph trace (each paragraph
# marked, and the font's space and stretch written out), the chosen breaks followed back from the
# cheapest break at each paragraph's end. A loose line is one whose spaces stretch past 1.33 times
# their width (1 + (badness / 100)^(1/3) × stretch / space), not a paragraph's last line; a
# paragraph's end, which TeX marks as a hyphenated break, is not counted as one.
mkdir -p "$work/trace"
sed -e 's/^\\begin{document}$/&\n\\tracingparagraphs=1 \\tracingonline=0 \\everypar{\\immediate\\write-1{@@@paragraph}}/' \
    -e 's/^\\fontsize{11bp}{13.6bp}\\selectfont$/&\n\\immediate\\write-1{@@@space \\the\\fontdimen2\\font\\space\\the\\fontdimen3\\font}/' \
    "$work/book.tex" > "$work/trace/book.tex"
(cd "$work/trace" && max_print_line=1000000 error_line=254 half_error_line=238 pdflatex -draftmode -interaction=batchmode book.tex >/dev/null) ||
  { echo "pdflatex failed; see $work/trace/book.log"; exit 1; }
PYTHONPATH="$PWD/bench" python3 - "$work/trace/book.log" "$ends" <<'PY'
import re, sys
import tex_trace
log = open(sys.argv[1], encoding="latin-1").read()
space = re.search(r"@@@space (-?[\d.]+)pt (-?[\d.]+)pt", log)
stretch = float(space.group(2)) / float(space.group(1)) if space and float(space.group(1)) > 0 else 0.5
lines = hyph = pairs = loose = 0
for chain in tex_trace.paragraph_breaks(log):
    lines += len(chain)
    prev_h = False
    for i, (fit, h, t, p, b) in enumerate(chain):
        last = i + 1 == len(chain)
        h = h and not last
        hyph += h
        pairs += h and prev_h
        prev_h = h
        if not last and fit <= 1:  # very loose or loose: stretched
            ratio = float("inf") if b == "*" else (int(b) / 100) ** (1 / 3)
            loose += 1 + ratio * stretch > 1.33 + 1e-6
ours = dict((k, int(v)) for k, v in re.findall(r"\b(lines|hyphenated|hyphen pairs|loose) (\d+)", sys.argv[2]))
share = lambda a, b: f"{100 * a / b:.1f} %" if b else "-"
print(f"line ends            {'compose_book':>14} {'pdflatex':>14}")
print(f"lines                {ours.get('lines', 0):>14} {lines:>14}")
print(f"hyphenated lines     {ours.get('hyphenated', 0):>14} {hyph:>14}")
print(f"hyphen pairs         {ours.get('hyphen pairs', 0):>14} {pairs:>14}")
print(f"loose lines          {ours.get('loose', 0):>14} {loose:>14}")
print(f"loose, of all lines  {share(ours.get('loose', 0), ours.get('lines', 0)):>14} {share(loose, lines):>14}")
PY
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

# The book end to end, each program timed as a whole process: wall seconds, CPU seconds (user and
# system) and peak memory (KiB), from the clock and the kernel's account of the child (wait4) to the
# microsecond: /usr/bin/time gives hundredths of a second, a step as large as the changes measured.
measure() {
  python3 -c '
import os, subprocess, sys, time
start = time.perf_counter()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
_, _, usage = os.wait4(child.pid, 0)
print(f"{time.perf_counter() - start:.6f} {usage.ru_utime + usage.ru_stime:.6f} {usage.ru_maxrss}")
' "$@"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mb() { awk "BEGIN { printf \"%.1f\", $1 / 1024 }"; }
ratio() { awk "BEGIN { printf \"%.3f\", $1 / $2 }"; }
runs=${QV_RUNS:-11}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "QV_RUNS must be a count of runs, not \"$runs\""; exit 1; }
# The least, the median and the most of a list of numbers, one a line, as "a / b / c" at $1 decimals.
spread() {
  sort -g | awk -v d="${1:-3}" '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.*f / %.*f / %.*f", d, v[1], d, m, d, v[NR] }'
}

# book.tex for $2 copies of the text (of $3 when given) in folder $1, typeset once (fonts TeX makes
# on first use).
tex_for() {
  mkdir -p "$1"
  tex_of "$2" "${3:-$text}" > "$1/book.tex"
  (cd "$1" && pdflatex -interaction=batchmode book.tex >/dev/null) || { echo "pdflatex failed in $1"; exit 1; }
}

# `runs` alternating runs of pdflatex and book_to_pdf on `n` copies of the text (of `src` when
# set; under `pin`, a command prefix such as taskset); medians of wall, CPU and peak memory, both
# files' sizes.
end_to_end() {
  local label=$1 n=$2 dir=$3; shift 3
  local src=${src:-$text}
  local pin=("$@")
  local tw=() tc=() tm=() ew=() ec=() em=()
  for ((i = 0; i < runs; ++i)); do
    read -r w c m < <(cd "$dir" && measure "${pin[@]}" pdflatex -interaction=batchmode book.tex)
    tw+=("$w") tc+=("$c") tm+=("$m")
    read -r w c m < <(measure "${pin[@]}" "$engine" "$src" "$n" "$dir/engine.pdf")
    ew+=("$w") ec+=("$c") em+=("$m")
  done
  local pair_c=()
  for ((i = 0; i < runs; ++i)); do pair_c+=("$(ratio "${ec[i]}" "${tc[i]}")"); done
  local tex_w tex_c tex_m eng_w eng_c eng_m
  tex_w=$(printf '%s\n' "${tw[@]}" | median) tex_c=$(printf '%s\n' "${tc[@]}" | median) tex_m=$(printf '%s\n' "${tm[@]}" | median)
  eng_w=$(printf '%s\n' "${ew[@]}" | median) eng_c=$(printf '%s\n' "${ec[@]}" | median) eng_m=$(printf '%s\n' "${em[@]}" | median)
  local eng_b tex_b
  eng_b=$(stat -c %s "$dir/engine.pdf") tex_b=$(stat -c %s "$dir/book.pdf")
  printf '%s (medians of %d alternating runs)\n' "$label" "$runs"
  printf '  book_to_pdf  wall %.3f s  cpu %.3f s  %s MB  %s bytes (%s pages)\n' "$eng_w" "$eng_c" "$(mb "$eng_m")" "$eng_b" \
    "$(pdfinfo "$dir/engine.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')"
  printf '  pdflatex     wall %.3f s  cpu %.3f s  %s MB  %s bytes (%s pages)\n' "$tex_w" "$tex_c" "$(mb "$tex_m")" "$tex_b" \
    "$(pdfinfo "$dir/book.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')"
  printf '  book_to_pdf ÷ pdflatex: wall %s  cpu %s  bytes %s  (aims: wall and cpu <= 0.5, bytes <= 1, 0.9 aimed at; peak under 100 MB)\n' \
    "$(ratio "$eng_w" "$tex_w")" "$(ratio "$eng_c" "$tex_c")" "$(ratio "$eng_b" "$tex_b")"
  local pair_spread
  pair_spread=$(printf '%s\n' "${pair_c[@]}" | spread)
  printf '  spread (min / median / max): book_to_pdf wall %s s  cpu %s s; pdflatex wall %s s  cpu %s s; cpu ÷ pdflatex run by run %s\n' \
    "$(printf '%s\n' "${ew[@]}" | spread)" "$(printf '%s\n' "${ec[@]}" | spread)" \
    "$(printf '%s\n' "${tw[@]}" | spread)" "$(printf '%s\n' "${tc[@]}" | spread)" "$pair_spread"
  last_engine_wall=$eng_w
  # The figures of this call, for the summary at the end.
  last=("$(ratio "$eng_c" "$tex_c")" "$(ratio "$eng_w" "$tex_w")" "$(ratio "$eng_b" "$tex_b")" "$(mb "$eng_m")" \
    "$eng_c" "$eng_w" "$tex_c" "$tex_w" "$pair_spread")
}

"$engine" "$text" "$repeats" "$work/engine.pdf" | sed 's/^/book_to_pdf: /'
tex_for "$work/e2e" "$repeats"
end_to_end "end to end, GPL-3 x $repeats, all cores" "$repeats" "$work/e2e"
engine_s=$last_engine_wall
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$two_cores")
end_to_end "end to end, GPL-3 x $repeats, 2 cores (${pin[*]:-not pinned: taskset is missing})" "$repeats" "$work/e2e" "${pin[@]}"
book_two=("${last[@]}")
big=$((repeats * 4))
tex_for "$work/e2e-big" "$big"
end_to_end "end to end, GPL-3 x $big, all cores" "$big" "$work/e2e-big"
end_to_end "end to end, GPL-3 x $big, 2 cores" "$big" "$work/e2e-big" "${pin[@]}"
big_two=("${last[@]}")

# The book of distinct paragraphs: GPL-3's paragraphs once as they stand, then $repeats - 1 copies
# with each paragraph's words shuffled (random.Random(7), the copies and paragraphs in order), each
# paragraph one line, a blank line between paragraphs.
distinct=$work/distinct.txt
python3 - "$text" "$repeats" > "$distinct" <<'PY'
import random, re, sys
raw = open(sys.argv[1], encoding="utf-8").read()
paras = [" ".join(l.strip() for l in block.splitlines() if l.strip())
         for block in re.split(r"\n\s*\n", raw)]
paras = [p for p in paras if p]
rng = random.Random(7)
out = []
for copy in range(int(sys.argv[2])):
    for p in paras:
        words = p.split()
        if copy:
            rng.shuffle(words)
        out.append(" ".join(words))
print("\n\n".join(out))
PY
tex_for "$work/e2e-distinct" 1 "$distinct"
src=$distinct end_to_end "end to end, distinct paragraphs (GPL-3 x $repeats, copies 2-$repeats shuffled), all cores" 1 "$work/e2e-distinct"
src=$distinct end_to_end "end to end, distinct paragraphs, 2 cores" 1 "$work/e2e-distinct" "${pin[@]}"
distinct_two=("${last[@]}")

if command -v soffice >/dev/null; then
  python3 - "$text" "$repeats" > "$work/lo-book.fodt" <<'PY'
import re, sys
from xml.sax.saxutils import escape
raw = open(sys.argv[1], encoding="utf-8").read()
paras = [" ".join(l.strip() for l in block.splitlines() if l.strip())
         for block in re.split(r"\n\s*\n", raw)]
paras = [p for p in paras if p]
print("""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Source Serif 4" svg:font-family="'Source Serif 4'"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"/></office:font-face-decls>
<office:styles><style:style style:name="Book" style:family="paragraph">
<style:paragraph-properties fo:text-align="justify" fo:line-height="13.6pt" fo:margin-top="0pt" fo:margin-bottom="0pt"/>
<style:text-properties style:font-name="Source Serif 4" fo:font-size="11pt" fo:hyphenate="true" fo:language="en" fo:country="US"/>
</style:style></office:styles>
<office:automatic-styles><style:page-layout style:name="A4"><style:page-layout-properties fo:page-width="595.28pt"
 fo:page-height="841.89pt" fo:margin-top="56.69pt" fo:margin-bottom="56.69pt" fo:margin-left="56.69pt"
 fo:margin-right="56.69pt"/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="A4"/></office:master-styles>
<office:body><office:text>""")
for i in range(int(sys.argv[2])):
    for p in paras:
        print('<text:p text:style-name="Book">' + escape(p) + "</text:p>")
print("</office:text></office:body></office:document>")
PY
  profile="-env:UserInstallation=file://$work/lo-profile"
  # The first start makes LibreOffice's profile; the second is timed.
  soffice "$profile" --headless --convert-to pdf --outdir "$work" "$work/lo-book.fodt" >/dev/null 2>&1
  rm -f "$work/lo-book.pdf"
  read -r lo_s lo_cpu lo_kb < <(measure "${pin[@]}" soffice "$profile" --headless --convert-to pdf --outdir "$work" "$work/lo-book.fodt")
  # soffice reports success without Writer too ("source file could not be loaded"), having converted
  # nothing: a time without a file is no result.
  if [[ -s $work/lo-book.pdf ]]; then
    printf 'LibreOffice, 2 cores wall %.3f s  cpu %.3f s  %.1f MB %s bytes (%s pages)\n' "$lo_s" "$lo_cpu" "$(awk "BEGIN { print $lo_kb / 1024 }")" \
      "$(stat -c %s "$work/lo-book.pdf")" "$(pdfinfo "$work/lo-book.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')"
    printf 'book_to_pdf ÷ LibreOffice (wall, all cores) %.3f  (aim: 0.1 or less)\n' "$(awk "BEGIN { print $engine_s / $lo_s }")"
    lo_line=$(printf 'LibreOffice: wall %.3f s  cpu %.3f s  %.1f MB; book_to_pdf ÷ LibreOffice: cpu %s  wall %s' "$lo_s" "$lo_cpu" \
      "$(awk "BEGIN { print $lo_kb / 1024 }")" "$(ratio "${book_two[4]}" "$lo_cpu")" "$(ratio "${book_two[5]}" "$lo_s")")
  else
    echo "LibreOffice made no PDF (Writer missing? apt-get install --no-install-recommends libreoffice-writer-nogui): its row is skipped"
  fi
else
  echo "LibreOffice (soffice) is not installed: its row is skipped"
fi

# Both books side by side, as run above on two cores: CPU (user + system) beside wall, medians of
# alternating runs; the 600-page book against the 156-page one for linearity (4 times the text).
echo
echo "summary, 2 cores (${pin[*]:-not pinned}), medians of $runs alternating runs; book_to_pdf ÷ pdflatex"
printf '  %-34s cpu %s  wall %s  bytes %s  peak %s MB  (book_to_pdf cpu %.3f s, pdflatex cpu %.3f s)\n' \
  "GPL-3 x $repeats" "${book_two[0]}" "${book_two[1]}" "${book_two[2]}" "${book_two[3]}" "${book_two[4]}" "${book_two[6]}"
printf '  %-34s cpu %s  wall %s  bytes %s  peak %s MB  (book_to_pdf cpu %.3f s, pdflatex cpu %.3f s)\n' \
  "distinct paragraphs" "${distinct_two[0]}" "${distinct_two[1]}" "${distinct_two[2]}" "${distinct_two[3]}" "${distinct_two[4]}" "${distinct_two[6]}"
printf '  %-34s cpu %s  wall %s  bytes %s  peak %s MB  (x%s cpu and x%s peak of the %d-copy book for 4 times the text)\n' \
  "GPL-3 x $big" "${big_two[0]}" "${big_two[1]}" "${big_two[2]}" "${big_two[3]}" "$(ratio "${big_two[4]}" "${book_two[4]}")" \
  "$(ratio "${big_two[3]}" "${book_two[3]}")" "$repeats"
printf '  cpu ÷ pdflatex run by run (min / median / max): GPL-3 x %d %s; distinct paragraphs %s; GPL-3 x %d %s\n' \
  "$repeats" "${book_two[8]}" "${distinct_two[8]}" "$big" "${big_two[8]}"
echo "  aims: cpu <= 0.5 for both books, bytes <= 0.9, peak under 100 MB; the 600-page book linear"
[[ -n ${lo_line:-} ]] && echo "  $lo_line"
true
