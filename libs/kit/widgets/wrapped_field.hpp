#pragma once
// A multi-line text field whose paragraphs wrap at its width: caret, selection, word moves, undo,
// the clipboard and rows moved through with Up, Down, Home, End and the page keys, for texts of any
// length. The caller holds the text; the field hands back each change as the one byte range it
// replaced, never the whole text.
//
// The text is cut into blocks: a paragraph (up to and with its line feed), or a piece of at most
// kBlockChars characters of a longer one, ended after a space where one is near. Each block is laid
// out on its own (a galley wrapped at the field's width), only when it is on screen or within the
// frame's budget; until then its height is estimated from its length. Rows never cross a block, so a
// paragraph longer than a block breaks a row where a block ends: after a space, or inside a word of
// more than a block. Everything a frame does beyond the blocks it shows (finding the block under a
// click, a caret or the view, after an edit) is a search of running sums over the blocks, so a frame
// costs the rows on screen, however long the text; an edit lays out again only the blocks it touched.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/fonts.hpp"
#include "kit/types.hpp"

namespace qv::ui {
class Context;

struct WrappedFieldOptions {
  FontId font;
  Color32 color = Color32::from_gray(230);
  bool read_only = false;
  // The field is never shorter than this many rows.
  int min_rows = 1;
  // Takes the keyboard in this frame unless a button is held (a press of the window's title bar, its
  // scroll bar or another item keeps it until the release): a window that opens, or comes to the
  // front, on this field asks it for as long as the field is not active, so that keys typed right
  // after reach the text.
  bool take_keyboard = false;
  // Ctrl+Y redoes, as Shift+Ctrl+Z does (Shift+Cmd+Z on macOS); false where the key is a command's
  // of the window around the field.
  bool ctrl_y_redoes = true;
};

// Bytes [start, end) of the text given became `text`.
struct FieldEdit {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string text;
  friend bool operator==(const FieldEdit&, const FieldEdit&) = default;
};

// The first row of a paragraph the field showed: its paragraph number (counted in line feeds from the
// text's start) and its baseline on screen.
struct ParagraphRow {
  std::size_t paragraph = 0;
  float baseline = 0.0f;
};

struct WrappedFieldResult {
  std::optional<FieldEdit> edit;
  // The paragraphs whose first row lies in the window's clip rectangle or near it, in order.
  std::vector<ParagraphRow> paragraphs;
  Rect rect;  // the field on screen
  bool active = false;
};

// Blocks longer than this are cut (see above).
inline constexpr std::size_t kBlockChars = 2048;

// The field at the layout cursor, `width` wide (all the room left when not positive), showing `text`
// (UTF-8 without NUL or characters above U+FFFF) named by `version`. The caller gives the same version
// for as long as the text is the one the field shows, its own edits applied once the caller has made
// them, and another one whenever it is not (an edit refused, or made elsewhere): the field then lays
// out anew and, if active, lets go, so an edit never applies to a text that is gone. Nothing of the
// text beyond the blocks an edit touches is read again while the version stays, so a keystroke costs
// its paragraph, not the text.
WrappedFieldResult wrapped_field(Context& ctx, std::string_view id, std::string_view text, std::uint64_t version,
                                 float width, const WrappedFieldOptions& options);

}  // namespace qv::ui
