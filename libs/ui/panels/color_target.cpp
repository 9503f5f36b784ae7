/*
 * Decides whether a colour edit concerns selected text or selected frames, reads that target's
 * fill and stroke, and applies swatches to it. Reading and applying both ask colors_affect_text,
 * so what a control shows and what its click changes follow one rule. For display, shown_target
 * puts a memo in front of the two readers and refills it when one of its keys differs. Applying
 * writes nothing here: it builds the arguments and leaves the change to a named command.
 */
#include "ui/panels/color_target.hpp"

#include <algorithm>

#include "doc/document.hpp"
#include "engine/session.hpp"
#include "ui/panels/panels.hpp"

namespace qv::ui::panels {

namespace {

// A tint of the selection attributes: any JSON number narrowed to 32 bits, 1 otherwise.
float tint_of(const json::Value* v) {
  const std::optional<double> t = v != nullptr ? v->as_f64() : std::nullopt;
  // The optional is tested, not the number, so a stored tint of 0 stays 0 and does not turn into
  // 1.
  return t ? static_cast<float>(*t) : 1.0f;
}

std::optional<ColorTarget> text_target(CommandContext app) {
  const std::optional<json::Value> attrs = text_attrs(app.session());
  if (!attrs) return std::nullopt;
  const json::Value* chars = char_attrs(*attrs);
  if (chars == nullptr || !chars->if_object()) return std::nullopt;
  const json::Value* fill = chars->find("fill");
  const json::Value* stroke = chars->find("stroke");
  const std::optional<std::string_view> fill_name = fill ? fill->as_string() : std::nullopt;
  const std::optional<std::string_view> stroke_name = stroke ? stroke->as_string() : std::nullopt;
  if (!fill_name || !stroke_name) return std::nullopt;
  // The names are views into the attributes read above, so they are copied into strings before
  // those go away on return.
  return ColorTarget{std::string(*fill_name), std::string(*stroke_name), tint_of(chars->find("fillTint")),
                     tint_of(chars->find("strokeTint"))};
}

std::optional<ColorTarget> object_target(CommandContext app) {
  const std::optional<SelInfo> info = sel_info(app.session());
  if (!info) return std::nullopt;
  ColorTarget target{info->fill, info->stroke};
  // sel_info answered, so there is an active document and a first item it found.
  const DocState* d = app.session().active_doc();
  // If the item is not found, both tints keep their default of 1 while the names still come from
  // the summary.
  if (const Item* first = d->document->item(d->selection.items.front())) {
    target.fill_tint = first->fill.tint;
    target.stroke_tint = first->stroke.tint;
  }
  return target;
}

}  // namespace

bool colors_affect_text(const Session& session, const UiState& ui_state) {
  const DocState* d = session.active_doc();
  if (d == nullptr) return false;
  // A text selection decides before the setting is looked at, so a caret takes the colour even
  // with formatting_affects_text off.
  if (d->selection.text) return true;
  if (!ui_state.formatting_affects_text) return false;
  const Document& doc = *d->document;
  // One text frame is enough: with a text frame and a plain frame selected the answer is true for
  // the whole selection. An empty selection gives false.
  return std::ranges::any_of(d->selection.items, [&](ItemId id) {
    const Item* item = doc.item(id);
    return item != nullptr && item->content.text() != nullptr;
  });
}

std::optional<ColorTarget> color_target(CommandContext app) {
  return colors_affect_text(app.session(), app.ui_state) ? text_target(app) : object_target(app);
}

namespace {

// The shown target and what it was read from (the uid is never given out twice, the revisions rise
// with every change of the document and of the selection; the typing format is compared whole, since
// setting one at a caret changes neither).
struct ShownMemo {
  bool valid = false;
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  std::uint64_t selection_revision = 0;
  bool formatting_affects_text = false;
  std::optional<TypingFormat> typing_format;
  ShownTarget shown;
};

}  // namespace

const ShownTarget& shown_target(CommandContext app, Context& ui) {
  ShownMemo& memo = ui.memory().get_temp_mut_or_default<ShownMemo>(Id::from_name("shown_color_target"));
  const DocState* d = app.session().active_doc();
  const bool affects = app.ui_state.formatting_affects_text;
  const std::optional<TypingFormat>& typing = app.session().typing_format;
  if (d == nullptr) {
    // Clearing the whole memo also clears valid, so the next document is read afresh and no old
    // colours are returned meanwhile.
    memo = ShownMemo{};
    return memo.shown;
  }
  if (!memo.valid || memo.uid != d->uid || memo.revision != d->revision ||
      memo.selection_revision != d->selection_revision || memo.formatting_affects_text != affects ||
      memo.typing_format != typing) {
    // The keys are stored whatever the reading yields, so an empty target is remembered too and
    // not asked for again each frame.
    memo = ShownMemo{true, d->uid, d->revision, d->selection_revision, affects, typing, {}};
    memo.shown.text = colors_affect_text(app.session(), app.ui_state);
    // Branches on the flag just stored instead of calling color_target, which would work out the
    // rule a second time.
    memo.shown.target = memo.shown.text ? text_target(app) : object_target(app);
  }
  return memo.shown;
}

std::expected<json::Value, std::string> apply_swatch(CommandContext app, bool stroke, std::string_view name,
                                                     std::optional<float> tint) {
  // json::Value of a double that is not finite is null.
  const auto widened = [](float t) { return json::Value(static_cast<double>(t)); };
  // The rule is evaluated now, not taken from the memo, so the edit follows the selection as it
  // stands at the call.
  if (colors_affect_text(app.session(), app.ui_state)) {
    json::Object attrs;
    attrs.insert_or_assign(stroke ? "stroke" : "fill", json::Value(name));
    if (tint) attrs.insert_or_assign(stroke ? "strokeTint" : "fillTint", widened(*tint));
    json::Object args;
    args.insert_or_assign("attrs", json::Value(std::move(attrs)));
    return app.run("type.char", json::Value(std::move(args)));
  }
  json::Object args;
  args.insert_or_assign("swatch", json::Value(name));
  if (tint) args.insert_or_assign("tint", widened(*tint));
  return app.run(stroke ? "object.stroke" : "object.fill", json::Value(std::move(args)));
}

}  // namespace qv::ui::panels
