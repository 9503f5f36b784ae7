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

namespace {

template <typename T>
std::optional<std::string> format_codecs_text(const T& record) {
  qv::json::Writer w(qv::json::Layout::compact);
  qv::json::write(w, record);
  auto text = std::move(w).finish();
  if (!text) return std::nullopt;
  return *text;
}

template <typename T>
void format_codecs_check(const qv::json::Value& v) {
  using qv::json::Setting;
  const auto direct = qv::json::read<T>(v, Setting::direct);
  const auto buffered = qv::json::read<T>(v, Setting::buffered);
  if (!direct) return;
  if (!buffered) std::abort();  // reads from the tree, but not buffered
  const auto text = format_codecs_text(*direct);
  if (!text) std::abort();  // read, but cannot be written
  if (format_codecs_text(*buffered) != text) std::abort();
  const auto again = qv::json::from_text<T>(*text);
  if (!again || format_codecs_text(*again) != text) std::abort();  // written, but not read back the same
}

using FormatCodecsCheck = void (*)(const qv::json::Value&);

constexpr FormatCodecsCheck kFormatCodecsChecks[] = {
    format_codecs_check<qv::FootnoteOptions>,
    format_codecs_check<qv::NoteRule>,
    format_codecs_check<qv::Margins>,
    format_codecs_check<qv::Columns>,
    format_codecs_check<qv::Guide>,
    format_codecs_check<std::vector<qv::Guide>>,
    format_codecs_check<qv::ParentInfo>,
    format_codecs_check<qv::SpreadRef>,
    format_codecs_check<qv::BaselineGrid>,
    format_codecs_check<qv::DocumentGrid>,
    format_codecs_check<qv::AdvancedType>,
    format_codecs_check<qv::NumberedList>,
    format_codecs_check<qv::Band>,
    format_codecs_check<std::vector<qv::Band>>,
    format_codecs_check<qv::BlendMode>,
    format_codecs_check<qv::StrokeAlign>,
    format_codecs_check<qv::Join>,
    format_codecs_check<qv::Arrowhead>,
    format_codecs_check<qv::VerticalJustification>,
    format_codecs_check<qv::FirstBaseline>,
    format_codecs_check<qv::AutoSize>,
    format_codecs_check<qv::ColumnsKind>,
    format_codecs_check<qv::PathAlign>,
    format_codecs_check<qv::Fitting>,
    format_codecs_check<qv::FieldKind>,
    format_codecs_check<qv::CornerShape>,
    format_codecs_check<qv::LiquidRule>,
    format_codecs_check<qv::PageSide>,
    format_codecs_check<qv::Orientation>,
    format_codecs_check<qv::TransitionKind>,
    format_codecs_check<qv::GridRelative>,
    format_codecs_check<qv::BlendSpace>,
    format_codecs_check<qv::NoteRestart>,
    format_codecs_check<qv::AffixIn>,
    format_codecs_check<qv::TocPageNumber>,
};

}  // namespace

QV_FUZZ_TARGET(format_codecs) {
  if (data.empty()) return;
  const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
  const auto v = qv::json::parse(text);
  if (!v) return;
  kFormatCodecsChecks[data[0] % std::size(kFormatCodecsChecks)](*v);
}
