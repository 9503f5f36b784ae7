// The JSON forms of the document's colours and styles: colours, blend modes, swatches with their
// values, gradients and stops, colour groups, ink settings, paragraph, character, object, cell and
// table styles with their sparse strokes and patterns, export tags and the whole style set, each read
// from any JSON text. The first byte picks the form. What reads straight reads buffered to a record
// writing the same text, and writes a text that reads back to an equal record writing that text again.
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "format/color.hpp"
#include "format/enums.hpp"
#include "format/styles.hpp"
#include "format/swatch.hpp"
#include "format/table_styles.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

template <typename T>
void format_styles_check(const qv::json::Value& v) {
  qv::fuzz::json_text_round_trip<T>(v);
  const auto got = qv::json::read<T>(v);
  if (!got) return;
  // No text: nested deeper than a file may once written with its defaults; the save is refused.
  const auto text = qv::fuzz::json_text(*got);
  if (!text) return;
  const auto again = qv::json::from_text<T>(*text);
  if (!again || !(*again == *got)) std::abort();  // written, but not read back equal
}

using FormatStylesCheck = void (*)(const qv::json::Value&);
using FormatStylesTags = std::map<std::string, qv::styles::ExportTag, std::less<>>;

constexpr FormatStylesCheck kFormatStylesChecks[] = {
    format_styles_check<qv::Color>,
    format_styles_check<qv::BlendMode>,
    format_styles_check<std::vector<qv::Swatch>>,
    format_styles_check<qv::Swatch>,
    format_styles_check<qv::SwatchValue>,
    format_styles_check<qv::Gradient>,
    format_styles_check<qv::GradientStop>,
    format_styles_check<std::vector<qv::ColorGroup>>,
    format_styles_check<qv::InkManager>,
    format_styles_check<qv::styles::ParagraphStyle>,
    format_styles_check<qv::styles::CharacterStyle>,
    format_styles_check<qv::styles::ObjectStyle>,
    format_styles_check<qv::styles::CellStrokeAttrs>,
    format_styles_check<qv::styles::AltFillsAttrs>,
    format_styles_check<qv::styles::AltStrokesAttrs>,
    format_styles_check<qv::styles::EdgeStrokeAttrs>,
    format_styles_check<qv::styles::CellStyle>,
    format_styles_check<qv::styles::TableStyle>,
    format_styles_check<qv::styles::ExportTag>,
    format_styles_check<FormatStylesTags>,
    format_styles_check<qv::styles::Styles>,
};

}  // namespace

QV_FUZZ_TARGET(format_styles) {
  if (data.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const auto v = qv::json::parse(text);
  if (!v) return;
  kFormatStylesChecks[data[0] % std::size(kFormatStylesChecks)](*v);
}
