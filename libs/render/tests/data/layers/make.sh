#!/usr/bin/env bash
# Makes the PDFs the PDF pixel and layer tests read, with the programs that made the committed
# copies: pdfTeX of TeX Live 2022 with ocgx2 (layers, from Debian's texlive-latex-extra; run twice, as
# ocgx2 needs its .aux), LibreOffice 7.4 Writer (headless export), Ghostscript 10.0's ps2pdf and qpdf
# 11.3 (variants). The tests do not run this; they read the committed files.
set -euo pipefail
cd "$(dirname "$0")"
export SOURCE_DATE_EPOCH=1700000000 FORCE_SOURCE_DATE=1
pdflatex -interaction=nonstopmode latex_layers.tex >/dev/null
pdflatex -interaction=nonstopmode latex_layers.tex >/dev/null
rm -f latex_layers.aux latex_layers.log latex_layers.out
HOME=$(mktemp -d) soffice --headless --convert-to pdf writer_a4.fodt >/dev/null
ps2pdf ps_page.ps ps_page.pdf
# pdfTeX writes a cross-reference stream and object streams; the variants: a plain table, object
# streams made by qpdf, a quarter turn, and three kinds of encryption with an owner password only
# (anyone may open them; strings and streams are encrypted).
qpdf latex_layers.pdf --object-streams=disable latex_layers_table.pdf
qpdf latex_layers_table.pdf --object-streams=generate latex_layers_objstm.pdf
qpdf latex_layers.pdf --rotate=+90 latex_layers_turned.pdf
qpdf --encrypt "" owner 256 -- latex_layers.pdf latex_layers_aes256.pdf
qpdf --encrypt "" owner 128 --use-aes=y -- latex_layers_table.pdf latex_layers_aes128.pdf
qpdf --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- latex_layers_table.pdf latex_layers_rc4.pdf
qpdf writer_a4.pdf --rotate=+90 writer_a4_turned.pdf
qpdf --encrypt "" owner 256 -- writer_a4.pdf writer_a4_locked.pdf
