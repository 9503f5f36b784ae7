#!/usr/bin/env python3
# Prints the grids of the tables in a WordprocessingML document.xml read from stdin, as Word stores
# them: a cell spans w:gridSpan grid columns, and a w:vMerge without "restart" continues the merged
# cell above it in the same grid column. Output, one line each:
#   table ROWS COLUMNS
#   cell ROW COLUMN ROWSPAN COLSPAN TEXT      (per merged cell's owner and every plain cell)
# TEXT is the cell's paragraphs joined by "\n", written as the two characters backslash and n.
import sys
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def para_text(p):
    return "".join(t.text or "" for t in p.iter(W + "t"))


def table(tbl):
    cols = len(tbl.findall(f"{W}tblGrid/{W}gridCol"))
    owners = {}  # (row, col) -> [rowspan, colspan, text]
    below = {}  # grid column -> owner key whose cell ends in the last row read
    rows = tbl.findall(W + "tr")
    for r, tr in enumerate(rows):
        c = 0
        reached = {}
        for tc in tr.findall(W + "tc"):
            pr = tc.find(W + "tcPr")
            span_el = pr.find(W + "gridSpan") if pr is not None else None
            span = int(span_el.get(W + "val")) if span_el is not None else 1
            merge = pr.find(W + "vMerge") if pr is not None else None
            if merge is not None and merge.get(W + "val", "continue") != "restart" and c in below:
                key = below[c]
                owners[key][0] += 1
            else:
                key = (r, c)
                text = "\n".join(para_text(p) for p in tc.findall(W + "p"))
                owners[key] = [1, span, text]
            reached[c] = key
            c += span
        below = reached
    print("table", len(rows), cols)
    for (r, c), (rs, cs, text) in sorted(owners.items()):
        print("cell", r, c, rs, cs, text.replace("\\", "\\\\").replace("\n", "\\n"))


root = ET.parse(sys.stdin).getroot()
for tbl in root.find(W + "body").findall(W + "tbl"):
    table(tbl)
