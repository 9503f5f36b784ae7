// Parent spreads: making them, applying them to pages, the parent page that governs a page, and the
// next free prefix.
#include <algorithm>
#include <string>

#include "doc/document.hpp"

namespace qv {
namespace {

// The spread holding document page `page` and the page's index in it.
std::optional<std::pair<std::size_t, std::size_t>> locate_page(const Document& d, std::size_t page) {
  std::size_t before = 0;
  for (std::size_t s = 0; s < d.spreads.size(); ++s) {
    const std::size_t n = d.spreads[s] ? d.spreads[s]->pages.size() : 0;
    // `before` never exceeds `page`, since the loop goes on only when page - before >= n, so the
    // unsigned subtraction cannot wrap. With spreads of 1, 2 and 2 pages, page 3 fails 3 < 1 and 2
    // < 2, then passes 0 < 2 and gives {2, 0}.
    if (page - before < n) return std::pair{s, page - before};
    before += n;
  }
  return std::nullopt;
}

}  // namespace

SpreadId Document::add_parent(std::string_view prefix, std::string_view name, std::uint32_t columns, double gutter,
                              const Margins& margins) {
  Spread s;
  const std::size_t count = settings.facing_pages ? 2 : 1;
  for (std::size_t i = 0; i < count; ++i) {
    Page p;
    p.id = PageId{ids::take(next_id)};
    p.width = settings.page_width;
    p.height = settings.page_height;
    p.margins = margins;
    // A request for 0 columns is stored as 1.
    p.columns.count = std::max<std::uint32_t>(columns, 1);
    p.columns.gutter = gutter;
    p.side = count == 1 ? PageSide::single : (i == 0 ? PageSide::left : PageSide::right);
    s.pages.push_back(std::move(p));
  }
  layout_pages(s.pages);
  s.id = SpreadId{ids::take(next_id)};
  s.parent = ParentInfo{std::string(prefix), std::string(name), std::nullopt};
  const SpreadId id = s.id;
  parents.push_back(share(std::move(s)));
  return id;
}

std::expected<void, DocError> Document::apply_parent(std::span<const std::size_t> pages,
                                                     std::optional<SpreadId> parent) {
  // The id is looked up before any page changes, so an unknown one leaves the document as it was.
  // With nullopt there is nothing to look up, and the loop below clears the pages' parent.
  if (parent && std::none_of(parents.begin(), parents.end(),
                             [&](const Shared<Spread>& s) { return s && s->id == *parent; })) {
    return std::unexpected(DocError::other("no parent " + to_string(*parent)));
  }
  for (const std::size_t page : pages) {
    const auto at = locate_page(*this, page);
    if (!at) return std::unexpected(DocError(DocError::NoSuchPage{page}));
    // A null spread counts no pages in locate_page, so the one found is never null; make_mut
    // copies it first when a snapshot still holds it.
    make_mut(spreads[at->first]).pages[at->second].parent = parent;
  }
  return {};
}

std::optional<std::pair<std::size_t, std::size_t>> Document::parent_page_for(std::size_t page) const {
  const auto at = locate_page(*this, page);
  if (!at) return std::nullopt;
  const Page& p = spreads[at->first]->pages[at->second];
  if (!p.parent) return std::nullopt;
  const auto parent = std::find_if(parents.begin(), parents.end(),
                                   [&](const Shared<Spread>& s) { return s && s->id == *p.parent; });
  if (parent == parents.end() || (*parent)->pages.empty()) return std::nullopt;
  const std::size_t n = (*parent)->pages.size();
  // A one-page parent governs pages of either side. With two pages, a left page takes index 0 and
  // a right or single page index 1.
  const std::size_t governing = n == 1 || p.side == PageSide::left ? 0 : n - 1;
  return std::pair{static_cast<std::size_t>(parent - parents.begin()), governing};
}

std::string Document::next_parent_prefix() const {
  bool used[26] = {};
  for (const Shared<Spread>& s : parents) {
    if (!s || !s->parent) continue;
    const std::string& prefix = s->parent->prefix;
    // Only a single capital letter takes a slot: with A, C and "Body" in use, the result is B.
    if (prefix.size() == 1 && prefix[0] >= 'A' && prefix[0] <= 'Z') used[prefix[0] - 'A'] = true;
  }
  for (int i = 0; i < 26; ++i) {
    if (!used[i]) return std::string(1, static_cast<char>('A' + i));
  }
  // Reached once all 26 letters are taken: 26 parents give "P27".
  return "P" + std::to_string(parents.size() + 1);
}

}  // namespace qv
