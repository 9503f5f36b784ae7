#pragma once
// Form fields and placed media of a document, added to a written PDF by an incremental update.
// Fields and media are not written yet: collect() finds none.
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/export.hpp"

namespace qv::pdf::forms {

// One form field or button on a sheet, and one placed video or sound.
struct Field {};
struct Media {};

std::vector<Field> collect(const qv::Document& doc, const std::vector<Sheet>& sheets);
std::vector<Media> collect_media(const qv::Document& doc, const std::vector<Sheet>& sheets);
// The file with the fields and media added; none when they cannot be added.
std::optional<std::vector<std::uint8_t>> add_fields(const std::vector<std::uint8_t>& bytes,
                                                   const std::vector<Field>& fields, const std::vector<Media>& media);

}  // namespace qv::pdf::forms
