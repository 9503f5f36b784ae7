// Link annotations and the outline: rectangles of hyperlink sources, buttons and cross-references,
// the sheet each document page lands on, and the bookmark tree as the writer's flat outline.
#include "pdf/links.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>

#include "base/url_scheme.hpp"
#include "compose/cache.hpp"
#include "compose/composed.hpp"
#include "compose/xref_index.hpp"
#include "doc/document.hpp"
#include "doc/items/item.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/marks.hpp"
#include "doc/story/story.hpp"
#include "pdf/forms.hpp"
#include "pdf/detail/export_util.hpp"

namespace qv::pdf::links {
namespace {

constexpr std::size_t kMarkerBytes = 3;  // every object marker is a three-byte character

using detail::map_box;

// Whether a top-level item's layer is drawn (an unknown layer is drawn with the last one).
bool layer_shown(const qv::Document& doc, const Item& top) {
  const Layer* layer = doc.layers.empty() ? nullptr : &doc.layers.back();
  for (const Layer& l : doc.layers) {
    if (l.id == top.layer) {
      layer = &l;
      break;
    }
  }
  return layer == nullptr || (layer->visible && layer->printable);
}


// A spread rectangle on the sheet: cut to its bleed box, dropped without area, moved by the media
// origin into page coordinates and dropped again when the float values are not a valid rectangle.
std::optional<pdf::Rect> place(const qv::Rect& r, const Sheet& sheet) {
  if (std::isnan(r.x0) || std::isnan(r.y0) || std::isnan(r.x1) || std::isnan(r.y1)) return std::nullopt;
  const qv::Rect& b = sheet.bleed;
  const double x0 = std::max(r.x0, b.x0), y0 = std::max(r.y0, b.y0);
  const double x1 = std::min(r.x1, b.x1), y1 = std::min(r.y1, b.y1);
  if (!(x1 - x0 > 0 && y1 - y0 > 0)) return std::nullopt;
  const qv::Rect& m = sheet.media;
  const pdf::Rect out{to_f32(x0 - m.x0), to_f32(y0 - m.y0), to_f32(x1 - m.x0), to_f32(y1 - m.y0)};
  if (!out.valid()) return std::nullopt;
  return out;
}

// A story range clamped to the text and moved back to the starts of the characters it falls in.
std::pair<std::uint64_t, std::uint64_t> clamped(std::string_view text, std::uint64_t start, std::uint64_t end) {
  const auto snap = [&](std::uint64_t at) {
    return story::snap(text, static_cast<std::size_t>(std::min<std::uint64_t>(at, text.size())));
  };
  return {snap(start), snap(end)};
}

// The rectangle of each line of `frame` showing story bytes [start, end): from the first glyph
// standing for such a byte to the end of the last one, between the line's ascent and descent,
// mapped by `m` (text coordinates to the spread). With `sorted` (lines in order of their ranges) the
// walk starts at the first line that can overlap and stops after the last.
template <class Emit>
void line_rects(const compose::FrameText& frame, std::uint64_t start, std::uint64_t end, const Affine& m, bool sorted,
                Emit&& emit) {
  const compose::Line* first = frame.lines.begin();
  const compose::Line* last = frame.lines.end();
  if (sorted) first = std::partition_point(first, last, [&](const compose::Line& l) { return l.end <= start; });
  for (const compose::Line* line = first; line != last; ++line) {
    if (sorted && line->start >= end) break;
    if (!(start < line->end && line->start < end)) continue;
    std::optional<compose::PlacedGlyph> a;
    std::optional<compose::PlacedGlyph> b;
    for (const compose::PlacedGlyph& g : line->glyphs) {
      const std::uint64_t at = line->byte_of(g);
      if (g.len == 0 || at < start || at >= end) continue;
      if (!a) a = g;
      b = g;
    }
    if (!a) continue;
    emit(map_box(m, {a->x, line->baseline - line->ascent, b->x + b->advance, line->baseline + line->descent}));
  }
}

// Whether no line starts or ends before the line above it, so the lines of a range can be found by
// bisection.
bool lines_sorted(const compose::FrameText& frame) {
  return std::adjacent_find(frame.lines.begin(), frame.lines.end(), [](const compose::Line& x, const compose::Line& y) {
           return y.start < x.start || y.end < x.end;
         }) == frame.lines.end();
}

// Where document page `page` lies: its spread and horizontal centre; none past the last page.
struct PageSpot {
  std::size_t spread = 0;
  double centre = 0;
};

std::optional<PageSpot> find_page(const qv::Document& doc, std::uint64_t page) {
  std::uint64_t seen = 0;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    if (!doc.spreads[s]) continue;
    const auto& pages = doc.spreads[s]->pages;
    if (page - seen < pages.size()) {
      const qv::Page& p = pages[static_cast<std::size_t>(page - seen)];
      return PageSpot{s, p.x + p.width / 2};
    }
    seen += pages.size();
  }
  return std::nullopt;
}


bool holds(const Sheet& sheet, const PageSpot& spot) {
  return sheet.spread == spot.spread && sheet.trim.x0 <= spot.centre && spot.centre <= sheet.trim.x1;
}

// The sheet a page lands on, worked out from nothing.
std::optional<std::size_t> sheet_of_page(const qv::Document& doc, const std::vector<Sheet>& sheets, std::uint64_t page) {
  const std::optional<PageSpot> spot = find_page(doc, page);
  if (!spot) return std::nullopt;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (holds(sheets[i], *spot)) return i;
  }
  return std::nullopt;
}

