#pragma once
// What the table of contents and the index share: their paragraph styles, the frame made for a new
// one, and the writing of a generated story.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/ids.hpp"
#include "engine/error.hpp"
#include "geom/rect.hpp"

namespace qv {
struct Document;
struct Selection;
struct Story;
}  // namespace qv

namespace qv::longdoc {

// The number of Unicode scalar values of a UTF-8 text (bytes that start no sequence count as one).
std::size_t scalars(std::string_view text);

// A style based on "[Basic Paragraph]", with no next style and no shortcut, setting nothing yet.
styles::ParagraphStyle generated_style(std::string name);
// Appends those of `candidates`, in order, whose name no paragraph style of the document has.
void add_missing_styles(Document& doc, std::vector<styles::ParagraphStyle> candidates);

// A rectangle with finite corners and a positive width and height.
bool usable(const Rect& r);
// "page" as a 1-based page number for a new frame: the page index, 0 for 0 or anything that is not
// a whole number from 0 up.
std::size_t page_index_param(const json::Value& params);
// A text frame for a generated story on document page `page` (its margin box unless `rect` is given,
// in that spread's coordinates), on the first layer; gives (frame, story). "no page {n}" (1-based)
// for `command` when the page does not exist.
EngineResult<std::pair<ItemId, StoryId>> make_frame(Document& doc, std::size_t page, const std::optional<Rect>& rect,
                                                    std::string_view command);

// The text without the story's marker characters (U+E000 to U+E1FF): generated text is plain, and a
// marker from a title or a page prefix would make a footnote, a table or a variable appear in it.
std::string plain_text(std::string_view text);
// Replaces the story's whole text by `text` (in the format its text began with) and gives paragraph i
// the style names[i] with no overrides, keeping its table reference.
void write_paragraphs(Story& story, std::string_view text, const std::vector<std::string>& names);

// A text selection in the story just written anew kept within its text: offsets past its end come
// back to the end, and a caret in a table cell or a footnote of it (which the plain text no longer
// holds) moves to the story's own text. Any other selection is left alone.
void keep_in_text(Selection& selection, const Story& story);

// {"story", "entries"}.
json::Value story_result(StoryId story, std::size_t entries);

}  // namespace qv::longdoc
