// A story and styles made from the bytes, written by the three exporters: RTF stays 7-bit ASCII and
// the RTF reader takes it, tagged text begins with its header and style definitions, and plain text,
// when the story holds no table, has exactly one CR LF fewer than the story has paragraphs.
//
// The bytes are read as segments: a format byte (character style, font, font style, size, tracked
// change, conditions), a paragraph byte (paragraph style and overrides, among them numbers that are
// not finite or past any integer), a length byte and that many bytes of text (made UTF-8, carriage
// returns made spaces; marker characters stay and become objects as typed ones do).
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "doc/attrs/styles.hpp"
#include "fuzz/fuzz_target.hpp"
#include "textimport/export.hpp"
#include "textimport/import.hpp"
#include "textimport/tagged.hpp"

namespace {

double text_export_number(std::uint8_t b) {
  constexpr double values[] = {0,    1.5, -9, 10.25, 1e300, -1e300, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 0.5, 4.6e18, -4.7e17};
  return values[b % std::size(values)];
}

}  // namespace

QV_FUZZ_TARGET(text_export) {
  using namespace qv;
  Document doc;
  styles::Styles st = *doc.styles;
  const char* const names[] = {"Head", "Body:<x>", "caf\xC3\xA9", "[None]", "Missing"};
  for (int i = 0; i < 3; ++i) {
    styles::ParagraphStyle p;
    p.name = names[i];
    if (i > 0) p.based_on = names[i - 1];
    attrs::ParaAttrFields pf;
    pf.left_indent = 3.0 * i;
    pf.align = static_cast<attrs::Align>(i * 3);
    p.para = attrs::ParaAttrs(pf);
    st.paragraph.push_back(p);
    styles::CharacterStyle c;
    c.name = names[i];
    attrs::CharAttrFields cf;
    if (i == 2) cf.change = attrs::ChangeMark::deleted;
    cf.font_style = i == 1 ? "Semibold Italic" : "Black";
    c.chars = attrs::CharAttrs(cf);
    st.character.push_back(c);
  }
  doc.styles = share(std::move(st));
  doc.conditions.push_back(Condition{"Hidden", {}, false});
  doc.conditions.push_back(Condition{"Shown", {}, true});

  Story story(StoryId{1});
  std::size_t pos = 0;
  while (pos + 3 <= data.size()) {
    const std::uint8_t f = data[pos], p = data[pos + 1], len = data[pos + 2];
    pos += 3;
    const std::size_t n = std::min<std::size_t>(len, data.size() - pos);
    std::string text = textimport::decode_utf8(std::string_view(reinterpret_cast<const char*>(data.data()) + pos, n));
    pos += n;
    for (char& c : text) {
      if (c == '\r') c = ' ';
    }
    CharFormat format;
    format.style = names[f % 5];
    attrs::CharAttrFields cf;
    if (f & 0x08) cf.font_family = names[(f >> 4) % 5];
    if (f & 0x10) cf.size = text_export_number(f);
    if (f & 0x20) cf.change = attrs::ChangeMark::deleted;
    if (f & 0x40) cf.conditions = std::vector<std::string>{f & 0x80 ? "Shown" : "Hidden"};
    if (f & 0x80) cf.font_style = "Bold \xE2\x80\xA8 Oblique";
    format.over = attrs::CharAttrs(std::move(cf));
    const std::size_t at = story.text.size();
    story.insert_with_raw(at, text, format);
    story.fix_tables();
    story.fix_notes();
    story.fix_marks();
    const std::size_t para = story.para_at(at);
    if (para < story.paras.size()) {
      ParaFormat& pf = story.paras[para];
      pf.style = names[p % 5];
      attrs::ParaAttrFields a;
      if (p & 0x08) a.first_line_indent = text_export_number(p >> 4);
      if (p & 0x10) a.space_before = text_export_number(p);
      if (p & 0x20) a.align = static_cast<attrs::Align>((p >> 5) % 9);
      pf.para = attrs::ParaAttrs(std::move(a));
    }
  }
  if (!story.check()) return;  // the edits keep it sound; a failure here is the story's to catch

  const std::string rtf = textimport::exports::rtf(doc, story);
  for (const char c : rtf) {
    if (static_cast<unsigned char>(c) >= 0x80) std::abort();
  }
  if (!rtf.starts_with("{\\rtf1\\ansi") || !rtf.ends_with("}")) std::abort();
  // Whatever the story holds, tables among it, the reader takes what the writer writes.
  if (!textimport::import("story.rtf", rtf)) std::abort();
  const std::string tagged = textimport::tagged::tagged_text(doc, story);
  if (!tagged.starts_with("<ASCII-WIN>\r\n<Version:7>\r\n")) std::abort();
  // The colour table, link destinations and style definitions, one a line, then the first paragraph.
  std::size_t line = tagged.find("\r\n", tagged.find("\r\n") + 2) + 2;
  const auto defines = [&](std::string_view rest) {
    return rest.starts_with("<Define") || rest.starts_with("<ColorTable:") || rest.starts_with("<HyperlinkDestDefn:");
  };
  while (defines(std::string_view(tagged).substr(line))) line = tagged.find("\r\n", line) + 2;
  if (line < 2 || !std::string_view(tagged).substr(line).starts_with("<ParaStyle:")) std::abort();
  const std::string plain = textimport::exports::plain_text(doc, story);
  if (story.tables.empty()) {
    std::size_t crlf = 0;
    for (std::size_t at = plain.find("\r\n"); at != std::string::npos; at = plain.find("\r\n", at + 2)) ++crlf;
    if (crlf + 1 != story.para_ranges().size()) std::abort();
  }
}
