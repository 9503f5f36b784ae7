// The tag commands: the tag list, tags on frames, text and paragraph styles, and the tagged
// structure in reading order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/limits.hpp"
#include "doc/story/story.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/xml/commands.hpp"
#include "engine/xml/detail/walk.hpp"
#include "engine/xml/plain.hpp"
#include "format/structure.hpp"

namespace qv::cmd::xml {
namespace {

// Colours for new tags, given out in turn. register_tag wraps by the array's size, so entries can
// be added without changing it.
constexpr std::array<Rgb8, 6> kPalette{{
    {230, 120, 40},
    {60, 140, 220},
    {70, 170, 90},
    {200, 70, 160},
    {150, 110, 220},
    {200, 170, 40},
}};

EngineError invalid_name(std::string_view command, std::string_view name) {
  return bad(command, "`" + std::string(name) + "` isn't a valid XML name");
}

// Tenths of a point as a signed 64-bit integer: the fraction dropped, saturating, NaN as 0.
std::int64_t tenths(double v) {
  const double t = v * 10;
  // These tests must come before the cast, because converting NaN or a value out of range to an
  // integer is undefined. The upper bound is 2^63, since the largest 64-bit integer has no exact
  // double. In range, 12.37 gives 123.
  if (std::isnan(t)) return 0;
  if (t >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

std::string_view kind_of(const Item& item) {
  switch (item.content.kind()) {
    case Content::Kind::text: return "text";
    case Content::Kind::graphic: return "graphic";
    default: return "object";
  }
}

}  // namespace

// Letters and digits of any script pass, but a digit, `-` or `.` may not come first, and a colon
// is refused everywhere: `h1` is valid, `1h` and `x:p` are not. An empty name is refused as well.
bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  std::size_t pos = 0;
  bool first = true;
  while (pos < name.size()) {
    // next_code_point also moves `pos` past the character, which is what carries the loop forward.
    const char32_t c = utf8::next_code_point(name, pos);
    const bool ok = first ? (c == '_' || qv::detail::is_alphabetic(c))
                          : (c == '-' || c == '.' || c == '_' || qv::detail::is_alphanumeric(c));
    if (!ok) return false;
    first = false;
  }
  return true;
}

// Gives the reading order that the export, the import and the structure list share. The result
// points into `doc`, so callers that go on to edit keep ids instead of the item pointers.
std::vector<TaggedItem> tagged_items(const Document& doc) {
  struct Key {
    std::size_t page;
    std::int64_t top, left;
    // Compares the members in the order they are declared: page, then top, then left. Reordering
    // them would change the reading order.
    auto operator<=>(const Key&) const = default;
  };
  std::vector<std::pair<Key, TaggedItem>> found;
  std::size_t pages_before = 0;
  for (const Shared<Spread>& spread : doc.spreads) {
    for (const Shared<Item>& top : spread->items) {
      // Nested items are visited too, so a tagged item inside another gets its own entry, placed
      // by its own bounds.
      top->walk(
          [&](const Item& item) {
            if (item.xml_tag.empty()) return;
            const Rect b = item.bounds();
            // The horizontal middle of the bounds decides the page, and an item beside the pages
            // counts as on the spread's first. Pages are numbered from 0 across spreads: after a
            // one-page spread, the second page of the next is 1 + 1 = 2.
            const std::size_t page = spread->page_at_x((b.x0 + b.x1) / 2).value_or(0) + pages_before;
            // Tenths of a point make nearly level items tie: tops at 100.02 and 100.07 both give
            // 1000, and the left edge decides.
            found.push_back({Key{page, tenths(b.y0), tenths(b.x0)}, TaggedItem{item.id, &item}});
          },
          limits::MAX_NESTING);
    }
    pages_before += spread->pages.size();
  }
  // Stable, so items with equal keys keep the order in which the document holds them.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TaggedItem> out;
  out.reserve(found.size());
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

std::vector<ItemId> tagged(const Document& doc) {
  std::vector<ItemId> out;
  for (const TaggedItem& t : tagged_items(doc)) out.push_back(t.id);
  return out;
}

// A name already listed keeps its entry and colour, so callers may register without looking first.
void register_tag(Document& doc, std::string_view name) {
  auto& tags = doc.xml.tags;
  if (std::any_of(tags.begin(), tags.end(), [&](const XmlTag& t) { return t.name == name; })) return;
  // The size is read before the new entry is added: the first tag takes colour 0, and the seventh
  // takes 6 % 6 = 0 again.
  tags.push_back(XmlTag{std::string(name), kPalette[tags.size() % kPalette.size()]});
}

// The default is not stored, so load_dtd still finds the root empty and can name it.
std::string root_name(const Document& doc) { return doc.xml.root.empty() ? std::string("Root") : doc.xml.root; }

EngineResult<json::Value> tags(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const XmlSettings& x = state->document->xml;
  json::Array tag_list;
  for (const XmlTag& t : x.tags) tag_list.push_back(json::to_value(t));
  json::Array map;
  for (const auto& [style, tag] : x.style_map) map.push_back(json::Array{json::Value(style), json::Value(tag)});
  json::Object o;
  o.insert_or_assign("root", json::Value(root_name(*state->document)));
  o.insert_or_assign("tags", json::Value(std::move(tag_list)));
  o.insert_or_assign("styleMap", json::Value(std::move(map)));
  o.insert_or_assign("dtd", json::Value(!x.dtd.empty()));
  return json::Value(std::move(o));
}

// The name is trimmed before it is tested, and a missing one becomes empty, which valid_name
// refuses. Naming an existing tag is no error and returns the same result.
EngineResult<json::Value> new_tag(Session& session, const json::Value& params) {
  const std::string name(utf8::trim_white_space(str_param(params, "name").value_or("")));
  if (!valid_name(name)) return std::unexpected(invalid_name("xml.newTag", name));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    register_tag(doc, name);
    json::Object o;
    o.insert_or_assign("name", json::Value(name));
    return json::Value(std::move(o));
  });
}

// Takes the name out of the tag list, the style map and the items carrying it. The items are found
// first and kept as ids, because the edit changes the very tags they are found by. A name nobody
// uses still succeeds.
EngineResult<json::Value> delete_tag(Session& session, const json::Value& params) {
  const std::string name = str_param(params, "name").value_or("");
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  std::vector<ItemId> ids;
  for (const TaggedItem& t : tagged_items(*state->document)) {
    if (t.item->xml_tag == name) ids.push_back(t.id);
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::erase_if(doc.xml.tags, [&](const XmlTag& t) { return t.name == name; });
    std::erase_if(doc.xml.style_map, [&](const auto& pair) { return pair.second == name; });
    for (const ItemId id : ids) {
      if (Item* item = doc.item_mut(id)) item->xml_tag.clear();
    }
    return json::Value();
  });
}

