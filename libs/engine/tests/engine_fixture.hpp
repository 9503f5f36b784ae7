#pragma once
// Small documents and a small command registry for the session and execution tests.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/document.hpp"
#include "engine/session.hpp"

namespace qv::test {

// A document of `pages` single pages, one spread each, and one layer; item i (ids 100 + i) is a
// rectangle on page i.
Document pages_document(std::size_t pages, bool with_items = true);

// A graphic frame over `rect` on layer 1 showing all of asset `asset`: its graphic of `size` scaled to
// fill the frame, the frame placed by `xf`.
Item graphic_frame(std::uint64_t id, std::uint64_t asset, Rect rect, Graphic::Size size, Affine xf = {});


// A whole file, or none when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The JSON value of a text; fails the test when it does not parse.
json::Value js(std::string_view text);

// The number 1 inside `depth` arrays, built in memory: the parser refuses text nested so deep.
json::Value deep_array(int depth);

// Commands for the tests:
//   test.noop         always; neither recorded nor undoable; returns null
//   test.edit         has_doc; recorded, undoable; appends params "text" (or "x") to the title
//   test.print        has_doc; recorded only; changes nothing
//   test.select       has_doc; recorded only; selects params "ids" through an edit
//   test.byIds        has_selection, "{ids?}"; recorded, undoable; names the document after the ids
//   test.nothing      refuses "nothing selected" always, "{ids?}"; recorded, undoable; edits
//   test.fail         has_doc; recorded, undoable; fails with a document error
//   test.editThenFail has_doc; recorded, undoable; edits, then fails
//   test.editThenThrow has_doc; recorded, undoable; edits and selects, then faults (checked access)
//   test.throwInt     always; throws an int
//   test.open         always; recorded; adds a new document, then faults
//   test.nest         always; recorded; params "undoable" decides the flag of its variant
//                     test.nestUndoable; runs params "run" (a list of [name, params]) in order and
//                     fails with the first error
//   test.deep         always; recorded, undoable; runs itself again while params "n" > 0
//   transform.move    has_selection, "{ids?, dx, dy}"; recorded, undoable; edits
//   data.preview      has_doc; neither; shows a data-merge preview (keeps the document)
//   test.cut          has_doc; recorded, undoable; cuts the primary story to params "keep" bytes
//   test.oom          always; throws std::bad_alloc
std::span<const CommandSpec> test_registry();

}  // namespace qv::test
