// The ruler guide commands: their argument readers, the editability check, the grid arithmetic and the
// handlers.
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/guides/commands.hpp"
#include "engine/session.hpp"

namespace qv::cmd::guides {
namespace {

// Carries out the ruler guide commands on the session's active document. Each handler reads its
// arguments first and refuses bad ones before it looks for a document. Changes then run inside
// session.edit, where the spread is fetched again through spread_mut, while list reads the
// document directly. Moving and deleting one guide share change_guide, which asks check_editable
// before it edits. Grids go from grid_area to grid_positions to add_grid, and guide_count tells
// their size in advance.
constexpr std::string_view kCreate = "layout.createGuides";

json::Value count_value(std::size_t n) { return json::Value(static_cast<std::uint64_t>(n)); }

// One wording for each way guide_index can refuse a value, with the command's name in front
// through bad().
EngineError must_be_index(std::string_view name, std::string_view key) {
  return bad(name, "`" + std::string(key) + "` must be a non-negative integer");
}

// The index under `key` when it is present: a JSON integer from 0 up, else refused.
EngineResult<std::optional<std::size_t>> guide_index(const json::Value& params, std::string_view key,
                                                     std::string_view name) {
  // An absent key is not an error here: it gives an empty optional, and the caller decides whether
  // the argument is required. guide_ref refuses it, add and create_guides fall back to a default.
  const json::Value* v = params.find(key);
  if (!v) return std::optional<std::size_t>();
  const std::optional<std::uint64_t> n = v->as_u64();
  // The range test matters where size_t is narrower than 64 bits: without it the cast below would
  // wrap a large index onto a small, existing one.
  if (!n || *n > std::numeric_limits<std::size_t>::max()) return std::unexpected(must_be_index(name, key));
  return std::optional<std::size_t>(static_cast<std::size_t>(*n));
}

// A flag that is true only as the JSON bool true.
bool guide_flag(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v && v->as_bool().value_or(false);
}

// Without an active document there is no layer either, so the result is empty in both cases. A
// guide made without a layer is judged by its own lock alone in check_editable.
std::optional<LayerId> active_layer(const Session& session) {
  const DocState* d = session.active_doc();
  return d ? d->active_layer : std::nullopt;
}

// A linear search that gives null for an id the document does not hold. The pointer leads into
// doc.layers and lasts no longer than that list stays unchanged.
const Layer* layer_with_id(const Document& doc, LayerId id) {
  for (const Layer& l : doc.layers) {
    if (l.id == id) return &l;
  }
  return nullptr;
}

// The guide a reference names, for changing; the spread is copied on write.
EngineResult<std::vector<Guide>*> guide_list_mut(Document& doc, const GuideRef& ref, std::string_view name) {
  Spread* s = doc.spread_mut(ref.spread);
  // The order of the tests keeps each access in range: the spread before its pages, the page
  // before its guides.
  if (!s || ref.page >= s->pages.size() || ref.index >= s->pages[ref.page].guides.size()) {
    return std::unexpected(bad(name, "no such guide"));
  }
  return &s->pages[ref.page].guides;
}

// Changes one guide's page list in an edit, once the guide has passed the editability check on the
// active document: a refused guide never reaches the copy.
template <typename F>
EngineResult<json::Value> change_guide(Session& session, const GuideRef& ref, std::string_view name, F&& change) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (EngineResult<void> ok = check_editable(*d->document, ref, name); !ok) return std::unexpected(std::move(ok).error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // The reference is resolved a second time because the check above ran on the const document,
    // while the change needs the list of the document being edited. It also guarantees that
    // ref.index is in range when `change` runs.
    EngineResult<std::vector<Guide>*> list = guide_list_mut(doc, ref, name);
    if (!list) return std::unexpected(std::move(list).error());
    change(**list);
    return json::Value();
  });
}

// "rows" or "columns": 0 when absent, else a JSON integer from 0 to kMaxDivisions.
EngineResult<std::uint64_t> divisions_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (!v) return std::uint64_t{0};
  const std::optional<std::uint64_t> n = v->as_u64();
  if (!n) return std::unexpected(bad(kCreate, "`" + std::string(key) + "` must be an integer"));
  // The limit bounds the loop in grid_positions and keeps the guide total in create_guides small
  // enough to add up. Both 0 and 1 pass here and make no guides.
  if (*n > kMaxDivisions) {
    return std::unexpected(bad(kCreate, "`" + std::string(key) + "` must not exceed " + std::to_string(kMaxDivisions)));
  }
  return *n;
}

