// A story and its styles from any bytes through the EPUB and HTML export's story markup and style
// sheet: whatever the text, the style names, export tags and classes, the markup is UTF-8 with no
// character XML 1.0 forbids and no "&" that does not start an entity, and the style sheet holds
// neither "<" nor "&", so it can stand inside a style element.
//
// The bytes are fields separated by 0x1E: the story text; a paragraph style's name, export tag
// element and class; a character style's name, element and class; one byte per run (the low six bits
// its length, bit 6 the character style, bit 7 bold red italic overrides); the paragraph style's font
// family and font style. The markers of the text get their objects (notes, marks, a table of
// pieces of the text), and a link spans the bytes the first two run bytes name.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "epub/story_html.hpp"
#include "epub/stylesheet.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

// No code point XML 1.0 leaves out of its Char production (the text is known to be UTF-8).
bool epub_story_xml_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = qv::utf8::next_code_point(text, i);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

bool epub_story_entities(std::string_view text) {
  static constexpr std::string_view known[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#160;", "&#173;"};
  for (std::size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    bool ok = false;
    for (const std::string_view k : known) ok = ok || text.substr(at, k.size()) == k;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QV_FUZZ_TARGET(epub_story) {
  using namespace qv;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  std::vector<std::string_view> f;
  for (std::size_t from = 0;;) {
    const std::size_t at = bytes.find('\x1E', from);
    f.push_back(bytes.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  f.resize(std::max<std::size_t>(f.size(), 10));

  Document doc;
  doc.swatches = swatch::default_swatches();
  styles::Styles& st = doc.styles_mut();
  styles::ParagraphStyle ps{.name = std::string(f[1])};
  if (!f[8].empty()) ps.chars.edit().font_family = std::string(f[8]);
  if (!f[9].empty()) ps.chars.edit().font_style = std::string(f[9]);
  st.paragraph.push_back(ps);
  st.character.push_back({.name = std::string(f[4])});
  st.export_tags["p:" + std::string(f[1])] = {std::string(f[2]), std::string(f[3])};
  st.export_tags["c:" + std::string(f[4])] = {std::string(f[5]), std::string(f[6])};

  Story story{StoryId{7}};
  story.text = std::string(f[0]);
  story.paras.clear();
  const std::size_t paras = 1 + static_cast<std::size_t>(std::count(story.text.begin(), story.text.end(), '\n'));
  for (std::size_t i = 0; i < paras && i < 4096; ++i) {
    ParaFormat p;
    if (i % 2 == 1) p.style = ps.name;
    if (i % 3 == 2) p.para.edit().direction = attrs::TextDirection::rightToLeft;
    if (i % 5 == 3) {
      p.para.edit().list_type = attrs::ListType::bullets;
      p.para.edit().bullet_char = std::string(f[8]);
    }
    if (i % 5 == 4) {
      p.para.edit().list_type = attrs::ListType::numbers;
      p.para.edit().number_expression = std::string(f[9]);
    }
    story.paras.push_back(std::move(p));
  }
  story.chars.clear();
  for (const char b : f[7]) {
    CharFormat cf;
    if (b & 0x40) cf.style = st.character.back().name;
    if (b & 0x80) {
      auto& o = cf.over.edit();
      o.font_style = "Bold Italic";
      o.fill = "[Black]";
      o.underline = true;
    }
    story.chars.push_back(CharRun{std::move(cf), static_cast<std::size_t>(b & 0x3F)});
  }
  story.chars.push_back(CharRun{CharFormat{}, story.text.size()});
  // The objects the markers stand for: empty notes and marks, and a table of pieces of the text
  // (its first cell merged by the first run byte) in the first paragraph holding a table marker.
  story.fix_notes();
  story.fix_marks();
  for (std::size_t k = story.endnotes.size(); k < story::count_char(story.text, story::ENDNOTE_MARK); ++k)
    story.endnotes.edit().push_back(share(Footnote{k + 1, Story::with_text(StoryId{}, f[0].substr(0, 8), ParaFormat{})}));
  const std::vector<TextRange> ranges = story.para_ranges();
  for (std::size_t p = 0; p < ranges.size() && p < story.paras.size(); ++p) {
    if (!story::holds_table_mark(story.text, ranges[p].start, ranges[p].end)) continue;
    Table t = Table::new_(1, 2, 2, 1, 0, 100);
    for (std::size_t c = 0; c < t.cells.size(); ++c)
      t.cells[c].text = Story::with_text(StoryId{}, f[0].substr(std::min(f[0].size(), c * 4), 4), ParaFormat{});
    if (!f[7].empty()) {
      t.cells[0].col_span = 1 + (static_cast<unsigned char>(f[7][0]) & 1);
      t.cells[0].row_span = 1 + ((static_cast<unsigned char>(f[7][0]) >> 1) & 3);
    }
    story.tables.edit().insert_or_assign(1, share(std::move(t)));
    story.paras[p].table = 1;
    break;
  }
  // A link over bytes the run field names, to an address from the bytes (a script one included).
  if (f[7].size() >= 2)
    doc.hyperlinks.push_back({1, "link", StoryTextPlace{StoryId{7}, static_cast<unsigned char>(f[7][0]), static_cast<unsigned char>(f[7][1])},
                              HyperlinkDest(HyperlinkDest::Url{std::string(f[3])})});
  doc.stories.insert_or_assign(story.id, share(std::move(story)));

  const std::string html = epub::story_html(doc, StoryId{7});
  if (!utf8::valid(html) || !epub_story_xml_chars(html) || !epub_story_entities(html)) std::abort();
  const std::string css = epub::stylesheet(doc);
  if (!utf8::valid(css) || !epub_story_xml_chars(css) || css.find_first_of("<&") != std::string::npos) std::abort();
}
