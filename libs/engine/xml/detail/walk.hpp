#pragma once
// What the XML commands share beyond their public surface: the tagged items with the items
// themselves, so that a walk over a large document does not look each id up again.
#include <string>
#include <vector>

#include "doc/ids.hpp"

namespace qv {
struct Document;
struct Item;
}  // namespace qv

namespace qv::cmd::xml {

// A tagged item of the reading order and the item it names, valid while the document is.
struct TaggedItem {
  ItemId id;
  const Item* item = nullptr;
};

// The items of `tagged`, in its order.
std::vector<TaggedItem> tagged_items(const Document& doc);
// The root element's name: the document's, or "Root" when it has none.
std::string root_name(const Document& doc);

}  // namespace qv::cmd::xml
