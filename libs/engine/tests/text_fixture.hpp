#pragma once
// A document of text frames for the text command tests, composed with a font database without font
// data, whose every glyph is half an em wide: 12 pt text sets 6 pt per character, 9.6 pt above the
// baseline and 2.4 pt below, so offsets and points convert by hand.
//
// Document spread 0 (one page of 600 × 800) holds
//   10  text frame (100, 100)–(400, 300), story 1 "Hello world"
//   20  group moved by (50, 400), holding group 21 moved by (10, 10), holding text frame 22
//       (5, 5)–(205, 105), story 2 "Nested text"
//   30  text frame (0, 0)–(200, 60) turned a quarter clockwise about the origin and moved to (300, 500),
//       story 3 "Rotated"
//   40  graphic frame (420, 100)–(500, 200)
//   41  rectangle without content (420, 250)–(500, 350)
//   50  text frame (450, 400)–(550, 700), story 5 "Vertical" set in vertical writing
// and parent spread 0 (one page) holds text frame 60 (100, 100)–(400, 300), story 6 "Parent text".
// The id counter stands at 1000.
#include <memory>
#include <span>
#include <vector>

#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/session.hpp"

namespace qv::test {

Document text_document();

// The text module's commands and a stand-in for "object.content" (label "Content", recorded and
// undoable), which gives each item of its "ids" without content a new empty story, leaves other items
// as they are and fails with "no such item" for an id the document lacks.
std::span<const CommandSpec> text_registry();

// A session over text_registry() holding text_document(), active, with a composition cache of the
// half-em font database.
std::unique_ptr<Session> text_session();

}  // namespace qv::test
