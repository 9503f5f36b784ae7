// Shaping a paragraph of a story read from a file: the text (any bytes, malformed UTF-8 and marker
// characters included), run boundaries anywhere (inside characters too), the run attributes that size
// and move glyphs (any doubles), capitals, positions, composite-font entries, the substitution
// context's texts and object boxes, the shaping settings and the paragraph range all come from the
// input, and so do its nested and GREP styles, vertical frames, upright blocks, inline notes (their
// row and break counts), ruby, emphasis marks, digit forms and character directions; the line is then
// laid out plainly and its notes and readings set as composition sets them, every position checked to
// be finite. An extras byte asks for the sizes files can hold: a 1 MB reading, a note of 10^5
// characters, an upright block of 1,000. Faces are DejaVu's from the Debian package, loaded once.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/ruby.hpp"
#include "compose/shaper.hpp"
#include "compose/vertical_glyph.hpp"
#include "compose/warichu.hpp"
#include "doc/story/story.hpp"
#include "fonts/fontdb.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/input.hpp"

namespace {

const qv::fonts::ScopedFonts& dejavu() {
  static const qv::fonts::ScopedFonts view = [] {
    static qv::fonts::FontDb db;
    const qv::fonts::DocumentFonts loaded = db.load_document_fonts("/usr/share/fonts/truetype/dejavu");
    return db.scoped(loaded.scope);
  }();
  return view;
}

// A short text from the input: a length byte, then that many bytes.
std::string text_of(qv::fuzz::Input& in) {
  std::string s(in.byte() % 16, '\0');
  for (char& c : s) c = char(in.byte());
  return s;
}

}  // namespace