// The sheet of every document page, from one walk over the pages and each spread's own sheets.
std::vector<std::optional<std::size_t>> page_sheets(const qv::Document& doc, const std::vector<Sheet>& sheets) {
  std::vector<std::vector<std::size_t>> by_spread(doc.spreads.size());
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].spread < by_spread.size()) by_spread[sheets[i].spread].push_back(i);
  }
  std::vector<std::optional<std::size_t>> out;
  for (std::size_t s = 0; s < doc.spreads.size(); ++s) {
    if (!doc.spreads[s]) continue;
    for (const qv::Page& p : doc.spreads[s]->pages) {
      const PageSpot spot{s, p.x + p.width / 2};
      std::optional<std::size_t> found;
      for (const std::size_t i : by_spread[s]) {
        if (holds(sheets[i], spot)) {
          found = i;
          break;
        }
      }
      out.push_back(found);
    }
  }
  return out;
}

// The document position of the sheet's current page: the first page of its spread that overlaps the
// trim box with some area.
std::optional<std::uint64_t> current_page(const qv::Document& doc, const Sheet& sheet) {
  if (sheet.spread >= doc.spreads.size() || !doc.spreads[sheet.spread]) return std::nullopt;
  const auto& pages = doc.spreads[sheet.spread]->pages;
  const qv::Rect& t = sheet.trim;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const qv::Page& p = pages[i];
    const double w = std::min(t.x1, p.x + p.width) - std::max(t.x0, p.x);
    const double h = std::min(t.y1, p.height) - std::max(t.y0, 0.0);
    if (w > 0 && h > 0) return sheet.first_page + i;
  }
  return std::nullopt;
}

// A button of a spread: its box in spread coordinates and the item.
struct Button {
  qv::Rect rect;
  const Item* item = nullptr;
};

// The buttons of a spread, topmost first, in the walk form fields take (the members of a hidden group
// still count; only the active state of a multi-state object).
std::vector<Button> spread_buttons(const qv::Document& doc, const Spread& spread) {
  std::vector<Button> out;
  // Buttons of layers not drawn are left out, as their items are.
  Spread shown;
  const Spread* walked = &spread;
  if (std::any_of(spread.items.begin(), spread.items.end(), [&](const Shared<Item>& it) { return it && !layer_shown(doc, *it); })) {
    for (const Shared<Item>& it : spread.items) {
      if (it && layer_shown(doc, *it)) shown.items.push_back(it);
    }
    walked = &shown;
  }
  forms::visit(*walked, [&](const Item& it, const Affine& m) {
    if (it.button && !it.nonprinting) out.push_back({map_box(m, it.bounds()), &it});
  });
  return out;
}

// The URI of an address, or none (with the warning) when its scheme is one never written.
std::optional<LinkTarget> uri_target(std::string address, const std::string& name, const Warn& warn) {
  if (const auto scheme = url::refused_scheme(address)) {
    if (warn) warn("link `" + name + "` was left out: `" + *scheme + ":` addresses are not exported");
    return std::nullopt;
  }
  return UriTarget{std::move(address)};
}

std::optional<LinkTarget> sheet_target(const std::optional<std::size_t>& sheet) {
  if (!sheet) return std::nullopt;
  return PageTarget{static_cast<std::uint32_t>(*sheet)};
}

