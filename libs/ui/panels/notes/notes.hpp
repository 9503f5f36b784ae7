#pragma once
// The Notes panel: the active document's editorial notes in story order, each in a frame with its
// author, its text and the buttons "Go To" (selects the note's mark), "Convert to Text" and "Delete",
// under a text field and "New Note at Cursor", which adds a note at the text caret. The list comes
// from "note.list", read again only when the document changes; every change goes through
// DesignApp::run ("note.new", "note.convertToText", "note.delete", "text.select"). Between frames it
// keeps only the new note's text, in the toolkit's temporary memory. Interface thread only.
//
// The Notes panel lists the document's editorial notes in story order, each with its author, its text and
// Go To (which selects its mark), Convert to Text and Delete, under a field whose text, without white
// space at its ends, New Note at Cursor adds as a note at the text caret.
#include "ui/command_context.hpp"

namespace qv::ui {
class Context;
}  // namespace qv::ui

namespace qv::ui::panels::notes {

void show(CommandContext app, Context& ui);

}  // namespace qv::ui::panels::notes
