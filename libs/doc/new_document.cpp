// New documents: the page-size presets and Document::new_, which builds the whole starting document
// (settings and default lists, one layer, the parent spread "A", the pages laid out into spreads and,
// when asked, threaded primary text frames).
#include "doc/new_document.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "base/ascii.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"

namespace qv {
namespace {

// ISO sizes in millimetres at 72 / 25.4 points each.
constexpr double mm(double v) { return v * 72 / 25.4; }

// Order matters beyond the dialog's list: kSizeNames below picks rows 0 to 9 by position, so
// inserting or moving a row among the first ten pairs a bar name with another size unless its
// index changes too. Millimetre sizes stay unrounded, so A4 is about 595.28 by 841.89 points.
constexpr std::array<Preset, 17> kPresets{{
    {"Letter", 612, 792, Unit::picas, Intent::print},
    {"Legal", 612, 1008, Unit::picas, Intent::print},
    {"Tabloid", 792, 1224, Unit::picas, Intent::print},
    {"Letter - Half", 396, 612, Unit::picas, Intent::print},
    {"A3", mm(297), mm(420), Unit::millimeters, Intent::print},
    {"A4", mm(210), mm(297), Unit::millimeters, Intent::print},
    {"A5", mm(148), mm(210), Unit::millimeters, Intent::print},
    {"A6", mm(105), mm(148), Unit::millimeters, Intent::print},
    {"B5", mm(176), mm(250), Unit::millimeters, Intent::print},
    {"Business Card", 252, 144, Unit::picas, Intent::print},
    {"Postcard", 432, 288, Unit::picas, Intent::print},
    {"Web 1920 \u00D7 1080", 1920, 1080, Unit::pixels, Intent::web},
    {"Web 1366 \u00D7 768", 1366, 768, Unit::pixels, Intent::web},
    {"Web 1024 \u00D7 768", 1024, 768, Unit::pixels, Intent::web},
    {"Mobile 1080 \u00D7 1920", 1080, 1920, Unit::pixels, Intent::mobile},
    {"Mobile 390 \u00D7 844", 390, 844, Unit::pixels, Intent::mobile},
    {"Tablet 1024 \u00D7 1366", 1024, 1366, Unit::pixels, Intent::mobile},
}};

// Whole seconds since the system clock's epoch; a clock set before it would count negative and
// gives 0 instead.
std::int64_t seconds_now() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return std::max<std::int64_t>(s.count(), 0);
}

}  // namespace

// The bars' names over the same sizes: each row takes its sides from the New Document row of that
// size, so the two lists cannot drift apart.
constexpr SizeName bar_row(std::string_view name, std::size_t preset) {
  // Evaluated at compile time for kSizeNames, so an index past the last preset fails the build
  // instead of reading out of range. Putting the smaller side first drops the orientation: the
  // Business Card's 252 by 144 becomes 144 by 252.
  const Preset& p = kPresets[preset];
  return {name, std::min(p.width, p.height), std::max(p.width, p.height)};
}
constexpr std::array<SizeName, 11> kSizeNames{{
    bar_row("Letter", 0),
    bar_row("Legal", 1),
    bar_row("Tabloid", 2),
    bar_row("Letter - Half", 3),
    {"Legal - Half", 504, 612},
    bar_row("A3", 4),
    bar_row("A4", 5),
    bar_row("A5", 6),
    bar_row("A6", 7),
    bar_row("B5", 8),
    bar_row("US Business Card", 9),
}};

// Both spans view static arrays, so callers may keep them for as long as the program runs.
std::span<const Preset> presets() { return kPresets; }
std::span<const SizeName> size_names() { return kSizeNames; }

std::optional<NewDocument> NewDocument::from_preset(std::string_view name) {
  const auto p = std::find_if(kPresets.begin(), kPresets.end(),
                              [&](const Preset& preset) { return ascii::equals_ignore_case(preset.name, name); });
  if (p == kPresets.end()) return std::nullopt;
  NewDocument d;
  d.title = "Untitled-1";
  d.width = p->width;
  d.height = p->height;
  d.units = p->units;
  d.intent = p->intent;
  d.facing_pages = p->intent == Intent::print;
  return d;
}

