"""Writes a Word document with python-docx for the Word import tests: make_docx.py OUT.docx PICTURE.png.

A based-on chain of paragraph styles (Base Heading on Normal, Chapter Title on Base Heading), a
character style, spacing and indents, bold and italic runs, a 2 x 2 table, a page break and a picture.
"""
import sys

import docx
from docx.enum.style import WD_STYLE_TYPE
from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_BREAK
from docx.shared import Pt

out, picture = sys.argv[1], sys.argv[2]
d = docx.Document()
styles = d.styles
base = styles.add_style("Base Heading", WD_STYLE_TYPE.PARAGRAPH)
base.base_style = styles["Normal"]
base.paragraph_format.space_before = Pt(12)
base.paragraph_format.space_after = Pt(6)
title = styles.add_style("Chapter Title", WD_STYLE_TYPE.PARAGRAPH)
title.base_style = base
title.paragraph_format.left_indent = Pt(36)
title.paragraph_format.first_line_indent = Pt(-18)
title.font.size = Pt(21)
loud = styles.add_style("Loud", WD_STYLE_TYPE.CHARACTER)
loud.font.bold = True
styles.add_style("Never Used", WD_STYLE_TYPE.PARAGRAPH).base_style = base

d.add_paragraph("Chapter one", style="Chapter Title")
p = d.add_paragraph("Plain, ")
p.add_run("bold").bold = True
p.add_run(", ")
p.add_run("italic").italic = True
p.add_run(", ")
p.add_run("loud", style="Loud")
p.alignment = WD_ALIGN_PARAGRAPH.JUSTIFY
table = d.add_table(rows=2, cols=2)
for r, row in enumerate([["A", "B"], ["C", "D"]]):
    for c, text in enumerate(row):
        table.cell(r, c).text = text
d.add_paragraph("Before the break").add_run().add_break(WD_BREAK.PAGE)
d.add_paragraph("After the break")
d.add_paragraph().add_run().add_picture(picture)
d.save(out)
