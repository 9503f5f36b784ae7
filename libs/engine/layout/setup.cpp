// The document setup (page size, page count, start number, facing pages, binding, intent, bleed and
// slug), pages of their own size about a reference point, and the Page tool's page options.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/layout/commands.hpp"
#include "engine/liquid/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"

namespace qv::cmd::layout {
namespace {

// The fewest points a page side takes: smaller pages break composition and the liquid factors.
constexpr double kMinPageSide = 1;
// The most: a spread holds at most ten pages, and ten of these side by side still have finite edges,
// so the document can be saved.
constexpr double kMaxPageSide = 1e307;

// Brings a side into 1 to 1e307 rather than refusing it, so 0.2 becomes 1 and 612 stays 612. Both
// setup and resize_pages_from pass requested sides through here.
double page_side(double v) { return std::clamp(v, kMinPageSide, kMaxPageSide); }

// Bleed or slug: a number for all four sides, or an array of exactly four numbers (top, bottom,
// inside, outside); negative widths count as 0. Anything else gives none.
std::optional<EdgeWidths> edge_widths(const json::Value* v) {
  // An absent key and a malformed value both end as none, and setup then leaves the current widths
  // alone. A number is tried before an array: 9 gives 9 on all four sides, -3 gives 0 on all four.
  if (!v) return std::nullopt;
  if (const std::optional<double> all = v->as_f64()) {
    const double w = std::max(*all, 0.0);
    return EdgeWidths{w, w, w, w};
  }
  const json::Array* a = v->if_array();
  // Exactly four entries are needed because the order alone tells the sides apart; [9, 9] is
  // dropped whole rather than guessed at.
  if (!a || a->size() != 4) return std::nullopt;
  double sides[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<double> d = (*a)[i].as_f64();
    // One entry that is not a number drops the whole array, so a partly read set of widths never
    // reaches the settings.
    if (!d) return std::nullopt;
    sides[i] = std::max(*d, 0.0);
  }
  return EdgeWidths{sides[0], sides[1], sides[2], sides[3]};
}

// Writes the four widths in the order edge_widths reads them, so a value reported by
// document_setup can be passed back to setup as it is. The two orders must change together.
json::Value edge_value(const EdgeWidths& e) {
  json::Array a;
  for (const double d : {e.top, e.bottom, e.inside, e.outside}) a.push_back(json::Value(d));
  return json::Value(std::move(a));
}

// A 1-based page number from outside taken as a start number: its low 32 bits, and 1 for 0.
std::uint32_t start_number_of(std::uint64_t n) {
  // The cast keeps the value modulo 2^32: 4294967298 becomes 2, and 4294967296 becomes 0, which
  // the next line turns into 1.
  const auto low = static_cast<std::uint32_t>(n);
  return low == 0 ? 1 : low;
}

// "pages" of "layout.pageSize" and "layout.pageOptions": its non-negative integers, refused when that
// leaves none or when one is 0 or past the last page.
EngineResult<std::vector<std::uint64_t>> page_numbers(const Session& session, const json::Value& params,
                                                      std::string_view name) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::vector<std::uint64_t> out;
  if (const json::Value* v = params.find("pages"); v && v->if_array()) {
    for (const json::Value& e : *v->if_array()) {
      // Entries that are not non-negative integers are skipped without an error, so [2, "x", 3]
      // gives 2 and 3. Order and duplicates are kept.
      if (const auto n = e.as_u64()) out.push_back(*n);
    }
  }
  const std::size_t count = qv::page_count(*d->document);
  // One number out of range refuses the whole list. With 4 pages, [1, 5] fails and page 1 is not
  // touched either. page_options relies on this check when it indexes with n - 1.
  if (out.empty() || std::any_of(out.begin(), out.end(), [&](std::uint64_t n) { return n == 0 || n > count; })) {
    return std::unexpected(bad(name, "give `pages` (1-based)"));
  }
  return out;
}

// Adds to the translation part of the item's transform, so the item moves in the spread's
// coordinates without being scaled or turned. The item is shared, so it has to be changed through
// make_mut.
void move_item(Shared<Item>& item, double dx, double dy) {
  Item& it = make_mut(item);
  it.xf.e += dx;
  it.xf.f += dy;
}

}  // namespace

