/*
 * Turns type-on-a-path settings, baseline grids and text frame options into JSON and back. The
 * path settings and the options are each described by one constexpr record that both read and
 * write go through, so a key's name and place are stated once for both directions. The grid has no
 * record and borrows the codec of a pair of doubles instead. The options record ends with a grid
 * and a path as optional fields, both of types that have their codecs here.
 */
#include "format/text_frame.hpp"

#include <utility>

#include "format/enums.hpp"
#include "format/geometry.hpp"

namespace qv::json {

namespace {

constexpr auto path_type_record =
    record<PathType>("PathType", field<&PathType::start>("start"), optional_field<&PathType::end>("end"),
                     field<&PathType::flip>("flip"), field<&PathType::align>("align"));

using O = TextFrameOptions;
// The order of the fields is also the order of the array form, so a field put in the middle would
// shift the meaning of every later element.
constexpr auto options_record = record<O>(
    "TextFrameOptions", field<&O::columns>("columns"), field<&O::columns_kind>("columnsKind"),
    field<&O::gutter>("gutter"), field<&O::column_width>("columnWidth"),
    field<&O::balance_columns>("balanceColumns"), field<&O::inset>("inset"),
    field<&O::vertical_justification>("verticalJustification"),
    field<&O::vj_paragraph_spacing_limit>("vjParagraphSpacingLimit"), field<&O::first_baseline>("firstBaseline"),
    field<&O::first_baseline_min>("firstBaselineMin"), field<&O::ignore_wrap>("ignoreWrap"),
    field<&O::auto_size>("autoSize"), field<&O::auto_size_ref>("autoSizeRef"), field<&O::column_rule>("columnRule"),
    field<&O::column_rule_weight>("columnRuleWeight"), field<&O::column_rule_color>("columnRuleColor"),
    field<&O::column_rule_tint>("columnRuleTint"), field<&O::column_rule_offset>("columnRuleOffset"),
    field<&O::column_rule_top_inset>("columnRuleTopInset"),
    field<&O::column_rule_bottom_inset>("columnRuleBottomInset"), optional_field<&O::baseline_grid>("baselineGrid"),
    optional_field<&O::path>("path"));

using Pair = std::pair<double, double>;

}  // namespace

Result<PathType> Codec<PathType>::read(const Value& v, Setting s) { return path_type_record.read(v, s); }
void Codec<PathType>::write(Writer& w, const PathType& p) { path_type_record.write(w, p); }

Result<FrameBaselineGrid> Codec<FrameBaselineGrid>::read(const Value& v, Setting s) {
  auto pair = Codec<Pair>::read(v, s);
  if (!pair) return std::unexpected(std::move(pair.error()));
  return FrameBaselineGrid{pair->first, pair->second};
}

void Codec<FrameBaselineGrid>::write(Writer& w, const FrameBaselineGrid& g) {
  // Keeps the order read relies on: start 36 and increment 12 become [36, 12].
  Codec<Pair>::write(w, {g.start, g.increment});
}

Result<TextFrameOptions> Codec<TextFrameOptions>::read(const Value& v, Setting s) { return options_record.read(v, s); }
void Codec<TextFrameOptions>::write(Writer& w, const TextFrameOptions& o) { options_record.write(w, o); }

}  // namespace qv::json
