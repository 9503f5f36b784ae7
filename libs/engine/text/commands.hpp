#pragma once
// The text commands: caret placement, selection, typing, deleting and formatting of text, and the
// story commands. `specs` is the module's list for the command registry; the handlers and helpers
// other command modules share are declared here.
//
// Commands that only place the caret or change the text selection write the active document's
// selection directly (and raise its selection revision); every change of content runs through
// Session::edit, so one command is one undo step.
//
// Hit testing finds text in frames inside groups at any depth and on parent spreads, in turned and
// vertical frames, on paths, and in the table cells and footnotes a frame shows. A click places the
// caret or extends the selection, starts a drag of selected text, or selects a block of table
// cells.
//
// The units of text are characters by code points, words and runs of white space over extended
// grapheme clusters, sentences, paragraphs and composed lines; each is selected at a point or
// stepped over, and a selection can be given by offsets. The caret moves in visual order: through
// right-to-left lines, vertical frames, the frames of a thread, the stacked rows inside a line, and
// a cell's or a footnote's own text.
//
// Typing puts in typographer's quotes by the language of the text and autocorrects, keeps break
// characters with their line feeds, keeps typed text out of a table's paragraph, is tracked as
// insertion and deletion, and takes the pending typing format at a caret. Deleting takes a break
// character and its line feed together, tracked in a story's own text. Dragged text is moved or
// copied within its text. A story's text is set, or a range of it replaced, tracked as typing is.
//
// Character and paragraph formatting reaches the selected text, cells and text frames; a partial
// paragraph rule changes only the fields it names of each paragraph's own. Bold and italic follow
// style linking run by run, point sizes go in steps, and placeholder text is cut after the last
// period its frames hold. Change case uses the full Unicode mappings: formats stay on their
// characters, line feeds and object markers are never replaced, and the change is tracked in a
// story's own text. Swapping fill and stroke swaps the resolved ones with their tints.
//
// The table also holds OpenType feature lists, figure styles and stylistic sets, the CJK character
// features (warichu's settings kept in range), breaking the link to a style with its look kept as
// local attributes, a story's column direction and vertical stories, and the resolved attributes at
// the selection with a one-line preview. The helpers declared here find the story a command means,
// summarise a story with its overset and composed lines, and step from editing text back to its
// frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "color/swatch.hpp"
#include "doc/attrs/char.hpp"
#include "doc/ids.hpp"
#include "doc/selection.hpp"
#include "doc/story/story.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "engine/text/hit.hpp"

namespace qv::compose {
struct ComposedStory;
}

namespace qv::styles {
struct Styles;
}

namespace qv {
class Session;
struct DocState;
struct TypingFormat;
}

