#pragma once
// Form fields and placed media of a document, added to a written PDF by one incremental update
// (pdf/transitions.hpp says what the updates read and write): the field widgets with their AcroForm,
// the embedded video and sound files with their screen annotations, and the page objects and catalog
// that gain them.
//
// The collectors read the document sheet by sheet; add_fields then works on the bytes alone. Field
// appearances are left to the viewer (/NeedAppearances), except check boxes, which get both states.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/items/item.hpp"
#include "geom/affine.hpp"
#include "geom/rect.hpp"
#include "pdf/export.hpp"

namespace qv {
struct Spread;
}

namespace qv::pdf::forms {

// One form field on a sheet. `rect` is in PDF page coordinates (origin at the media box's bottom left,
// y up), x0 < x1 and y0 < y1, every value finite.
struct Field {
  std::size_t sheet = 0;  // position in the sheet list
  qv::Rect rect;
  FormField field;
};

// One placed video or sound on a sheet; the bytes are the asset's own, shared.
struct Media {
  std::size_t sheet = 0;
  qv::Rect rect;
  std::string name;
  std::string mime;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  MediaOptions options;
};

// The items of one spread (its own, not its parents'), topmost first and each group before its
// members, members of a multi-state object only of its active state; hidden items are not passed to
// `f`, but their members are. `f` gets the item and the transform from its parent's coordinates to
// the spread's. The walk keeps its own stack, so nesting of any depth costs no call stack.
void visit(const Spread& spread, const std::function<void(const Item&, const Affine&)>& f);

// The fields of the sheets' items that have a rectangle on their sheet: the item's bounds through
// its transform clipped to the sheet's bleed box, kept when it has area and is finite.
std::vector<Field> collect(const qv::Document& doc, const std::vector<Sheet>& sheets);
// The placed graphics with media options whose asset holds bytes and that have a rectangle.
std::vector<Media> collect_media(const qv::Document& doc, const std::vector<Sheet>& sheets);

// The file with the fields and media added by one incremental update; an unchanged copy when both
// lists are empty; none when the file's trailer, catalog, page tree, a page that gains annotations or
// its indirect /Annots array cannot be read (the caller keeps the file it had). Records whose sheet
// is past the file's last page are left out.
std::optional<std::vector<std::uint8_t>> add_fields(const std::vector<std::uint8_t>& bytes,
                                                   const std::vector<Field>& fields, const std::vector<Media>& media);

// A PDF text string: an ASCII text as a literal with "(", ")" and backslash escaped; any other as
// UTF-16BE with a byte-order mark in hexadecimal ("<FEFF...>"), a byte that is not well-formed UTF-8
// as U+FFFD.
std::string pdf_string(std::string_view text);

}  // namespace qv::pdf::forms
