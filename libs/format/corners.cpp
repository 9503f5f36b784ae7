/*
 * Reads and writes corner options through two constant tables, the outer one reaching Corner's own
 * codec for each entry of its list.
 */
#include "format/corners.hpp"

#include "format/enums.hpp"

namespace qv::json {

namespace {

// With no default for either key, {"size": 4} fails to read instead of getting some shape.
constexpr auto corner_record =
    record<Corner>("Corner", required_field<&Corner::shape>("shape"), required_field<&Corner::size>("size"));

constexpr auto corner_options_record =
    record<CornerOptions>("CornerOptions", required_field<&CornerOptions::corners>("corners"));

}  // namespace

Result<Corner> Codec<Corner>::read(const Value& v, Setting s) { return corner_record.read(v, s); }
void Codec<Corner>::write(Writer& w, const Corner& c) { corner_record.write(w, c); }

Result<CornerOptions> Codec<CornerOptions>::read(const Value& v, Setting s) {
  return corner_options_record.read(v, s);
}
void Codec<CornerOptions>::write(Writer& w, const CornerOptions& o) { corner_options_record.write(w, o); }

}  // namespace qv::json
