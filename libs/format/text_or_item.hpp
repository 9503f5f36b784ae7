#pragma once
// The JSON form of a place that is either a byte range of a story's text or a whole page item
// (TextOrItem): where a data-merge placeholder stands and what a hyperlink starts from. Both use one
// internally tagged form, "kind" first and the variant's keys after it:
//   {"kind": "text", "story": 4, "start": 0, "end": 9}      {"kind": "item", "id": 12}
// or the array with the tag first (["item", 12]). All keys are required "u64"s; other keys are
// dropped. The two records differ only in their names and the order of their variants, which the
// messages show: a placeholder's anchor lists "text" before "item" ("unknown variant `Text`, expected
// `text` or `item`", "invalid length 1, expected struct variant PlaceholderAnchor::Text with 3
// elements"), a hyperlink's source "item" before "text" ("internally tagged enum HyperlinkSource").
// The tag is a name, never a number, and surplus array elements fail with "fewer elements in array".
#include "base/json_read.hpp"
#include "doc/text_or_item.hpp"

namespace qv::json {

enum class TextOrItemForm : std::uint8_t { placeholder_anchor, hyperlink_source };

Result<TextOrItem> read_text_or_item(const Value& v, TextOrItemForm form);
void write_text_or_item(Writer& w, const TextOrItem& place, TextOrItemForm form);

// Field codecs of the two records (TextOrItem has no Codec of its own: it is written in two forms).
struct PlaceholderAnchorCodec {
  static Result<TextOrItem> read(const Value& v, Setting) {
    return read_text_or_item(v, TextOrItemForm::placeholder_anchor);
  }
  static void write(Writer& w, const TextOrItem& p) { write_text_or_item(w, p, TextOrItemForm::placeholder_anchor); }
};

struct HyperlinkSourceCodec {
  static Result<TextOrItem> read(const Value& v, Setting) { return read_text_or_item(v, TextOrItemForm::hyperlink_source); }
  static void write(Writer& w, const TextOrItem& p) { write_text_or_item(w, p, TextOrItemForm::hyperlink_source); }
};

}  // namespace qv::json
