#pragma once
// The text command tests' session: the text commands over the document of text_document.hpp,
// composed with a font database without font data, whose every glyph is half an em wide: 12 pt text
// sets 6 pt per character, 9.6 pt above the baseline and 2.4 pt below, so offsets and points convert
// by hand.
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"
#include "text_document.hpp"

namespace qv::test {

// The text module's commands and "object.content", which caret placement runs on an empty frame.
std::span<const CommandSpec> text_registry();

// A session over text_registry() holding text_document(), active, with a composition cache of the
// half-em font database.
std::unique_ptr<Session> text_session();

// Undo (or redo) as the history records a step: the step's document and selection come back, and
// the ones replaced go on the other list. Nothing happens when that list is empty.
void text_undo_step(DocState& d, bool redo);

// The UTF-8 of a text of code points.
std::string u8(std::u32string_view text);

// Changes the active document in place, outside any command (a test's own setup).
void change_document(Session& s, const std::function<void(Document&)>& change);

// Frame 22 leaves story 2 and follows frame 10 in story 1's thread, so two frames show one story.
void thread_22_after_10(Document& doc);

// Seeded random steps over story 1 of the active document, which holds table 7 (a cell at (1, 0))
// and footnote `note`: each step is undo, redo, or one of `commands` (name, parameters) run on a
// random selection (a range of the story, the cell or the footnote, or frame 10 selected). After each
// the document check passes, a refusal changes nothing and an undo step holds the document from
// before; at the end undoing everything gives back the start. Failures name the seed and step.
void random_text_commands(Session& s, std::uint64_t note, std::span<const std::pair<const char*, const char*>> commands,
                          std::uint32_t seed, int steps);

// The code points to which a property file of the Unicode data (unicode-data's folder) gives the
// property or value `property` in its second field, indexed by code point.
std::vector<bool> unicode_property(const char* file, std::string_view property);

}  // namespace qv::test
