#pragma once
// New Cross-Reference ("insertXref"): a destination, a paragraph of any story or a text anchor, and a
// cross-reference format.
//
// New Cross-Reference (Type > Hyperlinks & Cross-References, with the caret in text) lists the paragraphs
// of every story that hold text, by their first 52 characters and filtered by paragraph style, or the
// document's text anchors, with the document's cross-reference formats; OK inserts the cross-reference at
// the caret, and comes back asking for a destination when none is chosen.
#include "ui/dialogs/table.hpp"

namespace qv::ui::dialogs {

// A paragraph destination of any style, none chosen yet, the document's first format.
void seed_insert_xref(Dialog& dialog);
// The body: "Link To:" (paragraph or text anchor), the paragraph-style filter and paragraph list or
// the text-anchor list, each row a destination id in "target" ("{story}:{paragraph}" or "a:{anchor}"),
// the format drop-down (the document's first format when "format" is empty) and "status".
void insert_xref(CommandContext app, Context& ctx, Dialog& dialog);
// OK: "xref.insert" with {anchor, format} or {story, para, format} from "target" and "format"; the
// dialog stays closed whatever the command answers. Without a destination nothing runs, and the
// dialog comes back with the message in "status" and the error "no destination chosen".
Result confirm_insert_xref(CommandContext app, Dialog& dialog);

}  // namespace qv::ui::dialogs