// Builds the reply of setup, both for a plain query and after an edit. The start number comes from
// the section that begins at page index 0; if there is no such section, or it has no number of its
// own, 1 is reported.
json::Value document_setup(const Document& doc) {
  std::uint32_t start = 1;
  for (const Section& s : doc.sections) {
    if (s.start != 0) continue;
    if (s.start_number) start = *s.start_number;
    // Only the first section at index 0 counts, the same one that setup's find_if picks when it
    // writes the number.
    break;
  }
  json::Object o;
  o.insert_or_assign("width", json::Value(doc.settings.page_width));
  o.insert_or_assign("height", json::Value(doc.settings.page_height));
  o.insert_or_assign("pages", json::Value(static_cast<std::uint64_t>(qv::page_count(doc))));
  o.insert_or_assign("startPage", json::Value(static_cast<std::uint64_t>(start)));
  o.insert_or_assign("facingPages", json::Value(doc.settings.facing_pages));
  o.insert_or_assign("binding", json::Value(doc.settings.right_to_left_binding ? "rightToLeft" : "leftToRight"));
  o.insert_or_assign("intent", json::to_value(doc.settings.intent));
  o.insert_or_assign("bleed", edge_value(doc.settings.bleed));
  o.insert_or_assign("slug", edge_value(doc.settings.slug));
  return json::Value(std::move(o));
}

