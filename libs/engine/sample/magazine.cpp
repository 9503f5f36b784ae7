// The sample magazine's document: its settings, swatches and style sheet, the order of the build,
// and the blank document that stands in when the build fails.
#include <string>
#include <utility>

#include "base/log.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/new_document.hpp"
#include "engine/sample/detail/pages.hpp"
#include "engine/sample/sample.hpp"

namespace qv::sample {
namespace {

constexpr std::string_view kSampleLogTarget = "quorvel_engine::sample";

// Appends the swatches behind those the new document already has. The text styles below refer to
// "Ink Plum" and "Sunset" by name, so renaming either means changing kSampleTypes, the Kicker rule
// and the Accent style too. Ink amounts are fractions: 0.62 is 62 percent.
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
  // These stops repeat the numbers of "Ink Plum" and "Sunset", so a change to either swatch has to
  // be made here as well to keep the ramp matching.
  dusk.stops = {GradientStop{0, Color::cmyk(0.62f, 0.95f, 0.30f, 0.25f), 1, 0.5f},
                GradientStop{1, Color::cmyk(0, 0.62f, 0.78f, 0), 1, 0.5f}};
  doc.swatches.push_back(Swatch{"Dusk Gradient", SwatchValue(SwatchValue::Gradient{std::move(dusk)})});
}

// The type a paragraph style sets for its characters; what is absent is not set (inherits).
struct SampleType {
  std::string_view name;
  std::optional<std::string_view> based_on;
  // An empty family ends sample_style early, so a size, fill or other type value on such a row
  // would be ignored.
  std::string_view family, face;
  std::optional<double> size, leading, tracking;  // points; tracking in its own unit
  std::optional<std::string_view> fill;
  std::optional<float> fill_tint;
  bool all_caps = false;
};

constexpr std::string_view kSerif = "Source Serif 4", kSans = "Source Sans 3";
constexpr std::optional<double> kUnset;

// The thirteen paragraph styles in list order, "Body First" adding nothing to "Body" but its indent.
constexpr SampleType kSampleTypes[] = {
    {"Body", styles::basic_paragraph, kSerif, "Regular", 9.75, 13.5, kUnset, std::nullopt, std::nullopt},
    {"Footnote", styles::basic_paragraph, kSerif, "Regular", 7, 9, kUnset, std::nullopt, std::nullopt},
    {"Body First", "Body", {}, {}, kUnset, kUnset, kUnset, std::nullopt, std::nullopt},
    {"Headline", std::nullopt, kSerif, "Bold", 46, 46, -20, "Ink Plum", std::nullopt},
    {"Deck", std::nullopt, kSerif, "Italic", 14, 19, kUnset, "[Black]", 0.75f},
    {"Kicker", std::nullopt, kSans, "Semibold", 9, kUnset, 160, "Sunset", std::nullopt, true},
    {"Pull Quote", std::nullopt, kSerif, "Italic", 19, 24, kUnset, "Ink Plum", std::nullopt},
    {"Caption", std::nullopt, kSans, "Regular", 7.5, 10.5, kUnset, std::nullopt, 0.7f},
    {"Table Head", std::nullopt, kSans, "Semibold", 7.5, 10, 40, "[Paper]", std::nullopt},
    {"Table Body", std::nullopt, kSans, "Regular", 8.5, 11, kUnset, std::nullopt, std::nullopt},
    {"Folio", std::nullopt, kSans, "Semibold", 7.5, kUnset, 60, std::nullopt, std::nullopt},
    {"Cover Title", std::nullopt, kSerif, "Bold", 84, 82, -30, "[Paper]", std::nullopt},
    {"Cover Deck", std::nullopt, kSerif, "Italic", 17, 22, kUnset, "[Paper]", std::nullopt},
};

// Turns one table row into a style with its name, base and character attributes; the paragraph
// attributes come later, from set_sample_paragraphs. "Kicker", for example, gets size 9, tracking
// 160, a "Sunset" fill and all caps, while its leading stays unset.
styles::ParagraphStyle sample_style(const SampleType& type) {
  styles::ParagraphStyle s;
  s.name = std::string(type.name);
  if (type.based_on) s.based_on = std::string(*type.based_on);
  // "Body First" leaves here with only its name and base, so its type comes from "Body".
  if (type.family.empty()) return s;
  auto& c = s.chars.edit();
  c.font_family = std::string(type.family);
  c.font_style = std::string(type.face);
  c.size = type.size;
  // Leading needs wrapping in its own type, hence the test; size, tracking and tint are optionals
  // on both sides, so an empty one is copied as empty.
  if (type.leading) c.leading = attrs::Leading::points(*type.leading);
  c.tracking = type.tracking;
  if (type.fill) c.fill = std::string(*type.fill);
  c.fill_tint = type.fill_tint;
  if (type.all_caps) c.capitalization = attrs::Capitalization::allCaps;
  return s;
}

// The paragraph attributes of the sample's styles, set on the list kSampleTypes made.
void set_sample_paragraphs(std::vector<styles::ParagraphStyle>& list) {
  using attrs::Align;
  // Finds a style by name and returns a reference into the list, which must therefore not grow
  // while the reference is in use. An unmatched name would land on the first row, "Body", so a
  // style renamed in the table must be renamed in the calls below too.
  const auto para = [&](std::string_view name) -> attrs::ParaAttrFields& {
    for (styles::ParagraphStyle& s : list) {
      if (s.name == name) return s.para.edit();
    }
    // Every name asked for is in the table above.
    return list.front().para.edit();
  };
  {
    auto& p = para("Body");
    p.align = Align::leftJustified;
    p.first_line_indent = 12.0;
    p.hyph_min_word = 6u;
  }
  {
    auto& p = para("Footnote");
    // A hanging indent: the first line starts at 10 - 10 = 0, and the tab stop at 10 lines up the
    // text after a tab with the lines that follow.
    p.left_indent = 10.0;
    p.first_line_indent = -10.0;
    p.tabs = std::vector<attrs::TabStop>{attrs::TabStop{10, attrs::TabAlign::left, "", ""}};
  }
  // The zero has to be set explicitly: left unset, the indent would be inherited from "Body" as
  // 12.
  para("Body First").first_line_indent = 0.0;
  {
    auto& p = para("Headline");
    p.align = Align::left;
    p.space_after = 10.0;
    p.hyphenate = false;
  }
  {
    auto& p = para("Deck");
    p.space_after = 14.0;
    p.hyphenate = false;
  }
  {
    attrs::Rule rule;
    rule.on = true;
    // The rule names its swatch, as the fills do, rather than holding a colour.
    rule.color = "Sunset";
    rule.weight = 1.5;
    rule.offset = 5;
    rule.left_indent = 0;
    rule.right_indent = 0;
    rule.tint = 1;
    rule.column_width = false;
    auto& p = para("Kicker");
    p.space_after = 6.0;
    p.rule_below = rule;
  }
  for (std::string_view name : {"Pull Quote", "Cover Title"}) {
    auto& p = para(name);
    p.align = Align::left;
    p.hyphenate = false;
  }
  for (std::string_view name : {"Table Head", "Table Body", "Cover Deck"}) para(name).hyphenate = false;
}

// The paragraph list is completed before it moves into the sheet, because set_sample_paragraphs
// looks styles up in that list by name.
void add_sample_styles(Document& doc) {
  std::vector<styles::ParagraphStyle> list;
  for (const SampleType& type : kSampleTypes) list.push_back(sample_style(type));
  set_sample_paragraphs(list);

  styles::CharacterStyle emphasis;
  emphasis.name = "Emphasis";
  // Only the face is set, so family and size stay those of the text the style is applied to.
  emphasis.chars.edit().font_style = "Italic";
  styles::CharacterStyle accent;
  accent.name = "Accent";
  accent.chars.edit().font_style = "Semibold";
  accent.chars.edit().fill = "Sunset";

  styles::Styles& sheet = doc.styles_mut();
  // Appending keeps the styles the document already has, among them the basic paragraph style that
  // "Body" and "Footnote" are based on.
  for (styles::ParagraphStyle& s : list) sheet.paragraph.push_back(std::move(s));
  sheet.character.push_back(std::move(emphasis));
  sheet.character.push_back(std::move(accent));
}

NewDocument sample_settings() {
  NewDocument s;
  s.title = std::string(detail::kSampleTitle);
  // Lengths are in points even though `units` is picas: 612 by 792 is 8.5 by 11 inches, and the
  // bleed of 9 is an eighth of an inch.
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

// Swatches and styles go in before any items are placed. The first step to fail returns its error
// and the partly built document is dropped, so a caller gets a complete sample or none.
std::expected<Document, DocError> build() {
  Document doc = Document::new_(sample_settings());
  doc.title = std::string(detail::kSampleTitle);
  // This is a name only; the style it refers to is added by add_sample_styles below.
  doc.footnote_options.para_style = "Footnote";
  add_sample_swatches(doc);
  add_sample_styles(doc);
  if (auto r = detail::parent_folios(doc); !r) return std::unexpected(r.error());
  // The cover shows no folio or rule.
  const std::size_t cover[] = {0};
  // Page indices count from zero, and nullopt leaves the page without a parent; the other three
  // pages are not touched.
  if (auto r = doc.apply_parent(cover, std::nullopt); !r) return std::unexpected(r.error());
  if (auto r = detail::cover(doc); !r) return std::unexpected(r.error());
  if (auto r = detail::feature(doc); !r) return std::unexpected(r.error());
  if (auto r = detail::back_page(doc); !r) return std::unexpected(r.error());
  return doc;
}

// Takes the result by value so that the document can be moved out. An error goes to the log and no
// further: the caller receives a usable document either way.
Document magazine_or_blank(std::expected<Document, DocError> built) {
  if (built) return std::move(*built);
  log::error(kSampleLogTarget, "sample document: " + built.error().message());
  // The "Letter" preset (its defaults are the same settings, should the list ever lose it).
  NewDocument blank = NewDocument::from_preset("Letter").value_or(NewDocument{});
  blank.title = "Untitled-1";
  return Document::new_(blank);
}

// A failed build shows only in the log and in the blank document's "Untitled-1" title.
Document magazine() {
  return magazine_or_blank(build());
}

}  // namespace qv::sample