// "rowGutter" or "columnGutter": 12 when absent, else a number from 0 to kMaxGutter.
EngineResult<double> gutter_param(const json::Value& params, std::string_view key) {
  EngineResult<std::optional<double>> v = finite_number(params, key, kCreate);
  // Two layers are unpacked here: a failed result is a malformed number and is passed on, an empty
  // optional is an absent key and takes the default.
  if (!v) return std::unexpected(std::move(v).error());
  if (!*v) return 12.0;
  const double g = **v;
  // Written as a negated range so that a NaN would be refused too. The message spells the upper
  // bound out as text, so it has to change together with kMaxGutter.
  if (!(g >= 0 && g <= kMaxGutter)) {
    return std::unexpected(bad(kCreate, "`" + std::string(key) + "` must be between 0 and 1000000"));
  }
  return g;
}

// The area a grid divides on one page: [left, right] × [top, bottom] in spread coordinates.
struct GridArea {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};

// Page sides decide which margin lies where. A left page at x 0, 600 wide, with inside 50 and
// outside 30 gives 30 to 550; a page of another side at x 600 with the same margins gives 650 to
// 1170. Only x is offset by the page, as vertical positions count from 0 on each page.
GridArea grid_area(const Page& page, bool fit_page) {
  if (fit_page) return {page.x, page.x + page.width, 0, page.height};
  const bool left_page = page.side == PageSide::left;
  GridArea a;
  a.left = page.x + (left_page ? page.margins.outside : page.margins.inside);
  // Margins wider than the page would put the right edge before the left one; the area then
  // shrinks to zero width at `left`. The bottom edge is held at `top` in the same way.
  a.right = std::max(page.x + page.width - (left_page ? page.margins.inside : page.margins.outside), a.left);
  a.top = page.margins.top;
  a.bottom = std::max(page.height - page.margins.bottom, a.top);
  return a;
}

// Appends the grid of one page to its guides: rows as horizontal guides, then columns as vertical ones.
EngineResult<std::size_t> add_grid(Page& page, const GridArea& area, std::uint64_t rows, double row_gutter,
                                   std::uint64_t columns, double column_gutter, std::optional<LayerId> layer) {
  // Both lists are computed before the first guide is appended, so a refusal in either leaves
  // page.guides as it was on entry. Three rows with a gutter and two columns without one give 4 +
  // 1 = 5 guides.
  EngineResult<std::vector<double>> ys = grid_positions(rows, area.top, area.bottom, row_gutter);
  if (!ys) return std::unexpected(std::move(ys).error());
  EngineResult<std::vector<double>> xs = grid_positions(columns, area.left, area.right, column_gutter);
  if (!xs) return std::unexpected(std::move(xs).error());
  page.guides.reserve(page.guides.size() + ys->size() + xs->size());
  // Grid guides are neither spread guides nor liquid ones, and they all take the layer the caller
  // passed in.
  for (const double y : *ys) page.guides.push_back(Guide{Orientation::horizontal, y, false, false, layer, false});
  for (const double x : *xs) page.guides.push_back(Guide{Orientation::vertical, x, false, false, layer, false});
  return ys->size() + xs->size();
}

}  // namespace

// Reads the three parts of a reference without looking at a document, so a returned GuideRef may
// still name nothing. check_editable and guide_list_mut do the bounds checks. Errors come in the
// order page, index, spread.
EngineResult<GuideRef> guide_ref(const json::Value& params, std::string_view name) {
  GuideRef ref;
  EngineResult<std::optional<std::size_t>> page = guide_index(params, "page", name);
  if (!page) return std::unexpected(std::move(page).error());
  if (!*page) return std::unexpected(bad(name, "missing page"));
  EngineResult<std::optional<std::size_t>> index = guide_index(params, "index", name);
  if (!index) return std::unexpected(std::move(index).error());
  if (!*index) return std::unexpected(bad(name, "missing index"));
  EngineResult<SpreadRef> spread = spread_param(params, name);
  if (!spread) return std::unexpected(std::move(spread).error());
  ref.spread = *spread;
  ref.page = **page;
  ref.index = **index;
  return ref;
}