namespace qv::cmd::text {

// The module's 41 records in registry order. Those whose handler is not part of the program yet are
// listed disabled ("not available yet").
std::vector<CommandSpec> specs();

// The story a command means: none without a document; else "story" when it holds a whole number from
// 0 up (whether or not such a story exists); else "frame" likewise, the story of that item when it is
// a text frame and none for any other item (the selection is not consulted then); else the first
// selected item's story when items are selected (none when it is no text frame); else the text
// selection's story.
std::optional<StoryId> story_of(const Session& session, const json::Value& params);

// "text.placeCaret" ({frame, point}) and, with `extend`, "text.extendTo": an unassigned frame becomes
// a text frame ("object.content"), then the point is hit. A press inside the selected text only arms
// a text drag ({story, dragging: true}), as does every extension while a drag is armed; otherwise the
// caret is placed at the hit or the selection extended to it ({story, pos, cell}), or, from one cell
// of a table to another, a block of cells is selected ({story, cells}). Parameter errors are reported
// for "text.placeCaret" in both cases: "missing frame", "not a text frame".
EngineResult<json::Value> place(Session& session, const json::Value& params, bool extend);

// The part of `place` after the hit, for a hit in `frame` already found: arms or keeps a drag, places
// the caret, extends the text selection or selects cells in `doc` (the active document), and gives the
// command's result.
json::Value place_hit(Session& session, DocState& doc, const TextHit& hit, ItemId frame, bool extend);

// ---- Selecting and moving ----

// "text.selectWord" (`unit` "word") and "text.selectAt" ({frame, point, unit}, the unit read from the
// parameters, "word" when absent or not text): the word or run of white space, the composed line, the
// paragraph with its line feed, or the whole text at the character under the point, in the story, cell
// or footnote hit there. Ends a pending text drag and the pending typing format; the result is {story,
// anchor, focus}. Errors name "text.selectAt" in both cases: "missing frame", "missing point", "not a
// text frame", "unknown unit `{}` (word, line, paragraph or story)".
EngineResult<json::Value> select_at(Session& session, const json::Value& params, std::optional<std::string_view> unit);

// "text.selectSentence", "text.selectParagraph" and "text.selectStory" ({frame, point}, the point
// [0, 0] when not given): the range `bounds` gives around the caret offset under the point, in the
// story, cell or footnote hit there (sentence_bounds, para_bounds without the line feed, or
// whole_text); ends a pending text drag and the pending typing format. {story, anchor, focus}.
// Errors name `command`: "missing frame", "not a text frame".
EngineResult<json::Value> select_around(Session& session, const json::Value& params, std::string_view command,
                                        std::pair<std::size_t, std::size_t> (*bounds)(std::string_view text,
                                                                                       std::size_t pos));
// The bounds of "text.selectStory": the whole text, wherever the position.
std::pair<std::size_t, std::size_t> whole_text(std::string_view text, std::size_t pos);

// "text.select" ({story, anchor, focus}): a caret or range by byte offsets into a story's own text
// (not a footnote's or cell's), each moved into the text and back to a character start; the focus
// defaults to the anchor. Null; "no such story" for an id that names no story.
EngineResult<json::Value> select_text(Session& session, const json::Value& params);

// "text.move" ({dir, extend?, word?}): the caret one step left or right in visual order (by words with
// `word`; a range without `extend` collapses to its edge instead), up or down a composed line or
// stacked row at the caret's x, to its line's start or end, or to the text's start or end; in a
// vertical frame the arrows are turned a quarter. The anchor stays with `extend`. {pos}; "no caret",
// "unknown dir `{}`".
EngineResult<json::Value> move_caret(Session& session, const json::Value& params);

// The composition that caret geometry at a text location reads: the story's own without a cell; for
// a footnote, its composed text in the first frame that places it; for a table cell, the composed
// text of the first placed cell of that row and column whose repeated flag is clear, else of the
// first placed one. A cell or footnote placed in no frame (overset) has no composed lines at all: an
// empty composition, so that offsets of its text are never read against the lines of another text.
// The result lives as long as `story`.
const compose::ComposedStory& text_composition(const compose::ComposedStory& story, const std::optional<CellAddr>& cell);

// ---- Story text ----

// "story.setText" ({story, text}): the story's whole text replaced (CR LF and CR read as LF, table
// markers dropped, a line feed put after every break); a text selection in the story is kept inside
// the new text on a character start. Null; "missing story", "no such story {}".
EngineResult<json::Value> set_text(Session& session, const json::Value& params);

// "story.replaceRange" ({story, start, end, text}): the bytes [start, end) of a story's own text
// (both limited to the text and moved back to character starts; an end before the start inserts)
// replaced by the text, which takes the format of the first replaced character, or of the run before
// an empty range. Under tracked changes the range stays marked deleted and the text goes in after it
// marked inserted. The text is read as "story.setText" reads it. {length}: the text's new length.
EngineResult<json::Value> replace_range(Session& session, const json::Value& params);

// "story.setDirection" ({story?, frame?, direction}): the column progression of the story `story_of`
// finds, "leftToRight" or "rightToLeft", set in one edit; the story's revision goes up even when
// the direction stays, so it is composed again. Null; "no story", "missing direction", the JSON
// reader's message for another value, "no such story {}".
EngineResult<json::Value> set_direction(Session& session, const json::Value& params);

// "type.storyDirection" ({vertical}): the stories of the text selection, the cell selection and the
// selected text frames, each once, made vertical or horizontal in every frame of their threads
// (set_story_direction). {stories: how many were addressed}, whether or not they changed; no edit
// when none changes. "missing vertical" unless `vertical` is a JSON boolean.
EngineResult<json::Value> story_direction(Session& session, const json::Value& params);

// "story.get": the story summary of Document::story_summary with "overset" (null when the text fits)
// and "lines" (composed lines over all frames) from the shared composition. "no story" when
// `story_of` finds none.
EngineResult<json::Value> story_get(Session& session, const json::Value& params);

// "text.exitToFrame": a text selection becomes the selection of its frame; the cell selection goes.
EngineResult<json::Value> exit_to_frame(Session& session, const json::Value& params);

// ---- The pending typing format ----
//
// A character format chosen at a bare caret in a story that holds text waits in the session
// (Session::typing_format) for the text typed there next: format_chars makes and extends it,
// "text.insert" applies it and then drops it, and placing the caret drops it.

// The pending typing format when it applies to the active document's text selection: it belongs to
// that document, names the same story and the same cell or footnote (or neither), and its range
// equals the selected one with the ends in either order; the frame plays no part. Null otherwise,
// also without a document, a text selection or a pending format.
const TypingFormat* typing_format(const Session& session);

// Lays `format` over `attrs`: every attribute it sets replaces the one there, then every name it
// clears is removed (a name that is no attribute is ignored), so clearing wins over setting.
void apply_typing_format(attrs::CharAttrs& attrs, const TypingFormat& format);

// After the colour written `old_ref` became the named swatch `new_name`: a pending typing format of
// the active document whose fill, stroke, underline colour or strikethrough colour is exactly
// `old_ref` names `new_name` there instead. Nothing else changes.
void rename_typing_swatch(Session& session, std::string_view old_ref, std::string_view new_name);

// ---- Format targets and character formatting ----

// One range of story text a formatting command acts on: the story's own text, or with `cell` the
// text of that table cell or (table key CellAddr::kFootnote) of that footnote. start <= end.
struct FormatTarget {
  std::optional<CellAddr> cell;
  StoryId story;
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend bool operator==(const FormatTarget&, const FormatTarget&) = default;
};

// What the formatting commands act on, from the active document's selection, the first case that
// applies deciding: a cell selection of an existing table gives the whole text of each owner cell of
// the range (a merged cell once, at its owner); else, without a text selection, each selected text
// frame gives its story's whole text (a story once, however many of its frames are selected); else
// the text selection's range. Empty without a document.
std::vector<FormatTarget> format_targets(const Session& session);

// The character format at `at` (a format target or a range of the same form): the run holding the
// first character of a range, or for a caret the run before it (the first run at the text's start;
// the last run when none holds it; the default format in a text without runs), with the pending
// typing format laid over it when `at` is exactly the range that format applies to. A run format,
// not a resolved one. "no active document"; "no such story {}" when the text is missing.
EngineResult<CharFormat> effective_char_format(const Session& session, const FormatTarget& at);

// The character formatting routine behind "type.char" and every command that sets character
// attributes: `attributes` (only an object carries any) are set key by key in ascending order, a
// null value clearing the attribute. At a lone caret in text that is not empty the change is added
// to the pending typing format and the document stays as it is; otherwise every target is changed
// in one edit (an empty text's single run takes the change). Errors name "type.char" whichever
// command called: the attribute layer's message, the fill check's. The result is null.
EngineResult<json::Value> format_chars(Session& session, const json::Value& attributes);

// The fill check of character attributes: a fill must be the name of one of `swatches`, byte for
// byte; else invalid parameters for `command` ("unknown character fill ..."). Other colours are not
// checked.
EngineResult<void> validate_char_fill(std::span<const Swatch> swatches, const attrs::CharAttrs& attrs,
                                      std::string_view command);

// The change of format_chars on [start, end) of one text (moved back to character starts): `attrs`
// laid over every run inside, then each of `cleared` removed; equal runs merge and the story's
// revision goes up, unless the range is empty.
void apply_char_attrs(Story& story, std::size_t start, std::size_t end, const attrs::CharAttrs& attrs,
                      std::span<const std::string> cleared);

// ---- Paragraph formatting ----

// The paragraphs [first, last] (indexes of text.paras; last may lie past them in a text whose
// paragraphs are out of step) that a range of the text touches: from the one holding `start` to the
// one holding the larger of `start` and `end`, each offset limited to the text and moved back to a
// character start. A caret thus touches its own paragraph, and a range ending just after a line feed
// also the paragraph that begins there.
std::pair<std::size_t, std::size_t> paragraphs_touched(const Story& text, std::uint64_t start, std::uint64_t end);

// The paragraph formatting routine behind "type.para", "type.align" and the alignment shortcuts:
// `attributes` (only an object carries any) are all read first, key by key in ascending order over
// the default values, so a bad one changes nothing; then in one edit every paragraph each format
// target touches takes them over its local attributes, a null value removing the local one, and a
// rule given as an object ({"ruleAbove": {"weight": 3}}) changing only the fields it names of the
// rule the paragraph shows now. Only paragraph attributes change. Errors name "type.para" whichever
// command called; no edit when no target's text exists. The result is null.
EngineResult<json::Value> format_paras(Session& session, const json::Value& attributes);

// Calls `change` on the format of every piece of [start, end) of `story` (moved back to character
// starts) that lies inside one run and one paragraph, with the paragraph's index, in text order, in
// one pass over the runs; the line feeds that end paragraphs are no piece and keep their formats.
// Runs are split only where pieces end, then normalized. Gives whether there was a piece; the
// story's revision goes up then.
bool format_pieces(Story& story, std::size_t start, std::size_t end,
                   const std::function<void(std::size_t para, CharFormat&)>& change);

// The base character values of a text's paragraphs, for a walk that meets them in order (as
// format_pieces does): each paragraph is resolved once, when the walk first reaches it. A paragraph
// past the text's formats has none.
class ParagraphBase {
 public:
  ParagraphBase(const styles::Styles& styles, const Story& text) : styles_(styles), text_(text) {}
  const attrs::CharProps* at(std::size_t para);

