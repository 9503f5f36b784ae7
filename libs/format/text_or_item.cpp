#include "format/text_or_item.hpp"

#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "format/ids.hpp"

namespace qv::json {

namespace {

using PlaceText = TextOrItem::Text;
using PlaceItem = TextOrItem::Item;

struct Form {
  std::string_view enum_name;
  std::array<std::string_view, 2> names;  // in the record's variant order
  std::size_t text_variant;              // the position of "text" in `names`
};

constexpr Form placeholder_form{"PlaceholderAnchor", {"text", "item"}, 0};
constexpr Form hyperlink_form{"HyperlinkSource", {"item", "text"}, 1};

constexpr auto placeholder_text_record = struct_variant<PlaceText>(
    "PlaceholderAnchor::Text", required_field<&PlaceText::story>("story"),
    required_field<&PlaceText::start>("start"), required_field<&PlaceText::end>("end"));
constexpr auto placeholder_item_record =
    struct_variant<PlaceItem>("PlaceholderAnchor::Item", required_field<&PlaceItem::id>("id"));
constexpr auto hyperlink_text_record = struct_variant<PlaceText>(
    "HyperlinkSource::Text", required_field<&PlaceText::story>("story"),
    required_field<&PlaceText::start>("start"), required_field<&PlaceText::end>("end"));
constexpr auto hyperlink_item_record =
    struct_variant<PlaceItem>("HyperlinkSource::Item", required_field<&PlaceItem::id>("id"));

// Reads the variant's record from what followed the tag. Read as the tree gives it rather than as
// buffered content: both records hold only integers, and an over-long array names "fewer elements in
// array" as the other records of the file do.
template <typename T, std::size_t N>
Result<TextOrItem> read_variant_record(const Record<T, N>& record, const Source& rest) {
  T data{};
  auto r = record.read_source(data, rest, Setting::direct);
  if (!r) return std::unexpected(std::move(r.error()));
  return TextOrItem(std::move(data));
}

}  // namespace

Result<TextOrItem> read_text_or_item(const Value& v, TextOrItemForm which) {
  const bool placeholder = which == TextOrItemForm::placeholder_anchor;
  const Form& form = placeholder ? placeholder_form : hyperlink_form;
  auto tag = read_internal_tag(v, "kind", form.enum_name, form.names, Setting::direct);
  if (!tag) return std::unexpected(std::move(tag.error()));
  if (tag->variant == form.text_variant) {
    return read_variant_record(placeholder ? placeholder_text_record : hyperlink_text_record, tag->rest);
  }
  return read_variant_record(placeholder ? placeholder_item_record : hyperlink_item_record, tag->rest);
}

void write_text_or_item(Writer& w, const TextOrItem& place, TextOrItemForm which) {
  const bool placeholder = which == TextOrItemForm::placeholder_anchor;
  if (const auto* text = std::get_if<PlaceText>(&place.value)) {
    write_internally_tagged(w, "kind", "text", placeholder ? placeholder_text_record : hyperlink_text_record, *text);
  } else if (const auto* item = std::get_if<PlaceItem>(&place.value)) {
    write_internally_tagged(w, "kind", "item", placeholder ? placeholder_item_record : hyperlink_item_record, *item);
  } else {  // valueless after a failed assignment
    w.refuse("a place without a kind has no JSON form");
  }
}

}  // namespace qv::json
