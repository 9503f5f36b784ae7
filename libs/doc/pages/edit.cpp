// Page insertion, deletion and moving: the edits behind the page commands and the Pages panel. Each
// keeps every document spread holding pages laid out by layout_pages and every top-level item on the
// page it lay on.
//
// Items follow their pages by the page's own move, not by a fixed distance from an insertion or
// deletion point: layout_pages puts a right-to-left pair [right, left] with its first page on the
// right, so a page edit can move pages on either side of it, and an item hanging off a spread's outer
// edge belongs to the outer page, not to whatever lies beside the edit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/limits.hpp"

namespace qv {
namespace {

// page_to_spread grows a spread to this many pages and no further.
constexpr std::size_t kMaxSpreadPages = 10;

std::size_t pages_in(const Shared<Spread>& s) { return s ? s->pages.size() : 0; }

std::size_t page_total(const std::vector<Shared<Spread>>& spreads) {
  std::size_t n = 0;
  for (const Shared<Spread>& s : spreads) n += pages_in(s);
  return n;
}

struct PagePos {
  std::size_t spread = 0;
  std::size_t page = 0;

  friend auto operator<=>(const PagePos&, const PagePos&) = default;
};

// The document page index of the first page of every spread, so that many indices are placed in one
// binary search each.
std::vector<std::size_t> first_pages(const std::vector<Shared<Spread>>& spreads) {
  std::vector<std::size_t> out;
  out.reserve(spreads.size());
  std::size_t n = 0;
  for (const Shared<Spread>& s : spreads) {
    out.push_back(n);
    n += pages_in(s);
  }
  return out;
}

// Where document page `index` lies; none past the last page.
std::optional<PagePos> locate(const std::vector<Shared<Spread>>& spreads, const std::vector<std::size_t>& firsts,
                              std::size_t index) {
  // The last spread starting at or before `index`; spreads without pages share their start with the
  // next one, so step back over them to the one that holds it.
  auto it = std::upper_bound(firsts.begin(), firsts.end(), index);
  while (it != firsts.begin()) {
    --it;
    const auto s = static_cast<std::size_t>(it - firsts.begin());
    if (index - *it < pages_in(spreads[s])) return PagePos{s, index - *it};
  }
  return std::nullopt;
}

// Moves a top-level item sideways; a shared item is copied first. A distance that is not a finite
// number (pages of a damaged file) leaves it where it is.
void shift_x(Shared<Item>& item, double dx) {
  if (!item || dx == 0 || !std::isfinite(dx)) return;
  make_mut(item).xf.e += dx;
}

// Where a spread's pages stood and which page each top-level item lay on, taken just before its page
// list changes, so that follow_pages can move the items after their pages.
struct PagePlaces {
  std::vector<double> x;                              // by page index before the change
  std::vector<std::optional<std::size_t>> item_page;  // by item index
};

PagePlaces places_of(const Spread& s) {
  PagePlaces p;
  p.x.reserve(s.pages.size());
  for (const Page& page : s.pages) p.x.push_back(page.x);
  p.item_page.reserve(s.items.size());
  for (const Shared<Item>& it : s.items) p.item_page.push_back(it ? s.page_of(*it) : std::nullopt);
  return p;
}

// Lays out the spread's changed page list and moves every item by as much as its page moved. `now`
// gives the index now of the page that had index k before, none for a page that left (its items stay
// where they are). The item list must be the one places_of saw.
template <class Now>
void follow_pages(Spread& s, const PagePlaces& before, Now now) {
  layout_pages(s.pages);
  for (std::size_t i = 0; i < s.items.size() && i < before.item_page.size(); ++i) {
    const std::optional<std::size_t> was = before.item_page[i];
    if (!was) continue;
    const std::optional<std::size_t> is = now(*was);
    if (is) shift_x(s.items[i], s.pages[*is].x - before.x[*was]);
  }
}

// Removes page `k` from `s`; the items of the other pages follow them as the spread closes up, those
// of page `k` stay where they are.
void close_up(Spread& s, std::size_t k) {
  const PagePlaces before = places_of(s);
  s.pages.erase(s.pages.begin() + static_cast<std::ptrdiff_t>(k));
  follow_pages(s, before, [k](std::size_t j) -> std::optional<std::size_t> {
    if (j == k) return std::nullopt;
    return j < k ? j : j - 1;
  });
}

// A page out of any spread, with the items that go with it in the page's own coordinates (its left
// edge at x = 0).
struct PageWithItems {
  Page page;
  std::vector<Shared<Item>> items;
};

// Takes page `k` out of `s` with the items `goes` picks (asked before anything changes); the other
// items stay in their order and follow their pages as the spread closes up.
template <class Goes>
PageWithItems take_page(Spread& s, std::size_t k, Goes goes) {
  PageWithItems out{s.pages[k], {}};
  std::vector<Shared<Item>> stay;
  for (Shared<Item>& it : s.items) {
    if (it && goes(*it)) {
      out.items.push_back(std::move(it));
    } else {
      stay.push_back(std::move(it));
    }
  }
  for (Shared<Item>& it : out.items) shift_x(it, -out.page.x);
  s.items = std::move(stay);
  close_up(s, k);
  out.page.x = 0;
  return out;
}

// Puts `pages` into `s` before its page `k` (k = the page count: at the end); their items go in front
// of the spread's own, in order. The spread's items follow their pages as it opens up.
void put_pages(Spread& s, std::size_t k, std::vector<PageWithItems> pages) {
  const PagePlaces before = places_of(s);
  const std::size_t n = pages.size();
  std::vector<Page> added;
  added.reserve(n);
  for (const PageWithItems& p : pages) added.push_back(p.page);
  s.pages.insert(s.pages.begin() + static_cast<std::ptrdiff_t>(k), added.begin(), added.end());
  follow_pages(s, before, [k, n](std::size_t j) -> std::optional<std::size_t> { return j < k ? j : j + n; });
  for (std::size_t i = 0; i < n; ++i) {
    for (Shared<Item>& it : pages[i].items) {
      shift_x(it, s.pages[k + i].x);
      s.items.push_back(std::move(it));
    }
  }
}

// A new spread of these pages and items (in page coordinates), taking the next id.
Shared<Spread> spread_of(std::uint64_t& next_id, std::vector<PageWithItems> pages) {
  Spread s;
  s.id = SpreadId{ids::take(next_id)};
  put_pages(s, 0, std::move(pages));
  return share(std::move(s));
}

std::unexpected<DocError> no_page(std::size_t index) { return std::unexpected(DocError(DocError::NoSuchPage{index})); }

}  // namespace

std::expected<std::vector<PageId>, DocError> Document::insert_pages(std::optional<std::size_t> after,
                                                                    std::size_t count,
                                                                    std::optional<SpreadId> parent) {
  if (count == 0) return std::vector<PageId>{};
  const std::size_t total = page_total(spreads);
  // Written so that a count near the largest value cannot wrap round.
  if (total > limits::MAX_PAGES || count > limits::MAX_PAGES - total) {
    return std::unexpected(DocError::other(limits::kMaxPagesMessage));
  }
  const std::vector<std::size_t> firsts = first_pages(spreads);
  // Written so that an `after` of the largest index cannot wrap round to the front.
  const std::size_t at = !after ? 0 : (*after >= total ? total : *after + 1);

  Page model;
  if (total == 0) {
    model.width = settings.page_width;
    model.height = settings.page_height;
    model.margins = {36, 36, 36, 36};
    model.columns.gutter = 12;
  } else {
    const PagePos t = *locate(spreads, firsts, at == 0 ? 0 : std::min(total - 1, at - 1));
    const Page& p = spreads[t.spread]->pages[t.page];
    model.width = p.width;
    model.height = p.height;
    model.margins = p.margins;
    model.columns.count = std::max<std::uint32_t>(p.columns.count, 1);
    model.columns.gutter = p.columns.gutter;
  }
  model.parent = parent;

  std::vector<PageId> made;
  std::vector<PageWithItems> pages;
  for (std::size_t i = 0; i < count; ++i) {
    Page p = model;
    p.id = PageId{ids::take(next_id)};
    made.push_back(p.id);
    pages.push_back({std::move(p), {}});
  }

  std::size_t w = 0;
  std::size_t i = 0;
  while (i < spreads.size() && at >= w + pages_in(spreads[i])) w += pages_in(spreads[i++]);
  if (i == spreads.size()) {
    spreads.push_back(spread_of(next_id, std::move(pages)));
  } else if (at == w && !spreads[i]->allow_shuffle) {
    // A spread that keeps its pages together is never extended at its front.
    spreads.insert(spreads.begin() + static_cast<std::ptrdiff_t>(i), spread_of(next_id, std::move(pages)));
  } else {
    put_pages(make_mut(spreads[i]), at - w, std::move(pages));
  }
  repaginate();
  return made;
}

std::expected<void, DocError> Document::delete_pages(std::span<const std::size_t> indices) {
  if (spreads.empty() || indices.size() >= page_total(spreads)) {
    return std::unexpected(DocError::other("a document needs at least one page"));
  }
  const std::vector<std::size_t> firsts = first_pages(spreads);
  std::vector<PagePos> doomed;
  for (const std::size_t index : indices) {
    if (const auto at = locate(spreads, firsts, index)) doomed.push_back(*at);
  }
  std::sort(doomed.begin(), doomed.end());
  doomed.erase(std::unique(doomed.begin(), doomed.end()), doomed.end());

  // Every item is chosen before anything moves.
  std::vector<ItemId> items;
  for (const PagePos& at : doomed) {
    const Spread& s = *spreads[at.spread];
    for (const Shared<Item>& it : s.items) {
      if (it && s.page_of(*it) == at.page) items.push_back(it->id);
    }
  }
  // An item that cannot be removed (its story missing after it left) does not stop the pages going.
  remove_items(items);

  // Highest first, so the positions of the pages still to go stay valid.
  for (auto at = doomed.rbegin(); at != doomed.rend(); ++at) {
    close_up(make_mut(spreads[at->spread]), at->page);
  }
  // Spreads left without pages go. One still holding items (an item that could not be removed)
  // stays for repagination, which hands its items to the nearest page rather than losing them.
  std::erase_if(spreads.mut(), [](const Shared<Spread>& s) { return !s || (s->pages.empty() && s->items.empty()); });
  repaginate();
  return {};
}

std::expected<void, DocError> Document::move_page(std::size_t from, std::size_t to) {
  const std::size_t total = page_total(spreads);
  if (spreads.empty() || from >= total || to >= total) return no_page(std::max(from, to));
  if (from == to) return {};

  // Without facing pages every spread that may shuffle holds one page: spread positions are page
  // positions except at the spreads keeping several pages together.
  const bool facing = settings.facing_pages;
  settings.facing_pages = false;
  repaginate();

  const PagePos at = *locate(spreads, first_pages(spreads), from);
  Spread& source = make_mut(spreads[at.spread]);
  PageWithItems moving = take_page(source, at.page, [&](const Item& it) { return source.page_of(it) == at.page; });
  // The spread the page came from when it keeps other pages; the page may go back into it.
  std::optional<std::size_t> home;
  if (source.pages.empty()) {
    spreads.erase(spreads.begin() + static_cast<std::ptrdiff_t>(at.spread));
  } else {
    home = at.spread;
  }

  // `to` counts the pages that will stand before the moved one. It lands inside a spread keeping its
  // pages together when it falls strictly within one, or anywhere within (ends included) the spread
  // it came from; otherwise it stands alone at that spread boundary.
  std::size_t w = 0;
  for (std::size_t i = 0;; ++i) {
    if (i == spreads.size() || (to == w && home != i)) {
      std::vector<PageWithItems> one;
      one.push_back(std::move(moving));
      spreads.insert(spreads.begin() + static_cast<std::ptrdiff_t>(i), spread_of(next_id, std::move(one)));
      break;
    }
    const Spread& s = *spreads[i];
    const std::size_t n = s.pages.size();
    const bool kept = n >= 2 && !s.allow_shuffle;
    if ((home == i && w <= to && to <= w + n) || (kept && w < to && to < w + n)) {
      std::vector<PageWithItems> one;
      one.push_back(std::move(moving));
      put_pages(make_mut(spreads[i]), to - w, std::move(one));
      break;
    }
    w += n;
  }

  settings.facing_pages = facing;
  repaginate();
  return {};
}

std::expected<void, DocError> Document::page_to_spread(std::size_t page, std::size_t spread) {
  const std::optional<PagePos> at = locate(spreads, first_pages(spreads), page);
  if (!at) return no_page(page);
  if (spread >= spreads.size()) return std::unexpected(DocError::other("no spread " + std::to_string(spread)));
  if (at->spread == spread) return {};
  if (pages_in(spreads[spread]) >= kMaxSpreadPages) {
    return std::unexpected(DocError::other("a spread holds at most 10 pages"));
  }

  Spread& source = make_mut(spreads[at->spread]);
  const double x0 = source.pages[at->page].x;
  const double x1 = x0 + source.pages[at->page].width;
  // Only the items strictly over the page go, not those hanging off an outer edge, unless the page is
  // its spread's last: the spread goes then, and nothing may go with it.
  const bool last = source.pages.size() == 1;
  std::vector<PageWithItems> one;
  one.push_back(take_page(source, at->page, [&](const Item& it) {
    if (last) return true;
    const Rect b = it.bounds();
    const double c = (b.x0 + b.x1) / 2;
    return x0 <= c && c < x1;
  }));
  // The page keeps its side and parent: the target keeps its pages as they are from now on.
  Spread& target = make_mut(spreads[spread]);
  put_pages(target, target.pages.size(), std::move(one));
  target.allow_shuffle = false;
  if (source.pages.empty()) spreads.erase(spreads.begin() + static_cast<std::ptrdiff_t>(at->spread));
  return {};
}

}  // namespace qv