 private:
  const styles::Styles& styles_;
  const Story& text_;
  std::optional<std::size_t> para_;
  attrs::CharProps base_;
};

// ---- Bold and italic, point sizes, placeholder text ----

// "type.bold" and "type.italic" ({on?}): each run switched to the style of its own family with the
// trait asked for (bold keeps italic, italic keeps the weight), found by the font database's style
// linking; the state asked for is `on`, else the toggle of the state at the selection's start (bold
// below weight 650). Over a range {changed, on} ("nothing to change" when no run changes); at a caret
// the style goes into the pending typing format (in an empty story into its run), {fontStyle, on},
// and "{family} has no style for that" when the family has none. Errors name `command`.
enum class LinkTrait : std::uint8_t { bold, italic };
EngineResult<json::Value> link_style(Session& session, const json::Value& params, LinkTrait trait,
                                     std::string_view command);

// "type.sizeUp" and "type.sizeDown": the size at the selection's start plus `step`, within 0.1 to
// 1296 points (12 when the query gives none), set on every selected character through
// format_chars, at a caret into the pending typing format.
EngineResult<json::Value> step_size(Session& session, double step);

// The filler of "type.fillWithPlaceholder": eight sentences, used in turn.
extern const std::array<std::string_view, 8> kPlaceholderSentences;

// "type.fillWithPlaceholder" ({frame?}): the story of the frame (made a text frame first when it is
// not one) set to as many placeholder sentences as its frames hold, cut after the last period that
// fits (at the overset byte when none does), in one edit. Null; "select a text frame".
EngineResult<json::Value> fill_placeholder(Session& session, const json::Value& params);

// ---- Change case, fill and stroke ----

enum class TextCase : std::uint8_t { upper, lower, title, sentence };
// "upper", "lower", "title" or "sentence", byte for byte.
std::optional<TextCase> text_case_named(std::string_view name);

// The replacement of every character of `text` in case `c`, in order, with the full Unicode
// mappings (a character may become several): title case capitalises a character after one that is
// neither alphanumeric nor an apostrophe (U+0027, U+2019), sentence case the first alphanumeric
// character after the start, ".", "!", "?", a line feed or U+2028; everything else lower case.
std::vector<std::string> case_map(std::string_view text, TextCase c);

// "type.changeCase" ({case}, "upper" by default): the targets' text in that case, each character
// keeping its run's format; line feeds and object markers are never replaced. Under tracked changes
// in a story's own text each changed stretch stays marked deleted with its new text after it marked
// inserted. A selected range grows or shrinks with its text. Null; "unknown case `{}`".
EngineResult<json::Value> change_case(Session& session, const json::Value& params);

// "type.swapFillStroke": every piece of the targets takes its resolved stroke and stroke tint as fill
// and its fill and fill tint as stroke, as local attributes; at a caret in text the swap goes into
// the pending typing format. Every piece is checked before anything changes: "missing paragraph",
// and the fill check for the swatch that becomes the fill. Null.
EngineResult<json::Value> swap_fill_stroke(Session& session);

// ---- OpenType and CJK features, style links ----

// "type.openType" ({feature?, on?, figures?, stylisticSets?}): the feature list at the selection's
// start with one feature switched (toggled without `on`), the figure style and the stylistic sets
// replaced, written whole to every target through format_chars. {features, figures}; "bad feature
// tag `{}`" (1 to 4 ASCII letters or digits), "unknown figure style `{}`", checked in that order
// before anything is written.
EngineResult<json::Value> open_type(Session& session, const json::Value& params);

// "type.tateChuYoko", "type.kenten" ({on?}) and "type.ruby" ({text}): the attribute through
// format_chars; without `on` the opposite of what the run at the first target's start sets itself.
EngineResult<json::Value> tate_chu_yoko(Session& session, const json::Value& params);
EngineResult<json::Value> kenten(Session& session, const json::Value& params);
EngineResult<json::Value> ruby(Session& session, const json::Value& params);

// "type.warichu" ({on?, lines?, size?, lineSpacing?, align?, charsBeforeBreak?, charsAfterBreak?}):
// on when asked, or when any setting is given, else toggled; turned on, the settings of the right
// type go along within their ranges (lines 2 to 16, size 1 to 1000 %, spacing ±10000, break counts at
// most 100). Errors are format_chars's, for "type.char".
EngineResult<json::Value> warichu(Session& session, const json::Value& params);

// "style.breakLink" ({kind: paragraph|character}, paragraph by default): the targets' paragraphs in
// "[No Paragraph Style]" holding what their style gave as local attributes (defaults left out), or
// their runs in "[None]" holding what their character style and own attributes give over the
// paragraph. Null; "unknown kind `{}`".
EngineResult<json::Value> break_link(Session& session, const json::Value& params);

// ---- Typing ----

// The quotation marks of a language name: opening double, closing double, opening single, closing
// single, by the language's tag (attrs::language_tag); the English set for a name without a tag and
// for languages with no set of their own.
std::array<char32_t, 4> quote_marks(std::string_view language);

// What a lone Tab typed in a table cell does instead of typing it: moves the caret to the next cell.
// An empty function types the Tab as text.
using StepCell = std::function<EngineResult<json::Value>(Session&)>;

// "text.insert" ({text, raw?}): replaces the selected text, or inserts at the caret, in one edit:
// typographer's quotes of the language at the insertion point (unless `raw`), autocorrect of the word
// a space or punctuation ends, break characters kept with their line feeds, typed text kept out of a
// table's paragraph, tracked insertion when the document tracks changes (not in cells and
// footnotes), and the pending typing format; the caret lands after the text ({pos}). A success drops
// the pending typing format, a failure changes nothing. A lone Tab in a table cell goes to
// `step_cell` when it is given.
EngineResult<json::Value> insert(Session& session, const json::Value& params, const StepCell& step_cell = {});

// ---- Deleting ----

// The deletion of "edit.clear" and a text "edit.cut", one edit: the selected range [min, max) of the
// text the selection lies in is removed, or with `track` in a story's own text (not a footnote or
// cell) marked as a deleted change; then both ends of the text selection stand at the start of the
// range. A text that does not exist is left alone and the caret still collapses. Null; "no active
// document", and without a text selection "no text" for "text.delete", whoever called.
EngineResult<json::Value> delete_selection(Session& session, bool track);

// "text.delete" ({forward?, word?}): a selected range, or at a caret the character (a code point) or
// with `word` the word before it, or after it with `forward`, together with the break or line feed
// that pairs with it, deleted in one edit; in a story's own text under tracked changes marked deleted
// instead (the caret after it going forward). The caret ends at the deletion. Null; "no text", "no
// such story {}".
EngineResult<json::Value> delete_text(Session& session, const json::Value& params);

// The range [start, end) grown to keep a paragraph-ending break and the line feed after it together:
// a range of exactly one character that is a break followed by a line feed takes the line feed too,
// and one that is a line feed after a break takes the break. Any other range comes back unchanged.
std::pair<std::size_t, std::size_t> with_break_pair(std::string_view text, std::size_t start, std::size_t end);

// ---- Dragging ----

// "text.release" ({frame, point, moved?, copy?}): the end of a press in text. Without a pending text
// drag, null and nothing else. A press that did not move places the caret at the point as
// "text.placeCaret" does (the selection given back when that fails); one that moved takes the
// selected text to the place under the point in the same text, moving it or with `copy` copying it,
// as one edit, and selects it there: {moved: its length in bytes, at: where it now starts}; a move
// to right after its own end leaves the text as it is and answers the same. Null for a drag that
// does nothing (no selection, no place under the point, another text, onto itself). "missing frame".
EngineResult<json::Value> release(Session& session, const json::Value& params);

// ---- Selection attributes ----

// "type.selectionAttrs": at the start of the first format target, the resolved character and
// paragraph attributes ("char", "para"), the style names ("characterStyle", "paragraphStyle"), the
// counts of local overrides ("charOverrides", "paraOverrides"), the story ("story") and a one-line
// preview of the target's text ("selectedText"); null without targets.
EngineResult<json::Value> selection_attrs(const Session& session);

// A one-line preview of text[start, end): empty unless the range lies inside the text on character
// boundaries; control characters, line and paragraph separators and the anchored-object marker
// shown as spaces; leading white space skipped, then at most 60 characters kept, then white space
// trimmed from both ends.
std::string selected_text_preview(std::string_view text, std::uint64_t start, std::uint64_t end);

}  // namespace qv::cmd::text
