// The sample magazine's document: its settings, swatches and style sheet, the order of the build,
// and the blank document that stands in when the build fails.
#include <string>
#include <utility>

#include "base/log.hpp"
#include "doc/new_document.hpp"
#include "doc/styles.hpp"
#include "engine/sample/detail/pages.hpp"
#include "engine/sample/sample.hpp"

namespace qv::sample {
namespace {

constexpr std::string_view kSampleLogTarget = "quorvel_engine::sample";

void add_sample_swatches(Document& doc) {
  const auto process = [](float c, float m, float y, float k) {
    return SwatchValue(SwatchValue::Color{Color::cmyk(c, m, y, k), ColorType::Process});
  };
  doc.swatches.push_back(Swatch{"Ink Plum", process(0.62f, 0.95f, 0.30f, 0.25f)});
  doc.swatches.push_back(Swatch{"Sunset", process(0, 0.62f, 0.78f, 0)});
  doc.swatches.push_back(Swatch{"Paper Warm", process(0, 0.03f, 0.08f, 0)});
  // The stops hold copies of the two colours: the gradient does not follow the swatches.
  Gradient dusk;
  dusk.kind = GradientKind::Linear;
  dusk.stops = {GradientStop{0, Color::cmyk(0.62f, 0.95f, 0.30f, 0.25f), 1, 0.5f},
                GradientStop{1, Color::cmyk(0, 0.62f, 0.78f, 0), 1, 0.5f}};
  doc.swatches.push_back(Swatch{"Dusk Gradient", SwatchValue(SwatchValue::Gradient{std::move(dusk)})});
}

// A paragraph style: `based` none for a root style; no shortcut, no next style.
styles::ParagraphStyle para_style(std::string name, std::optional<std::string> based) {
  styles::ParagraphStyle s;
  s.name = std::move(name);
  s.based_on = std::move(based);
  return s;
}

void set_font(attrs::CharAttrs& chars, std::string family, std::string style) {
  auto& c = chars.edit();
  c.font_family = std::move(family);
  c.font_style = std::move(style);
}

void add_sample_styles(Document& doc) {
  using attrs::Align;
  const std::string serif = "Source Serif 4", sans = "Source Sans 3";
  std::vector<styles::ParagraphStyle> list;

  auto body = para_style("Body", std::string(styles::basic_paragraph));
  body.para.edit().align = Align::leftJustified;
  body.para.edit().first_line_indent = 12.0;
  body.para.edit().hyph_min_word = 6u;
  set_font(body.chars, serif, "Regular");
  body.chars.edit().size = 9.75;
  body.chars.edit().leading = attrs::Leading::points(13.5);
  list.push_back(std::move(body));

  auto footnote = para_style("Footnote", std::string(styles::basic_paragraph));
  footnote.para.edit().left_indent = 10.0;
  footnote.para.edit().first_line_indent = -10.0;
  footnote.para.edit().tabs = std::vector<attrs::TabStop>{attrs::TabStop{10, attrs::TabAlign::left, "", ""}};
  set_font(footnote.chars, serif, "Regular");
  footnote.chars.edit().size = 7.0;
  footnote.chars.edit().leading = attrs::Leading::points(9);
  list.push_back(std::move(footnote));

  auto body_first = para_style("Body First", "Body");
  body_first.para.edit().first_line_indent = 0.0;
  list.push_back(std::move(body_first));

  auto headline = para_style("Headline", std::nullopt);
  headline.para.edit().align = Align::left;
  headline.para.edit().space_after = 10.0;
  headline.para.edit().hyphenate = false;
  set_font(headline.chars, serif, "Bold");
  headline.chars.edit().size = 46.0;
  headline.chars.edit().leading = attrs::Leading::points(46);
  headline.chars.edit().tracking = -20.0;
  headline.chars.edit().fill = "Ink Plum";
  list.push_back(std::move(headline));

  auto deck = para_style("Deck", std::nullopt);
  deck.para.edit().space_after = 14.0;
  deck.para.edit().hyphenate = false;
  set_font(deck.chars, serif, "Italic");
  deck.chars.edit().size = 14.0;
  deck.chars.edit().leading = attrs::Leading::points(19);
  deck.chars.edit().fill = "[Black]";
  deck.chars.edit().fill_tint = 0.75f;
  list.push_back(std::move(deck));

  auto kicker = para_style("Kicker", std::nullopt);
  kicker.para.edit().space_after = 6.0;
  attrs::Rule rule;
  rule.on = true;
  rule.color = "Sunset";
  rule.weight = 1.5;
  rule.offset = 5;
  rule.left_indent = 0;
  rule.right_indent = 0;
  rule.tint = 1;
  rule.column_width = false;
  kicker.para.edit().rule_below = rule;
  set_font(kicker.chars, sans, "Semibold");
  kicker.chars.edit().size = 9.0;
  kicker.chars.edit().tracking = 160.0;
  kicker.chars.edit().fill = "Sunset";
  kicker.chars.edit().capitalization = attrs::Capitalization::allCaps;
  list.push_back(std::move(kicker));

  auto pull = para_style("Pull Quote", std::nullopt);
  pull.para.edit().align = Align::left;
  pull.para.edit().hyphenate = false;
  set_font(pull.chars, serif, "Italic");
  pull.chars.edit().size = 19.0;
  pull.chars.edit().leading = attrs::Leading::points(24);
  pull.chars.edit().fill = "Ink Plum";
  list.push_back(std::move(pull));

  auto caption = para_style("Caption", std::nullopt);
  set_font(caption.chars, sans, "Regular");
  caption.chars.edit().size = 7.5;
  caption.chars.edit().leading = attrs::Leading::points(10.5);
  caption.chars.edit().fill_tint = 0.7f;
  list.push_back(std::move(caption));

  auto table_head = para_style("Table Head", std::nullopt);
  table_head.para.edit().hyphenate = false;
  set_font(table_head.chars, sans, "Semibold");
  table_head.chars.edit().size = 7.5;
  table_head.chars.edit().leading = attrs::Leading::points(10);
  table_head.chars.edit().tracking = 40.0;
  table_head.chars.edit().fill = "[Paper]";
  list.push_back(std::move(table_head));

  auto table_body = para_style("Table Body", std::nullopt);
  table_body.para.edit().hyphenate = false;
  set_font(table_body.chars, sans, "Regular");
  table_body.chars.edit().size = 8.5;
  table_body.chars.edit().leading = attrs::Leading::points(11);
  list.push_back(std::move(table_body));

  auto folio = para_style("Folio", std::nullopt);
  set_font(folio.chars, sans, "Semibold");
  folio.chars.edit().size = 7.5;
  folio.chars.edit().tracking = 60.0;
  list.push_back(std::move(folio));

  auto cover_title = para_style("Cover Title", std::nullopt);
  cover_title.para.edit().align = Align::left;
  cover_title.para.edit().hyphenate = false;
  set_font(cover_title.chars, serif, "Bold");
  cover_title.chars.edit().size = 84.0;
  cover_title.chars.edit().leading = attrs::Leading::points(82);
  cover_title.chars.edit().tracking = -30.0;
  cover_title.chars.edit().fill = "[Paper]";
  list.push_back(std::move(cover_title));

  auto cover_deck = para_style("Cover Deck", std::nullopt);
  cover_deck.para.edit().hyphenate = false;
  set_font(cover_deck.chars, serif, "Italic");
  cover_deck.chars.edit().size = 17.0;
  cover_deck.chars.edit().leading = attrs::Leading::points(22);
  cover_deck.chars.edit().fill = "[Paper]";
  list.push_back(std::move(cover_deck));

  styles::CharacterStyle emphasis;
  emphasis.name = "Emphasis";
  emphasis.chars.edit().font_style = "Italic";
  styles::CharacterStyle accent;
  accent.name = "Accent";
  accent.chars.edit().font_style = "Semibold";
  accent.chars.edit().fill = "Sunset";

  styles::Styles& sheet = doc.styles_mut();
  for (styles::ParagraphStyle& s : list) sheet.paragraph.push_back(std::move(s));
  sheet.character.push_back(std::move(emphasis));
  sheet.character.push_back(std::move(accent));
}

NewDocument sample_settings() {
  NewDocument s;
  s.title = std::string(detail::kSampleTitle);
  s.width = 612;
  s.height = 792;
  s.pages = 4;
  s.facing_pages = true;
  s.columns = 3;
  s.gutter = 14;
  s.margins = Margins{54, 54, 54, 42};
  s.bleed = EdgeWidths{9, 9, 9, 9};
  s.slug = EdgeWidths{};
  s.start_number = 1;
  s.primary_text_frame = false;
  s.intent = Intent::print;
  s.units = Unit::picas;
  return s;
}

}  // namespace

std::expected<Document, DocError> build() {
  Document doc = Document::new_(sample_settings());
  doc.title = std::string(detail::kSampleTitle);
  doc.footnote_options.para_style = "Footnote";
  add_sample_swatches(doc);
  add_sample_styles(doc);
  if (auto r = detail::parent_folios(doc); !r) return std::unexpected(r.error());
  // The cover shows no folio or rule.
  const std::size_t cover[] = {0};
  if (auto r = doc.apply_parent(cover, std::nullopt); !r) return std::unexpected(r.error());
  if (auto r = detail::cover(doc); !r) return std::unexpected(r.error());
  if (auto r = detail::feature(doc); !r) return std::unexpected(r.error());
  if (auto r = detail::back_page(doc); !r) return std::unexpected(r.error());
  return doc;
}

Document magazine_or_blank(std::expected<Document, DocError> built) {
  if (built) return std::move(*built);
  log::error(kSampleLogTarget, "sample document: " + built.error().message());
  // The "Letter" preset (its defaults are the same settings, should the list ever lose it).
  NewDocument blank = NewDocument::from_preset("Letter").value_or(NewDocument{});
  blank.title = "Untitled-1";
  return Document::new_(blank);
}

Document magazine() {
  return magazine_or_blank(build());
}

}  // namespace qv::sample
