#!/usr/bin/env python3
"""Writes hand-made IDML packages into the folder given: their parts as an IDML writer lays them out
(designmap.xml listing preference, master spread, spread and story parts), zipped with the mimetype
first and stored. Each package also gets a list of its spread parts in order (NAME.spreads)."""
import os
import sys
import zipfile

PKG = 'xmlns:idPkg="http://ns.adobe.com/AdobeInDesign/idml/1.0/packaging" DOMVersion="18.0"'


def page(self, bounds, transform, master=None):
    applied = f' AppliedMaster="{master}"' if master else ''
    return (f'<Page Self="{self}" GeometricBounds="{bounds}" ItemTransform="{transform}"{applied}>'
            '<Properties><Descriptor type="list"><ListItem type="string">x</ListItem></Descriptor></Properties>'
            '</Page>')


def spread_part(kind, self, pages, extra=''):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<idPkg:{kind} {PKG}>\n'
            f'\t<{kind} Self="{self}" {extra}>\n\t\t' + '\n\t\t'.join(pages) + f'\n\t</{kind}>\n</idPkg:{kind}>\n')


def write(folder, name, prefs, masters, spreads, body='', stories=()):
    parts = {}
    listing = ['<idPkg:Preferences src="Resources/Preferences.xml"/>']
    parts['Resources/Preferences.xml'] = (
        f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<idPkg:Preferences {PKG}>{prefs}</idPkg:Preferences>\n')
    for i, m in enumerate(masters):
        part = f'MasterSpreads/MasterSpread_m{i}.xml'
        parts[part] = m
        listing.append(f'<idPkg:MasterSpread src="{part}"/>')
    spread_parts = []
    for i, s in enumerate(spreads):
        part = f'Spreads/Spread_s{i}.xml'
        parts[part] = s
        spread_parts.append(part)
        listing.append(f'<idPkg:Spread src="{part}"/>')
    story_parts = []
    for self, story in stories:
        part = f'Stories/Story_{self}.xml'
        parts[part] = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<idPkg:Story {PKG}>\n'
                       f'\t<Story Self="{self}" AppliedTOCStyle="n">{story}</Story>\n</idPkg:Story>\n')
        story_parts.append(part)
        listing.append(f'<idPkg:Story src="{part}"/>')
    designmap = (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<?aid style="50" type="document"?>\n'
                 f'<Document {PKG} Self="d" Name="{name}.indd">' + ''.join(listing) + body + '</Document>\n')
    with zipfile.ZipFile(os.path.join(folder, name + '.idml'), 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.adobe.indesign-idml-package',
                   compress_type=zipfile.ZIP_STORED)
        z.writestr('designmap.xml', designmap)
        for part, text in parts.items():
            z.writestr(part, text)
    with open(os.path.join(folder, name + '.spreads'), 'w') as f:
        f.write('\n'.join(spread_parts) + '\n')
    if story_parts:
        with open(os.path.join(folder, name + '.stories'), 'w') as f:
            f.write('\n'.join(story_parts) + '\n')


def text_frame(self, story, bounds, transform, prev='n', nxt='n'):
    top, left, bottom, right = bounds
    points = ''.join(f'<PathPointType Anchor="{x} {y}" LeftDirection="{x} {y}" RightDirection="{x} {y}"/>'
                     for x, y in ((left, top), (left, bottom), (right, bottom), (right, top)))
    return (f'<TextFrame Self="{self}" ParentStory="{story}" PreviousTextFrame="{prev}" NextTextFrame="{nxt}" '
            f'ItemTransform="{transform}" ContentType="TextType"><Properties><PathGeometry>'
            f'<GeometryPathType PathOpen="false"><PathPointArray>{points}</PathPointArray></GeometryPathType>'
            f'</PathGeometry></Properties><TextFramePreference TextColumnCount="1"/></TextFrame>')


