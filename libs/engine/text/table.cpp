// The text module's list of commands, in the order the registry keeps them. A row without a handler
// is listed disabled ("not available yet"), so the order stands; its check waits for the handler.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine/table/commands.hpp"
#include "engine/text/commands.hpp"
#include "engine/text/units.hpp"

namespace qv::cmd::text {
namespace {

// Binds the command ids of the text module to the functions that do the work. The small adapters
// at the top give those functions the one handler shape, (Session&, const json::Value&), by fixing
// an argument, unwrapping the parameters or building an attribute object. rows() then sets each id
// beside its check, flags, help text and handler, and specs() turns the rows, in that order, into
// what the registry takes. The adapters keep no state: what they change, they change through the
// Session they are handed.
EngineResult<json::Value> place_caret(Session& s, const json::Value& params) { return place(s, params, false); }
EngineResult<json::Value> extend_to(Session& s, const json::Value& params) { return place(s, params, true); }
// A lone Tab typed in a table cell steps to the next cell.
EngineResult<json::Value> type_text(Session& s, const json::Value& params) {
  // The cell step goes in as a callback, so insert decides when it runs and the table module's
  // code is named only here. The lambda takes the session as its argument and captures nothing, so
  // it holds no reference that could outlive the call.
  return insert(s, params, [](Session& session) { return cmd::table::step_cell(session, true); });
}
// The unit is fixed here, so a `unit` in the parameters is not part of this command's help;
// select_unit uses the same function.
EngineResult<json::Value> select_word(Session& s, const json::Value& params) { return select_at(s, params, "word"); }
// std::nullopt fixes no unit and leaves the choice to the `unit` that the text.selectAt row
// describes.
EngineResult<json::Value> select_unit(Session& s, const json::Value& params) { return select_at(s, params, std::nullopt); }

// {"attrs": {...}} or the attributes themselves.
EngineResult<json::Value> type_char(Session& s, const json::Value& params) {
  // if_object comes first because the parameters may be any JSON type, and find is for objects.
  // With "attrs" present its siblings are dropped: {"attrs": {"size": 12}, "tracking": 5} passes
  // on {"size": 12} alone, while {"size": 12} is passed on as it stands.
  const json::Value* attrs = params.if_object() ? params.find("attrs") : nullptr;
  return format_chars(s, attrs ? *attrs : params);
}

// Sends true whatever the selection has now and ignores its parameters, unlike bold and italic,
// which pass theirs on for an optional `on`. An explicit false can reach format_chars through
// type_char, as {"underline": false}.
EngineResult<json::Value> underline(Session& s, const json::Value&) {
  json::Object o;
  o.insert_or_assign("underline", json::Value(true));
  return format_chars(s, json::Value(std::move(o)));
}

EngineResult<json::Value> all_caps(Session& s, const json::Value&) {
  json::Object o;
  o.insert_or_assign("capitalization", json::Value("allCaps"));
  return format_chars(s, json::Value(std::move(o)));
}

// select_around gets the command's id and the function that turns a text and an offset into a
// span. In "One. Two." offset 4, the space, gives [0, 5), since white space after the full stop
// belongs to the sentence before it; offset 5 gives [5, 9).
EngineResult<json::Value> select_sentence(Session& s, const json::Value& params) {
  // The id repeats the one in rows(), so a renamed command has to change in both places.
  return select_around(s, params, "text.selectSentence", sentence_bounds);
}
// para_bounds stops before the line feed, which is why this command leaves the paragraph return
// out, while text.selectAt with unit "paragraph" is listed as taking it in. In "ab\ncd" offset 4
// gives [3, 5), and offset 2, the line feed itself, gives [0, 2).
EngineResult<json::Value> select_paragraph(Session& s, const json::Value& params) {
  return select_around(s, params, "text.selectParagraph", para_bounds);
}
EngineResult<json::Value> select_story(Session& s, const json::Value& params) {
  return select_around(s, params, "text.selectStory", whole_text);
}

// {"attrs": {...}} or the attributes themselves.
EngineResult<json::Value> type_para(Session& s, const json::Value& params) {
  // The same unwrapping as in type_char, but the result goes to format_paras: {"attrs": {"align":
  // "center"}} and {"align": "center"} ask for the same thing.
  const json::Value* attrs = params.if_object() ? params.find("attrs") : nullptr;
  return format_paras(s, attrs ? *attrs : params);
}

// The shared end of type_align and the four fixed alignments: it wraps the value as {"align":
// value}, so all five reach format_paras just as a type.para call with that one attribute would.
// The value is taken by copy so that it can be moved into the object.
EngineResult<json::Value> align_to(Session& s, json::Value align) {
  json::Object o;
  o.insert_or_assign("align", std::move(align));
  return format_paras(s, json::Value(std::move(o)));
}

// The argument's "align", whatever its JSON type (format_paras judges it), else "left".
EngineResult<json::Value> type_align(Session& s, const json::Value& params) {
  // Parameters that are no object count as having no "align", so they too end up as "left" and not
  // as an error from this function.
  const json::Value* align = params.if_object() ? params.find("align") : nullptr;
  // The conditional makes a copy of the found value, because params is const and align_to moves
  // from its argument.
  return align_to(s, align ? *align : json::Value("left"));
}
EngineResult<json::Value> align_left(Session& s, const json::Value&) { return align_to(s, json::Value("left")); }
EngineResult<json::Value> align_center(Session& s, const json::Value&) { return align_to(s, json::Value("center")); }
EngineResult<json::Value> align_right(Session& s, const json::Value&) { return align_to(s, json::Value("right")); }
// The value is "leftJustified", as the type.align help spells it, and not the command's own name;
// other values go through type.align.
EngineResult<json::Value> justify(Session& s, const json::Value&) { return align_to(s, json::Value("leftJustified")); }

EngineResult<json::Value> attrs_query(Session& s, const json::Value&) { return selection_attrs(s); }
// The parameters go on whole, since `on` may be left out and link_style has to tell that from
// false. The trait picks the style and the id names the command, so the two must be kept in step.
EngineResult<json::Value> bold(Session& s, const json::Value& p) { return link_style(s, p, LinkTrait::bold, "type.bold"); }
EngineResult<json::Value> italic(Session& s, const json::Value& p) {
  return link_style(s, p, LinkTrait::italic, "type.italic");
}
// The step is signed, and size_down passes the same amount negated; change both together or the
// two shortcuts stop mirroring each other.
EngineResult<json::Value> size_up(Session& s, const json::Value&) { return step_size(s, 2); }
EngineResult<json::Value> size_down(Session& s, const json::Value&) { return step_size(s, -2); }
EngineResult<json::Value> swap_colours(Session& s, const json::Value&) { return swap_fill_stroke(s); }

// Builds the list afresh on each call, which lets specs() move the strings out of it. Columns are
// matched by position: id, title, shortcut, a braced list that is empty on most rows, check, two
// flags, help text, handler. The two flags are neighbouring bools, so swapping them still
// compiles.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  using checks::has_text;
  using checks::has_text_or_frames;
  // Fills the shortcut column of rows without a key; being a nullopt_t, it converts to the
  // column's own optional type.
  const std::nullopt_t none = std::nullopt;
  // The braces build the vector from an initializer list, whose elements are copied, so CommandRow
  // has to stay copyable. Both flags are false only on story.get and type.selectionAttrs, whose
  // help describes nothing but a result.
  return {
      {"text.placeCaret", "Place Caret", none, {}, has_doc, true, false,
       "{frame, point: [x,y] (spread coords)} — converts empty frames to text frames", place_caret},
      {"text.release", "Release", none, {}, has_doc, true, true,
       "{frame, point, moved: bool, copy?: bool} — ends a press in text: a drag that started in the selected text "
       "moves (copy: duplicates) it to the point; a click places the caret",
       release},
      {"text.extendTo", "Extend Text Selection", none, {}, has_doc, true, false, "{frame, point}", extend_to},
      {"text.selectWord", "Select Word", none, {}, has_doc, true, false,
       "{frame, point} — the word (or run of spaces) under the point", select_word},
      {"text.selectAt", "Select Text Unit", none, {}, has_doc, true, false,
       "{frame, point, unit: word|line|paragraph|story} — what a double, triple, quadruple or quintuple click "
       "selects: the word (or run of spaces) under the point, its line, its paragraph with the paragraph return, "
       "or the whole story",
       select_unit},
      {"text.selectSentence", "Select Sentence", none, {}, has_doc, true, false,
       "{frame, point} — the sentence under the point", select_sentence},
      {"text.selectParagraph", "Select Paragraph", none, {}, has_doc, true, false,
       "{frame, point} — the paragraph under the point, without its paragraph return", select_paragraph},
      {"text.selectStory", "Select Story", none, {}, has_doc, true, false,
       "{frame, point} — all the text of the story under the point, threaded frames included", select_story},
      {"text.select", "Select Text", none, {}, has_doc, true, false,
       "{story, anchor, focus} (UTF-8 byte offsets into the story text, as find.find reports them: á or "
       "— counts 2 or 3)",
       select_text},
      {"text.insert", "Type", none, {}, has_text, true, true,
       "{text, raw?: bool (no typographer's quotes)} — replaces the selected text", type_text},
      {"text.delete", "Delete Text", none, {}, has_text, true, true, "{forward?: bool, word?: bool}", delete_text},
      {"text.move", "Move Caret", none, {}, has_text, true, false,
       "{dir: left|right|up|down|lineStart|lineEnd|storyStart|storyEnd, extend?, word?}", move_caret},
      {"text.exitToFrame", "Select Frame", none, {}, has_doc, true, false, "{}", exit_to_frame},
      {"story.setDirection", "Story Column Direction", none, {"Type", "Story Column Direction"}, has_doc, true, true,
       "{story?, direction: leftToRight|rightToLeft} — column progression, independent of paragraph direction",
       set_direction},
      {"story.setText", "Set Story Text", none, {}, has_doc, true, true, "{story, text} — replace a story's whole text",
       set_text},
      {"story.replaceRange", "Edit Story", none, {}, has_doc, true, true,
       "{story, start, end, text} — replace a byte range keeping surrounding formatting", replace_range},
      {"story.get", "Get Story", none, {}, has_doc, false, false,
       "{story? | frame?} → text, frames, paragraphs, vertical, overset", story_get},
      {"type.fillWithPlaceholder", "Fill with Placeholder Text", none, {"Type"}, has_text_or_frames, true, true,
       "{frame?}", fill_placeholder},
      {"type.char", "Character Formatting", none, {}, has_text_or_frames, true, true,
       "{attrs: {fontFamily?, fontStyle?, size?, leading?: {kind:auto}|{kind:points,value}, tracking?, kerning?, "
       "hScale?, vScale?, baselineShift?, fill?, capitalization?, underline?, …}}",
       type_char},
      {"type.para", "Paragraph Formatting", none, {}, has_text_or_frames, true, true,
       "{attrs: {align?, leftIndent?, firstLineIndent?, spaceBefore?, spaceAfter?, dropCapLines?, dropCapChars?, "
       "dropCapStyle?, dropCapAlignLeft?, dropCapScaleDescenders?, hyphenate?, composer?, tabs?, "
       "ruleAbove?/ruleBelow?: {on?, weight?, color?, tint?, columnWidth?, offset?, leftIndent?, rightIndent?} "
       "(only the named rule fields change), …}}",
       type_para},
      {"type.align", "Align", none, {}, has_text_or_frames, true, true,
       "{align: left|center|right|leftJustified|…}", type_align},
      {"type.alignLeft", "Align Left", "Cmd+Shift+L", {}, has_text_or_frames, true, true, "{}", align_left},
      {"type.alignCenter", "Align Center", "Cmd+Shift+C", {}, has_text_or_frames, true, true, "{}", align_center},
      {"type.alignRight", "Align Right", "Cmd+Shift+R", {}, has_text_or_frames, true, true, "{}", align_right},
      {"type.justify", "Justify Left", "Cmd+Shift+J", {}, has_text_or_frames, true, true, "{}", justify},
      {"type.bold", "Bold", "Cmd+Shift+B", {}, has_text_or_frames, true, true,
       "{on?: bool} — the family's bold style, keeping italic (style linking); toggles when `on` is left out",
       bold},
      {"type.italic", "Italic", "Cmd+Shift+I", {}, has_text_or_frames, true, true,
       "{on?: bool} — the family's italic style, keeping the weight (style linking); toggles when `on` is left out",
       italic},
      {"type.swapFillStroke", "Swap Text Fill and Stroke", none, {}, has_text_or_frames, true, true,
       "{} — swap each selected character's resolved fill/stroke and tints; at a caret, swap the next typing's "
       "colors",
       swap_colours},
      {"type.underline", "Underline", "Cmd+Shift+U", {}, has_text_or_frames, true, true, "{}", underline},
      {"type.allCaps", "All Caps", "Cmd+Shift+K", {}, has_text_or_frames, true, true, "{}", all_caps},
      {"type.tateChuYoko", "Tate-Chu-Yoko", none, {}, has_text_or_frames, true, true,
       "{on?: bool} — set the selected text horizontally within one em of a vertical line (toggles by default)",
       tate_chu_yoko},
      {"type.ruby", "Ruby", none, {}, has_text_or_frames, true, true,
       "{text} — the reading set over the selected text (one group); empty removes it", ruby},
      {"type.kenten", "Kenten", none, {}, has_text_or_frames, true, true,
       "{on?: bool} — emphasis dots over the selected characters (toggles by default)", kenten},
      {"type.warichu", "Warichu", none, {}, has_text_or_frames, true, true,
       "{on?: bool, lines?: int, size?: number, lineSpacing?: number, align?: auto|left|center|right|justify, "
       "charsBeforeBreak?: int, charsAfterBreak?: int} — set the selection as an inline note in smaller lines "
       "inside one line height (toggles by default)",
       warichu},
      {"type.storyDirection", "Story Direction", none, {}, has_text_or_frames, true, true,
       "{vertical: bool} — the stories of the text selection or the selected frames: vertical lines run top to "
       "bottom and follow each other right to left, in every frame of the thread",
       story_direction},
      {"type.sizeUp", "Increase Point Size", "Cmd+Shift+.", {}, has_text_or_frames, true, true, "{}", size_up},
      {"type.sizeDown", "Decrease Point Size", "Cmd+Shift+,", {}, has_text_or_frames, true, true, "{}", size_down},
      {"type.changeCase", "Change Case", none, {"Type"}, has_text_or_frames, true, true,
       "{case: upper|lower|title|sentence} — the selected text, or the stories of selected frames (formatting "
       "kept)",
       change_case},
      {"type.openType", "OpenType", none, {}, has_text_or_frames, true, true,
       "{feature?: dlig|frac|ordn|swsh|titl|calt|zero|ssNN|any tag, on?: bool (default: toggle), figures?: "
       "tabularLining|proportionalOldstyle|proportionalLining|tabularOldstyle|default, stylisticSets?: "
       "[1–20]} → {features, figures}",
       open_type},
      {"style.breakLink", "Break Link to Style", none, {}, has_text_or_frames, true, true,
       "{kind: paragraph|character} — the selected text keeps its look as local formatting, with [No Paragraph "
       "Style] / [None]",
       break_link},
      {"type.selectionAttrs", "Selection Attributes", none, {}, has_doc, false, false,
       "{} → resolved character/paragraph attributes at the text selection, and its start as `selectedText` "
       "(one line, up to 60 characters)",
       attrs_query},
  };
}

}  // namespace

std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The loop keeps the temporary vector alive until it ends, so the references hold, and moving
  // from each row is harmless as nothing reads the rows again.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::text