// Tells three cases apart: an empty optional for an absent key, an error for a value that is no
// finite number, else the number. Callers must test the result first and the optional second.
EngineResult<std::optional<double>> finite_number(const json::Value& params, std::string_view key,
                                                  std::string_view name) {
  const json::Value* v = params.find(key);
  if (!v) return std::optional<double>();
  const std::optional<double> d = v->as_f64();
  if (!d || !std::isfinite(*d)) return std::unexpected(bad(name, "`" + std::string(key) + "` must be a finite number"));
  return d;
}

// Works on the const document, so asking does not copy a spread. A guide is refused when it is
// locked itself, or when its layer is hidden, locked or set not to show guides.
EngineResult<void> check_editable(const Document& doc, const GuideRef& ref, std::string_view name) {
  const Spread* s = doc.spread(ref.spread);
  if (!s || ref.page >= s->pages.size() || ref.index >= s->pages[ref.page].guides.size()) {
    return std::unexpected(bad(name, "no such guide"));
  }
  const Guide& g = s->pages[ref.page].guides[ref.index];
  bool held = g.locked;
  if (g.layer) {
    // A layer id that matches no layer adds no restriction; the guide's own lock then decides.
    if (const Layer* l = layer_with_id(doc, *g.layer)) held = held || !l->visible || l->locked || !l->show_guides;
  }
  if (held) return std::unexpected(bad(name, "the guide or its layer is locked or hidden"));
  return {};
}

// The number of positions grid_positions returns for the same arguments when it succeeds; the two
// must be changed together, since the limit in create_guides relies on this count. Four divisions
// have three gaps: 6 guides with a gutter, one on each side of it, and 3 without.
std::size_t guide_count(std::uint64_t divisions, double gutter) {
  // Must come before the subtraction, which would wrap around for 0 divisions.
  if (divisions < 2) return 0;
  const std::size_t gaps = static_cast<std::size_t>(divisions - 1);
  return gutter > 0 ? 2 * gaps : gaps;
}

// Splits the span into equal cells with a gutter between neighbours and returns the edges of the
// gaps. Three divisions of 0 to 624 with gutter 12 have cells of (624 - 24) / 3 = 200 and give
// 200, 212, 412 and 424, which leaves the last cell 424 to 624.
EngineResult<std::vector<double>> grid_positions(std::uint64_t divisions, double start, double end,
                                                 double gutter) {
  std::vector<double> out;
  // Fewer than two divisions need no guide, and the geometry is not even looked at then.
  if (divisions < 2) return out;
  if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(gutter)) {
    return std::unexpected(bad(kCreate, "guide geometry must be finite and within the supported range"));
  }
  const double n = static_cast<double>(divisions);
  const double cell = ((end - start) - (n - 1) * gutter) / n;
  const auto outside = [] { return std::unexpected(bad(kCreate, "guide geometry is outside the supported range")); };
  // Finite edges can still overflow when subtracted or multiplied, so the results are tested as
  // well as the inputs.
  if (!std::isfinite(cell)) return outside();
  out.reserve(guide_count(divisions, gutter));
  for (std::uint64_t k = 1; k < divisions; ++k) {
    const double kd = static_cast<double>(k);
    // Before gap k lie k cells and k - 1 gutters. Each position is computed from k rather than
    // from the previous one, so rounding errors do not add up along the grid.
    const double a = (kd * cell + start) + (kd - 1) * gutter;
    if (!std::isfinite(a)) return outside();
    out.push_back(a);
    if (gutter > 0) {
      const double b = a + gutter;
      if (!std::isfinite(b)) return outside();
      out.push_back(b);
    }
  }
  return out;
}

