/*
 * Compares, copies and destroys items together with the content they hold, and looks up MIME types
 * for placed media. Equality checks an item's own fields first, then its content one level deep;
 * differing group members go as pairs onto a work list, which is emptied in a loop so nesting
 * costs heap rather than stack. Group destruction flattens its tree in the same way. The special
 * members of items, contents and button actions are defined here.
 */
#include "doc/items/item.hpp"

#include <array>

#include "geom/shapes.hpp"

namespace qv {

namespace {

using Members = std::vector<Shared<Item>>;
using Pairs = std::vector<std::pair<const Item*, const Item*>>;

// Every field but `content`.
bool own_fields_equal(const Item& a, const Item& b) {
  // A field added to Item must be added here too, or items that differ only in it compare equal.
  return a.id == b.id && a.name == b.name && a.layer == b.layer && a.shape == b.shape && a.path == b.path &&
         a.xf == b.xf && a.fill == b.fill && a.stroke == b.stroke && a.corners == b.corners &&
         a.opacity == b.opacity && a.blend == b.blend && a.effects == b.effects && a.wrap == b.wrap &&
         a.locked == b.locked && a.hidden == b.hidden && a.nonprinting == b.nonprinting &&
         a.object_style == b.object_style && a.overrides == b.overrides && a.label == b.label &&
         a.alt_text == b.alt_text && a.liquid == b.liquid && a.export_options == b.export_options &&
         a.form_field == b.form_field && a.live_caption == b.live_caption &&
         a.pdf_hidden_layers == b.pdf_hidden_layers && a.media == b.media && a.button == b.button &&
         a.states == b.states && a.active_state == b.active_state && a.xml_tag == b.xml_tag &&
         a.isolate == b.isolate && a.knockout == b.knockout;
}

// Queues the member pairs still to compare; false when the lists already differ. The same pointer on
// both sides is equal without a look inside.
bool queue_members(const Members& a, const Members& b, Pairs& work) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Two null members also match here, so the next test meets a null on one side only.
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i]) return false;
    // The pairs borrow raw pointers; the two lists being compared keep the members alive.
    work.emplace_back(a[i].get(), b[i].get());
  }
  return true;
}

// Compares content without descending: group members go onto the work list.
bool content_equal_shallow(const Content& a, const Content& b, Pairs& work) {
  // Once the kinds match, both accessors in the chosen case return non-null.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Content::Kind::unassigned: return true;
    case Content::Kind::text: return *a.text() == *b.text();
    case Content::Kind::graphic: return *a.graphic() == *b.graphic();
    case Content::Kind::group: return queue_members(a.group()->items, b.group()->items, work);
  }
  // Reached by a valueless variant: its index npos casts to 255, which matches no case, so two
  // such contents compare unequal.
  return false;
}

bool drain(Pairs& work) {
  while (!work.empty()) {
    // Copied out before the pop, since comparing the contents may push onto `work` and reallocate
    // it.
    const auto [a, b] = work.back();
    work.pop_back();
    if (!own_fields_equal(*a, *b) || !content_equal_shallow(a->content, b->content, work)) return false;
  }
  return true;
}

}  // namespace

Content::Group::~Group() {
  Members pending = std::move(items);
  while (!pending.empty()) {
    Shared<Item> last = std::move(pending.back());
    pending.pop_back();
    // A member with other holders only loses this reference and keeps its own members.
    if (last && last.use_count() == 1) {
      // This is the last holder, so the member dies below. Its own members move to the work list
      // first, which leaves nothing for its destructor to descend into. The member was made
      // non-const (shared.hpp), so taking them out of it is defined.
      std::atomic_thread_fence(std::memory_order_acquire);
      // With G holding A, A holding B and B holding C, `pending` goes [A], [B], [C], [], and each
      // one's destructor finds an empty list.
      if (Group* g = const_cast<Item&>(*last).content.group()) {
        for (Shared<Item>& m : g->items) pending.push_back(std::move(m));
        g->items.clear();
      }
    }
  }
}

bool operator==(const Content& a, const Content& b) {
  Pairs work;
  // The shallow comparison must run first, as it fills the list that `drain` empties.
  return content_equal_shallow(a, b, work) && drain(work);
}

bool operator==(const Item& a, const Item& b) {
  if (!own_fields_equal(a, b)) return false;
  Pairs work;
  return content_equal_shallow(a.content, b.content, work) && drain(work);
}

Item::Item() = default;
Item::Item(ItemId id, LayerId layer, Shape shape, PathData path)
    : id(id), layer(layer), shape(shape), path(std::move(path)) {}
Item::Item(const Item&) = default;
Item::Item(Item&&) noexcept = default;
Item& Item::operator=(const Item&) = default;
Item& Item::operator=(Item&&) noexcept = default;
Item::~Item() = default;

AnchoredObject::AnchoredObject()
    : item(ItemId{0}, LayerId{0}, Shape::rectangle, shapes::rectangle(Rect{0, 0, 0, 0})),
      position(AnchorPosition::Inline{0}) {}

namespace item {

std::optional<std::string_view> media_mime(std::string_view file_name) {
  // "clip.MP4" gives "MP4", and "clip." gives an empty extension, which matches no entry.
  const std::size_t dot = file_name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
  // The longest extension in the table has four letters.
  if (ext.size() > 4) return std::nullopt;
  std::string lower(ext);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // Keep the count equal to the number of entries: spare ones would be empty strings and match an
  // empty extension. An extension over four letters also needs the length limit above raised.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> table{{
      {"mp4", "video/mp4"},
      {"m4v", "video/mp4"},
      {"mov", "video/quicktime"},
      {"ogv", "video/ogg"},
      {"mp3", "audio/mpeg"},
      {"m4a", "audio/mp4"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"oga", "audio/ogg"},
      {"aac", "audio/aac"},
      {"webm", "video/webm"},
  }};
  for (const auto& [e, mime] : table)
    if (e == lower) return mime;
  return std::nullopt;
}

}  // namespace item

ButtonAction::ButtonAction(const ButtonAction&) = default;
ButtonAction::ButtonAction(ButtonAction&&) noexcept = default;
ButtonAction& ButtonAction::operator=(const ButtonAction&) = default;
ButtonAction& ButtonAction::operator=(ButtonAction&&) noexcept = default;
ButtonAction::~ButtonAction() = default;
// The alternative counts as well as its data, so going to page 0 differs from going to the first
// page.
bool operator==(const ButtonAction&, const ButtonAction&) = default;

Content::Content(const Content&) = default;
Content::Content(Content&&) noexcept = default;
// Assigning a group over a group releases the old members through the vector, but each dying
// member's own group destructor still flattens what lies below it.
Content& Content::operator=(const Content&) = default;
Content& Content::operator=(Content&&) noexcept = default;
Content::~Content() = default;

}  // namespace qv
