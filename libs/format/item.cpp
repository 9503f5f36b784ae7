/*
 * Reads and writes page items, their content and text frames through tables that tie JSON keys to
 * members. An item goes through item_record, whose "content" entry leads to the content codec;
 * that one chooses a form by the "type" tag. A group's items lead back to the item codec, so
 * reading and writing recurse with the nesting of groups.
 */
#include "format/item.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "doc/limits.hpp"
#include "format/button_action.hpp"
#include "format/corners.hpp"
#include "format/detail/descent.hpp"
#include "format/effects.hpp"
#include "format/enums.hpp"
#include "format/geometry.hpp"
#include "format/graphic.hpp"
#include "format/ids.hpp"
#include "format/item_options.hpp"
#include "format/paint.hpp"
#include "format/path.hpp"
#include "format/text_frame.hpp"
#include "format/wrap.hpp"

namespace qv::json {

namespace {

// ---- Content ----------------------------------------------------------------------------------------

// In the order of Content::Kind.
constexpr auto content_names = std::to_array<std::string_view>({"unassigned", "text", "graphic", "group"});

// Serves a text frame standing alone as well as text content, where the same keys follow the
// "type" tag.
constexpr auto text_frame_record = record<TextFrame>("TextFrame", required_field<&TextFrame::story>("story"),
                                                     field<&TextFrame::options>("options"));

constexpr auto group_record =
    struct_variant<Content::Group>("Content::Group", required_field<&Content::Group::items>("items"));

// ---- Item -------------------------------------------------------------------------------------------

template <auto M>
bool is_false(const Item& item) {
  // True means the key is left out on writing. This suits only a flag that is false by default,
  // since an absent key reads back as the default.
  return !(item.*M);
}

// Entries stand in writing order. A plain field is always written, so "locked" appears even when
// false; an entry with a test is left out when the test holds, as "activeState" is at 0, and an
// optional one when unset.
constexpr auto item_record = record<Item>(
    "Item", required_field<&Item::id>("id"), field<&Item::name>("name", &when_empty<&Item::name>),
    required_field<&Item::layer>("layer"), field<&Item::shape>("shape"), required_field<&Item::path>("path"),
    field<&Item::xf>("xf"), field<&Item::fill>("fill"), field<&Item::stroke>("stroke"),
    field<&Item::corners>("corners"), field<&Item::opacity>("opacity"), field<&Item::blend>("blend"),
    field<&Item::effects>("effects"), field<&Item::wrap>("wrap"), field<&Item::locked>("locked"),
    field<&Item::hidden>("hidden"), field<&Item::nonprinting>("nonprinting"),
    field<&Item::object_style>("objectStyle"), field<&Item::content>("content"),
    optional_field<&Item::overrides>("overrides"), field<&Item::label>("label", &when_empty<&Item::label>),
    field<&Item::alt_text>("altText", &when_empty<&Item::alt_text>), optional_field<&Item::liquid>("liquid"),
    field<&Item::export_options>("exportOptions", [](const Item& it) { return it.export_options.is_default(); }),
    optional_field<&Item::form_field>("formField"), optional_field<&Item::live_caption>("liveCaption"),
    field<&Item::pdf_hidden_layers>("pdfHiddenLayers", &when_empty<&Item::pdf_hidden_layers>),
    optional_field<&Item::media>("media"), optional_field<&Item::button>("button"),
    field<&Item::states>("states", &when_empty<&Item::states>),
    field<&Item::active_state, UsizeCodec>("activeState", [](const Item& it) { return it.active_state == 0; }),
    field<&Item::xml_tag>("xmlTag", &when_empty<&Item::xml_tag>),
    field<&Item::isolate>("isolate", &is_false<&Item::isolate>),
    field<&Item::knockout>("knockout", &is_false<&Item::knockout>));

// Counts the entries of the table, so adding or dropping one stops the build until the number
// follows. A member added to Item without an entry is not noticed here.
static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(item_record.fields())>> == 33);

}  // namespace

