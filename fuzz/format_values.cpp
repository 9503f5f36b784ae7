// The JSON forms of document values over parsed JSON: colours, stroke types and stroke styles, the
// table records and the string enumerations, read in both settings. What reads must write back, as a
// file's text and as a value, to something that reads again to the same value.
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "format/color.hpp"
#include "format/enums.hpp"
#include "format/stroke_type.hpp"
#include "format/table.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

using namespace qv;

// Beside the file's text, the value commands return reads back the same.
template <typename T>
void round_trip(const json::Value& v, json::Setting setting) {
  const std::optional<T> got = fuzz::json_round_trip<T>(v, setting);
  if (!got) return;
  const auto from_value = json::read<T>(json::to_value(*got));
  if (!from_value || !(*from_value == *got)) std::abort();
}

}  // namespace

QV_FUZZ_TARGET(format_values) {
  if (data.empty()) return;
  const std::uint8_t mode = data[0];
  const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1));
  if (!v) return;
  const json::Setting setting = mode & 0x80 ? json::Setting::buffered : json::Setting::direct;
  switch (mode & 0x0F) {
    case 0: round_trip<Color>(*v, setting); break;
    case 1: round_trip<StrokeType>(*v, setting); break;
    case 2: round_trip<StrokeStyleDef>(*v, setting); break;
    case 3: round_trip<TableOptions>(*v, setting); break;
    case 4: round_trip<CellStroke>(*v, setting); break;
    case 5: round_trip<AltFills>(*v, setting); break;
    case 6: round_trip<AltStrokes>(*v, setting); break;
    case 7: round_trip<Row>(*v, setting); break;
    case 8: round_trip<Column>(*v, setting); break;
    case 9: round_trip<Unit>(*v, setting); break;
    case 10: round_trip<Cap>(*v, setting); break;
    case 11: round_trip<WrapMode>(*v, setting); break;
    case 12: round_trip<Intent>(*v, setting); break;
    case 13: round_trip<attrs::KinsokuHang>(*v, setting); break;
    case 14: round_trip<attrs::DiacriticPosition>(*v, setting); break;
    default: round_trip<std::vector<Color>>(*v, setting); break;
  }
}