// Reads every argument first and then makes all changes inside one session.edit. The order within
// the edit matters: margin boxes, settings, page count, page size, repagination, and last the
// layout adjustment or the liquid rules, which need both the old and the new geometry.
EngineResult<json::Value> setup(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // Without members the call is a query: it answers from the document and never enters
  // session.edit.
  if (!has_members(params)) return document_setup(*d->document);

  // Gives none for an absent key or a value that is not a number, so that side keeps its setting;
  // a number comes back already limited by page_side.
  const auto number = [&](std::string_view key) -> std::optional<double> {
    const json::Value* v = params.find(key);
    if (!v) return std::nullopt;
    const std::optional<double> n = v->as_f64();
    return n ? std::optional<double>(page_side(*n)) : std::nullopt;
  };
  const std::optional<double> width = number("width");
  const std::optional<double> height = number("height");
  std::optional<std::size_t> pages;
  if (const std::optional<std::uint64_t> n = id_param(params, "pages")) {
    // A count of 0 becomes 1 and a huge one kMaxInsertPages, so this command cannot ask for a
    // document without pages.
    pages = static_cast<std::size_t>(std::clamp<std::uint64_t>(*n, 1, kMaxInsertPages));
  }
  const std::optional<std::uint64_t> start_page = id_param(params, "startPage");
  const std::optional<bool> facing = bool_param(params, "facingPages");
  const std::optional<std::string> binding = str_param(params, "binding");
  std::optional<Intent> intent;
  if (const json::Value* v = params.find("intent")) {
    // An intent that cannot be read leaves the setting as it is instead of failing the command.
    if (json::Result<Intent> i = json::read<Intent>(*v)) intent = *i;
  }
  const std::optional<EdgeWidths> bleed = edge_widths(params.find("bleed"));
  const std::optional<EdgeWidths> slug = edge_widths(params.find("slug"));
  const bool adjust = bool_param(params, "adjustLayout").value_or(false);

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::vector<MarginBox> boxes;
    // Taken before any setting changes: adjust_layout, at the end of the edit, needs the boxes as
    // they were to compare with the new ones.
    if (adjust) boxes = margin_boxes(doc);
    DocSettings& settings = doc.settings;
    if (facing) settings.facing_pages = *facing;
    // Any text other than "rightToLeft" selects left-to-right binding.
    if (binding) settings.right_to_left_binding = *binding == "rightToLeft";
    if (bleed) settings.bleed = *bleed;
    if (slug) settings.slug = *slug;
    if (intent) settings.intent = *intent;
    if (start_page) {
      auto first = std::find_if(doc.sections.begin(), doc.sections.end(), [](const Section& s) { return s.start == 0; });
      // The number needs a section at page index 0 to live in. A new one goes to the front of the
      // list, ahead of the sections that begin on later pages.
      if (first == doc.sections.end()) first = doc.sections.insert(doc.sections.begin(), Section{});
      first->start_number = start_number_of(*start_page);
    }
    // Inserting and deleting pages repaginate: a second pass finds nothing to regroup unless the
    // page size changes after them.
    bool repaginated = false;
    // Only the difference from the current count is inserted or deleted, always at the end. An
    // equal count matches neither branch and leaves repaginated false, so the general repagination
    // below still runs.
    if (pages) {
      const std::size_t count = qv::page_count(doc);
      if (*pages > count) {
        std::optional<std::size_t> after;
        std::optional<SpreadId> parent;
        if (count > 0) {
          after = count - 1;
          // New pages take the parent of the current last page. It is copied out before the
          // insertion, which may rearrange the spreads that page_at looks into. Going from 3 pages
          // to 5 gives after = 2 and 2 pages to insert.
          parent = qv::detail::page_at(doc, count - 1)->page->parent;
        }
        // One insertion however many pages: the model regroups the spreads once.
        if (auto made = doc.insert_pages(after, *pages - count, parent); !made) {
          return std::unexpected(EngineError::from(made.error()));
        }
        repaginated = true;
      } else if (*pages < count) {
        std::vector<std::size_t> gone;
        gone.reserve(count - *pages);
        // Collects the 0-based indexes past the wanted count: going from 5 pages to 3 deletes 3
        // and 4.
        for (std::size_t i = *pages; i < count; ++i) gone.push_back(i);
        if (auto deleted = doc.delete_pages(gone); !deleted) return std::unexpected(EngineError::from(deleted.error()));
        repaginated = true;
      }
    }

    // The liquid pages, by id: changing facing pages or the binding regroups the spreads, so an index
    // would name another page afterwards. Each keeps its rectangle from before the change.
    struct Target {
      PageId page;
      Rect former;
      double x_sized = 0;  // its x once resized, before repagination
    };
    std::vector<Target> targets;
    // With adjustLayout no targets are gathered, so each_target_page returns at once and the
    // liquid rules do not move objects that adjust_layout has already handled.
    if (!adjust) {
      for (const Shared<Spread>& s : doc.spreads) {
        for (const Page& p : s->pages) {
          // Runs after pages were inserted or deleted but before the resize, so the list holds
          // just the pages that remain, with their old sizes.
          if (p.liquid != LiquidRule::off) targets.push_back({p.id, Rect{p.x, 0, p.x + p.width, p.height}});
        }
      }
    }
    if (width || height) {
      if (width) settings.page_width = *width;
      if (height) settings.page_height = *height;
      // Parent spreads are resized along with the document's own, so the two keep matching.
      for (const bool parents : {false, true}) {
        const SharedVector<Shared<Spread>>& list = parents ? doc.parents : doc.spreads;
        for (std::size_t i = 0; i < list.size(); ++i) {
          Spread& s = *doc.spread_mut(parents ? SpreadRef::parent(i) : SpreadRef::doc(i));
          for (Page& p : s.pages) {
            // Both sides come from the settings even when only one was given, so a page that had a
            // size of its own takes the document's size here.
            p.width = settings.page_width;
            p.height = settings.page_height;
          }
          layout_pages(s.pages);
        }
      }
    }
    std::unordered_map<std::uint64_t, std::size_t> target_of;
    for (std::size_t t = 0; t < targets.size(); ++t) target_of.emplace(targets[t].page.value, t);
    // Calls f for each page in the target list, with its present spread index and page index.
    // Pages are found again by id on every call, which is what lets it work both before and after
    // the spreads are regrouped. f gets references into the page lists and must not change the
    // spreads.
    const auto each_target_page = [&](auto&& f) {
      if (targets.empty()) return;
      for (std::size_t k = 0; k < doc.spreads.size(); ++k) {
        const std::vector<Page>& ps = doc.spreads[k]->pages;
        for (std::size_t j = 0; j < ps.size(); ++j) {
          if (const auto t = target_of.find(ps[j].id.value); t != target_of.end()) f(targets[t->second], k, j, ps[j]);
        }
      }
    };
    // Notes where the resize alone put each page. Measuring from here keeps the resize out of the
    // later difference, which must hold only the move made by repagination.
    each_target_page([](Target& t, std::size_t, std::size_t, const Page& p) { t.x_sized = p.x; });
    if (!repaginated || width || height) doc.repaginate();
    // Comes after repagination, so the saved boxes are compared with the pages in their final
    // places.
    if (adjust) adjust_layout(doc, boxes);
    // Repagination moved each page's items by the page's own move, so the former rectangle moves
    // with them; where the spreads stay that move is 0.
    std::vector<std::pair<std::pair<std::size_t, std::size_t>, Rect>> runs;
    each_target_page([&](Target& t, std::size_t k, std::size_t j, const Page& p) {
      // For example, a page at 600 to 1200 is resized and stands at x 700, then regrouping puts it
      // at 0. dx is -700 and the former rectangle becomes -100 to 500, just where its items were
      // carried.
      const double dx = p.x - t.x_sized;
      runs.push_back({{k, j}, Rect{t.former.x0 + dx, t.former.y0, t.former.x1 + dx, t.former.y1}});
    });
    // The runs are gathered first and applied afterwards, because apply works on the document
    // while the visitor above still holds references into its page lists.
    for (const auto& [at, former] : runs) liquid::apply(doc, SpreadRef::Kind::doc, at.first, at.second, former);
    return document_setup(doc);
  });
}

