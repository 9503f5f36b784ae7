#pragma once
// Running headers and the values of text variables. A running header shows, for the page its variable
// is set on, the first or last paragraph (or character run) of a given style on that page anywhere in
// the document, so composition keeps a document-wide index of where each watched style occurs, built
// once per document state by the composition cache (Cache::running_index). `values` gives the texts
// of all variables for one page while a paragraph is prepared; `place` turns a byte of a composed
// story into a document page and a reading-order position, for this index, the cross-reference index
// and the index command's page numbers.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compose/caret.hpp"
#include "compose/composed.hpp"
#include "doc/story/generated_text.hpp"

namespace qv {
struct Document;
struct Story;
}  // namespace qv

namespace qv::compose::vars {

// Where a byte of text is set, in reading order: its document page, then its height and its left
// edge on the spread in tenths of a point, compared in that order.
struct Place {
  std::uint64_t page = 0;
  std::int64_t y = 0;
  std::int64_t x = 0;

  friend constexpr auto operator<=>(const Place&, const Place&) = default;
};

// The place of `byte` in `composed`: the caret's position offset by the top left of its frame item's
// bounds. None for a byte that is not set (overset text), a frame that is on no spread or on a parent
// spread.
std::optional<Place> place(const Document& document, const ComposedStory& composed, std::uint64_t byte);

// place() for many bytes of one composition, each frame found once.
class Placer {
 public:
  Placer(const Document& document, const ComposedStory& composed);
  std::optional<Place> at(std::uint64_t byte) const;
  // The caret of `byte` in the composition (caret_from from the first frame whose lines reach it).
  std::optional<CaretPos> caret(std::uint64_t byte) const;
  // The furthest end of the lines of the first `frames` frames.
  std::uint64_t reach(std::size_t frames) const;
  // The page of at(byte), the caret's frame found without its place on its line: what an index of
  // the pages anchors fall on reads.
  std::optional<std::uint64_t> page_at(std::uint64_t byte) const;
  // The place of a caret already found in the composition.
  std::optional<Place> at(const CaretPos& caret) const;
  // The same with the top of the caret's line for its height in place of the baseline.
  std::optional<Place> line_top(const CaretPos& caret) const;

 private:
  struct Origin {
    std::uint64_t page = 0;
    double x0 = 0;
    double y0 = 0;
  };
  const ComposedStory& composed_;
  std::vector<std::optional<Origin>> frames_;  // index = frame of the composition
  // Of each frame, the furthest end of its lines and those of the frames before it, made at the first
  // lookup of a byte: a byte's line lies in no frame before the first reaching it, so each lookup
  // reads the lines from there rather than the story's from its start.
  mutable std::vector<std::uint64_t> reach_;
  // The first frame whose lines reach `byte` (the frame count when none does), reach_ made first.
  std::size_t first_reaching(std::uint64_t byte) const;
};

struct RunningIndex {
  // The first and last text of a style on one page, in reading order.
  struct OnPage {
    std::string first;
    std::string last;
    friend bool operator==(const OnPage&, const OnPage&) = default;
  };
  // (style name, character style) → page → its texts there, for every running-header variable's
  // style; a style that occurs nowhere has an empty map.
  std::map<std::pair<std::string, bool>, std::map<std::uint64_t, OnPage>> heads;

  // Composes, with `compose`, every story that uses a watched style (matched by the name stored on a
  // paragraph or run, not through based-on styles) and records where each non-empty cleaned text of
  // the style is set. A story whose own text holds a running-header variable is never a source: it
  // would need this very index. One that holds cross-references is composed without any index, by
  // `plain` (compose_story with every option absent when none is given), since `compose` would ask for
  // the cross-reference index inside this build. Without running-header variables the index is empty
  // and nothing is composed.
  static RunningIndex build(const Document& document, const std::function<ComposedRef(StoryId)>& compose,
                            const std::function<ComposedRef(StoryId)>& plain = {});

  // A story's composition, with how many of its first frames are those of its whole composition (all
  // of them for a whole one).
  using InPart = std::function<std::pair<ComposedRef, std::size_t>(StoryId)>;
  // build's index from compositions that may be set in part (`compose`, for every story build would
  // set with its `compose`): a heading is read only where it starts in a story's exact frames, and
  // `below` becomes the first document page holding a frame of a watched story past those (none when
  // every composition is whole). The texts of every page under it, as value() gives them, are those
  // of the index build makes from whole compositions; pages from it on may read otherwise. None when
  // a heading starting in the exact text is placed past the exact frames.
  static std::optional<RunningIndex> build_in_part(const Document& document, const InPart& compose,
                                                   const std::function<ComposedRef(StoryId)>& plain,
                                                   std::optional<std::uint64_t>& below);

  // The header's text on `page`: that page's first or last occurrence; a page without one carries the
  // last text of the nearest earlier page that has one (whatever `use` says); empty before the first.
  std::string value(std::string_view style, bool character, Use use, std::uint64_t page) const;

  friend bool operator==(const RunningIndex&, const RunningIndex&) = default;
};

// The texts of all the document's text variables, in its order, as shown on `page`: running headers
// from `running` (empty, between the variable's before and after, without a page or an index), every
// other kind Document::variable_value's text (empty when it has none).
std::vector<std::string> values(const Document& document, std::optional<std::uint64_t> page,
                                const RunningIndex* running);

// Whether the story's text holds a marker of a running-header variable of the document.
bool holds_running_header(const Document& document, const Story& story);

}  // namespace qv::compose::vars
