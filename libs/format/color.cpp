/*
 * Converts a colour to and from a JSON object tagged by its model. Reading resolves the tag to an
 * index into the name list and lets that model's record read the components; writing asks the
 * colour which model it holds and uses the same record, so the two directions agree on the keys.
 */
#include "format/color.hpp"

#include <array>
#include <string_view>

namespace qv::json {

namespace {

using Model = Color::Model;

// In the order of Color::Model, which is the order the unknown-model message lists them in.
constexpr auto model_names = std::to_array<std::string_view>({"rgb", "cmyk", "gray"});

constexpr auto rgb_record =
    struct_variant<Color::Rgb>("Color::Rgb", required_field<&Color::Rgb::r>("r"), required_field<&Color::Rgb::g>("g"),
                               required_field<&Color::Rgb::b>("b"));
// Field order matters to the array form: ["cmyk", 0, 1, 0.5, 0] gives c 0, m 1, y 0.5 and k 0.
constexpr auto cmyk_record = struct_variant<Color::Cmyk>(
    "Color::Cmyk", required_field<&Color::Cmyk::c>("c"), required_field<&Color::Cmyk::m>("m"),
    required_field<&Color::Cmyk::y>("y"), required_field<&Color::Cmyk::k>("k"));
constexpr auto gray_record = struct_variant<Color::Gray>("Color::Gray", required_field<&Color::Gray::k>("k"));

}  // namespace

Result<Color> Codec<Color>::read(const Value& v, Setting s) {
  auto tag = read_internal_tag(v, "model", "Color", model_names, s);
  if (!tag) return std::unexpected(std::move(tag.error()));
  switch (static_cast<Model>(tag->variant)) {
    case Model::Rgb: return read_struct_variant<Color>(rgb_record, tag->rest);
    case Model::Cmyk: return read_struct_variant<Color>(cmyk_record, tag->rest);
    // Gray leaves the switch for the return below, so the function ends in a return on every path.
    case Model::Gray: break;
  }
  return read_struct_variant<Color>(gray_record, tag->rest);
}

void Codec<Color>::write(Writer& w, const Color& c) {
  // The names are picked by fixed positions from here on, so reordering the list means changing
  // these numbers too.
  if (const Color::Rgb* rgb = c.as_rgb()) {
    write_internally_tagged(w, "model", model_names[0], rgb_record, *rgb);
  } else if (const Color::Cmyk* cmyk = c.as_cmyk()) {
    write_internally_tagged(w, "model", model_names[1], cmyk_record, *cmyk);
  } else if (const Color::Gray* gray = c.as_gray()) {
    write_internally_tagged(w, "model", model_names[2], gray_record, *gray);
  } else {  // valueless after a failed assignment: nothing to write
    w.refuse("a colour without a model has no JSON form");
  }
}

}  // namespace qv::json