// Gives the numbered pages a size of their own, one after another, so a later page on the same
// spread starts from the result of the earlier one. For each it records the old geometry, resizes,
// shifts what belongs to the pages that moved, moves the page's own objects by the anchor's share
// of the growth, and ends with the liquid rule.
void resize_pages_from(Document& doc, std::span<const std::uint64_t> numbers, std::optional<double> width,
                       std::optional<double> height, unsigned anchor) {
  // The anchor counts a 3 by 3 grid row by row, and each factor is 0, 0.5 or 1. Anchor 5 gives
  // column 2 and row 1, so fx is 1 and fy is 0.5: the middle of the right edge. The min keeps a
  // larger value in the bottom row.
  const double fx = static_cast<double>(anchor % 3) * 0.5;
  const double fy = static_cast<double>(std::min(anchor / 3, 2u)) * 0.5;
  if (width) width = page_side(*width);
  if (height) height = page_side(*height);
  // Looked up once for all numbers: resizing changes neither the order of the pages nor the spread
  // they are on.
  const std::vector<PagePlace> places = page_places(doc);
  const double inf = std::numeric_limits<double>::infinity();
  for (const std::uint64_t number : numbers) {
    if (number == 0 || number > places.size()) continue;
    const auto [k, j] = places[static_cast<std::size_t>(number - 1)];
    Spread& s = *doc.spread_mut(SpreadRef::doc(k));
    const std::size_t count = s.pages.size();
    std::vector<double> old_x(count);
    std::vector<double> old_w(count);
    for (std::size_t i = 0; i < count; ++i) old_x[i] = s.pages[i].x, old_w[i] = s.pages[i].width;
    const double left = old_x[j];
    const double right = old_x[j] + old_w[j];
    const double old_height = s.pages[j].height;

    // The page's items, and every item's centre, from before anything moves.
    std::vector<double> centre(s.items.size());
    std::vector<std::size_t> own;
    // The first page of a spread also owns everything to its left and the last page everything to
    // its right, so objects beside the pages belong to one of them. The range is half-open: a
    // centre exactly on a shared edge belongs to the page on the right.
    const double from = j == 0 ? -inf : left;
    const double to = j + 1 == count ? inf : right;
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      // A null item gets NaN, which fails every comparison below, so it is neither owned nor
      // moved.
      centre[i] = s.items[i] ? s.items[i]->bounds().center().x : std::numeric_limits<double>::quiet_NaN();
      if (centre[i] >= from && centre[i] < to) own.push_back(i);
    }

    Page& page = s.pages[j];
    // The growth is measured before the page is overwritten; a side that was not given grows by 0
    // and stays.
    const double dw = width ? *width - page.width : 0;
    const double dh = height ? *height - page.height : 0;
    if (width) page.width = *width;
    if (height) page.height = *height;
    const bool left_page = page.side == PageSide::left;
    layout_pages(s.pages);
    // A left page grows on its outer side: the spine stays where it was.
    if (left_page && dw != 0) {
      // With two pages of 600, widening the left one to 700 lays them out at 0 and 700. Taking 100
      // off both gives -100 and 600, so the spine stays at 600 and only the left page has moved.
      for (Page& p : s.pages) p.x -= dw;
    }

    std::vector<double> shift(count);
    // How far each page moved in all, from both the layout and the correction for a left page. Its
    // items and vertical guides must follow by the same amount.
    for (std::size_t i = 0; i < count; ++i) shift[i] = s.pages[i].x - old_x[i];
    for (std::size_t i = 0; i < s.items.size(); ++i) {
      for (std::size_t p = 0; p < count; ++p) {
        // Uses the centres and page ranges from before the resize; testing against moved items or
        // new ranges could assign an object to the neighbouring page. The break lets an item move
        // with one page at most.
        if (!(centre[i] >= old_x[p] && centre[i] < old_x[p] + old_w[p])) continue;
        // The finite test keeps an overflowed distance between very large pages out of the item's
        // transform.
        if (shift[p] != 0 && std::isfinite(shift[p])) move_item(s.items[i], shift[p], 0);
        break;
      }
    }
    for (std::size_t p = 0; p < count; ++p) {
      if (shift[p] == 0 || !std::isfinite(shift[p])) continue;
      for (Guide& g : s.pages[p].guides) {
        // A horizontal guide's position is a height, which a sideways move does not change.
        if (g.orientation == Orientation::vertical) g.position += shift[p];
      }
    }
    // The part of the growth that falls before the anchor. Widening by 100 with fx 0.5 gives 50,
    // so objects keep their distance from the page's middle; anchor 0 gives 0 for both and they
    // stay by the top left corner.
    const double ax = dw * fx;
    const double ay = dh * fy;
    if ((ax != 0 || ay != 0) && std::isfinite(ax) && std::isfinite(ay)) {
      for (const std::size_t i : own) {
        if (s.items[i]) move_item(s.items[i], ax, ay);
      }
      // Here both kinds of guide move, each along its own axis.
      for (Guide& g : s.pages[j].guides) g.position += g.orientation == Orientation::vertical ? ax : ay;
    }
    const double sj = shift[j];
    // Hands over the old page rectangle, moved by the same shift and anchor offset as its objects,
    // so the rule sees them in their old relation to it. From height 800 to 1000 with a centre
    // anchor, ay is 100 and the old page spans 100 to 900.
    liquid::apply(doc, SpreadRef::Kind::doc, k, j, Rect{left + sj + ax, ay, right + sj + ax, old_height + ay});
  }
}