def paragraphs(words, count, style):
    body = ''
    for i in range(count):
        text = ' '.join(f'{w}{i}' for w in words)
        body += (f'<ParagraphStyleRange AppliedParagraphStyle="ParagraphStyle/{style}">'
                 f'<CharacterStyleRange AppliedCharacterStyle="CharacterStyle/$ID/[No character style]">'
                 f'<Content>{text}</Content>' + ('<Br/>' if i + 1 < count else '') +
                 '</CharacterStyleRange></ParagraphStyleRange>')
    return body


def main(folder):
    letter = '<DocumentPreference PageWidth="612" PageHeight="792" FacingPages="true"/>'
    master = spread_part('MasterSpread', 'mA', [page('mp1', '0 0 792 612', '1 0 0 1 -612 -396'),
                                                page('mp2', '0 0 792 612', '1 0 0 1 0 -396')],
                         'Name="A-Parent" PageCount="2"')
    facing = [spread_part('Spread', 's1', [page('p1', '0 0 792 612', '1 0 0 1 0 -396', 'mA')]),
              spread_part('Spread', 's2', [page('p2', '0 0 792 612', '1 0 0 1 -612 -396', 'mA'),
                                           page('p3', '0 0 792 612', '1 0 0 1 0 -396', 'mA')]),
              spread_part('Spread', 's3', [page('p4', '0 0 792 612', '1 0 0 1 -612 -396')])]
    write(folder, 'facing', letter, [master], facing,
          '<Layer Self="l1" Name="Back"/><Layer Self="l2" Name="Front"/>'
          '<Section Self="sec1" PageStart="p1" ContinueNumbering="false" PageNumberStart="1"/>'
          '<Section Self="sec2" PageStart="p3" ContinueNumbering="false" PageNumberStart="10" SectionPrefix="B"/>')
    tall = '<DocumentPreference PageWidth="400" PageHeight="600" FacingPages="false"/>'
    single = [spread_part('Spread', 't1', [page('q1', '0 0 600 400', '1 0 0 1 -200 -300'),
                                           page('q2', '-10 -20 590 380', '1 0 0 1 220 -290'),
                                           page('q3', '0 0 300 200', '1 0 0 1 600 -150')])]
    write(folder, 'sizes', tall, [], single)
    # Story u1 threads through f1 and f2 on the first spread and f3 on the second; u2 has one frame
    # with a footnote, forced line breaks and a page number.
    plain = '<DocumentPreference PageWidth="612" PageHeight="792" FacingPages="false"/>'
    threaded = [spread_part('Spread', 'ts1', [page('r1', '0 0 792 612', '1 0 0 1 -306 -396'),
                                              text_frame('f1', 'u1', (36, 36, 380, 576), '1 0 0 1 -306 -396', nxt='f2'),
                                              text_frame('f2', 'u1', (400, 36, 756, 576), '1 0 0 1 -306 -396', 'f1', 'f3')]),
                spread_part('Spread', 'ts2', [page('r2', '0 0 792 612', '1 0 0 1 -306 -396'),
                                              text_frame('f3', 'u1', (36, 36, 756, 576), '1 0 0 1 -306 -396', prev='f2'),
                                              '<Group Self="g1" ItemTransform="1 0 0 1 0 0">' +
                                              text_frame('f4', 'u2', (36, 36, 200, 300), '1 0 0 1 -306 -396') +
                                              '</Group>'])]
    u1 = paragraphs(['lorem', 'ipsum', 'dolor', 'sit', 'amet', 'consectetur'] * 4, 40, 'Body')
    u2 = ('<ParagraphStyleRange AppliedParagraphStyle="ParagraphStyle/$ID/NormalParagraphStyle">'
          '<CharacterStyleRange><Content>Page </Content><Content><?ACE 18?></Content><Br/>'
          '<Content>note</Content><Footnote><ParagraphStyleRange><CharacterStyleRange><Content>\tsmall print'
          '</Content></CharacterStyleRange></ParagraphStyleRange></Footnote><Content>line&#x2028;two</Content>'
          '</CharacterStyleRange></ParagraphStyleRange>')
    write(folder, 'threaded', plain, [], threaded, stories=[('u1', u1), ('u2', u2)])


if __name__ == '__main__':
    main(sys.argv[1])
