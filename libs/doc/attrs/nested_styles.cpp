/*
 * Reads and writes the three paragraph-styling records as JSON. One constexpr table per record
 * pairs members with keys, and the Codec functions only forward to it, passing the caller's
 * setting on unchanged, so both directions use the same keys.
 */
#include "doc/attrs/nested_styles.hpp"

namespace qv::json {

namespace {

using attrs::GrepStyle;
using attrs::NestedLineStyle;
using attrs::NestedStyle;

// Field order is also the order of the array form: the count is the third element, so moving a
// field changes what such arrays mean.
constexpr auto nested_record =
    record<NestedStyle>("NestedStyle", field<&NestedStyle::style>("style"), field<&NestedStyle::through>("through"),
                        field<&NestedStyle::count>("count"), field<&NestedStyle::until>("until"));

constexpr auto line_record = record<NestedLineStyle>("NestedLineStyle", field<&NestedLineStyle::style>("style"),
                                                     field<&NestedLineStyle::lines>("lines"));

constexpr auto grep_record =
    record<GrepStyle>("GrepStyle", field<&GrepStyle::style>("style"), field<&GrepStyle::pattern>("pattern"));

}  // namespace

Result<NestedStyle> Codec<NestedStyle>::read(const Value& v, Setting s) { return nested_record.read(v, s); }
void Codec<NestedStyle>::write(Writer& w, const NestedStyle& n) { nested_record.write(w, n); }

Result<NestedLineStyle> Codec<NestedLineStyle>::read(const Value& v, Setting s) { return line_record.read(v, s); }
void Codec<NestedLineStyle>::write(Writer& w, const NestedLineStyle& n) { line_record.write(w, n); }

Result<GrepStyle> Codec<GrepStyle>::read(const Value& v, Setting s) { return grep_record.read(v, s); }
void Codec<GrepStyle>::write(Writer& w, const GrepStyle& g) { grep_record.write(w, g); }

}  // namespace qv::json
