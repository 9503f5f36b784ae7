// "layout.createAlternate": a second version of the whole document at another page size, after the
// existing pages, its text linked to the text it was copied from so that it can be brought up to
// date with "story.updateLink".
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/layout/commands.hpp"
#include "engine/liquid/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"

namespace qv::cmd::liquid {
namespace {

constexpr std::string_view kAlternate = "layout.createAlternate";

// Null counts as no text frame, so the result of an item lookup can be passed straight in.
bool is_text_frame(const Item* item) { return item && item->content.text(); }

// The top-level items of page `page` of `spread`, in spread order: those whose box has its centre
// over the page, the outer pages taking the pasteboard beside them.
std::vector<ItemId> page_items(const Spread& spread, std::size_t page) {
  const double inf = std::numeric_limits<double>::infinity();
  const Page& p = spread.pages[page];
  const double left = page == 0 ? -inf : p.x;
  const double right = page + 1 == spread.pages.size() ? inf : p.x + p.width;
  std::vector<ItemId> out;
  for (const Shared<Item>& item : spread.items) {
    if (!item) continue;
    const Rect b = item->bounds();
    const double cx = (b.x0 + b.x1) / 2;
    // The span is half-open: with pages at 0 to 600 and 600 to 1200, a centre at exactly 600
    // belongs to the second page alone, so no item is copied twice.
    if (cx >= left && cx < right) out.push_back(item->id);
  }
  return out;
}

// Copies source page `from` onto document page `to` (already added): its rule, its guides and its
// items, the copied text frames' stories linked to the stories they were copied from.
EngineResult<void> copy_page(Document& doc, const Document& source, layout::PagePlace from, layout::PagePlace to,
                             const std::optional<LiquidRule>& rule) {
  // A place that either document doesn't have is passed over as a success, and the remaining pages
  // are still copied.
  const Spread* src_spread = source.spread(SpreadRef::doc(from.spread));
  if (!src_spread || from.page >= src_spread->pages.size()) return {};
  const Spread* dst_spread = doc.spread(SpreadRef::doc(to.spread));
  if (!dst_spread || to.page >= dst_spread->pages.size()) return {};
  const Page& src = src_spread->pages[from.page];
  // How far the copy sits from its source within a spread: from a page at x 600 to one at x 0 this
  // is -600. Pages differ in x only, so nothing moves vertically.
  const double dx = dst_spread->pages[to.page].x - src.x;

  Page& dst = doc.spread_mut(SpreadRef::doc(to.spread))->pages[to.page];
  dst.liquid = rule.value_or(src.liquid);
  dst.guides = src.guides;
  for (Guide& g : dst.guides) {
    // Vertical guides are placed in spread coordinates and shift with the page; horizontal ones
    // keep their height.
    if (g.orientation == Orientation::vertical) g.position += dx;
  }

  const std::vector<ItemId> ids = page_items(*src_spread, from.page);
  const EngineResult<std::vector<ItemId>> copies =
      object::duplicate_from(doc, source, ids, SpreadRef::doc(to.spread), Vec2{dx, 0});
  if (!copies) return std::unexpected(copies.error());
  // Originals and copies are paired by index, which relies on duplicate_from returning the copies
  // in the order of `ids`.
  for (std::size_t k = 0; k < std::min(ids.size(), copies->size()); ++k) {
    const Item* original = source.item(ids[k]);
    const Item* copy = doc.item((*copies)[k]);
    if (!is_text_frame(original) || !is_text_frame(copy)) continue;
    const StoryId parent = original->content.text()->story;
    const Story* parent_story = source.story(parent);
    if (Story* child = doc.story_mut(copy->content.text()->story)) {
      // Records the revision the text was copied at, 0 when the source has no such story.
      child->link = std::pair{parent, parent_story ? parent_story->rev : 0};
    }
  }
  return {};
}

}  // namespace

EngineResult<json::Value> create_alternate(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("Alternate");
  const std::optional<double> width = number_param(params, "width");
  if (!width) return std::unexpected(bad(kAlternate, "`width` required"));
  const std::optional<double> height = number_param(params, "height");
  if (!height) return std::unexpected(bad(kAlternate, "`height` required"));
  std::optional<LiquidRule> rule;
  // rule_param answers `off` for an absent key, so presence is tested first. Otherwise a request
  // without `rule` would switch the rule off on each copied page instead of keeping the source
  // page's.
  if (params.find("rule")) {
    const EngineResult<LiquidRule> given = rule_param(params, kAlternate);
    if (!given) return std::unexpected(given.error());
    rule = *given;
  }

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // The copying reads from this snapshot, because `doc` gains pages and items meanwhile and the
    // places in `before` index the spreads as they were.
    const Document source = doc;
    const std::vector<layout::PagePlace> before = layout::page_places(source);
    const std::size_t count = before.size();
    if (count > 0) {
      const layout::PagePlace last = before.back();
      const std::optional<SpreadId> parent = source.spread(SpreadRef::doc(last.spread))->pages[last.page].parent;
      if (auto made = doc.insert_pages(count - 1, count, parent); !made) return std::unexpected(EngineError::from(made.error()));
      const std::vector<layout::PagePlace> after = layout::page_places(doc);
      // New pages follow the old ones: with three pages, places 0, 1 and 2 are copied to 3, 4 and
      // 5.
      for (std::size_t i = 0; i < count && count + i < after.size(); ++i) {
        if (auto ok = copy_page(doc, source, before[i], after[count + i], rule); !ok) return std::unexpected(ok.error());
      }
      std::vector<std::uint64_t> numbers;
      // Page numbers count from 1, so three source pages give 4, 5 and 6.
      for (std::size_t n = count + 1; n <= 2 * count; ++n) numbers.push_back(n);
      // Resizing comes after the copying, since the liquid rules can only move items that are
      // already on the pages. Sides below 1 are raised to 1.
      layout::resize_pages_from(doc, numbers, std::max(*width, 1.0), std::max(*height, 1.0), 0);
    }

    // `start` is a page index from 0, so `count` is the first copied page. Dropping a section that
    // already starts there keeps two from sharing one start.
    std::erase_if(doc.sections, [&](const Section& s) { return s.start == count; });
    Section section;
    section.start = count;
    section.start_number = 1;
    section.marker = name;
    doc.sections.push_back(std::move(section));
    std::stable_sort(doc.sections.begin(), doc.sections.end(),
                     [](const Section& a, const Section& b) { return a.start < b.start; });

    json::Object out;
    out.insert_or_assign("firstPage", json::Value(static_cast<std::uint64_t>(count + 1)));
    out.insert_or_assign("pages", json::Value(static_cast<std::uint64_t>(count)));
    return json::Value(std::move(out));
  });
}

}  // namespace qv::cmd::liquid
