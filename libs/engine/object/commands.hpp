#pragma once
// The object commands: the module's command table, and the edit routines most of its commands make
// their change through. Each routine is one edit transaction on the active document and selection.
//
// The shared edit routines change every target, locked or not; only the unlocked targets on
// unlocked layers; or every top-level item of the document spreads.
//
// The table holds the lock, visibility, look-matching, fill, fill-and-stroke, label-search and
// layer commands; stroke, opacity and blend modes; the transparency effects, feathers, group
// transparency and the global light; corners, text wrap, export options, attributes, names, script
// labels and alternative text; the primary text frame and the text frame options; frame content and
// fitting; the stacking order; grouping and ungrouping; and clipping paths.
//
// A fill names a swatch that must exist; a misspelt name is refused with the closest one suggested.
// The stroke command gives an unstroked item the default black stroke unless a swatch, or only a
// tint, is named. The transparency effects are read through one table of their records' keys and
// stored as given, except that a number past a 32-bit float is kept at its largest value, so the
// document still saves.
//
// The text frame options check the column rule's values before any frame changes; with no object
// named they act on the frames of the story holding the caret, and they set the direction of those
// frames' stories. An empty frame given text content gets a new story, right to left in a document
// bound on the right; a text frame given another content leaves its thread. Fitting covers
// auto-fit, the reference point, cropping, and a frame fitted to its whole picture.
//
// A step in the stacking order moves past the next object of the same layer; to the front or back
// goes all the way. Grouping and ungrouping keep each member where it stands on the page.
//
// A clipping path is traced from a placed picture's alpha, or from its parts darker than white, on
// a grid of at most 400 cells on its longer side; the picture is read through the shared image
// cache.
#include <expected>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
struct Item;
struct Swatch;
}  // namespace qv

