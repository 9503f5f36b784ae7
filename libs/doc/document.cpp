/*
 * Finds the document's shared parts, resolves inks and page numbers, and copies, frees and
 * compares bookmark trees. Lookups by id, index or name give a pointer, or null when nothing
 * matches; the writable ones go through make_mut first, so a pointer read earlier may still show
 * the record as it was before the change. Bookmark trees are walked with work lists on the heap,
 * so their depth costs no stack. Page names build on page numbers, and both search the section
 * list anew on each call.
 */
#include "doc/document.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "doc/attrs/numbering.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/story/story.hpp"

namespace qv {

Document::Document() : styles(share(styles::Styles{})) {}
Document::Document(const Document&) = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(const Document&) = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::size_t page_count(const Document& doc) {
  std::size_t n = 0;
  for (const Shared<Spread>& s : doc.spreads)
    if (s) n += s->pages.size();
  return n;
}

Bookmark::Bookmark(std::string name, std::uint64_t page, std::vector<Bookmark> children)
    : name(std::move(name)), page(page), children(std::move(children)) {}

Bookmark::Bookmark(const Bookmark& other) : name(other.name), page(other.page) {
  // Level by level: each copied bookmark gets copies of its children without theirs, and the pairs
  // go on the work list. A reserved list never moves, so the pointers into it stay good.
  std::vector<std::pair<const Bookmark*, Bookmark*>> work{{&other, this}};
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    to->children.reserve(from->children.size());
    for (const Bookmark& child : from->children) to->children.push_back(Bookmark(child.name, child.page));
    for (std::size_t i = 0; i < from->children.size(); ++i) work.emplace_back(&from->children[i], &to->children[i]);
  }
}

Bookmark& Bookmark::operator=(const Bookmark& other) {
  // The full copy is made before anything here is let go, so `other` may lie anywhere below this
  // bookmark.
  if (this != &other) *this = Bookmark(other);
  return *this;
}

Bookmark& Bookmark::operator=(Bookmark&& other) noexcept {
  if (this != &other) {
    // The old children go last (`other` may be one of them), each freed without recursing.
    std::vector<Bookmark> old = std::move(children);
    // Moving the vector hands over its buffer without moving the elements, so `other` is still
    // readable here when it was one of the old children.
    name = std::move(other.name);
    page = other.page;
    children = std::move(other.children);
  }
  return *this;
}

Bookmark::~Bookmark() {
  // Each bookmark gives its children to this list before it dies, so a destructor run from here
  // finds no descendants left to free.
  std::vector<Bookmark> pending = std::move(children);
  while (!pending.empty()) {
    Bookmark last = std::move(pending.back());
    pending.pop_back();
    for (Bookmark& child : last.children) pending.push_back(std::move(child));
    last.children.clear();
  }
}

bool operator==(const Bookmark& a, const Bookmark& b) {
  std::vector<std::pair<const Bookmark*, const Bookmark*>> work{{&a, &b}};
  while (!work.empty()) {
    const auto [x, y] = work.back();
    work.pop_back();
    // The sizes are compared before any children are paired, so the same index is valid on both
    // sides below.
    if (x->name != y->name || x->page != y->page || x->children.size() != y->children.size()) return false;
    for (std::size_t i = 0; i < x->children.size(); ++i) work.emplace_back(&x->children[i], &y->children[i]);
  }
  return true;
}

const Story* Document::story(StoryId id) const {
  const Shared<Story>* s = stories.get(id);
  return s ? s->get() : nullptr;
}

Story* Document::story_mut(StoryId id) {
  Shared<Story>* s = stories.get(id);
  return s ? &make_mut(*s) : nullptr;
}

styles::Styles& Document::styles_mut() { return make_mut(styles); }

const styles::Styles& Document::styles_or_default() const {
  static const styles::Styles defaults;
  return styles ? *styles : defaults;
}

const Spread* Document::spread(SpreadRef which) const {
  const auto& list = which.kind == SpreadRef::Kind::parent ? parents : spreads;
  return which.index < list.size() ? list[which.index].get() : nullptr;
}