// All arguments are checked before session.edit, so a wrong page number, preset or anchor leaves
// the document untouched. The sides are not limited here, since resize_pages_from does that
// itself.
EngineResult<json::Value> page_size(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "layout.pageSize";
  EngineResult<std::vector<std::uint64_t>> numbers = page_numbers(session, params, kName);
  if (!numbers) return std::unexpected(std::move(numbers).error());
  const auto number = [&](std::string_view key) -> std::optional<double> {
    const json::Value* v = params.find(key);
    return v ? v->as_f64() : std::nullopt;
  };
  std::optional<double> width = number("width");
  std::optional<double> height = number("height");
  if (const std::optional<std::string> name = str_param(params, "preset")) {
    const std::optional<NewDocument> preset = NewDocument::from_preset(*name);
    if (!preset) return std::unexpected(bad(kName, "no preset `" + *name + "`"));
    // A preset replaces both sides, even when width or height was also given.
    width = preset->width;
    height = preset->height;
  }
  unsigned anchor = 0;
  // A missing or null anchor means 0, the top left corner; anything else that is not an integer
  // from 0 to 8 is refused.
  if (const json::Value* v = params.find("anchor"); v && !v->is_null()) {
    const std::optional<std::uint64_t> n = v->as_u64();
    if (!n || *n > 8) return std::unexpected(bad(kName, "`anchor`: 0–8"));
    anchor = static_cast<unsigned>(*n);
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    resize_pages_from(doc, *numbers, width, height, anchor);
    json::Object r;
    // Counts the numbers as given, so a page listed twice counts twice.
    r.insert_or_assign("pages", json::Value(static_cast<std::uint64_t>(numbers->size())));
    return json::Value(std::move(r));
  });
}

// Sets the overlay flag on the listed pages. Without showParentOverlay the page list is still
// checked and counted, but no page is changed.
EngineResult<json::Value> page_options(Session& session, const json::Value& params) {
  EngineResult<std::vector<std::uint64_t>> numbers = page_numbers(session, params, "layout.pageOptions");
  if (!numbers) return std::unexpected(std::move(numbers).error());
  const std::optional<bool> overlay = bool_param(params, "showParentOverlay");
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (overlay) {
      const std::vector<PagePlace> places = page_places(doc);
      for (const std::uint64_t n : *numbers) {
        // n - 1 stays within places because page_numbers has already refused 0 and numbers past
        // the last page.
        const PagePlace& at = places[static_cast<std::size_t>(n - 1)];
        doc.spread_mut(SpreadRef::doc(at.spread))->pages[at.page].show_parent_overlay = *overlay;
      }
    }
    json::Object r;
    r.insert_or_assign("pages", json::Value(static_cast<std::uint64_t>(numbers->size())));
    return json::Value(std::move(r));
  });
}

}  // namespace qv::cmd::layout