namespace qv::cmd::object {

// The module's 67 records in registry order: the object commands, and the records of the transform,
// creation and path commands, which sit in this table. Those whose handler is not part of the
// program yet are listed disabled ("not available yet").
std::vector<CommandSpec> specs();

// A change of one item; it cannot fail, and it adds, removes or moves no item (group members
// included): the routines find all their targets before the first change.
using Change = std::function<void(Item&)>;

// Applies `change` to every target that names an item (document spreads, then parent spreads, group
// members included), locked or hidden alike; a group is changed itself, not its members. With
// `clear_selection` the selection is emptied. {"changed": n}, n counting every target id, those that
// name no item and repeats included.
EngineResult<json::Value> set_flag(Session& session, std::span<const ItemId> targets, const Change& change,
                                   bool clear_selection);
// set_flag on the targets of `params` (cmd::targets: `ids`, else `id`, else the selection).
EngineResult<json::Value> set_flag_on_targets(Session& session, const json::Value& params, const Change& change,
                                              bool clear_selection);
// Applies `change` to every target that is unlocked and lies on an unlocked layer (a layer id naming
// no layer counts as unlocked; a group's lock does not protect its members named by their own id).
// {"changed": n}, n counting the applications (a repeated id once per occurrence).
EngineResult<json::Value> edit_unlocked(Session& session, std::span<const ItemId> targets, const Change& change);
// Applies `change` to every top-level item of every document spread (not group members, not parent
// spreads). Null.
EngineResult<json::Value> all_flag(Session& session, const Change& change);

// Availability: a selected item that exists, is unlocked and lies on an unlocked layer ("no document
// open", "nothing selected", "the selected objects are locked").
CheckResult has_editable_selection(const Session& session);

// The fill takes the stroke's swatch and tint and the stroke the fill's; a stroke that now shows
// colour gets the default weight when it had none.
void swap_fill_stroke(Item& item);
// No fill, a black stroke (the default weight when it had none); gradients, overprint and the other
// stroke fields stay.
void default_fill_stroke(Item& item);

// Passes when a swatch of `swatches` is named `name` exactly; otherwise the invalid-parameters error
// of `command` for `key`, suggesting the first swatch whose name matches once both are trimmed, freed
// of their brackets and lower-cased ("black" suggests "[Black]").
EngineResult<void> known_swatch(std::span<const Swatch> swatches, std::string_view name, std::string_view command,
                                std::string_view key);

// ---- Handlers ----

EngineResult<json::Value> match_attributes(Session& session, const json::Value& params);
EngineResult<json::Value> lock(Session& session, const json::Value& params);
EngineResult<json::Value> unlock_all(Session& session, const json::Value& params);
EngineResult<json::Value> hide(Session& session, const json::Value& params);
EngineResult<json::Value> show_all(Session& session, const json::Value& params);
EngineResult<json::Value> set_flags(Session& session, const json::Value& params);
// "object.fill" ({swatch?, tint?: 0..1, ids?}): a swatch sets the fill's swatch and tint (1 without
// one); a tint alone keeps each item's own swatch. Locked items change too.
EngineResult<json::Value> fill(Session& session, const json::Value& params);
EngineResult<json::Value> swap_fill_stroke_cmd(Session& session, const json::Value& params);
EngineResult<json::Value> default_fill_stroke_cmd(Session& session, const json::Value& params);
// "object.content" ({type: text|graphic|unassigned, ids?}): an empty or graphic frame asked for text
// gets a new empty story (right to left in a document bound on the right); a text frame asked for
// anything else leaves its thread (its story goes with its last frame) and becomes empty, as does a
// graphic frame asked for "unassigned". Null.
EngineResult<json::Value> content_type(Session& session, const json::Value& params);
// "object.fittingOptions" ({fitting?, autoFit?, align?, crop?, ids?}): the reference point, crop and
// auto-fit of every placed graphic among the targets, which is then fitted again. {"changed": n}.
EngineResult<json::Value> fitting_options(Session& session, const json::Value& params);
// "object.fit" ({mode?, ids?}): fits each placed graphic to its frame once, or with
// "fitFrameToContent" the frame to the whole picture. Null.
EngineResult<json::Value> fit(Session& session, const json::Value& params);
// "object.stroke": the given stroke settings on every target. An item whose stroke shows nothing
// starts from the default 1 pt "[Black]" stroke, unless the request names a swatch (it then keeps its
// own settings) or is a tint alone (it is then left as it is). Swatch names are checked first.
EngineResult<json::Value> stroke(Session& session, const json::Value& params);
// "object.opacity" ({opacity?, blend?, ids?}): the opacity (clamped to 0..1) and blend mode given;
// what is not given stays.
EngineResult<json::Value> opacity(Session& session, const json::Value& params);
// The effect commands: `on` as given or else toggled, the record's other keys stored as given.
EngineResult<json::Value> drop_shadow(Session& session, const json::Value& params);
EngineResult<json::Value> inner_shadow(Session& session, const json::Value& params);
EngineResult<json::Value> outer_glow(Session& session, const json::Value& params);
EngineResult<json::Value> inner_glow(Session& session, const json::Value& params);
EngineResult<json::Value> bevel(Session& session, const json::Value& params);
EngineResult<json::Value> satin(Session& session, const json::Value& params);
EngineResult<json::Value> directional_feather(Session& session, const json::Value& params);
// "object.feather" ({width: 9 when absent, 0 off}).
EngineResult<json::Value> feather(Session& session, const json::Value& params);
EngineResult<json::Value> transparency_group(Session& session, const json::Value& params);
// "object.globalLight" ({angle}): the document's light angle, brought into [-180, 180). {"angle"}.
EngineResult<json::Value> global_light(Session& session, const json::Value& params);
// "object.cornerOptions", "object.textWrap", "object.exportOptions" ({"objects": n}),
// "object.attributes", "object.rename", "object.label" and "object.altText": one attribute group of
// every target; unreadable values take the command's default or count as absent.
EngineResult<json::Value> corner_options(Session& session, const json::Value& params);
EngineResult<json::Value> text_wrap(Session& session, const json::Value& params);
EngineResult<json::Value> export_options(Session& session, const json::Value& params);
EngineResult<json::Value> attributes(Session& session, const json::Value& params);
EngineResult<json::Value> rename(Session& session, const json::Value& params);
EngineResult<json::Value> label(Session& session, const json::Value& params);
EngineResult<json::Value> alt_text(Session& session, const json::Value& params);
// "object.primaryTextFrame" ({on?, ids?}): the story of the first text frame among the targets
// becomes the primary story, or stops being it; without `on` it toggles. {"primary", "story"}.
EngineResult<json::Value> primary_text_frame(Session& session, const json::Value& params);
// "object.textFrameOptions": the named options of every text frame among the targets (with none, the
// frames of the story holding the text selection), and with `vertical` their stories' direction.
// The column-rule values are checked before anything changes. {"changed": targets}.
EngineResult<json::Value> text_frame_options(Session& session, const json::Value& params);
// "object.clippingPath" ({type?: alpha|edges, threshold?, tolerance?, ids?}): each target's placed
// picture traced into closed outlines that replace the frame's path (shape "path", no corner
// effects, auto-fit off; the picture stays where it is). {"changed": frames traced}.
EngineResult<json::Value> clipping_path(Session& session, const json::Value& params);
EngineResult<json::Value> find_by_label(Session& session, const json::Value& params);
EngineResult<json::Value> set_layer(Session& session, const json::Value& params);
// "object.arrange" ({to: front|forward|backward|back, ids?}) and its four shortcuts, which run it
// nested (one undo step, under the shortcut's label).
EngineResult<json::Value> arrange(Session& session, const json::Value& params);
EngineResult<json::Value> bring_to_front(Session& session, const json::Value& params);
EngineResult<json::Value> bring_forward(Session& session, const json::Value& params);
EngineResult<json::Value> send_backward(Session& session, const json::Value& params);
EngineResult<json::Value> send_to_back(Session& session, const json::Value& params);
// "object.group": the targets that are top-level items of the first target's spread become one new
// group in the frontmost one's place, selected ({"id"}). "object.ungroup": top-level groups among the
// targets give way to their members, which keep their place on the page and become the selection.
EngineResult<json::Value> group(Session& session, const json::Value& params);
EngineResult<json::Value> ungroup(Session& session, const json::Value& params);

// "object.align" ({edge?, to?, ids?}): each unlocked target moved so its box's edge or centre meets
// the reference's (the page under the targets, their margins, the spread, the key object or the
// targets' union); the key object stays put when it is the reference. "object.distribute" ({axis?,
// by?, spacing?, ids?}): the targets spaced evenly by centres or by the gaps between them along one
// axis, the first and last staying unless a fixed spacing is given. Null.
EngineResult<json::Value> align(Session& session, const json::Value& params);
EngineResult<json::Value> distribute(Session& session, const json::Value& params);
// "gap.move" ({at, delta | dx/dy, spread?}): the empty space at `at` between visible, unlocked
// top-level items (or an item and the page edge) moves by the amount, the items on both sides
// resizing, none below 1 pt; {axis: "x"|"y", changed}.
EngineResult<json::Value> gap_move(Session& session, const json::Value& params);
// "edit.stepAndRepeat" ({count?, dx?, dy?, rows?, columns?, ids?}): copies of the targets, in a row or
// a grid, all made from the document as it was; the targets and copies become the selection.
// {created, ids: the top-level copies}.
EngineResult<json::Value> step_and_repeat(Session& session, const json::Value& params);

// Takes a top-level item out of its spread and gives it back; its story thread stays as it was (the
// caller puts the item back under the same id). The document's no-such-item error, or "nested items
// can't be detached" (invalid parameters for "object") for a group member.
std::expected<Item, EngineError> remove_item_keep_story(Document& doc, ItemId id);

}  // namespace qv::cmd::object
