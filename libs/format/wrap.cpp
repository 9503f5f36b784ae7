/*
 * Reads and writes a page item's text wrap through one record, so both directions share the same
 * four keys, and their order also fixes the array form.
 */
#include "format/wrap.hpp"

#include "format/enums.hpp"
#include "format/geometry.hpp"

namespace qv::json {

namespace {

constexpr auto wrap_record =
    record<TextWrap>("TextWrap", field<&TextWrap::mode>("mode"), field<&TextWrap::offsets>("offsets"),
                     field<&TextWrap::invert>("invert"), field<&TextWrap::side>("side"));

}  // namespace

Result<TextWrap> Codec<TextWrap>::read(const Value& v, Setting s) { return wrap_record.read(v, s); }
void Codec<TextWrap>::write(Writer& w, const TextWrap& t) { wrap_record.write(w, t); }

}  // namespace qv::json
