#pragma once
// Where a dialog's running text wraps: at the line-break opportunities of the Unicode line-breaking
// rules, so that Japanese and Chinese break between ideographs but never before "？", "」", "。",
// "、" or a small kana nor after "「", and a file name stays whole at its "." where it fits.
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

namespace qv::ui::dialogs {

// One line of a wrapped text: a byte range of it, without the line feed that may end it nor the
// blanks a wrap falls on.
struct LineSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// The width of a range of whole characters of the text, in the same unit as the wrap's width.
using TextWidth = std::function<float(std::string_view)>;

// The lines of `text` at `width` (at least one line; one per line feed more). Each line is as long as
// fits: it ends at the last break opportunity whose text fits (its trailing blanks hang past the
// width), or, where a run between two opportunities is wider than the whole line, as many characters
// of it as fit, and at least one. A width that is not finite, or is FLT_MAX, does not wrap. Linear in
// the text's length.
std::vector<LineSpan> wrap_lines(std::string_view text, float width, const TextWidth& width_of);

}  // namespace qv::ui::dialogs
