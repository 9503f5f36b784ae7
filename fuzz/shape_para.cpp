// Shaping a paragraph of a story read from a file: the text (any bytes, malformed UTF-8 and marker
// characters included), run boundaries anywhere (inside characters too), the run attributes that size
// and move glyphs (any doubles), capitals, positions, composite-font entries, the substitution
// context's texts and object boxes, the shaping settings and the paragraph range all come from the
// input, and so do its nested and GREP styles. Faces are DejaVu's from the Debian package, loaded once.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compose/shaper.hpp"
#include "doc/story.hpp"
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
  const std::size_t start = in.u16() % 600, end = in.u16() % 600;

  Story story(StoryId{1});
  story.text.assign(reinterpret_cast<const char*>(data.data()) + (data.size() - in.remaining()), in.remaining());
  story.paras = {para};
  story.chars = std::move(runs);  // lengths need not add up to the text: the shaper trusts none of them

  const styles::ResolvedPara resolved = styles.resolve_para(para.style, para.para, para.chars);
  shape::StyleTable table;
  std::vector<shape::Glyph> glyphs;
  shape::shape_para(glyphs, dejavu(), styles, story, 0, start, end, resolved, ctx, table, settings);
  for (const shape::Glyph& g : glyphs) {
    if (g.style >= table.size() || g.text_pos > story.text.size()) __builtin_trap();
  }
  if (!glyphs.empty()) (void)shape::hyphen_after(glyphs.back());
  (void)shape::shape_label(dejavu(), std::string_view(story.text).substr(0, 8), 0, resolved.chars, table, settings);
}
