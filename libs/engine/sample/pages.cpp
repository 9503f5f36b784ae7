// What the sample magazine places: the placement operations for text and picture frames, the
// parent's folios and rules, the cover, the feature spread and the back page. Items are made in the
// order given here, which fixes their ids and, within a spread, their stacking order.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>

#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "engine/detail/counts.hpp"
#include "engine/sample/detail/pages.hpp"
#include "engine/sample/sample.hpp"
#include "geom/shapes.hpp"

namespace qv::sample {
namespace {

// Six paragraphs, 1,713 bytes of plain ASCII in all, ending in a full stop; the first twenty bytes
// take the accent character style, so they must stay "Every page begins as".
constexpr std::string_view kFeatureCopy =
    "Every page begins as an empty field of possibility. Before a single word is placed, the designer sets "
    "the "
    "margins that frame the page, divides the space into columns and gutters, and locks the lines of text to "
    "a "
    "baseline grid so that every column shares one rhythm. The grid is quiet; its readers never see it, yet "
    "they "
    "all feel it.\n"
    "Typography does the heavy lifting. The paragraph composer weighs every line of a paragraph at once, so "
    "the "
    "spacing stays even and no line is left loose or crowded. The result is an even texture of type, with "
    "hyphens "
    "only where they help and never more than a couple in a row down the columns.\n"
    "Images give a spread its pulse. A picture run out to the bleed pulls the eye off the edge of the page, "
    "text "
    "wrap lets the column flow around a shape, and a short caption anchors what we see. A pull quote lifts "
    "one line "
    "out of the story and gives the reader a way in.\n"
    "Color holds it all together. A small palette of swatches, chosen once and named, keeps every page in "
    "the same "
    "family. Spot inks add what process colors cannot reach, tints stretch a single swatch into many shades, "
    "and "
    "gradients blend two of those into a warm evening sky.\n"
    "Behind the scenes, styles are the secret to working fast. Paragraph styles carry the fonts, size and "
    "spacing "
    "of every head and body paragraph, character styles mark the words that need emphasis, and object styles "
    "dress "
    "frames alike, so a single change updates the whole issue.\n"
    "And when the layout is done, the document must travel: to the press as a press-ready PDF with bleeds "
    "and crop "
    "marks, to a partner as an interchange file that another program can open, or to the screen as an image. "
    "The "
    "same pages, set once, go out in every form they need.";

constexpr std::string_view kFootnoteText =
    "Every image, swatch and paragraph in this sample is generated in code \u2014 no stock assets.";

LayerId sample_layer(const Document& doc) {
  return doc.layers.empty() ? LayerId{0} : doc.layers.front().id;
}

// Changes the paragraphs from the one holding `start` to the one holding the later of `start` and
// `end` (both clamped to the text and moved back to character starts), and counts it as an edit.
void format_paras(Story& story, std::size_t start, std::size_t end,
                  const std::function<void(ParaFormat&)>& change) {
  const std::size_t first = story.para_at(start);
  const std::size_t last = story.para_at(std::max(start, end));
  for (std::size_t p = first; p <= last && p < story.paras.size(); ++p) change(story.paras[p]);
  story.rev = ::qv::detail::saturating_inc(story.rev);
}

// The story shown by text frame `frame`; null when the item is missing, no text frame, or its story
// is gone.
Story* frame_story(Document& doc, ItemId frame) {
  const Item* item = doc.item(frame);
  const TextFrame* text = item ? item->content.text() : nullptr;
  return text ? doc.story_mut(text->story) : nullptr;
}

// The options of text frame `frame`, changed in place; nothing when it is not a text frame.
void set_frame_options(Document& doc, ItemId frame, const std::function<void(TextFrameOptions&)>& change) {
  if (Item* item = doc.item_mut(frame)) {
    if (TextFrame* text = item->content.text()) change(text->options);
  }
}

// A plain shape on a document or parent spread, above everything placed before it.
std::expected<ItemId, DocError> place_shape(Document& doc, SpreadRef spread, Shape shape, PathData path,
                                            Fill fill, std::optional<Stroke> stroke = std::nullopt) {
  Item item(ItemId{ids::take(doc.next_id)}, sample_layer(doc), shape, std::move(path));
  item.fill = std::move(fill);
  if (stroke) item.stroke = std::move(*stroke);
  return doc.insert_item(spread, std::move(item));
}

// The hairline stroke of the folio rules and of the light chip.
Stroke black_stroke(double weight, float tint) {
  Stroke s;
  s.swatch = "[Black]";
  s.weight = weight;
  s.tint = tint;
  return s;
}

void table_cells(Table& table) {
  using Row = std::array<std::string_view, 3>;
  static constexpr std::array<Row, 5> kCells = {{
      {"SWATCH", "BUILD", "USED FOR"},
      {"Ink Plum", "C62 M95 Y30 K25", "Backgrounds, heads"},
      {"Sunset", "M62 Y78", "Kickers, rules"},
      {"Cyan", "C100", "Charts, links"},
      {"Paper Warm", "M3 Y8", "Pull quotes"},
  }};
  CellStroke rule;
  rule.color = "Ink Plum";
  rule.weight = 0.5;
  rule.tint = 0.35f;
  const std::size_t columns = table.columns.size();
  for (std::size_t r = 0; r < kCells.size(); ++r) {
    ParaFormat para;
    para.style = r == 0 ? "Table Head" : "Table Body";
    for (std::size_t c = 0; c < kCells[r].size() && c < columns; ++c) {
      const std::size_t slot = r * columns + c;
      if (slot >= table.cells.size()) continue;
      Cell cell = Cell::with_text(kCells[r][c], para);
      cell.insets = {4, 6, 4, 6};
      cell.vj = VerticalJustification::center;
      cell.strokes = CellStrokes::Array{rule, CellStroke::none(), rule, CellStroke::none()};
      // Strokes set on the cell, so they are the ones drawn on its edges.
      cell.stroke_defined = {true, true, true, true};
      if (r == 0) cell.fill = "Ink Plum";
      table.cells[slot] = std::move(cell);
    }
  }
}

// The back page's table, anchored at the end of the story of text frame `frame`, beginning a new
// column. Its id is taken even when the frame or its story is missing and no table is made.
void swatch_table(Document& doc, ItemId frame) {
  const std::uint64_t id = ids::take(doc.next_id);
  Story* story = frame_story(doc, frame);
  if (!story) return;
  Table table = Table::new_(id, 4, 3, 1, 0, 258);
  static constexpr std::array<double, 3> kWidths = {74, 90, 94};
  for (std::size_t c = 0; c < kWidths.size() && c < table.columns.size(); ++c)
    table.columns[c].width = kWidths[c];
  table_cells(table);
  CellStroke border;
  border.color = "Ink Plum";
  border.weight = 1;
  table.options.border = border;
  table.options.space_before = 0;
  AltFills rows;
  rows.first = 1;
  rows.first_color = "Paper Warm";
  rows.first_tint = 1;
  rows.next = 1;
  rows.next_color = "[None]";
  rows.next_tint = 1;
  rows.skip_first = 0;
  rows.skip_last = 0;
  table.options.alt_rows = rows;
  const std::size_t at = story->insert_table(story->text.size(), std::move(table));
  format_paras(*story, at, at,
               [](ParaFormat& p) { p.para.edit().start_paragraph = attrs::StartParagraph::nextColumn; });
}

}  // namespace

std::string_view feature_copy() {
  return kFeatureCopy;
}

std::expected<std::pair<ItemId, StoryId>, DocError> text(Document& doc, SpreadRef spread, const Rect& rect,
                                                         std::string_view text, std::string_view style) {
  ParaFormat para;
  para.style = style;
  return doc.add_text_frame(spread, rect, sample_layer(doc), text, std::move(para));
}

std::expected<ItemId, DocError> graphic_frame(Document& doc, std::size_t spread, const Rect& rect,
                                              AssetId asset, std::uint32_t width, std::uint32_t height) {
  Item item(ItemId{ids::take(doc.next_id)}, sample_layer(doc), Shape::rectangle, shapes::rectangle(rect));
  const double fw = rect.x1 - rect.x0, fh = rect.y1 - rect.y0;
  const double w = width, h = height;
  // The larger ratio covers the frame; a ratio that is not a number (0 / 0) drops out.
  const double sx = fw / w, sy = fh / h;
  const double s = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::max(sx, sy);
  Graphic g;
  g.asset = asset;
  g.size = {w, h};
  g.crop = Sides{};
  g.xf = Affine{s, 0, 0, s, rect.x0 + (fw - s * w) / 2, rect.y0 + (fh - s * h) / 2};
  g.fit_align = 4;
  g.auto_fit = Fitting::fillProportionally;
  item.content = Content(std::move(g));
  item.object_style = std::string(styles::basic_graphics_frame);
  return doc.insert_item(SpreadRef::doc(spread), std::move(item));
}

namespace detail {

std::expected<void, DocError> parent_folios(Document& doc) {
  const SpreadRef parent = SpreadRef::parent(0);
  if (auto left = text(doc, parent, {42, 750, 300, 762}, "\uE000  \u00B7  QUARTERLY", "Folio"); !left)
    return std::unexpected(left.error());
  auto right = text(doc, parent, {924, 750, 1182, 762}, "SPRING ISSUE  \u00B7  \uE000", "Folio");
  if (!right) return std::unexpected(right.error());
  if (Story* story = doc.story_mut(right->second)) {
    format_paras(*story, 0, 0, [](ParaFormat& p) { p.para.edit().align = attrs::Align::right; });
  }
  const Stroke rule = black_stroke(0.5, 0.4f);
  for (const double x0 : {42.0, 654.0}) {
    if (auto r = place_shape(doc, parent, Shape::graphicLine, shapes::line(x0, 742, x0 + 516, 742),
                             Fill::none(), rule);
        !r)
      return std::unexpected(r.error());
  }
  return {};
}

std::expected<void, DocError> cover(Document& doc) {
  const AssetId picture = image(doc, "dusk-cover.png", 1400, 1812, 0.0f);
  if (auto r = graphic_frame(doc, 0, {-9, -9, 621, 801}, picture, 1400, 1812); !r)
    return std::unexpected(r.error());
  const SpreadRef page = SpreadRef::doc(0);
  auto kicker = text(doc, page, {42, 60, 570, 120}, "THE SPRING ISSUE  \u00B7  NO. 01", "Kicker");
  if (!kicker) return std::unexpected(kicker.error());
  // Paper-coloured on the dark picture.
  if (Story* story = doc.story_mut(kicker->second)) {
    story->format_chars(0, story->text.size(), [](CharFormat& f) { f.over.edit().fill = "[Paper]"; });
  }
  if (auto r = text(doc, page, {42, 420, 570, 698}, "The Quiet\nArt of Layout", "Cover Title"); !r)
    return std::unexpected(r.error());
  if (auto r = text(doc, page, {42, 700, 420, 760},
                    "Grids, type and color: how great pages are made \u2014 and the tools that make them.",
                    "Cover Deck");
      !r)
    return std::unexpected(r.error());
  return {};
}

std::expected<void, DocError> feature(Document& doc) {
  const SpreadRef spread = SpreadRef::doc(1);
  for (const auto& [rect, words, style] : {
           std::tuple<Rect, std::string_view, std::string_view>{
               {42, 54, 558, 70}, "Feature  \u00B7  Design", "Kicker"},
           {{42, 80, 558, 190}, "Notes on the Grid", "Headline"},
           {{42, 182, 492, 240},
            "A good layout is invisible. Here is what is going on underneath the page \u2014 from the "
            "baseline grid to "
            "the paragraph composer.",
            "Deck"},
       }) {
    if (auto r = text(doc, spread, rect, words, style); !r) return std::unexpected(r.error());
  }
  const AssetId picture = image(doc, "hills.png", 1200, 760, 0.6f);
  if (auto r = graphic_frame(doc, 1, {42, 252, 558, 552}, picture, 1200, 760); !r)
    return std::unexpected(r.error());
  if (auto r = text(doc, spread, {42, 558, 558, 572},
                    "Evening light over layered hills \u2014 generated entirely in code for this sample.",
                    "Caption");
      !r)
    return std::unexpected(r.error());

  auto body = text(doc, spread, {42, 584, 558, 738}, kFeatureCopy, "Body");
  if (!body) return std::unexpected(body.error());
  set_frame_options(doc, body->first, [](TextFrameOptions& o) {
    o.columns = 2;
    o.gutter = 14;
  });
  auto more = text(doc, spread, {666, 54, 1182, 708}, "", "Body");
  if (!more) return std::unexpected(more.error());
  set_frame_options(doc, more->first, [](TextFrameOptions& o) {
    o.columns = 3;
    o.gutter = 14;
  });
  // The second frame's empty story joins the first's and is dropped: one story, five columns.
  if (auto r = doc.thread(body->first, more->first); !r) return std::unexpected(r.error());
  if (Story* story = doc.story_mut(body->second)) {
    if (!story->paras.empty()) story->paras[0].style = "Body First";
    story->format_chars(0, 20, [](CharFormat& f) {
      f.over = attrs::CharAttrs{};
      f.style = "Accent";
    });
    std::string rest;
    rest.reserve(2 * (kFeatureCopy.size() + 1));
    rest.append("\n").append(kFeatureCopy).append("\n").append(kFeatureCopy);
    story->insert(story->text.size(), rest);
    // The note goes right after the last full stop, trailing white space aside.
    const std::string_view all = story->text;
    const std::size_t end = all.find_last_not_of(" \t\n\r");
    const std::size_t stop = end == std::string_view::npos ? end : all.rfind('.', end);
    if (stop != std::string_view::npos) {
      ParaFormat note;
      note.style = "Footnote";
      story->insert_note(stop + 1, kFootnoteText, note);
    }
  }

  auto quote = text(doc, spread, {844, 300, 1182, 420},
                    "\u201CThe best layouts disappear. What remains is the story.\u201D", "Pull Quote");
  if (!quote) return std::unexpected(quote.error());
  if (Item* item = doc.item_mut(quote->first)) {
    item->fill = Fill::with_swatch("Paper Warm");
    item->wrap.mode = WrapMode::boundingBox;
    item->wrap.offsets = Sides{10, 10, 10, 10};
    if (TextFrame* frame = item->content.text()) {
      frame->options.inset = Sides{14, 14, 14, 14};
      frame->options.vertical_justification = VerticalJustification::center;
      frame->options.first_baseline = FirstBaseline::ascent;
    }
  }
  // A thin gradient bar under the text of page 3.
  if (auto r = place_shape(doc, spread, Shape::rectangle, shapes::rectangle({666, 720, 1182, 726}),
                           Fill::with_swatch("Dusk Gradient"));
      !r)
    return std::unexpected(r.error());
  return {};
}

std::expected<void, DocError> back_page(Document& doc) {
  const SpreadRef page = SpreadRef::doc(2);
  if (auto r = place_shape(doc, page, Shape::rectangle, shapes::rectangle({-9, -9, 621, 396}),
                           Fill::with_swatch("Ink Plum"));
      !r)
    return std::unexpected(r.error());
  if (auto r = text(doc, page, {42, 80, 400, 100}, "Coming next", "Kicker"); !r)
    return std::unexpected(r.error());
  auto title = text(doc, page, {42, 110, 560, 330}, "Color, Ink & Paper", "Cover Title");
  if (!title) return std::unexpected(title.error());
  if (Story* story = frame_story(doc, title->first)) {
    const std::size_t n = story->text.size();
    story->format_chars(0, n, [](CharFormat& f) { f.over.edit().size = 64.0; });
    story->format_chars(0, n, [](CharFormat& f) { f.over.edit().leading = attrs::Leading::points(64); });
  }

  static constexpr std::array<std::string_view, 4> kChips = {"Ink Plum", "Sunset", "C=100 M=0 Y=0 K=0",
                                                             "Paper Warm"};
  for (std::size_t i = 0; i < kChips.size(); ++i) {
    const double x0 = 42 + 132.0 * static_cast<double>(i);
    std::optional<Stroke> stroke;
    // The light chip needs an outline to show on the paper.
    if (kChips[i] == "Paper Warm") stroke = black_stroke(0.5, 1);
    if (auto r = place_shape(doc, page, Shape::oval, shapes::ellipse({x0, 440, x0 + 116, 556}),
                             Fill::with_swatch(std::string(kChips[i])), stroke);
        !r)
      return std::unexpected(r.error());
    if (auto r = text(doc, page, {x0, 566, x0 + 116, 580}, kChips[i], "Caption"); !r)
      return std::unexpected(r.error());
  }

  const std::string_view first_paragraph = kFeatureCopy.substr(0, kFeatureCopy.find('\n'));
  auto notes = text(doc, page, {42, 610, 570, 730}, first_paragraph, "Body First");
  if (!notes) return std::unexpected(notes.error());
  set_frame_options(doc, notes->first, [](TextFrameOptions& o) { o.columns = 2; });
  swatch_table(doc, notes->first);
  return {};
}

}  // namespace detail

}  // namespace qv::sample