// Appends one guide to a page's list and returns where it landed. Without an explicit page, a
// spread guide is kept on page 0 and another guide on the page found under its x coordinate.
EngineResult<json::Value> add(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "guide.add";
  const json::Value* o = params.find("orientation");
  const std::optional<std::string_view> text = o ? o->as_string() : std::nullopt;
  // An empty optional equals neither word, so a missing or non-string orientation is refused here
  // too. The dereference below depends on this test.
  if (text != "horizontal" && text != "vertical") return std::unexpected(bad("guide", "orientation: horizontal|vertical"));
  const Orientation orientation = *text == "vertical" ? Orientation::vertical : Orientation::horizontal;
  EngineResult<std::optional<double>> position = finite_number(params, "position", kName);
  if (!position) return std::unexpected(std::move(position).error());
  if (!*position) return std::unexpected(bad(kName, "missing position"));
  EngineResult<SpreadRef> spread = spread_param(params, kName);
  if (!spread) return std::unexpected(std::move(spread).error());
  const bool spread_guide = guide_flag(params, "spreadGuide");
  // A spread guide is never liquid: spreadGuide wins when both flags are set.
  const bool liquid = guide_flag(params, "liquid") && !spread_guide;
  EngineResult<std::optional<std::size_t>> page_arg = guide_index(params, "page", kName);
  if (!page_arg) return std::unexpected(std::move(page_arg).error());
  double at = 0;
  // `at` is read in the one case that uses it, a horizontal guide whose page has to be found. In
  // other cases even a malformed `at` is ignored.
  if (!*page_arg && !spread_guide && orientation == Orientation::horizontal) {
    EngineResult<std::optional<double>> a = finite_number(params, "at", kName);
    if (!a) return std::unexpected(std::move(a).error());
    at = a->value_or(0);
  }

  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::size_t page = 0;
  if (*page_arg) {
    page = **page_arg;
  } else if (!spread_guide) {
    const Spread* s = d->document->spread(*spread);
    // A vertical guide's position is itself an x coordinate. A horizontal guide's position is a y
    // and says nothing about the page, so `at` supplies the x.
    const double x = orientation == Orientation::vertical ? **position : at;
    // An x that page_at_x finds no page for falls back to page 0. A missing spread is passed over
    // here and refused inside the edit.
    if (s) page = s->page_at_x(x).value_or(0);
  }
  const Guide guide{orientation, **position, spread_guide, false, active_layer(session), liquid};
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Spread* s = doc.spread_mut(*spread);
    if (!s) return std::unexpected(bad(kName, "no such spread"));
    // The one bounds check for an explicit page; it also catches the default page 0 on a spread
    // without pages.
    if (page >= s->pages.size()) return std::unexpected(bad(kName, "no such page"));
    std::vector<Guide>& list = s->pages[page].guides;
    list.push_back(guide);
    json::Object r;
    r.insert_or_assign("page", count_value(page));
    // The guide was appended, so its index is the last one. Page and index together can be passed
    // to guide.move or guide.delete.
    r.insert_or_assign("index", count_value(list.size() - 1));
    return json::Value(std::move(r));
  });
}

// Replaces the position and nothing else: the guide stays in its page's list with the same index,
// even when the new coordinate lies over another page.
EngineResult<json::Value> move(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "guide.move";
  EngineResult<GuideRef> ref = guide_ref(params, kName);
  if (!ref) return std::unexpected(std::move(ref).error());
  EngineResult<std::optional<double>> position = finite_number(params, "position", kName);
  if (!position) return std::unexpected(std::move(position).error());
  if (!*position) return std::unexpected(bad(kName, "missing position"));
  return change_guide(session, *ref, kName, [&](std::vector<Guide>& list) { list[ref->index].position = **position; });
}

// The guides behind the erased one move down by one index: after deleting index 1 of four, the
// former 2 and 3 are 1 and 2. A caller deleting several by index should go from the highest down.
EngineResult<json::Value> remove(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "guide.delete";
  EngineResult<GuideRef> ref = guide_ref(params, kName);
  if (!ref) return std::unexpected(std::move(ref).error());
  return change_guide(session, *ref, kName, [&](std::vector<Guide>& list) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(ref->index));
  });
}

EngineResult<json::Value> remove_all(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "guide.deleteAll";
  EngineResult<SpreadRef> spread = spread_param(params, kName);
  if (!spread) return std::unexpected(std::move(spread).error());
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Spread* s = doc.spread_mut(*spread);
    if (!s) return std::unexpected(bad(kName, "no such spread"));
    std::size_t deleted = 0;
    for (Page& p : s->pages) {
      // Counted before the clear, which would leave nothing to count.
      deleted += p.guides.size();
      p.guides.clear();
    }
    json::Object r;
    r.insert_or_assign("deleted", count_value(deleted));
    return json::Value(std::move(r));
  });
}

