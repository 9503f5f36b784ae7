// The style module's list of commands, in the order the registry keeps them. A row without a handler
// is listed disabled ("not available yet"), so the order stands; its check waits for the handler.
#include <optional>
#include <utility>
#include <vector>

#include "engine/checks.hpp"
#include "engine/registry.hpp"
#include "engine/style/commands.hpp"

namespace qv::cmd::style {
namespace {

// Declares the style module's commands as data and turns them into the specs that a caller of
// `specs` receives. Each row ties a command id to its menu label, the check that goes with it, a
// parameter summary and the handler that does the work. `rows` builds the whole table afresh on
// each call, and `specs` passes the rows one by one through command_spec without reordering them.
// The handlers live in the module's other sources, so a new command needs both a handler declared
// in the style commands header and a row here.
std::vector<CommandRow> rows() {
  using checks::has_doc;
  using checks::has_selection;
  using checks::has_text_or_frames;
  // Stands in the third column of every row, so that column is empty throughout this module. The
  // short name keeps the rows narrow; a row that needs a value there can give its own without
  // touching the others.
  const std::nullopt_t none = std::nullopt;
  // Columns are matched by position. The two flags are neighbouring bools, so swapping them still
  // compiles; `swatch.save` is the one row where they differ, and its handler reads the document
  // without session.edit. Neighbouring string literals join into one, so a separator must sit
  // inside a piece, as in "verticalScale?, " before "baselineShift?", and a comma lost between id
  // and label would merge them and shift the columns. Several handlers repeat their id in error
  // messages, such as kLoad for `swatch.load`, so a renamed id has to change there too. The
  // summaries are plain text: keep them in step with what the handlers read and return.
  return {
      {"style.compositeFont.list", "List Composite Fonts", none, {}, has_doc, false, false,
       "{} → composite font definitions", list_composite_fonts},
      {"style.compositeFont.set", "Set Composite Font", none, {}, has_doc, true, true,
       "{name, entries: [{name?, characters?, family, style?, relativeSize?, horizontalScale?, verticalScale?, "
       "baselineShift?, scaleOption?}]} — replaces a composite font definition; empty characters selects the base "
       "entry",
       set_composite_font},
      {"style.exportTag", "Export Tagging", none, {}, has_doc, true, true,
       "{style, character?: bool, tag?: p|h1…h6|blockquote|pre|li|… (span|em|strong|code|sup|sub… for characters; "
       "\"\" = automatic), class?} → the tagging",
       export_tag},
      {"style.paragraph.apply", "Apply Paragraph Style", none, {}, has_text_or_frames, true, true,
       "{name, clearOverrides?: bool}", apply_para},
      {"style.character.apply", "Apply Character Style", none, {}, has_text_or_frames, true, true, "{name}",
       apply_char},
      {"style.paragraph.create", "New Paragraph Style…", none, {}, has_doc, true, true,
       "{name, basedOn?, nextStyle?, para?: {…}, chars?: {…}, fromSelection?: bool}", create_para},
      {"style.paragraph.edit", "Paragraph Style Options…", none, {}, has_doc, true, true,
       "{name, rename?, basedOn?, nextStyle?, para?: {… ruleAbove?/ruleBelow?: only the named rule fields change}, "
       "chars?: {…}}",
       edit_para},
      {"style.paragraph.delete", "Delete Paragraph Style", none, {}, has_doc, true, true, "{name, replaceWith?}",
       delete_para},
      {"style.character.create", "New Character Style…", none, {}, has_doc, true, true,
       "{name, basedOn?: style | \"[None]\", chars?: {…}, fromSelection?: bool (default false)} — if true, capture "
       "the first selected character's style/local overrides (caret: typing format), then overlay chars (null "
       "unsets); only explicit fill names are validated; paragraph formatting stays inherited; no text target: "
       "chars only → {name} (made unique)",
       create_char},
      {"style.character.edit", "Character Style Options…", none, {}, has_doc, true, true,
       "{name, rename?, basedOn?: style | \"[None]\" | null, chars?: {attr: value | null (no longer set)}} — "
       "renaming updates every use",
       edit_char},
      {"style.list", "List Styles", none, {}, has_doc, false, false, "{} → paragraph and character style names",
       list_styles},
      {"style.object.apply", "Apply Object Style", none, {}, has_selection, true, true, "{name, ids?}", apply_object},
      {"style.object.create", "New Object Style…", none, {}, has_doc, true, true,
       "{name, fromSelection?: true, fill?, paragraphStyle?}", create_object},
      {"swatch.create", "New Color Swatch…", none, {}, has_doc, true, true,
       "{name?, color: \"#rrggbb\"|{c,m,y,k}(0..100)|[r,g,b], spot?: bool}", create_swatch},
      {"object.gradient", "Gradient", none, {}, has_selection, true, true,
       "{kind?: linear|radial, stops?: [{location: 0–100, color: \"#rrggbb\"|{c,m,y,k}|[r,g,b], opacity?: 0–100, "
       "midpoint?: 13–87}], reverse?: bool, angle?: degrees, from?: [x,y], to?: [x,y] (spread coords: the Gradient "
       "Swatch tool's drag), ids?} → {swatch, kind, stops} — edits the fill's gradient (an unnamed gradient unless "
       "it equals a gradient swatch)",
       apply_gradient},
      {"style.group", "Move to Group", none, {}, has_doc, true, true,
       "{kind: paragraph|character, names: [style names], group: \"Heads\" | \"Heads/Display\" | \"\" (out of any "
       "group)} — styles are named Group/Name; every use is renamed → {renamed: {old: new}}",
       group_styles},
      {"swatch.load", "Load Swatches…", none, {}, has_doc, true, true,
       "{path?|base64?, replace?: bool} — colour swatches from a swatch exchange (.ase) file; names already in the "
       "document are kept unless `replace` → {added, replaced}",
       load_swatches},
      {"swatch.save", "Save Swatches for Exchange…", none, {}, has_doc, true, false,
       "{path?, names?: [swatch names] (default: all colour swatches)} → {base64} or writes `path` (.ase)",
       save_swatches},
      {"object.color", "Apply Color", none, {}, has_text_or_selection, true, true,
       "{color: \"#rrggbb\"|{c,m,y,k}(0..100)|[r,g,b](0..255), target?: fill|stroke, text?: bool, ids?} — an "
       "unnamed colour (not in the Swatches panel until Add to Swatches) on the selection; `text`: on the selected "
       "text, or the text of the selected frames (Formatting Affects Text)",
       apply_color},
      {"color.sample", "Sample Color (Eyedropper)", none, {}, has_text_or_selection, true, true,
       "{at: [x,y] (spread coords), spread?, target?: fill|stroke, ids?} → {color: \"#rrggbb\", swatch, from: image "
       "id} — the Eyedropper on a placed image: the image's colour at the point (an unnamed colour) fills the "
       "selected text, else the selected objects",
       sample_color},
      {"swatch.addToSwatches", "Add to Swatches", none, {}, has_doc, true, true,
       "{swatch?: name (default: the selection's fill), target?: fill|stroke, name?: new name} — makes an unnamed "
       "colour a swatch",
       add_to_swatches},
      {"swatch.addUnnamed", "Add Unnamed Colors", none, {}, has_doc, true, true,
       "{} — every unnamed colour used becomes a swatch", add_unnamed},
      {"swatch.delete", "Delete Swatch", none, {}, has_doc, true, true, "{name}", delete_swatch},
      {"ink.list", "Ink Manager", none, {}, has_doc, false, false,
       "{} → {allToProcess, inks: [{name, process: bool (printed as process), alias?}]} — the spot inks", list_inks},
      {"ink.options", "Ink Manager", none, {}, has_doc, true, true,
       "{allToProcess?: bool, ink?: spot swatch, toProcess?: bool, alias?: spot swatch | null} — output: spots to "
       "process, ink aliases",
       ink_options},
      {"swatch.newColorGroup", "New Color Group", none, {}, has_doc, true, true,
       "{name?, swatches?: [names]} — a Swatches panel folder (the swatches move into it) → {name}", new_color_group},
      {"swatch.moveToGroup", "Move to Color Group", none, {}, has_doc, true, true,
       "{swatches: [names], group: name | null (top level)}", move_to_group},
      {"swatch.ungroupColorGroup", "Ungroup Color Group", none, {}, has_doc, true, true,
       "{name} — its swatches go back to the top level", ungroup_color_group},
      {"swatch.renameColorGroup", "Color Group Options", none, {}, has_doc, true, true, "{name, to}",
       rename_color_group},
  };
}

}  // namespace

// Gives the caller a fresh list that it owns, with one spec for each row and in row order, so
// moving a row in the table moves its command in the result. Nothing is cached between calls and
// no session is needed, since the rows hold only text, flags and references to functions.
std::vector<CommandSpec> specs() {
  std::vector<CommandSpec> out;
  // The loop keeps the temporary vector from `rows` alive until it ends, so binding `row` to its
  // elements is valid. Each row is used once and the vector is then discarded, which is why its
  // contents can be moved into command_spec rather than copied. If `rows` ever returned a shared
  // or static table, this move would empty it for the next call.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::style