// What a hyperlink leads to, the page one found by `sheet_of`.
template <class SheetOf>
std::optional<LinkTarget> hyperlink_target(const Hyperlink& link, SheetOf&& sheet_of, const Warn& warn) {
  switch (link.dest.kind()) {
    case HyperlinkDest::Kind::url:
      return uri_target(std::get<HyperlinkDest::Url>(link.dest.value).value, link.name, warn);
    case HyperlinkDest::Kind::email:
      return UriTarget{"mailto:" + std::get<HyperlinkDest::Email>(link.dest.value).value};
    case HyperlinkDest::Kind::page:
      return sheet_target(sheet_of(std::get<HyperlinkDest::Page>(link.dest.value).value));
  }
  return std::nullopt;
}

// What a button leads to from page `current` of a document of `total` pages.
template <class SheetOf>
std::optional<LinkTarget> button_target(const Item& item, std::optional<std::uint64_t> current, std::uint64_t total,
                                        SheetOf&& sheet_of, const Warn& warn) {
  const ButtonAction& action = *item.button;
  switch (action.kind()) {
    case ButtonAction::Kind::goToUrl:
      return uri_target(std::get<ButtonAction::GoToUrl>(action.value).url, item.name, warn);
    case ButtonAction::Kind::goToPage:
      return sheet_target(sheet_of(std::get<ButtonAction::GoToPage>(action.value).page));
    case ButtonAction::Kind::goToFirstPage:
      return sheet_target(sheet_of(0));
    case ButtonAction::Kind::goToLastPage:
      if (total == 0) return std::nullopt;
      return sheet_target(sheet_of(total - 1));
    case ButtonAction::Kind::goToNextPage:
      if (!current || *current + 1 >= total) return std::nullopt;
      return sheet_target(sheet_of(*current + 1));
    case ButtonAction::Kind::goToPreviousPage:
      if (!current || *current == 0) return std::nullopt;
      return sheet_target(sheet_of(*current - 1));
  }
  return std::nullopt;
}

// Each cross-reference of the document with the anchor page it leads to: stories in id order, the
// k-th U+E00C of a story with its k-th record; an anchor the index does not hold gives nothing.
template <class Each>
void each_xref(const qv::Document& doc, compose::cache::Cache& cache, Each&& each) {
  bool any = false;
  for (const auto& [id, story] : doc.stories) any = any || (story && !story->xrefs.empty());
  if (!any) return;
  const std::shared_ptr<const compose::xref::XrefIndex> index = cache.xref_index(doc);
  if (!index) return;
  for (const auto& [id, story] : doc.stories) {
    if (!story) continue;
    std::size_t at = 0;
    for (const Shared<CrossRef>& ref : story->xrefs) {
      at = story::find_char(story->text, story::XREF_MARK, at);
      if (at == std::string::npos) break;
      const std::size_t marker = at;
      at += kMarkerBytes;
      if (!ref) continue;
      const auto target = index->pages.find(ref->target);
      if (target == index->pages.end()) continue;
      each(id, marker, target->second.page, *ref);
    }
  }
}

std::string xref_alt(const CrossRef& ref) { return "Cross-reference: " + ref.format; }

