/*
 * Decides which stories and graphics a reflowable export holds and in what order, and checks
 * language tags. If an article is marked for export, the marked articles' members are taken as
 * listed; otherwise the spreads are walked, the blocks found are keyed by page, top and left, and
 * then sorted. Both ways yield a story once, however many frames it runs through.
 */
#include "epub/reading_order.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/pages/page.hpp"
#include "doc/story/story.hpp"

namespace qv::epub {
namespace {

constexpr bool tag_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool tag_digit(char c) { return c >= '0' && c <= '9'; }

// A position in whole tenths of a point, so that frames a hair apart compare as level: the fraction
// dropped, values past the range saturated, NaN 0.
std::int64_t reading_tenths(double v) {
  const double t = v * 10.0;
  if (std::isnan(t)) return 0;
  // The literal rounds up to 2 to the power 63, one past the largest int64, so the test must be >=
  // for the cast to stay defined. In range, 72.04 and 72.09 both give 720.
  if (t >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

struct ReadingEntry {
  std::size_t page;
  std::int64_t top, left;
  Block block;
};

// The box of `r` mapped by `m`.
Rect reading_map_rect(const Affine& m, const Rect& r) {
  // Four corners are needed because rotation moves the extremes. A 10 by 4 box turned by 45
  // degrees spans x from -2.83 to 7.07, while two opposite corners alone can give 0 to 4.24.
  const Point a = m.apply({r.x0, r.y0}), b = m.apply({r.x1, r.y0}), c = m.apply({r.x0, r.y1}),
              d = m.apply({r.x1, r.y1});
  return {std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}), std::max({a.x, b.x, c.x, d.x}),
          std::max({a.y, b.y, c.y, d.y})};
}

// Unlike page_order, this does not test whether a story exists or has text, and an image listed
// twice comes out twice.
std::vector<Block> article_order(const Document& doc) {
  std::vector<ItemId> members;
  for (const Article& a : doc.articles)
    if (a.export_) members.insert(members.end(), a.items.begin(), a.items.end());
  const std::vector<std::optional<ItemLocation>> found = doc.find_each(members);
  std::vector<Block> out;
  std::set<StoryId> added;
  for (const std::optional<ItemLocation>& at : found) {
    if (!at) continue;
    const Item* item = doc.item_at(*at);
    if (!item) continue;
    item->walk(
        [&](const Item& it) {
          if (it.content.graphic()) {
            out.push_back({Block::Image{it.id}});
          } else if (const TextFrame* t = it.content.text()) {
            if (added.insert(t->story).second) out.push_back({Block::Story{t->story}});
          }
        },
        limits::MAX_NESTING);
  }
  return out;
}

std::vector<Block> page_order(const Document& doc) {
  std::vector<ReadingEntry> entries;
  std::set<StoryId> added;
  std::size_t first_page = 0;
  // Items with the transform from their list to spread coordinates; a group before its members, each
  // list in order. The work list stands in for recursion and stops at the nesting limit.
  struct Open {
    const std::vector<Shared<Item>>* list;
    std::size_t next;
    Affine to_spread;
  };
  for (const Shared<Spread>& spread : doc.spreads) {
    if (!spread) continue;
    const Spread& sp = *spread;
    std::vector<Open> stack{{&sp.items, 0, Affine{}}};
    while (!stack.empty()) {
      Open& top = stack.back();
      if (top.next == top.list->size()) {
        stack.pop_back();
        continue;
      }
      const Item* item = (*top.list)[top.next++].get();
      if (!item) continue;
      // A hidden group hides its members with it, as print does.
      if (item->hidden) continue;
      // Copied because the push_back below may reallocate the stack and leave top dangling, while
      // the box still needs the transform.
      const Affine to_spread = top.to_spread;
      if (const Content::Group* g = item->content.group();
          g && !g->items.empty() && stack.size() < static_cast<std::size_t>(limits::MAX_NESTING))
        stack.push_back({&g->items, 0, to_spread * item->xf});
      std::optional<Block> block;
      if (item->content.graphic()) {
        block = Block{Block::Image{item->id}};
      } else if (const TextFrame* t = item->content.text()) {
        const Story* story = doc.story(t->story);
        // A story is placed by its first frame alone; if that frame is hidden, the walk yields no
        // block for the story.
        if (!story || story->frames.empty() || story->frames.front() != item->id) continue;
        if (added.contains(t->story) || utf8::trim_white_space(story->text).empty()) continue;
        added.insert(t->story);
        block = Block{Block::Story{t->story}};
      }
      if (!block) continue;
      const Rect box = reading_map_rect(to_spread, item->bounds());
      // The middle of the box decides: a frame from 100 to 300 belongs to the page at 200. A
      // middle on no page counts as the spread's first page.
      const std::size_t page = sp.page_at_x((box.x0 + box.x1) / 2).value_or(0);
      entries.push_back({first_page + page, reading_tenths(box.y0), reading_tenths(box.x0), std::move(*block)});
    }
    first_page += sp.pages.size();
  }
  // Stable, so blocks with equal keys keep the order of the walk.
  std::stable_sort(entries.begin(), entries.end(), [](const ReadingEntry& a, const ReadingEntry& b) {
    if (a.page != b.page) return a.page < b.page;
    if (a.top != b.top) return a.top < b.top;
    return a.left < b.left;
  });
  std::vector<Block> out;
  out.reserve(entries.size());
  for (ReadingEntry& e : entries) out.push_back(std::move(e.block));
  return out;
}

}  // namespace

std::string_view language_tag(std::string_view text) {
  constexpr std::string_view und = "und";
  if (text.empty() || text.size() > 63) return und;
  std::size_t start = 0;
  bool first = true;
  // es-419 passes, since later subtags may hold digits. A trailing hyphen, as in "en-", fails on
  // its empty last subtag, and en_US fails on the underscore.
  while (true) {
    const std::size_t dash = text.find('-', start);
    const std::string_view sub = text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    const std::size_t lo = first ? 2 : 1;
    if (sub.size() < lo || sub.size() > 8) return und;
    for (const char c : sub)
      if (!(tag_letter(c) || (!first && tag_digit(c)))) return und;
    if (dash == std::string_view::npos) return text;
    start = dash + 1;
    first = false;
  }
}

bool exports_articles(const Document& doc) {
  return std::any_of(doc.articles.begin(), doc.articles.end(), [](const Article& a) { return a.export_; });
}

// A marked article without members still switches page order off; if it is the sole one, the
// result is empty.
std::vector<Block> reading_order(const Document& doc) { return exports_articles(doc) ? article_order(doc) : page_order(doc); }

}  // namespace qv::epub