Spread* Document::spread_mut(SpreadRef which) {
  auto& list = which.kind == SpreadRef::Kind::parent ? parents : spreads;
  // Two levels may be copied: the non-const index makes the list itself private, then make_mut
  // does so for the spread.
  return which.index < list.size() ? &make_mut(list[which.index]) : nullptr;
}

const Swatch* Document::swatch(std::string_view name) const {
  const auto it = std::find_if(swatches.begin(), swatches.end(), [&](const Swatch& s) { return s.name == name; });
  return it == swatches.end() ? nullptr : &*it;
}

StrokeType Document::stroke_kind(const StrokeType& type) const { return qv::stroke_kind(stroke_styles, type); }

bool Document::drawn_on_layer(const Item& item, std::size_t layer) const {
  if (layer >= layers.size()) return false;
  if (item.layer == layers[layer].id) return true;
  // Only the last layer takes items whose layer is not listed: with two layers, such an item is
  // drawn with entry 1 and not with entry 0.
  if (layer + 1 != layers.size()) return false;
  return std::none_of(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == item.layer; });
}

DocSettings::DocSettings() = default;
DocSettings::DocSettings(const DocSettings&) = default;
DocSettings::DocSettings(DocSettings&&) noexcept = default;
DocSettings& DocSettings::operator=(const DocSettings&) = default;
DocSettings& DocSettings::operator=(DocSettings&&) noexcept = default;
DocSettings::~DocSettings() = default;
bool operator==(const DocSettings&, const DocSettings&) = default;

// Whether the ink prints as process is decided by the ink the chain ends at, not the one asked
// for. In a cycle A to B to C to A, eight steps from A end at C.
InkManager::Resolved InkManager::resolve(std::string_view ink) const {
  std::string_view current = ink;
  for (int step = 0; step < kMaxAliasSteps; ++step) {
    const auto alias = std::find_if(aliases.begin(), aliases.end(), [&](const auto& a) { return a.first == current; });
    if (alias == aliases.end() || alias->second == current) break;
    current = alias->second;
  }
  const bool process =
      all_to_process || std::find(to_process.begin(), to_process.end(), current) != to_process.end();
  return {std::string(current), process};
}

namespace {

// The section with the largest start not after `page`, the last in the list of those sharing it.
const Section* governing_section(const std::vector<Section>& sections, std::size_t page) {
  const Section* best = nullptr;
  for (const Section& s : sections) {
    // The list need not be sorted by start, so all of it is scanned; the result stays null when
    // every section starts after `page`.
    if (s.start <= page && (!best || s.start >= best->start)) best = &s;
  }
  return best;
}

}  // namespace

std::uint32_t Document::page_number(std::size_t page) const {
  // Each section without a start number continues from the page before it, which lies in an earlier
  // section: follow that chain back (a loop, not recursion, for documents with many sections) and add
  // up the pages. Arithmetic wraps in 32 bits.
  std::uint32_t offset = 0;
  // Example: one section starts at page 0 with number 5, another at page 4 without a number. Page
  // 6 is 2 into the second, so offset becomes 3 and page 3; that is 3 into the first, giving 3 + 3
  // + 5 = 11. The loop ends because `page` falls each time round.
  for (;;) {
    const Section* s = governing_section(sections, page);
    if (!s) return offset + static_cast<std::uint32_t>(page) + 1;
    const auto into = static_cast<std::uint32_t>(page - s->start);
    if (s->start_number) return offset + into + *s->start_number;
    // No page precedes this section, so counting starts at 1; returning here also keeps `s->start
    // - 1` below from wrapping.
    if (s->start == 0) return offset + static_cast<std::uint32_t>(page) + 1;
    offset += into + 1;
    page = s->start - 1;
  }
}

std::string Document::page_name(std::size_t page) const {
  const Section* s = governing_section(sections, page);
  if (!s) return std::to_string(page + 1);
  // Style and prefix come from the page's own section, even when its number was carried on from an
  // earlier one.
  std::string number = attrs::format(s->style, page_number(page));
  return s->include_prefix ? s->prefix + number : number;
}

}  // namespace qv