// The outline entries of `bookmark` and its descendants, each page found by `sheet_of`; a bookmark
// without a sheet is left out with everything below it. A work list of its own, so no depth of
// bookmarks runs out of the call stack.
template <class SheetOf>
std::optional<std::vector<OutlineItem>> subtree(const Bookmark& bookmark, SheetOf&& sheet_of) {
  std::vector<OutlineItem> out;
  std::vector<std::pair<const Bookmark*, std::uint32_t>> stack{{&bookmark, 0}};
  while (!stack.empty()) {
    const auto [b, level] = stack.back();
    stack.pop_back();
    const std::optional<std::size_t> sheet = sheet_of(b->page);
    if (!sheet) continue;
    out.push_back({b->name, static_cast<std::uint32_t>(*sheet), level});
    for (auto it = b->children.rbegin(); it != b->children.rend(); ++it) stack.emplace_back(&*it, level + 1);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

bool drawn(const qv::Document& doc, const ItemLocation& at) {
  const Spread* spread = doc.spread(at.spread);
  if (spread == nullptr || at.path.empty()) return false;
  const std::vector<Shared<Item>>* list = &spread->items;
  for (std::size_t k = 0; k < at.path.size(); ++k) {
    const std::size_t i = at.path[k];
    if (list == nullptr || i >= list->size() || !(*list)[i]) return false;
    const Item& it = *(*list)[i];
    if (it.hidden || it.nonprinting || (k == 0 && !layer_shown(doc, it))) return false;
    const Content::Group* g = it.content.group();
    list = g ? &g->items : nullptr;
  }
  return true;
}

std::vector<qv::Rect> source_rects(const qv::Document& doc, compose::cache::Cache& cache, const HyperlinkSource& source,
                                   std::size_t spread) {
  std::vector<qv::Rect> out;
  // The item's place when it lies on document spread `spread`.
  const auto on_spread = [&](ItemId id) -> std::optional<ItemLocation> {
    std::optional<ItemLocation> at = doc.find(id);
    if (!at || at->spread != SpreadRef::doc(spread) || !drawn(doc, *at)) return std::nullopt;
    return at;
  };
  if (const auto* item = std::get_if<ItemPlace>(&source.value)) {
    if (const auto at = on_spread(item->id)) {
      if (const Item* it = doc.item_at(*at)) out.push_back(map_box(doc.parent_xf(*at), it->bounds()));
    }
    return out;
  }
  const StoryTextPlace& text = std::get<StoryTextPlace>(source.value);
  const Story* story = doc.story(text.story);
  if (story == nullptr) return out;
  const auto [start, end] = clamped(story->text, text.start, text.end);
  const compose::ComposedRef composed = cache.get(doc, text.story);
  if (!composed) return out;
  for (const compose::FrameText& frame : composed->frames) {
    const auto at = on_spread(frame.frame);
    const Item* it = at ? doc.item_at(*at) : nullptr;
    if (it == nullptr) continue;
    line_rects(frame, start, end, doc.parent_xf(*at) * doc.text_xf(*it), false,
               [&](const qv::Rect& r) { out.push_back(r); });
  }
  return out;
}

std::vector<Link> annotations(const qv::Document& doc, compose::cache::Cache& cache, const std::vector<Sheet>& sheets,
                              std::size_t sheet_index, const Warn& warn) {
  std::vector<Link> out;
  if (sheet_index >= sheets.size()) return out;
  const Sheet& sheet = sheets[sheet_index];
  const auto sheet_of = [&](std::uint64_t page) { return sheet_of_page(doc, sheets, page); };
  for (const Hyperlink& link : doc.hyperlinks) {
    for (const qv::Rect& r : source_rects(doc, cache, link.source, sheet.spread)) {
      const auto rect = place(r, sheet);
      if (!rect) continue;
      if (auto target = hyperlink_target(link, sheet_of, warn)) out.push_back({*rect, std::move(*target), link.name});
    }
  }
  if (sheet.spread < doc.spreads.size() && doc.spreads[sheet.spread]) {
    const std::optional<std::uint64_t> current = current_page(doc, sheet);
    const std::uint64_t total = page_count(doc);
    for (const Button& b : spread_buttons(doc, *doc.spreads[sheet.spread])) {
      const auto rect = place(b.rect, sheet);
      if (!rect) continue;
      if (auto target = button_target(*b.item, current, total, sheet_of, warn)) {
        out.push_back({*rect, std::move(*target), b.item->name});
      }
    }
  }
  each_xref(doc, cache, [&](StoryId story, std::size_t marker, std::uint64_t page, const CrossRef& ref) {
    const auto target = sheet_target(sheet_of(page));
    if (!target) return;
    const HyperlinkSource source{StoryTextPlace{story, marker, marker + kMarkerBytes}};
    for (const qv::Rect& r : source_rects(doc, cache, source, sheet.spread)) {
      if (const auto rect = place(r, sheet)) out.push_back({*rect, *target, xref_alt(ref)});
    }
  });
  return out;
}

std::optional<std::vector<OutlineItem>> outline(const qv::Document& doc, const std::vector<Sheet>& sheets) {
  if (doc.bookmarks.empty()) return std::nullopt;
  const std::vector<std::optional<std::size_t>> map = page_sheets(doc, sheets);
  const auto sheet_of = [&](std::uint64_t page) { return page < map.size() ? map[page] : std::nullopt; };
  std::vector<OutlineItem> out;
  for (const Bookmark& b : doc.bookmarks) {
    if (auto entries = subtree(b, sheet_of)) out.insert(out.end(), entries->begin(), entries->end());
  }
  return out;
}

// ---- The plan of one export ----

struct Plan::State {
  const qv::Document* doc = nullptr;
  const std::vector<Sheet>* sheets = nullptr;
  std::vector<std::optional<std::size_t>> page_sheet;  // by document page
  std::uint64_t total = 0;
  // A rectangle of a hyperlink (index into doc.hyperlinks) or of a cross-reference (into xrefs).
  struct Placed {
    qv::Rect rect;
    std::size_t index = 0;
  };
  struct Xref {
    std::optional<std::size_t> sheet;
    std::string alt;
    StoryId story;
    std::uint64_t marker = 0;
  };
  // By document spread, each in the order annotations() meets them.
  std::vector<std::vector<Placed>> hyperlinks;
  std::vector<std::vector<Button>> buttons;
  std::vector<std::vector<Placed>> xref_rects;
  std::vector<Xref> xrefs;
  // The compositions the rectangles were taken from, kept while nothing else is.
  std::vector<compose::ComposedRef> kept;

  std::optional<std::size_t> sheet_of(std::uint64_t page) const {
    return page < page_sheet.size() ? page_sheet[page] : std::nullopt;
  }
};

namespace {

// A composed frame on a document spread, with the map from its text coordinates to the spread.
struct FrameSpot {
  const compose::FrameText* frame = nullptr;
  std::size_t spread = 0;
  Affine m;
  bool sorted = false;
};

}  // namespace

Plan::Plan(const qv::Document& doc, compose::cache::Cache& cache, const std::vector<Sheet>& sheets)
    : state_(std::make_unique<State>()) {
  State& st = *state_;
  st.doc = &doc;
  st.sheets = &sheets;
  st.page_sheet = page_sheets(doc, sheets);
  st.total = st.page_sheet.size();
  const std::size_t spreads = doc.spreads.size();
  std::vector<bool> wanted(spreads, false);
  for (const Sheet& s : sheets) {
    if (s.spread < spreads) wanted[s.spread] = true;
  }
  st.hyperlinks.resize(spreads);
  st.buttons.resize(spreads);
  st.xref_rects.resize(spreads);

  // The compositions of every story a hyperlink or cross-reference is in, and one search for the
  // places of their frames and of the items hyperlinks are attached to.
  std::vector<std::pair<StoryId, std::uint64_t>> xref_marks;  // story, marker offset
  each_xref(doc, cache, [&](StoryId story, std::size_t marker, std::uint64_t page, const CrossRef& ref) {
    st.xrefs.push_back({st.sheet_of(page), xref_alt(ref), story, marker});
    xref_marks.emplace_back(story, marker);
  });
  std::unordered_map<StoryId, compose::ComposedRef> composed;
  std::vector<ItemId> ids;
  const auto want_story = [&](StoryId id) {
    if (composed.contains(id) || doc.story(id) == nullptr) return;
    compose::ComposedRef c = cache.get(doc, id);
    if (!c) return;
    for (const compose::FrameText& f : c->frames) ids.push_back(f.frame);
    composed.emplace(id, c);
    st.kept.push_back(std::move(c));
  };
  for (const Hyperlink& link : doc.hyperlinks) {
    if (const auto* item = std::get_if<ItemPlace>(&link.source.value)) {
      ids.push_back(item->id);
    } else {
      want_story(std::get<StoryTextPlace>(link.source.value).story);
    }
  }
  for (const auto& [story, marker] : xref_marks) want_story(story);
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(ids);
  std::unordered_map<ItemId, const std::optional<ItemLocation>*> where;
  for (std::size_t i = 0; i < ids.size(); ++i) where.emplace(ids[i], &found[i]);
  // The item's place when it lies on a document spread that some sheet shows.
  const auto located = [&](ItemId id) -> const ItemLocation* {
    const auto w = where.find(id);
    if (w == where.end() || !*w->second) return nullptr;
    const ItemLocation& at = **w->second;
    if (at.spread.kind != SpreadRef::Kind::doc || at.spread.index >= spreads || !wanted[at.spread.index]) return nullptr;
    if (!drawn(doc, at)) return nullptr;
    return &at;
  };
  std::unordered_map<StoryId, std::vector<FrameSpot>> frames;
  for (const auto& [id, c] : composed) {
    std::vector<FrameSpot>& list = frames[id];
    for (const compose::FrameText& f : c->frames) {
      const ItemLocation* at = located(f.frame);
      const Item* it = at ? doc.item_at(*at) : nullptr;
      if (it == nullptr) continue;
      list.push_back({&f, at->spread.index, doc.parent_xf(*at) * doc.text_xf(*it), lines_sorted(f)});
    }
  }
  // The rectangles of a story range, spread by spread, in frame and line order.
  const auto text_rects = [&](const StoryTextPlace& place, std::vector<std::vector<State::Placed>>& into,
                              std::size_t index) {
    const Story* story = doc.story(place.story);
    const auto f = frames.find(place.story);
    if (story == nullptr || f == frames.end()) return;
    const auto [start, end] = clamped(story->text, place.start, place.end);
    for (const FrameSpot& spot : f->second) {
      line_rects(*spot.frame, start, end, spot.m, spot.sorted,
                 [&](const qv::Rect& r) { into[spot.spread].push_back({r, index}); });
    }
  };

  for (std::size_t h = 0; h < doc.hyperlinks.size(); ++h) {
    const HyperlinkSource& source = doc.hyperlinks[h].source;
    if (const auto* item = std::get_if<ItemPlace>(&source.value)) {
      if (const ItemLocation* at = located(item->id)) {
        if (const Item* it = doc.item_at(*at)) {
          st.hyperlinks[at->spread.index].push_back({map_box(doc.parent_xf(*at), it->bounds()), h});
        }
      }
    } else {
      text_rects(std::get<StoryTextPlace>(source.value), st.hyperlinks, h);
    }
  }
  for (std::size_t s = 0; s < spreads; ++s) {
    if (wanted[s] && doc.spreads[s]) st.buttons[s] = spread_buttons(doc, *doc.spreads[s]);
  }
  for (std::size_t x = 0; x < xref_marks.size(); ++x) {
    if (!st.xrefs[x].sheet) continue;
    const auto [story, marker] = xref_marks[x];
    text_rects(StoryTextPlace{story, marker, marker + kMarkerBytes}, st.xref_rects, x);
  }
}

Plan::~Plan() = default;
Plan::Plan(Plan&&) noexcept = default;
Plan& Plan::operator=(Plan&&) noexcept = default;

std::vector<Link> Plan::annotations(std::size_t sheet_index, const Warn& warn) const {
  std::vector<Link> out;
  for (SheetLink& l : sheet_links(sheet_index, warn)) out.push_back(std::move(l.link));
  return out;
}

std::vector<SheetLink> Plan::sheet_links(std::size_t sheet_index, const Warn& warn) const {
  const State& st = *state_;
  std::vector<SheetLink> out;
  if (sheet_index >= st.sheets->size()) return out;
  const Sheet& sheet = (*st.sheets)[sheet_index];
  if (sheet.spread >= st.hyperlinks.size()) return out;
  const qv::Document& doc = *st.doc;
  const auto sheet_of = [&](std::uint64_t page) { return st.sheet_of(page); };
  for (const State::Placed& p : st.hyperlinks[sheet.spread]) {
    const auto rect = place(p.rect, sheet);
    if (!rect) continue;
    const Hyperlink& link = doc.hyperlinks[p.index];
    if (auto target = hyperlink_target(link, sheet_of, warn)) {
      SheetLink l{{*rect, std::move(*target), link.name}, SheetLink::Kind::hyperlink, p.index};
      if (const auto* text = std::get_if<StoryTextPlace>(&link.source.value)) {
        l.story = text->story;
        l.at = text->start;
      }
      out.push_back(std::move(l));
    }
  }
  const std::vector<Button>& buttons = st.buttons[sheet.spread];
  if (!buttons.empty()) {
    const std::optional<std::uint64_t> current = current_page(doc, sheet);
    for (const Button& b : buttons) {
      const auto rect = place(b.rect, sheet);
      if (!rect) continue;
      if (auto target = button_target(*b.item, current, st.total, sheet_of, warn)) {
        out.push_back({{*rect, std::move(*target), b.item->name}, SheetLink::Kind::button, b.item->id.value});
      }
    }
  }
  for (const State::Placed& p : st.xref_rects[sheet.spread]) {
    const auto rect = place(p.rect, sheet);
    if (!rect) continue;
    const State::Xref& x = st.xrefs[p.index];
    out.push_back({{*rect, PageTarget{static_cast<std::uint32_t>(*x.sheet)}, x.alt}, SheetLink::Kind::xref, p.index,
                   x.story, x.marker});
  }
  return out;
}

}  // namespace qv::pdf::links

namespace qv::pdf::outline {

std::optional<std::vector<OutlineItem>> node(const qv::Document& doc, const std::vector<Sheet>& sheets,
                                             const Bookmark& bookmark) {
  return links::subtree(bookmark, [&](std::uint64_t page) { return links::sheet_of_page(doc, sheets, page); });
}

}  // namespace qv::pdf::outline
