// Greedy wrapping at the opportunities compose's line_breaks gives (ICU's line rules). A dialog's texts
// are short and set in one font, so a line takes as much as fits; paragraph-wide breaking is for
// documents.
#include "ui/dialogs/line_wrap.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "base/utf8.hpp"
#include "compose/glyph.hpp"
#include "compose/line_breaks.hpp"

namespace qv::ui::dialogs {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The end of [begin, end) without its trailing blanks.
std::size_t trimmed_end(std::string_view text, std::size_t begin, std::size_t end) {
  while (end > begin && is_blank(text[end - 1])) --end;
  return end;
}

std::size_t past_blanks(std::string_view text, std::size_t at, std::size_t end) {
  while (at < end && is_blank(text[at])) ++at;
  return at;
}

// One paragraph, [begin, end) of the text, with no line feed in it.
void wrap_paragraph(std::string_view text, std::size_t begin, std::size_t end, float width,
                    const TextWidth& width_of, std::vector<LineSpan>& out) {
  const auto range = [&](std::size_t a, std::size_t b) { return text.substr(a, b - a); };
  if (begin == end || !std::isfinite(width) || width >= FLT_MAX) {
    out.push_back({begin, end});
    return;
  }
  const std::vector<std::uint8_t> breaks = shape::line_breaks(range(begin, end));
  const auto opportunity = [&](std::size_t at) { return at == end || breaks[at - begin] != shape::NO_BREAK; };
  const auto emit = [&](std::size_t a, std::size_t b) { out.push_back({a, trimmed_end(text, a, b)}); };

  std::size_t start = begin;   // the line being filled
  std::size_t fitted = begin;  // the last opportunity after start whose text fits on the line
  float fitted_width = 0.0f;   // the width of [start, fitted), its trailing blanks included
  const auto new_line = [&](std::size_t from) {
    start = fitted = past_blanks(text, from, end);
    fitted_width = 0.0f;
  };
  while (start < end) {
    std::size_t next = fitted;
    utf8::next_code_point(text, next);
    while (next < end && !opportunity(next)) utf8::next_code_point(text, next);
    // The run [fitted, next) measured without the blanks it ends in, which hang.
    const std::size_t inked = trimmed_end(text, fitted, next);
    const float run = width_of(range(fitted, inked));
    if (fitted_width + run > width && fitted > start) {
      // The run goes to the next line and is measured again from there.
      emit(start, fitted);
      new_line(fitted);
      continue;
    }
    if (fitted_width + run > width) {
      // A run wider than the whole line is cut where its characters pass the width (each piece at
      // least one character), and its last piece begins the next line. Cut in one pass, so that a
      // word of megabytes costs no more than its length.
      std::size_t piece = start;
      float piece_width = 0.0f;
      for (std::size_t pos = start; pos < inked;) {
        std::size_t after = pos;
        utf8::next_code_point(text, after);
        const float w = width_of(range(pos, after));
        if (piece_width + w > width && pos > piece) {
          emit(piece, pos);
          piece = pos;
          piece_width = 0.0f;
        }
        piece_width += w;
        pos = after;
      }
      start = piece;
      fitted_width = piece_width;
    } else {
      fitted_width += run;
    }
    fitted_width += width_of(range(inked, next));
    fitted = next;
    if (next == end) {
      emit(start, end);
      break;
    }
    if (breaks[next - begin] == shape::MUST_BREAK) {
      emit(start, next);
      new_line(next);
    }
  }
}

}  // namespace

std::vector<LineSpan> wrap_lines(std::string_view text, float width, const TextWidth& width_of) {
  std::vector<LineSpan> out;
  std::size_t begin = 0;
  while (true) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    wrap_paragraph(text, begin, end, width, width_of, out);
    if (end == text.size()) break;
    begin = end + 1;
  }
  return out;
}

}  // namespace qv::ui::dialogs
