// Repagination: the document's pages regrouped into spreads (facing pairs by page parity, or one page
// per spread), each top-level item carried along with the page it lies on. Spreads that keep two or
// more pages together stay as they are, at the same number of pages before them.
#include <utility>
#include <vector>

#include "doc/document.hpp"

namespace qv {
namespace {

// A page free to be regrouped, with the items lying on it (relative to its left edge).
struct LoosePage {
  Page page;
  std::vector<Shared<Item>> items;
};

struct KeptSpread {
  Shared<Spread> spread;
  std::size_t loose_before = 0;
};

void repaginate_shift_x(Shared<Item>& item, double dx) {
  Item& it = make_mut(item);  // copied when an undo snapshot still holds it
  it.xf.e += dx;
}

bool keeps_pages_together(const Spread& s) { return !s.allow_shuffle && s.pages.size() >= 2; }

}  // namespace

void Document::repaginate() {
  std::vector<Shared<Spread>> old = spreads.take();

  std::vector<LoosePage> loose;
  std::vector<KeptSpread> kept;
  // Items of spreads without pages (a damaged file; no operation makes one) go with the nearest page:
  // the last loose page before them, or else the first one after.
  std::vector<Shared<Item>> waiting;
  std::vector<Shared<Spread>> pageless;  // their spreads, kept as they are if no loose page comes
  for (Shared<Spread>& entry : old) {
    if (!entry) continue;
    if (keeps_pages_together(*entry)) {
      kept.push_back({std::move(entry), loose.size()});
      continue;
    }
    if (entry->pages.empty()) {
      if (entry->items.empty()) continue;
      if (!loose.empty()) {
        auto& to = loose.back().items;
        to.insert(to.end(), entry->items.begin(), entry->items.end());
      } else {
        waiting.insert(waiting.end(), entry->items.begin(), entry->items.end());
        pageless.push_back(std::move(entry));
      }
      continue;
    }
    const Spread& s = *entry;
    const std::size_t first = loose.size();
    for (const Page& p : s.pages) loose.push_back({p, {}});
    if (!waiting.empty()) {
      loose[first].items = std::move(waiting);
      waiting.clear();
      pageless.clear();
    }
    for (const Shared<Item>& item : s.items) {
      if (!item) continue;
      const std::size_t k = s.page_of(*item).value_or(0);
      Shared<Item> moved = item;
      repaginate_shift_x(moved, -s.pages[k].x);
      loose[first + k].items.push_back(std::move(moved));
    }
  }

  // Parity 0 stands for an odd page number, counted from the first section's start number.
  std::size_t parity = 0;
  for (const Section& sec : sections) {
    if (sec.start != 0) continue;
    if (sec.start_number && *sec.start_number % 2 == 0) parity = 1;
    break;
  }

  std::vector<Shared<Spread>> result;
  std::vector<LoosePage> group;
  const bool rtl = settings.right_to_left_binding;
  const auto close = [&] {
    if (group.empty()) return;
    Spread s;
    s.id = SpreadId{ids::take(next_id)};
    if (group.size() == 2) {
      group[0].page.side = rtl ? PageSide::right : PageSide::left;
      group[1].page.side = rtl ? PageSide::left : PageSide::right;
    }
    for (LoosePage& lp : group) s.pages.push_back(lp.page);
    layout_pages(s.pages);
    for (std::size_t i = 0; i < group.size(); ++i) {
      for (Shared<Item>& item : group[i].items) {
        repaginate_shift_x(item, s.pages[i].x);
        s.items.push_back(std::move(item));
      }
    }
    result.push_back(share(std::move(s)));
    group.clear();
  };
  for (std::size_t j = 0; j < loose.size(); ++j) {
    LoosePage& lp = loose[j];
    if (!settings.facing_pages) {
      lp.page.side = PageSide::single;
      group.push_back(std::move(lp));
      close();
      continue;
    }
    const bool even = (parity + j) % 2 == 1;
    lp.page.side = even != rtl ? PageSide::left : PageSide::right;
    if (even && !group.empty()) close();
    group.push_back(std::move(lp));
    if (group.size() == 2 || j + 1 == loose.size()) close();
  }

  for (Shared<Spread>& s : pageless) kept.push_back({std::move(s), 0});
  for (auto k = kept.rbegin(); k != kept.rend(); ++k) {
    std::size_t pages = 0;
    auto at = result.begin();
    while (at != result.end() && pages < k->loose_before) pages += (*at++)->pages.size();
    result.insert(at, std::move(k->spread));
  }
  spreads = std::move(result);
}

}  // namespace qv