Result<TextFrame> Codec<TextFrame>::read(const Value& v, Setting s) { return text_frame_record.read(v, s); }
void Codec<TextFrame>::write(Writer& w, const TextFrame& t) { text_frame_record.write(w, t); }

Result<Content> Codec<Content>::read(const Value& v, Setting s) {
  auto tag = read_internal_tag(v, "type", "Content", content_names, s);
  if (!tag) return std::unexpected(std::move(tag.error()));
  // The variant is the tag's position in content_names, so "graphic", at position 2, must be the
  // enumerator with value 2.
  switch (static_cast<Content::Kind>(tag->variant)) {
    case Content::Kind::text: {
      TextFrame frame;
      // What followed the tag is already held in memory, hence the buffered setting, which also
      // selects the wording of some messages.
      auto r = text_frame_record.read_source(frame, tag->rest, Setting::buffered);
      if (!r) return std::unexpected(std::move(r.error()));
      return Content(std::move(frame));
    }
    case Content::Kind::graphic: {
      auto g = Codec<Graphic>::read_source(tag->rest, Setting::buffered);
      if (!g) return std::unexpected(std::move(g.error()));
      return Content(std::move(*g));
    }
    case Content::Kind::group: return read_struct_variant<Content>(group_record, tag->rest);
    case Content::Kind::unassigned: break;
  }
  // Only "unassigned" gets here. It has no members of its own, but the rest is still checked, and
  // an error there fails the read.
  if (auto r = read_unit_variant(tag->rest); !r) return std::unexpected(std::move(r.error()));
  return Content(Content::Unassigned{});
}

void Codec<Content>::write(Writer& w, const Content& c) {
  // A valueless variant gives the largest size_t as its index, so the bound test below catches it.
  // Any other index picks the name, which ties the order of the alternatives to that of
  // content_names.
  const std::size_t i = c.value.index();
  if (i >= content_names.size()) {  // valueless after a failed assignment: nothing to write
    w.refuse("a frame content without a type has no JSON form");
    return;
  }
  if (const TextFrame* t = c.text()) {
    write_internally_tagged(w, "type", content_names[i], text_frame_record, *t);
  } else if (const Graphic* g = c.graphic()) {
    // The object is opened by hand because the graphic's table is private to its own codec, which
    // offers only its members. The tag goes first, as in the other forms.
    w.begin_object();
    w.key("type");
    w.string(content_names[i]);
    Codec<Graphic>::write_members(w, *g);
    w.end_object();
  } else if (const Content::Group* group = c.group()) {
    write_internally_tagged(w, "type", content_names[i], group_record, *group);
  } else {
    write_internally_tagged(w, "type", content_names[i]);
  }
}

Result<Item> Codec<Item>::read(const Value& v, Setting s) {
  Item item;
  auto r = read_into(item, v, s);
  if (!r) return std::unexpected(std::move(r.error()));
  return item;
}

// Absent keys leave what the item already holds, so the caller passes a newly made one, as read
// above and the shared part codec do.
Result<void> Codec<Item>::read_into(Item& item, const Value& v, Setting s) {
  item.object_style.clear();  // an absent "objectStyle" is no style, not a new item's "[None]"
  return item_record.read_into(item, v, s);
}

void Codec<Item>::write(Writer& w, const Item& item) {
  // A chain of groups of any depth costs bounded stack (format/detail/descent.hpp).
  struct ItemKind;
  // Must stay alive until the record is written: the items of a group come back through this
  // function inside that call, and each takes a descent of its own.
  const format::detail::Descent<ItemKind> descent(w, limits::DOCUMENT_JSON_DEPTH, [] {
    return "page items nested more than " + std::to_string(limits::DOCUMENT_JSON_DEPTH) + " levels deep have no JSON form";
  });
  if (descent) item_record.write(w, item);
}

}  // namespace qv::json
