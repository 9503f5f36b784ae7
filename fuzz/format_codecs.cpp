// The JSON forms the other format targets leave out: footnote options and their rule, the page
// records' parts (margins, columns, guides, parent and spread references), the settings' parts
// (grids, advanced type, numbered lists), stroke bands, blend modes and every named enumeration, each
// read from any JSON text, straight from the tree and as buffered content. The first byte picks the
// form. What reads straight reads buffered to the same record, and writes a text that reads back to a
// record writing the same text.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "format/enums.hpp"
#include "format/notes.hpp"
#include "format/pages.hpp"
#include "format/settings.hpp"
#include "format/stroke_type.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

using FormatCodecsCheck = void (*)(const qv::json::Value&);

constexpr FormatCodecsCheck kFormatCodecsChecks[] = {
    qv::fuzz::json_text_round_trip<qv::FootnoteOptions>,
    qv::fuzz::json_text_round_trip<qv::NoteRule>,
    qv::fuzz::json_text_round_trip<qv::Margins>,
    qv::fuzz::json_text_round_trip<qv::Columns>,
    qv::fuzz::json_text_round_trip<qv::Guide>,
    qv::fuzz::json_text_round_trip<std::vector<qv::Guide>>,
    qv::fuzz::json_text_round_trip<qv::ParentInfo>,
    qv::fuzz::json_text_round_trip<qv::SpreadRef>,
    qv::fuzz::json_text_round_trip<qv::BaselineGrid>,
    qv::fuzz::json_text_round_trip<qv::DocumentGrid>,
    qv::fuzz::json_text_round_trip<qv::AdvancedType>,
    qv::fuzz::json_text_round_trip<qv::NumberedList>,
    qv::fuzz::json_text_round_trip<qv::Band>,
    qv::fuzz::json_text_round_trip<std::vector<qv::Band>>,
    qv::fuzz::json_text_round_trip<qv::BlendMode>,
    qv::fuzz::json_text_round_trip<qv::StrokeAlign>,
    qv::fuzz::json_text_round_trip<qv::Join>,
    qv::fuzz::json_text_round_trip<qv::Arrowhead>,
    qv::fuzz::json_text_round_trip<qv::VerticalJustification>,
    qv::fuzz::json_text_round_trip<qv::FirstBaseline>,
    qv::fuzz::json_text_round_trip<qv::AutoSize>,
    qv::fuzz::json_text_round_trip<qv::ColumnsKind>,
    qv::fuzz::json_text_round_trip<qv::PathAlign>,
    qv::fuzz::json_text_round_trip<qv::Fitting>,
    qv::fuzz::json_text_round_trip<qv::FieldKind>,
    qv::fuzz::json_text_round_trip<qv::CornerShape>,
    qv::fuzz::json_text_round_trip<qv::LiquidRule>,
    qv::fuzz::json_text_round_trip<qv::PageSide>,
    qv::fuzz::json_text_round_trip<qv::Orientation>,
    qv::fuzz::json_text_round_trip<qv::TransitionKind>,
    qv::fuzz::json_text_round_trip<qv::GridRelative>,
    qv::fuzz::json_text_round_trip<qv::BlendSpace>,
    qv::fuzz::json_text_round_trip<qv::NoteRestart>,
    qv::fuzz::json_text_round_trip<qv::AffixIn>,
    qv::fuzz::json_text_round_trip<qv::TocPageNumber>,
};

}  // namespace

QV_FUZZ_TARGET(format_codecs) {
  if (data.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const auto v = qv::json::parse(text);
  if (!v) return;
  kFormatCodecsChecks[data[0] % std::size(kFormatCodecsChecks)](*v);
}
