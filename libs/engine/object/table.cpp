// The object module's list of commands, in the order the registry keeps them. A row without a
// handler is listed disabled ("not available yet"), so the order stands; its check waits for the
// handler. The params texts are functional: the word "ids" in one lets an explicit object list stand
// in for an empty selection.
#include <optional>
#include <string_view>
#include <vector>

#include "engine/checks.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/creation.hpp"
#include "engine/registry.hpp"

namespace qv::cmd::object {
namespace {

// Builds the whole table afresh on each call and keeps no state between calls. A row is filled by
// position: id, title, shortcut, menu path, check, two flags, params text, handler. The two flags
// are neighbours of one type, so swapping them still compiles. `transform.info` and
// `object.findByLabel` set both to false, `tool.polygonSettings` only the second, and the other
// rows set both to true. The three using-declarations cover only part of the checks:
// `has_editable_selection` is found through a scope already visible here, so it needs no line of
// its own.
std::vector<CommandRow> rows() {
  using checks::always;
  using checks::has_doc;
  using checks::has_selection;
  // Fills the shortcut column of rows that have no key, where the others put a string such as
  // "Cmd+G". The column has to be filled even then, because the fields after it are matched by
  // position and leaving it out would shift the menu path into its place.
  const std::nullopt_t none = std::nullopt;
  // The numbers count from 1 and the vector from 0, so `edit.stepAndRepeat`, number 47, is element
  // 46. A row put in the middle moves all later ones and makes their numbers stale; one added at
  // the end moves none. The texts do not enforce limits, the handlers do: the 1000 in row 47
  // repeats `kMaxRepeat`, so both must change together, along with the handler's error messages.
  // Rows 15 to 18 need a selection but have the text "{}", so an object list cannot replace it
  // there, while `object.arrange` names `ids` and accepts one. Keep that word when rewording a
  // text.
  return {
      // 1
      {"frame.create", "Create Frame", none, {}, has_doc, true, true,
       "{spread?: index | {kind: doc|parent, index} (a parent spread: index into `parents` of document.inspect), rect: [x0,y0,x1,y1] (spread coords), shape?: rectangle|ellipse|polygon, content?: graphic|text|unassigned, sides?: 6, text?: string, caret?: bool, vertical?: bool (text: a new vertical story)}", frame_create},
      // 2
      {"line.create", "Create Line", none, {}, has_doc, true, true,
       "{spread?, a: [x,y], b: [x,y]}", line_create},
      // 3
      {"transform.move", "Move", none, {"Object", "Transform"}, has_selection, true, true,
       "{dx, dy, copy?: bool, ids?, toSpread?} → {moved, ids: the objects moved (with copy, the copies)}", transform_move},
      // 4
      {"transform.resize", "Resize", none, {}, has_selection, true, true,
       "{from: rect, to: rect, content?: bool (scale content), distribute?: bool (Live Distribute: objects keep their size, their centres spread with the bounds), ids?}", transform_resize},
      // 5
      {"transform.rotate", "Rotate", none, {"Object", "Transform"}, has_selection, true, true,
       "{angle (degrees, CCW), ids?}", transform_rotate},
      // 6
      {"transform.scale", "Scale", none, {"Object", "Transform"}, has_selection, true, true,
       "{sx, sy, ids?} (about the selection centre)", transform_scale},
      // 7
      {"transform.again", "Transform Again", "Cmd+Alt+3", {"Object", "Transform Again"}, has_selection, true, true,
       "{individually?: bool, sequence?: bool, ids?} — repeat the last transform (or the whole sequence applied to this selection), on the selection as a whole or on each object about its own centre", transform_again},
      // 8
      {"transform.clear", "Clear Transformations", none, {"Object", "Transform"}, has_selection, true, true,
       "{ids?} — remove rotation, shear and scaling (the object keeps its centre)", transform_clear},
      // 9
      {"transform.shear", "Shear", none, {"Object", "Transform"}, has_selection, true, true,
       "{angle (degrees), ids?}", transform_shear},
      // 10
      {"object.matchAttributes", "Apply Attributes (Eyedropper)", none, {}, has_selection, true, true,
       "{from: id, ids?} — copy fill, stroke, corners, opacity, effects, wrap", match_attributes},
      // 11
      {"transform.flip", "Flip", none, {"Object", "Transform"}, has_selection, true, true,
       "{axis: horizontal|vertical, ids?}", transform_flip},
      // 12
      {"transform.set", "Transform Panel", none, {}, has_selection, true, true,
       "{x?, y?, width?, height?, scaleX? (%), scaleY? (%), rotation? (°), shear? (°), ref?: 0..8, ids?} — reference-point based geometry; rotation and shear are absolute (Transformations are Totals decides whether nested objects measure them on the pasteboard)", transform_set},
      // 13
      {"transform.info", "Transform Values", none, {}, has_selection, false, false,
       "{ids?} → {scaleX, scaleY (%), rotation, shear (°), content?: the same for a placed graphic} of the first target", transform_info},
      // 14
      {"object.arrange", "Arrange", none, {"Object", "Arrange"}, has_selection, true, true,
       "{to: front|forward|backward|back, ids?}", arrange},
      // 15
      {"object.bringToFront", "Bring to Front", "Cmd+Shift+]", {"Object", "Arrange"}, has_selection, true, true,
       "{}", bring_to_front},
      // 16
      {"object.bringForward", "Bring Forward", "Cmd+]", {"Object", "Arrange"}, has_selection, true, true,
       "{}", bring_forward},
      // 17
      {"object.sendBackward", "Send Backward", "Cmd+[", {"Object", "Arrange"}, has_selection, true, true,
       "{}", send_backward},
      // 18
      {"object.sendToBack", "Send to Back", "Cmd+Shift+[", {"Object", "Arrange"}, has_selection, true, true,
       "{}", send_to_back},
      // 19
      {"object.group", "Group", "Cmd+G", {"Object"}, has_selection, true, true,
       "{ids?}", group},
      // 20
      {"object.ungroup", "Ungroup", "Cmd+Shift+G", {"Object"}, has_selection, true, true,
       "{ids?}", ungroup},
      // 21
      {"object.lock", "Lock", "Cmd+L", {"Object"}, has_selection, true, true,
       "{ids?}", lock},
      // 22
      {"object.unlockAll", "Unlock All on Spread", "Cmd+Alt+L", {"Object"}, has_doc, true, true,
       "{}", unlock_all},
      // 23
      {"object.hide", "Hide", "Cmd+3", {"Object"}, has_selection, true, true,
       "{ids?}", hide},
      // 24
      {"object.showAll", "Show All on Spread", "Cmd+Alt+3", {"Object"}, has_doc, true, true,
       "{}", show_all},
      // 25
      {"object.setFlags", "Set Visibility / Lock", none, {}, has_doc, true, true,
       "{ids: [id], hidden?: bool, locked?: bool} — Layers panel eye/lock per object", set_flags},
      // 26
      {"object.fill", "Fill", none, {}, has_selection, true, true,
       "{swatch? (a swatch's name, e.g. [Paper]), tint?: 0..1, ids?} — at least one; a tint alone keeps each object's own swatch (the Swatches panel's Tint field)",
       fill},
      // 27
      {"object.swapFillStroke", "Swap Fill and Stroke", none, {}, has_editable_selection, true, true,
       "{ids?} — each object's fill and stroke colours (and tints) trade places; locked objects stay as they are", swap_fill_stroke_cmd},
      // 28
      {"object.defaultFillStroke", "Default Fill and Stroke", none, {}, has_editable_selection, true, true,
       "{ids?} — no fill and a black stroke; locked objects stay as they are", default_fill_stroke_cmd},
      // 29
      {"object.stroke", "Stroke", none, {}, has_selection, true, true,
       "{swatch?, tint?, weight?, align?: center|inside|outside, type?: {kind:…}, cap?: butt|round|projecting, join?: miter|round|bevel, miterLimit?, start?, end?: none|simple|simpleWide|triangle|triangleWide|barbed|curved|circle|circleSolid|square|squareSolid|bar, gapSwatch?, gapTint?, gapOverprint?: bool, ids?}", stroke},
      // 30
      {"object.opacity", "Opacity", none, {}, has_selection, true, true,
       "{opacity: 0..1, blend?: normal|multiply|…, ids?}", opacity},
      // 31
      {"object.dropShadow", "Drop Shadow", "Cmd+Alt+M", {"Object", "Effects"}, has_selection, true, true,
       "{on?: bool, distance?, angle?, globalLight?: bool, opacity?, size?, spread? (%), color? (swatch), ids?}", drop_shadow},
      // 32
      {"object.innerShadow", "Inner Shadow", none, {"Object", "Effects"}, has_selection, true, true,
       "{on?: bool, distance?, angle?, globalLight?: bool, opacity?, size?, choke? (%), color?, ids?}", inner_shadow},
      // 33
      {"object.outerGlow", "Outer Glow", none, {"Object", "Effects"}, has_selection, true, true,
       "{on?: bool, opacity?, size?, spread? (%), color?, ids?}", outer_glow},
      // 34
      {"object.exportOptions", "Object Export Options…", none, {"Object"}, has_selection, true, true,
       "{ids?, artifact?: bool (tagged PDF decoration), rasterize?: bool (EPUB/HTML image), align?: left|center|right|\"\", pageBreakBefore?: bool, altText?}", export_options},
      // 35
      {"object.innerGlow", "Inner Glow", none, {"Object", "Effects"}, has_selection, true, true,
       "{on?: bool, opacity?, size?, choke? (%), center?: bool (glow from the centre), color?, ids?}", inner_glow},
      // 36
      {"object.bevel", "Bevel and Emboss", none, {"Object", "Effects"}, has_selection, true, true,
       "{on?: bool, size?, depth? (%), angle?, globalLight?: bool, highlight?, highlightOpacity?, shadow?, shadowOpacity?, ids?}", bevel},
      // 37
      {"object.satin", "Satin", none, {"Object", "Effects"}, has_selection, true, true,
       "{on?: bool, opacity?, angle?, distance?, size?, invert?: bool, color?, ids?}", satin},
      // 38
      {"object.directionalFeather", "Directional Feather", none, {"Object", "Effects"}, has_selection, true, true,
       "{on?: bool, widths?: [top, left, bottom, right] | number, ids?}", directional_feather},
      // 39
      {"object.feather", "Basic Feather", none, {"Object", "Effects"}, has_selection, true, true,
       "{width (0 = off), ids?}", feather},
      // 40
      {"object.content", "Content", none, {"Object", "Content"}, has_selection, true, true,
       "{type: graphic|text|unassigned, ids?}", content_type},
      // 41
      {"object.textFrameOptions", "Text Frame Options…", "Cmd+B", {"Object"}, has_selection, true, true,
       "{columns?, gutter?, inset?: number|[t,l,b,r] (null keeps that side), verticalJustification?: top|center|bottom|justify, firstBaseline?: ascent|capHeight|leading|xHeight|emboxHeight|fixed, autoSize?, ignoreWrap?, balanceColumns?, columnRule?: bool, columnRuleWeight? (pt), columnRuleColor? (swatch name), columnRuleTint? (0..1), columnRuleOffset? (pt, horizontal), columnRuleTopInset? (pt), columnRuleBottomInset? (pt), vertical?: bool (sets the story direction of the frames' stories, as Type ▸ Story Direction), ids?}", text_frame_options},
      // 42
      {"object.cornerOptions", "Corner Options…", none, {"Object"}, has_selection, true, true,
       "{shape: none|rounded|inverseRounded|inset|bevel|fancy, size, ids?}", corner_options},
      // 43
      {"object.textWrap", "Text Wrap", "Cmd+Alt+W", {"Window"}, has_selection, true, true,
       "{mode: none|boundingBox|contour|jumpObject|jumpToNextColumn, offset?: number|[t,l,b,r], invert?: bool, ids?}", text_wrap},
      // 44
      {"object.fit", "Fitting", none, {"Object", "Fitting"}, has_selection, true, true,
       "{mode: fillProportionally|fitProportionally|fitContentToFrame|centerContent|fitFrameToContent, ids?}", fit},
      // 45
      {"object.fittingOptions", "Frame Fitting Options…", none, {"Object", "Fitting"}, has_selection, true, true,
       "{autoFit?: bool, fitting?: none|fillProportionally|fitProportionally|fitContentToFrame|centerContent, align?: 0..8 (reference point, 4 = centre), crop?: n | [t, l, b, r] (negative adds space), ids?}",
       fitting_options},
      // 46
      {"object.rename", "Rename", none, {}, has_doc, true, true,
       "{id, name}", rename},
      // 47
      {"edit.stepAndRepeat", "Step and Repeat…", "Cmd+Alt+U", {"Edit"}, has_selection, true, true,
       "{count?: 1..1000, dx?, dy?, rows?, columns?, ids?} — copies of the selection (or ids) offset by (dx, dy); with rows/columns, a grid of at most 1000 cells, and at most 1000 item copies including group contents → {created, ids: the copies}", step_and_repeat},
      // 48
      {"path.create", "Create Path", none, {}, has_doc, true, true,
       "{spread?, anchors: [{p:[x,y], in?:[x,y], out?:[x,y]}], closed?: bool}", path_create},
      // 49
      {"path.appendAnchor", "Add Anchor", none, {}, has_doc, true, true,
       "{id, anchor: {p, in?, out?} (spread coords), subpath?: index (default the last)} — after the subpath's last anchor", path_append},
      // 50
      {"path.setAnchor", "Set Anchor", none, {}, has_doc, true, true,
       "{id, subpath?: index (default the last), anchor: index|\"first\"|\"last\", p?, in?, out? (spread coords)} — moves an anchor or its direction lines; with both lines given and collinear it becomes smooth", path_set_anchor},
      // 51
      {"path.reverse", "Reverse Path", none, {"Object", "Paths"}, has_selection, true, true,
       "{ids?, subpath?: index (only that subpath of the first target)} — the anchors run the other way (the end point becomes the start)", path_reverse},
      // 52
      {"path.close", "Close Path", none, {"Object", "Paths"}, has_doc, true, true,
       "{id, subpath?: index (default every subpath)}", path_close},
      // 53
      {"path.moveAnchors", "Move Anchors", none, {}, has_doc, true, true,
       "{id, anchors: [[subpath, index]], dx, dy, handle?: in|out}", path_move_anchors},
      // 54
      {"object.align", "Align", none, {"Window", "Object & Layout", "Align"}, has_selection, true, true,
       "{edge: left|hcenter|right|top|vcenter|bottom, to?: selection|keyObject|margins|page|spread, ids?}", align},
      // 55
      {"object.distribute", "Distribute", none, {"Window", "Object & Layout", "Align"}, has_selection, true, true,
       "{axis: horizontal|vertical, by?: centers|spacing, spacing?: points, ids?}", distribute},
      // 56
      {"tool.polygonSettings", "Polygon Settings…", none, {}, always, true, false,
       "{sides?: 3–100, starInset?: 0–100 (%)} → the settings new polygons use", polygon_settings},
      // 57
      {"gap.move", "Move Gap", none, {}, has_doc, true, true,
       "{at: [x, y] (spread), delta | dx/dy, spread?} — Gap tool: the gap at `at` between objects (or an object and the page edge) moves by `delta`; the objects on both sides resize → {axis, changed}", gap_move},
      // 58
      {"frame.grid", "Gridify", none, {}, has_doc, true, true,
       "{rect, cols, rows, gutter? (pt, 12), shape?, content?, spread?} — a grid of frames filling `rect` (frame tools: arrow keys while dragging)", frame_grid},
      // 59
      {"object.clippingPath", "Clipping Path…", none, {"Object", "Clipping Path"}, has_selection, true, true,
       "{type?: alpha|edges (default alpha), threshold?: 0–255 (alpha: opaque above; edges: darker than 255 − threshold counts; default 25), tolerance?: px (2), ids?} — traces the placed graphic and makes the outline the frame (Convert Clipping Path to Frame)", clipping_path},
      // 60
      {"object.primaryTextFrame", "Primary Text Frame", none, {"Object"}, has_selection, true, true,
       "{on?: bool (default: toggle), ids?} — the selected text frame's story becomes the primary story (Smart Text Reflow adds and removes pages for it)", primary_text_frame},
      // 61
      {"object.attributes", "Attributes", none, {"Window", "Output", "Attributes"}, has_selection, true, true,
       "{overprintFill?, overprintStroke?, overprintGap?, nonprinting?: bool, ids?} — Attributes panel", attributes},
      // 62
      {"object.globalLight", "Global Light…", none, {"Object", "Effects"}, has_doc, true, true,
       "{angle} — the light angle shared by shadows that use Global Light", global_light},
      // 63
      {"object.label", "Script Label", none, {"Window", "Utilities", "Script Label"}, has_selection, true, true,
       "{label, ids?} — free text scripts and agents can find objects by", label},
      // 64
      {"object.altText", "Object Export Options", none, {"Object"}, has_selection, true, true,
       "{text, ids?} — alternative text for tagged PDF and EPUB", alt_text},
      // 65
      {"object.transparencyGroup", "Group Transparency", none, {}, has_selection, true, true,
       "{isolate?: bool, knockout?: bool, ids?} — Effects panel: Isolate Blending, Knockout Group", transparency_group},
      // 66
      {"object.findByLabel", "Find by Script Label", none, {}, has_doc, false, false,
       "{label} → ids of objects whose label is `label`", find_by_label},
      // 67
      {"object.setLayer", "Move to Layer", none, {}, has_selection, true, true,
       "{layer, ids?}", set_layer},
  };
}

}  // namespace

// The one function here with external linkage, and so the way the table leaves this file. It turns
// each row into a spec in table order and drops none, so the result has as many elements as the
// table and a spec sits at the same index as its row. A row without a handler would pass through
// `command_spec` like the rest, which is what holds its place in the order. The caller owns the
// returned vector, and a second call builds a new one.
std::vector<CommandSpec> specs() {
  // Filled only by appending, which is what carries the table's order over. Sorting it or
  // filtering rows out here would change the positions that the table's numbering promises.
  std::vector<CommandSpec> out;
  // The vector returned by `rows()` is a temporary, but the range-for binds it to a reference and
  // so keeps it alive until the loop ends. It is this call's own and not const, which lets `row`
  // be a mutable reference and be handed on with `std::move`. A moved-from row is not read again
  // and goes away with the vector. If `rows()` came to return a shared or static table by
  // reference, this move could empty it for the next call, and a const one would not bind to
  // `CommandRow&` at all.
  for (CommandRow& row : rows()) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::object
