#!/usr/bin/env python3
"""Writes pyphen_points.tsv: where python3-pyphen (an independent Liang implementation) breaks words
with Debian's pattern files, for the hyphenation tests to compare against.

Run once by hand (Debian 12: python3-pyphen 0.13.2, hyphen-en-us, hyphen-es, hyphen-pt-br, wamerican,
wspanish, wbrazilian), from this folder:  /usr/bin/python3 make_pyphen_points.py > pyphen_points.tsv

Words with an apostrophe are left out: libhyphen breaks such a word as its parts (a compound level
it adds to every pattern file), pyphen as one string, so the two differ there by design.
"""
import pyphen

SOURCES = [
    # language, word list, pattern file, characters before and after a break
    ("en", "/usr/share/dict/american-english", "/usr/share/hyphen/hyph_en_US.dic", 2, 3, 10000),
    ("es", "/usr/share/dict/spanish", "/usr/share/hyphen/hyph_es_ES.dic", 2, 2, 1500),
    ("pt", "/usr/share/dict/brazilian", "/usr/share/hyphen/hyph_pt_BR.dic", 2, 2, 1500),
]

print("# language\tword\tbreaks (characters before each), made by make_pyphen_points.py")
for lang, words, patterns, left, right, count in SOURCES:
    with open(words, encoding="utf-8") as f:
        ws = sorted({w.strip().lower() for w in f if w.strip() and "'" not in w and "-" not in w})
    step = len(ws) / count
    sample = [ws[int(i * step)] for i in range(count)]
    dic = pyphen.Pyphen(filename=patterns, left=left, right=right)
    print(f"# {lang}: {count} of {len(ws)} words, at least {left} characters before a break and {right} after")
    for w in sample:
        print(f"{lang}\t{w}\t{' '.join(str(p) for p in dic.positions(w))}")