// The steps build on one another: the id counter is set before anything draws from it, the parent
// spread is added before the pages that store its id, and repaginate runs before the text frames
// are made, since their rectangles read each page's side and x.
Document Document::new_(const NewDocument& given) {
  Document d;
  d.title = given.title;
  DocSettings& s = d.settings;
  s.intent = given.intent;
  s.page_width = given.width;
  s.page_height = given.height;
  s.facing_pages = given.facing_pages;
  s.primary_text_frame = given.primary_text_frame;
  s.bleed = given.bleed;
  s.slug = given.slug;
  s.horizontal_units = s.vertical_units = given.units;
  s.blend_space = given.intent == Intent::print ? BlendSpace::cmyk : BlendSpace::rgb;

  d.styles = share(styles::Styles{});
  d.swatches = swatch::default_swatches();
  Section section;
  section.start = 0;
  section.start_number = std::max<std::uint32_t>(given.start_number, 1);
  d.sections = {section};
  d.text_variables = vars::defaults();
  d.xref_formats = xref::default_formats();
  d.created = seconds_now();
  d.modified = 0;
  d.next_id = 1;
  d.font_scope = 0;

  Layer layer;
  // A fixed id rather than one taken from next_id, which stays at 1 here.
  layer.id = LayerId{1};
  layer.name = "Layer 1";
  d.layers = {layer};

  const std::uint32_t columns = std::max<std::uint32_t>(given.columns, 1);
  const SpreadId parent = d.add_parent("A", "Parent", columns, given.gutter, given.margins);

  Spread all;
  // A request for 0 pages still makes one, because a document spread must hold at least one page.
  // All of them go into a single spread, whatever their number; the grouping is left to
  // repaginate.
  for (std::size_t i = 0; i < std::max<std::size_t>(given.pages, 1); ++i) {
    Page p;
    p.id = PageId{ids::take(d.next_id)};
    p.width = given.width;
    p.height = given.height;
    p.margins = given.margins;
    p.columns.count = columns;
    p.columns.gutter = given.gutter;
    p.parent = parent;
    all.pages.push_back(std::move(p));
  }
  all.id = SpreadId{ids::take(d.next_id)};
  d.spreads = {share(std::move(all))};
  d.repaginate();

  if (given.primary_text_frame) {
    std::optional<ItemId> previous;
    for (std::size_t si = 0; si < d.spreads.size(); ++si) {
      const std::vector<Page> pages = d.spreads[si]->pages;  // add_text_frame replaces the spread
      for (const Page& page : pages) {
        const bool left = page.side == PageSide::left;
        // The binding edge is on the right of a left page, so inside and outside swap there. With
        // pages 612 wide, inside 54 and outside 36, a left page at x = 0 gets a frame from 36 to
        // 558, and a right page at x = 612 one from 666 to 1188.
        const double lm = left ? page.margins.outside : page.margins.inside;
        const double rm = left ? page.margins.inside : page.margins.outside;
        const double x0 = page.x + lm;
        // Margins wider than the page give a frame of width 0 instead of an inverted one: width
        // 100 with 60 on both sides would end at 40, so x1 is raised to 60.
        const double x1 = std::max(page.x + page.width - rm, x0);
        const double y0 = page.margins.top;
        const double y1 = std::max(page.height - page.margins.bottom, y0);
        const auto made = d.add_text_frame(SpreadRef::doc(si), Rect{x0, y0, x1, y1}, d.layers.front().id, "",
                                           ParaFormat{});
        // A page whose frame cannot be made is passed over; `previous` still names the last frame
        // made, so the thread continues from there to the next page that gets one.
        if (!made) continue;
        if (TextFrame* t = d.item_mut(made->first)->content.text()) {
          t->options.columns = columns;
          t->options.gutter = given.gutter;
        }
        if (previous) (void)d.thread(*previous, made->first);  // a failure leaves the frames apart
        // Only the first frame made sets the primary story; later frames are threaded after it.
        if (!previous) d.settings.primary_story = made->second;
        previous = made->first;
      }
    }
  }
  return d;
}

}  // namespace qv
