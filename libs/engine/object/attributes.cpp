// The commands that set one attribute group of their targets: corner effects, text wrap, export
// options, overprint and non-printing, name, script label and alternative text; and the primary text
// frame, which names the story Smart Text Reflow keeps supplied with pages.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/command.hpp"
#include "engine/object/commands.hpp"
#include "engine/object/reading.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"

namespace qv::cmd::object {
namespace {

constexpr std::string_view kPrimaryTextFrame = "object.primaryTextFrame";

// One text for every target's field; a missing one clears it.
EngineResult<json::Value> set_text(Session& session, const json::Value& params, std::string_view key,
                                   std::string Item::*field) {
  const std::string text = str_param(params, key).value_or(std::string());
  // The member pointer picks the field, so rename, label and alt_text share this one path and
  // differ only in the key they read and the field they write.
  return set_flag_on_targets(session, params, [&](Item& item) { item.*field = text; }, false);
}

}  // namespace

// Shape and size are written as a pair. One left out takes its default instead of the item's
// present value, so a call with only size 5 on an item whose corners have another shape leaves it
// rounded with size 5.
EngineResult<json::Value> corner_options(Session& session, const json::Value& params) {
  const Corner corner{kind_at<CornerShape>(params, "shape").value_or(CornerShape::rounded),
                      number_param(params, "size").value_or(12.0)};
  // fill puts the same corner in every slot, so corners that differed before become alike.
  return set_flag_on_targets(
      session, params, [&](Item& item) { item.corners.corners.fill(corner); }, false);
}

// Unlike the offsets and the invert flag, the mode is written on every call: one that gives only
// "invert" also sets the mode to boundingBox.
EngineResult<json::Value> text_wrap(Session& session, const json::Value& params) {
  const WrapMode mode = kind_at<WrapMode>(params, "mode").value_or(WrapMode::boundingBox);
  const std::optional<Sides> offsets = sides_at(params, "offset");
  const std::optional<bool> invert = bool_param(params, "invert");
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        item.wrap.mode = mode;
        if (offsets) item.wrap.offsets = *offsets;
        if (invert) item.wrap.invert = *invert;
      },
      false);
}

// An option that isn't given keeps its value on each item. The result of the shared edit is held
// back here because the reply has to be reshaped before it goes out.
EngineResult<json::Value> export_options(Session& session, const json::Value& params) {
  const bool object = params.if_object() != nullptr;
  const std::optional<bool> artifact = bool_param(params, "artifact");
  const std::optional<bool> rasterize = bool_param(params, "rasterize");
  const std::optional<bool> page_break = bool_param(params, "pageBreakBefore");
  // The alignment is kept as given: readers of the export options take the names they know.
  const std::optional<std::string> align = str_param(params, "align");
  const std::optional<std::string> alt = str_param(params, "altText");
  EngineResult<json::Value> r = set_flag_on_targets(
      session, params,
      [&](Item& item) {
        // Parameters that are not an object leave the items as they are, yet the call still goes
        // through set_flag_on_targets and so gives the same kind of reply or error.
        if (!object) return;
        ExportOptions& o = item.export_options;
        if (artifact) o.artifact = *artifact;
        if (rasterize) o.rasterize = *rasterize;
        if (align) o.align = *align;
        if (page_break) o.page_break_before = *page_break;
        // This is the item's own field, the one alt_text writes, not part of the export options. A
        // missing key keeps the text here, while alt_text clears it.
        if (alt) item.alt_text = *alt;
      },
      false);
  if (!r) return r;
  json::Object o;
  // The count is passed on under another key; this relies on every successful result of
  // set_flag_on_targets having "changed".
  o.insert_or_assign("objects", *r->find("changed"));
  return json::Value(std::move(o));
}

EngineResult<json::Value> attributes(Session& session, const json::Value& params) {
  const std::optional<bool> fill = bool_param(params, "overprintFill");
  const std::optional<bool> stroke = bool_param(params, "overprintStroke");
  const std::optional<bool> gap = bool_param(params, "overprintGap");
  const std::optional<bool> nonprinting = bool_param(params, "nonprinting");
  return set_flag_on_targets(
      session, params,
      [&](Item& item) {
        if (fill) item.fill.overprint = *fill;
        if (stroke) item.stroke.overprint = *stroke;
        // The same field that "gapOverprint" of "object.stroke" sets, so the later of the two
        // commands wins.
        if (gap) item.stroke.gap_overprint = *gap;
        if (nonprinting) item.nonprinting = *nonprinting;
      },
      false);
}

EngineResult<json::Value> rename(Session& session, const json::Value& params) {
  return set_text(session, params, "name", &Item::name);
}

EngineResult<json::Value> label(Session& session, const json::Value& params) {
  return set_text(session, params, "label", &Item::label);
}

EngineResult<json::Value> alt_text(Session& session, const json::Value& params) {
  return set_text(session, params, "text", &Item::alt_text);
}

EngineResult<json::Value> primary_text_frame(Session& session, const json::Value& params) {
  const EngineResult<std::vector<ItemId>> targets = cmd::targets(session, params);
  if (!targets) return std::unexpected(targets.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  std::optional<StoryId> story;
  // The first target with text content decides the story; later ones are ignored, and ids that
  // find no item are passed over.
  for (const ItemId id : *targets) {
    const Item* item = d->document->item(id);
    if (const TextFrame* text = item ? item->content.text() : nullptr) {
      story = text->story;
      break;
    }
  }
  // Past this check the story is set, which the dereferences inside the edit depend on.
  if (!story) return std::unexpected(bad(kPrimaryTextFrame, "select a text frame"));
  // Without "on" the command toggles: with story 7 as primary, a frame of story 7 gives false and
  // a frame of story 9 gives true. With no primary set, the comparison differs and gives true.
  const bool on = bool_param(params, "on").value_or(d->document->settings.primary_story != story);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    std::optional<StoryId>& primary = doc.settings.primary_story;
    // Switching off clears the setting only when it names this story: off for story 9 while 7 is
    // primary leaves 7 in place, and the reply then has "primary" false beside story 9.
    if (on) {
      primary = *story;
    } else if (primary == story) {
      primary.reset();
    }
    json::Object o;
    o.insert_or_assign("primary", json::Value(on));
    o.insert_or_assign("story", json::Value(story->value));
    return json::Value(std::move(o));
  });
}

}  // namespace qv::cmd::object
