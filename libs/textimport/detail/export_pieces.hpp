#pragma once
// What the writers of styled text share: the runs cut at paragraph ends, the table a paragraph's
// marker stands for, and the two rules that leave text out (tracked deletions, hidden conditions).
#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "doc/tables/table.hpp"
#include "textimport/export.hpp"

namespace qv::textimport::detail {

// The current, next and previous page numbers: text written outside a layout shows "#".
constexpr bool is_page_number(char32_t c) { return c == 0xE000 || c == 0xE007 || c == 0xE008; }

// The UTF-8 of the footnote, endnote, cross-reference and table markers.
inline constexpr std::string_view kNoteMark = "\xEE\x80\x8A";
inline constexpr std::string_view kEndnoteMark = "\xEE\x80\x8F";
inline constexpr std::string_view kXrefMark = "\xEE\x80\x8C";
inline constexpr std::string_view kTableMark = "\xEE\x80\x89";

// The runs whose own overrides mark them deleted, as byte ranges in text order.
std::vector<TextRange> deleted_ranges(const Story& story);

// Whether text naming these conditions is hidden: it names at least one, the document defines at
// least one, and every one it names is a document condition that is not visible.
bool hidden_by_conditions(const Document& document, const std::vector<std::string>& names);

// The table paragraph `para`'s U+E009 stands for: the one its format names, when the story holds it.
const Table* paragraph_table(const Story& story, std::size_t para);

// Calls piece(run, start, end) for each non-empty overlap of a run with paragraph `range`, in run
// order. `next` is the first run that may still overlap (start it at 0 and pass the same variable
// for the paragraphs in order): runs are walked once for the whole story.
template <typename F>
void for_each_piece(const std::vector<RunSpan>& runs, std::size_t& next, TextRange range, F&& piece) {
  while (next < runs.size() && runs[next].end <= range.start && runs[next].start < range.start) ++next;
  for (std::size_t i = next; i < runs.size() && runs[i].start < range.end; ++i) {
    const std::size_t start = std::max(runs[i].start, range.start);
    const std::size_t end = std::min(runs[i].end, range.end);
    if (start < end) piece(runs[i], start, end);
  }
}

// Where each marker `mark` (the UTF-8 of one marker character) stands in `text`, in text order: the
// marker at byte b is the k-th of its kind, and so stands for the k-th record of its list, when b is
// entry k. Found in one pass, so a story of many markers is not searched once per marker.
std::vector<std::size_t> mark_positions(std::string_view text, std::string_view mark);

// The shown text of the cross-reference whose marker stands at byte `at`, `xref_marks` being
// mark_positions of the cross-reference marker; null when `shown` holds none for it.
const std::string* xref_shown(const exports::Shown& shown, const std::vector<std::size_t>& xref_marks, std::size_t at);

// The list label of paragraph `para`; null when it has none.
const std::string* label_of(const exports::Shown& shown, std::size_t para);

// Paragraph and run formats resolved as the writers need them. Resolving a format costs far more
// than writing its text, and a story repeats a few formats throughout: the last paragraph format's
// result is kept, and up to 16 run formats resolved on it. Results stay where they are made (a deque
// never moves them), so a caller may keep references to them while the resolver lives.
class Resolver {
 public:
  explicit Resolver(const styles::Styles& styles) : styles_(styles) {}
  // The paragraph format resolved; the runs asked for after it are resolved on it.
  const styles::ResolvedPara& para(const ParaFormat& format);
  const attrs::CharProps& run(const CharFormat& format);

 private:
  const styles::Styles& styles_;
  std::deque<styles::ResolvedPara> paras_;
  std::deque<attrs::CharProps> runs_;
  const ParaFormat* last_para_ = nullptr;
  std::vector<std::pair<const CharFormat*, const attrs::CharProps*>> known_runs_;
};

// Whether text filled with `fill` shows one colour a file can give it: a swatch that resolves to a
// colour and is no gradient, nor a tint of one (whose first stop alone swatch::resolve would give).
bool plain_fill(const Document& document, std::string_view fill);

// The distinct colours (swatch and tint) of written text that a file could not give it: a gradient,
// no fill, a swatch the document lacks. Full default black needs nothing of the file.
class LostColours {
 public:
  void note(const Document& document, const attrs::CharProps& props);
  std::size_t count() const { return lost_.size(); }

 private:
  std::set<std::pair<std::string, float>, std::less<>> lost_;
};

inline std::vector<RunSpan> run_spans(const Story& story) {
  std::vector<RunSpan> out;
  out.reserve(story.chars.size());
  for (const RunSpan& r : story.runs()) out.push_back(r);
  return out;
}

}  // namespace qv::textimport::detail