// Entries follow the pages and, within a page, the stored order, so the page and index of an entry
// are those guide_ref expects. They hold until the next edit that removes guides.
EngineResult<json::Value> list(Session& session, const json::Value& params) {
  constexpr std::string_view kName = "guide.list";
  EngineResult<SpreadRef> spread = spread_param(params, kName);
  if (!spread) return std::unexpected(std::move(spread).error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Spread* s = d->document->spread(*spread);
  if (!s) return std::unexpected(bad(kName, "no such spread"));
  json::Array out;
  std::size_t total = 0;
  for (const Page& p : s->pages) total += p.guides.size();
  out.reserve(total);
  for (std::size_t page = 0; page < s->pages.size(); ++page) {
    const std::vector<Guide>& guides = s->pages[page].guides;
    for (std::size_t i = 0; i < guides.size(); ++i) {
      const Guide& g = guides[i];
      // Members already in key order, made on the stack: one block per entry.
      std::array<json::Member, 5> e{
          json::Member{json::String("index"), count_value(i)},
          json::Member{json::String("orientation"),
                       json::Value(g.orientation == Orientation::vertical ? "vertical" : "horizontal")},
          json::Member{json::String("page"), count_value(page)},
          json::Member{json::String("position"), json::Value(g.position)},
          json::Member{json::String("spread"), json::Value(g.spread)}};
      out.push_back(json::Value(json::Object::from_members(std::span<json::Member>(e))));
    }
  }
  return json::Value(std::move(out));
}

// Lays a grid on one page, or on each page of the spread when no page is given. The size limit is
// checked from the counts alone, before the edit starts.
EngineResult<json::Value> create_guides(Session& session, const json::Value& params) {
  EngineResult<std::uint64_t> rows = divisions_param(params, "rows");
  if (!rows) return std::unexpected(std::move(rows).error());
  EngineResult<std::uint64_t> columns = divisions_param(params, "columns");
  if (!columns) return std::unexpected(std::move(columns).error());
  EngineResult<double> row_gutter = gutter_param(params, "rowGutter");
  if (!row_gutter) return std::unexpected(std::move(row_gutter).error());
  EngineResult<double> column_gutter = gutter_param(params, "columnGutter");
  if (!column_gutter) return std::unexpected(std::move(column_gutter).error());
  const json::Value* fit = params.find("fitTo");
  // Any value other than the string "page", and an absent one, means the area within the margins.
  const bool fit_page = fit && fit->as_string() == "page";
  const bool remove_existing = guide_flag(params, "removeExisting");
  EngineResult<SpreadRef> spread = spread_param(params, kCreate);
  if (!spread) return std::unexpected(std::move(spread).error());
  EngineResult<std::optional<std::size_t>> page = guide_index(params, "page", kCreate);
  if (!page) return std::unexpected(std::move(page).error());

  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Spread* s = d->document->spread(*spread);
  if (!s) return std::unexpected(bad(kCreate, "no such spread"));
  if (*page && **page >= s->pages.size()) return std::unexpected(bad(kCreate, "no such page"));
  const std::size_t pages = *page ? 1 : s->pages.size();
  const std::size_t per_page = guide_count(*rows, *row_gutter) + guide_count(*columns, *column_gutter);
  // per_page is at most 3996, so the product overflows only with an absurd page count.
  if (pages != 0 && per_page > kMaxGuides / pages) {
    return std::unexpected(
        bad(kCreate, "a single command may create at most " + std::to_string(kMaxGuides) + " guides"));
  }
  // Read once before the edit, so all guides of the grid share the layer that was active when the
  // command came in.
  const std::optional<LayerId> layer = d->active_layer;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    Spread* target = doc.spread_mut(*spread);
    if (!target) return std::unexpected(bad(kCreate, "no such spread"));
    const std::size_t first = page->value_or(0);
    const std::size_t last = *page ? first + 1 : target->pages.size();
    std::size_t made = 0;
    for (std::size_t i = first; i < last && i < target->pages.size(); ++i) {
      Page& p = target->pages[i];
      // Clears the page even when the counts produce no guides, so removeExisting with no rows or
      // columns simply empties the pages. The limit above counts new guides and ignores those
      // already there.
      if (remove_existing) p.guides.clear();
      EngineResult<std::size_t> n = add_grid(p, grid_area(p, fit_page), *rows, *row_gutter, *columns, *column_gutter, layer);
      if (!n) return std::unexpected(std::move(n).error());
      made += *n;
    }
    json::Object r;
    r.insert_or_assign("guides", count_value(made));
    return json::Value(std::move(r));
  });
}

}  // namespace qv::cmd::guides
