"""The breaks TeX chose, read from its paragraph trace (\\tracingparagraphs=1 with each paragraph
announced by a line "@@@paragraph" in the log), for the benchmarks that set the book beside TeX.

For each paragraph the chosen breaks are followed back from the cheapest feasible break at its end
(the last pass's: a second or emergency pass starts the paragraph's nodes afresh). Each break is a
tuple (fitness class, hyphenated, total demerits, previous node, badness of the line before it, "*"
for an overfull one); TeX marks a paragraph's end as a hyphenated break, which callers pass over.
"""
import re

_NODE = re.compile(r"^@@(\d+): line (\d+)\.(\d)(-?) t=(\d+) -> @@(\d+)")
_VIA = re.compile(r"^@.* via @@(\d+) b=(\*|\d+) p=(-?\d+) d=(\*|\d+)")


def paragraph_breaks(log):
    """The chosen breaks of each traced paragraph, in text order (paragraphs without a feasible end
    are left out)."""
    out = []
    for block in log.split("@@@paragraph")[1:]:
        nodes, vias, end = {}, {}, []
        at_par = last_via = False
        for line in block.splitlines():
            if line.startswith(("@firstpass", "@secondpass", "@emergencypass")):
                nodes, vias, end, last_via = {}, {}, [], False
                continue
            m = _VIA.match(line)
            if m:
                if not last_via:
                    vias = {}
                last_via = True
                at_par = line.startswith("@\\par via")
                vias[int(m.group(1))] = m.group(2)
                continue
            last_via = False
            m = _NODE.match(line)
            if m:
                n, prev = int(m.group(1)), int(m.group(6))
                nodes[n] = (int(m.group(3)), m.group(4) == "-", int(m.group(5)), prev, vias.get(prev, "0"))
                if at_par:
                    end.append(n)
        if not end:
            continue
        chain, n = [], min(end, key=lambda n: nodes[n][2])
        while n in nodes:
            chain.append(nodes[n])
            n = nodes[n][3]
        chain.reverse()
        out.append(chain)
    return out