QV_FUZZ_TARGET(shape_para) {
  using namespace qv;
  fuzz::Input in(data);

  styles::Styles styles;
  attrs::CompositeFont font;
  font.name = "C";
  for (int i = in.byte() % 4; i > 0; --i) {
    attrs::CompositeFontEntry e;
    e.characters = text_of(in);
    e.family = in.flag() ? "DejaVu Sans" : "DejaVu Serif";
    e.relative_size = in.raw_double();
    e.horizontal_scale = in.raw_double();
    e.vertical_scale = in.raw_double();
    e.baseline_shift = in.raw_double();
    e.scale_option = in.flag();
    font.entries.push_back(std::move(e));
  }
  styles.composite_fonts.push_back(std::move(font));

  shape::SubstCtx ctx;
  ctx.page_name = text_of(in);
  ctx.variables = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{text_of(in), text_of(in)});
  ctx.vertical = in.flag();
  ctx.hidden_conditions = {"H"};
  ctx.footnote_ref_style = in.flag() ? std::optional<std::string>("[None]") : std::nullopt;
  ctx.footnote_ref_position = attrs::Position(in.byte() % 7);
  for (int i = in.byte() % 4; i > 0; --i) {
    const std::size_t at = in.u16() % 512;
    switch (in.byte() % 4) {
      case 0: ctx.footnote_refs[at] = text_of(in); break;
      case 1: ctx.endnote_refs[at] = text_of(in); break;
      case 2: ctx.xrefs[at] = text_of(in); break;
      case 3: ctx.objects[at] = shape::ObjectSpec{in.raw_double(), in.raw_double(), in.flag(), in.raw_double(),
                                                   in.raw_double(), in.flag(), 0};
    }
  }

  shape::ShapingSettings settings;
  settings.auto_leading = in.raw_double();
  settings.superscript_size = in.raw_double();
  settings.subscript_position = in.raw_double();
  settings.glyph_fallback = in.flag();

  ParaFormat para;
  para.para.edit().direction = in.flag() ? attrs::TextDirection::rightToLeft : attrs::TextDirection::leftToRight;
  std::vector<CharRun> runs(in.byte() % 6);
  for (CharRun& r : runs) {
    attrs::CharAttrs& a = r.over;
    const std::uint8_t family = in.byte() % 4;
    a.edit().font_family = family == 0 ? "C" : family == 1 ? "CompositeFont/C" : family == 2 ? "DejaVu Sans" : "Nothing";
    a.edit().size = in.raw_double();
    a.edit().h_scale = in.raw_double();
    a.edit().v_scale = in.raw_double();
    a.edit().tracking = in.raw_double();
    a.edit().baseline_shift = in.raw_double();
    a.edit().capitalization = attrs::Capitalization(in.byte() % 4);
    a.edit().position = attrs::Position(in.byte() % 7);
    a.edit().no_break = in.flag();
    a.edit().ligatures = in.flag();
    if (in.flag()) a.edit().conditions = std::vector<std::string>{"H"};
    a.edit().language = in.flag() ? "Turkish" : "Japanese";
    r.len = in.byte();
    a.edit().tate_chu_yoko = in.flag();
    a.edit().warichu = in.flag();
    a.edit().warichu_lines = in.byte() * 0x01010101u;
    a.edit().warichu_chars_before_break = in.byte() * 0x01000001u;
    a.edit().warichu_chars_after_break = in.byte();
    a.edit().warichu_size = in.raw_double();
    a.edit().warichu_line_spacing = in.raw_double();
    a.edit().warichu_alignment = attrs::WarichuAlignment(in.byte() % 5);
    a.edit().ruby = text_of(in);
    a.edit().kenten = in.flag();
    a.edit().kenten_character = text_of(in);
    a.edit().digits = attrs::Digits(in.byte() % 5);
    a.edit().character_direction = attrs::CharacterDirection(in.byte() % 3);
  }
  // Nested and GREP styles over the paragraph (patterns that do not compile, or run into the match
  // limits, included); the styles they name need not exist.
  std::vector<attrs::NestedStyle> nested(in.byte() % 4);
  for (attrs::NestedStyle& n : nested) {
    n.style = in.flag() ? "S" : "";
    n.through = in.flag();
    n.count = in.byte();
    n.until.kind = attrs::NestedUntil::Kind(in.byte() % 11);
    n.until.chars = text_of(in);
  }
  std::vector<attrs::GrepStyle> grep(in.byte() % 3);
  for (attrs::GrepStyle& g : grep) {
    g.style = "[None]";
    g.pattern = text_of(in);
  }
  para.para.edit().nested_styles = std::move(nested);
  para.para.edit().grep_styles = std::move(grep);
  para.para.edit().drop_cap_lines = in.byte() % 3;
  para.para.edit().drop_cap_chars = in.byte() % 3;
  std::size_t start = in.u16() % 600, end = in.u16() % 600;
  const std::uint8_t extras = in.byte();

  Story story(StoryId{1});
  story.text.assign(reinterpret_cast<const char*>(data.data()) + (data.size() - in.remaining()), in.remaining());
  story.paras = {para};
  if (extras & 6) {
    // A run of 10^5 characters (a note) or of 1,000 (an upright block) over the text repeated.
    const std::size_t chars = (extras & 2) ? 100000 : 1000;
    std::size_t first = 0;
    const char32_t c = story.text.empty() ? U'注' : utf8::next_code_point(story.text, first);
    std::string unit;
    utf8::append(unit, c);
    std::string big;
    big.reserve(chars * unit.size());
    for (std::size_t i = 0; i < chars; ++i) big += unit;
    story.text = big;
    CharRun whole(CharFormat{}, big.size());
    whole.over.edit().font_family = "DejaVu Sans";
    if (extras & 2) whole.over.edit().warichu = true;
    if (extras & 4) whole.over.edit().tate_chu_yoko = true;
    runs = {whole};
    start = 0;
    end = big.size();
  }
  if ((extras & 1) && !runs.empty()) runs[0].over.edit().ruby = std::string(std::size_t(1) << 20, 'r');
  story.chars = std::move(runs);  // lengths need not add up to the text: the shaper trusts none of them

  const styles::ResolvedPara resolved = styles.resolve_para(para.style, para.para, para.chars);
  shape::StyleTable table;
  std::vector<shape::Glyph> glyphs;
  shape::shape_para(glyphs, dejavu(), styles, story, 0, start, end, resolved, ctx, table, settings);
  for (const shape::Glyph& g : glyphs) {
    if (g.style >= table.size() || g.text_pos > story.text.size()) __builtin_trap();
  }
  if (!glyphs.empty()) (void)shape::hyphen_after(glyphs.back());

  // The line as composition lays it out at its plainest, then its notes and readings.
  std::vector<compose::PlacedGlyph> line;
  std::vector<shape::UprightBlock> blocks;
  line.reserve(glyphs.size());
  double pen = 0;
  for (const shape::Glyph& g : glyphs) {
    compose::PlacedGlyph p;
    if (g.source != shape::UprightBlock{}) {
      blocks.push_back(g.source);
      p.block = static_cast<std::uint32_t>(blocks.size());
    }
    p.face = g.face();
    p.x = pen + g.x_offset;
    p.y = -g.y_offset - g.metrics().baseline_offset;
    p.advance = g.advance;
    p.sx = g.metrics().x_scale;
    p.sy = g.metrics().y_scale;
    p.offset = g.text_pos;
    p.len = g.text_len;
    p.gid = g.glyph_id;
    p.style = g.style;
    p.shaper_flag = g.turned;
    pen += g.advance;
    line.push_back(std::move(p));
  }
  const double widened = warichu::place(line, table.styles());
  ruby::annotate(dejavu(), line, table.styles(), ctx.vertical, settings.glyph_fallback);
  if (!std::isfinite(widened)) __builtin_trap();
  for (const compose::PlacedGlyph& g : line) {
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.advance) || g.style >= table.size()) __builtin_trap();
    if (const auto turn = compose::vertical_xf(g, g.block ? &blocks[g.block - 1] : nullptr, 10)) {
      if (!std::isfinite(turn->e) || !std::isfinite(turn->f)) __builtin_trap();
    }
  }
  (void)shape::shape_label(dejavu(), std::string_view(story.text).substr(0, 8), 0, resolved.chars, table, settings);
}
