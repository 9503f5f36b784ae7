#!/usr/bin/env bash
# Makes the PDFs the page-measure tests read, with the programs that made the committed copies:
# Ghostscript 10.0 (pdfwrite, boxes by pdfmark), pdfTeX of TeX Live 2022 (boxes by \pdfpageattr),
# LibreOffice 7.4 Writer (headless export) and qpdf 11.3 (rotations). The tests do not run this; they
# read the committed files and compare with pdfinfo -box.
set -euo pipefail
cd "$(dirname "$0")"
export SOURCE_DATE_EPOCH=1700000000 FORCE_SOURCE_DATE=1
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=gs_boxes.pdf gs_boxes.ps
pdflatex -interaction=nonstopmode latex_pages.tex >/dev/null
rm -f latex_pages.aux latex_pages.log
HOME=$(mktemp -d) soffice --headless --convert-to pdf writer_a5.fodt >/dev/null
# Turned pages: Ghostscript's first page a quarter turn, its second three quarters; pdfTeX's second
# page half a turn; Writer's first page a quarter turn back.
qpdf gs_boxes.pdf --rotate=+90:1 --rotate=+270:2 gs_boxes_turned.pdf
qpdf latex_pages.pdf --rotate=180:2 latex_pages_turned.pdf
qpdf writer_a5.pdf --rotate=-90:1 writer_a5_turned.pdf
# Locked with a user password: nothing can be read without it.
qpdf --encrypt secret owner 256 -- gs_boxes.pdf gs_locked.pdf
