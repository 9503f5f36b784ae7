// The records page items hold: paths, fills, strokes, corner options, text frame options with type on
// a path, placed graphics and text wrap, over parsed JSON. Any text is read as each of them, straight
// from the tree (a spread's item) and as buffered content (a group's member). What reads straight
// reads buffered to the same record; what reads in either setting writes a file's text that reads
// back to the same record, and a value that does too.
#include <cstdlib>
#include <optional>
#include <string_view>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "format/corners.hpp"
#include "format/geometry.hpp"
#include "format/graphic.hpp"
#include "format/paint.hpp"
#include "format/path.hpp"
#include "format/text_frame.hpp"
#include "format/wrap.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

using namespace qv;

template <typename T>
void format_graphics_check(const json::Value& v) {
  const std::optional<T> direct = fuzz::json_round_trip<T>(v, json::Setting::direct);
  const std::optional<T> buffered = fuzz::json_round_trip<T>(v, json::Setting::buffered);
  if (direct && !(buffered && *buffered == *direct)) std::abort();
  if (buffered) {
    const auto from_value = json::read<T>(json::to_value(*buffered));
    if (!from_value || !(*from_value == *buffered)) std::abort();
  }
}

}  // namespace

QV_FUZZ_TARGET(format_graphics) {
  const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!v) return;
  format_graphics_check<PathData>(*v);
  format_graphics_check<Anchor>(*v);
  format_graphics_check<Fill>(*v);
  format_graphics_check<Stroke>(*v);
  format_graphics_check<CornerOptions>(*v);
  format_graphics_check<TextFrameOptions>(*v);
  format_graphics_check<PathType>(*v);
  format_graphics_check<Graphic>(*v);
  format_graphics_check<std::optional<Graphic>>(*v);
  format_graphics_check<TextWrap>(*v);
  format_graphics_check<Affine>(*v);
}