// Works in two steps: an edit that lists the tag, then the `type.char` command, which is given the
// tag for the selected text. If the first fails, the second is not run.
EngineResult<json::Value> tag_text(Session& session, const json::Value& params) {
  const std::optional<std::string> tag = str_param(params, "tag");
  if (tag && !valid_name(*tag)) return std::unexpected(invalid_name("xml.tagText", *tag));
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const std::optional<TextSel>& text = state->selection.text;
  // Equal ends mean a bare caret with nothing to tag. The selection is tested before the edit so
  // that a refused call does not list a tag.
  if (!text || text->anchor == text->focus) return std::unexpected(bad("xml.tagText", "select some text"));
  if (tag) {
    auto made = session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
      register_tag(doc, *tag);
      return json::Value();
    });
    if (!made) return made;
  }
  json::Object args;
  // Untagging sends an empty name, which inline_name in the export reads as no tag.
  args.insert_or_assign("xmlTag", json::Value(tag.value_or("")));
  return session.execute("type.char", json::Value(std::move(args)));
}

EngineResult<json::Value> tag_items(Session& session, const json::Value& params) {
  const std::optional<std::string> tag = str_param(params, "tag");
  if (tag && !valid_name(*tag)) return std::unexpected(invalid_name("xml.tag", *tag));
  std::vector<ItemId> ids;
  const json::Value* list = params.find("ids");
  // An `ids` array replaces the selection even when it is empty, and then ends in the error below.
  // Entries that are not unsigned integers are skipped.
  if (const json::Array* a = list ? list->if_array() : nullptr) {
    for (const json::Value& e : *a) {
      if (const std::optional<std::uint64_t> id = e.as_u64()) ids.push_back(ItemId{*id});
    }
  } else if (const DocState* state = session.active_doc()) {
    ids = state->selection.items;
  }
  if (ids.empty()) return std::unexpected(bad("xml.tag", "select objects to tag"));
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    if (tag) register_tag(doc, *tag);
    for (const ItemId id : ids) {
      // An id that finds no item is passed over. Without a tag the name is set empty, which is how
      // an item counts as untagged in tagged_items.
      if (Item* item = doc.item_mut(id)) item->xml_tag = tag.value_or("");
    }
    return json::Value();
  });
}

// The style must exist in the document; a missing parameter is looked up as an empty name.
EngineResult<json::Value> map_style(Session& session, const json::Value& params) {
  const std::string style = str_param(params, "style").value_or("");
  const std::optional<std::string> tag = str_param(params, "tag");
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  if (!state->document->styles_or_default().para(style)) {
    return std::unexpected(bad("xml.mapStyle", "no paragraph style `" + style + "`"));
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // Removing the old pair first keeps one tag per style, and is all that happens when no tag is
    // given. The new pair goes to the end, which matters to the import: of several styles sharing
    // a tag, it takes the first.
    std::erase_if(doc.xml.style_map, [&](const auto& pair) { return pair.first == style; });
    if (tag) {
      register_tag(doc, *tag);
      doc.xml.style_map.emplace_back(style, *tag);
    }
    return json::Value();
  });
}

EngineResult<json::Value> structure(Session& session, const json::Value&) {
  const DocState* state = session.active_doc();
  if (!state) return std::unexpected(EngineError::no_document());
  const Document& doc = *state->document;
  json::Array elements;
  for (const TaggedItem& t : tagged_items(doc)) {
    const Item& item = *t.item;
    json::Object e;
    e.insert_or_assign("id", json::Value(item.id.value));
    e.insert_or_assign("tag", json::Value(item.xml_tag));
    e.insert_or_assign("kind", json::Value(std::string(kind_of(item))));
    // Stays null for an item that is not a text frame or whose story is not found, so `text` is
    // present for each element. The text is the whole story without inline elements or escaping,
    // unlike the export.
    json::Value text;
    if (const TextFrame* frame = item.content.text()) {
      if (const Story* story = doc.story(frame->story)) text = json::Value(plain(story->text));
    }
    e.insert_or_assign("text", std::move(text));
    elements.push_back(json::Value(std::move(e)));
  }
  json::Object o;
  o.insert_or_assign("root", json::Value(root_name(doc)));
  o.insert_or_assign("elements", json::Value(std::move(elements)));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::xml
