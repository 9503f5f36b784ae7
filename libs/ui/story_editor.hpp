#pragma once
// The Story Editor: a floating window showing one story of the active document as plain text beside
// its paragraph style names, with its word count in the title and the characters that do not fit its
// frames below. Each change of the text field becomes one "story.replaceRange" of the one byte range
// that changed, so the engine keeps the formatting on either side.
//
// The window holds no copy of the story between frames: it shows the story as the engine holds it at
// the start of each frame, and keeps only what it derived from it (word count, name column, the
// overset's count) for as long as the document snapshot it came from is the one shown. After its own
// edit it carries those over by what the edit changed, once the story's text log shows the edit was
// all that changed, so a keystroke in a long story costs what it touched. The editor's story id is DesignApp::story_editor; "app.storyEditor" opens
// and closes it.
//
// The Story Editor (Cmd+Y, "Edit in Story Editor") shows the story of the text selection or the selected
// frame as plain text beside its paragraph style names, with its word count in the title and the
// characters that do not fit its frames below; each change becomes one range replacement of the story, so
// formatting on either side stays.
//
// Its field wraps each paragraph at the window's width. A story holding characters above U+FFFF is shown
// read-only (the toolkit's 16-bit text input would lose them).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "ui/menus/routing.hpp"

namespace qv {
struct Story;
}

namespace qv::ui {
class Context;
class DesignApp;
struct Widgets;
}  // namespace qv::ui

namespace qv::ui::story_editor {

// The one replacement that turns `before` into `after`: bytes [start, end) of `before` become
// `text`. The common prefix is taken first and the suffix may not overlap it; both end on character
// boundaries of both texts, so a changed character is replaced whole.
struct Edit {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string text;
  friend bool operator==(const Edit&, const Edit&) = default;
};
Edit diff(std::string_view before, std::string_view after);
// `text` with the edit applied (start and end limited to the text).
std::string applied(std::string_view text, const Edit& edit);

// The number of non-empty pieces of the text split at Unicode white space (the White_Space property).
std::uint64_t word_count(std::string_view text);
// The window's title in LANGUAGE, "Story Editor — {words} words" with the word count filled in.
std::string title(std::string_view text, std::string_view language);
// Characters (scalar values) from byte `offset` (limited to the text) to the end.
std::uint64_t chars_from(std::string_view text, std::uint64_t offset);
// The text size of the field: "storyEditorSize" limited to 8 to 36 points (14 when not a number).
float text_size(float setting);
// Whether the toolkit's field, which holds 16-bit characters up to the first NUL, can edit the text
// without loss: no character above U+FFFF, no NUL and no byte sequence that is not UTF-8.
bool editable(std::string_view text);
// The name column: for each paragraph its style name (the three bracketed defaults translated into
// `language`). The window draws each name on the baseline of its paragraph's first row in the field.
std::vector<std::string> name_column(const Story& story, std::string_view language);

// Draws the editor while it is open (closing it when its story is gone) and sends the frame's edit.
void show(DesignApp& app, Context& ctx);
void install(Widgets& widgets);

// "app.storyEditor" {story?}: the story given, else that of the text selection, else that of the first
// selected text frame; the editor shows it, or closes when it already does. Null; "select a text
// frame or place the cursor in text" without a story (a person's activation shows it as the status).
menus::UiResult toggle(DesignApp& app, const json::Value& params);
// Why "app.storyEditor" has no story to open from the selection: none with text or a text frame
// selected.
std::optional<std::string> unavailable(const DesignApp& app);

}  // namespace qv::ui::story_editor
