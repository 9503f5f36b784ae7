/*
 * Handles the commands that change application preferences, a group of document settings and the
 * transparency blend space. The two preference handlers write the current settings as JSON, lay
 * the arguments over them with merge, and read the result back into a typed record before storing
 * it. Application preferences are assigned to the session directly, while document changes go
 * through the session's edit call. The command table at the end ties each name to its handler.
 */
#include "engine/prefs/commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "base/json_read.hpp"
#include "doc/document.hpp"
#include "engine/checks.hpp"
#include "engine/params.hpp"
#include "engine/prefs.hpp"
#include "engine/registry.hpp"
#include "engine/session.hpp"
#include "format/enums.hpp"
#include "format/settings.hpp"

namespace qv::cmd::prefs {
namespace {

constexpr std::string_view kDocumentPreferences = "document.preferences";
constexpr std::string_view kBlendSpace = "edit.transparencyBlendSpace";

// Serves both as the list of keys merge accepts and as the filter on the answer, so a key added
// here becomes changeable and visible at once. It must also be a key of the settings' JSON form,
// or merge refuses it as unknown.
constexpr std::array<std::string_view, 13> kDocumentKeys{
    "horizontalUnits", "verticalUnits", "keyboardIncrement", "baselineGrid", "grid",
    "pasteboard",      "marginColor",   "columnColor",       "bleedColor",   "slugColor",
    "advancedType",    "overprintBlack", "glyphFallback"};

bool is_document_key(std::string_view key) {
  return std::find(kDocumentKeys.begin(), kDocumentKeys.end(), key) != kDocumentKeys.end();
}

// Without arguments this answers the current preferences. With {"polygonSides": 5.5} the merge
// succeeds, since the key is known, but from_value refuses the float and s.prefs stays as it was.
EngineResult<json::Value> set_prefs(Session& s, const json::Value& params) {
  constexpr std::string_view name = "prefs.set";
  auto merged = merge(name, s.prefs.to_value(), params, std::nullopt);
  if (!merged) return merged;
  auto prefs = Prefs::from_value(*merged);
  if (!prefs) return std::unexpected(bad(name, prefs.error().text()));
  s.prefs = std::move(*prefs);
  return merged;
}

EngineResult<json::Value> document_preferences(Session& s, const json::Value& params) {
  const DocState* d = s.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  // The merge starts from all the document's settings, not just the listed ones, so the record
  // read back is complete and can replace doc.settings whole without losing the others.
  auto merged = merge(kDocumentPreferences, json::to_value(d->document->settings), params, kDocumentKeys);
  if (!merged) return merged;
  // The whole merged record reads back before anything is stored, so one refused value keeps every
  // other one out too.
  auto settings = json::read<DocSettings>(*merged);
  if (!settings) return std::unexpected(bad(kDocumentPreferences, settings.error().text()));
  // A call without members is a plain read and makes no edit.
  if (has_members(params)) {
    auto edited = s.edit([&](Document& doc, Selection&) -> EngineResult<void> {
      doc.settings = std::move(*settings);
      return {};
    });
    if (!edited) return std::unexpected(std::move(edited.error()));
  }
  // From the merged object, not the stored settings: an inner member the reader skipped shows here.
  json::Object answer;
  // The dereference relies on the settings being written as an object; merge changes members but
  // never the outer kind.
  for (const json::Member& m : merged->if_object()->members()) {
    if (is_document_key(m.key)) answer.insert_or_assign(m.key, m.value);
  }
  return json::Value(std::move(answer));
}

EngineResult<json::Value> transparency_blend_space(Session& s, const json::Value& params) {
  if (!s.active_doc()) return std::unexpected(EngineError::no_document());
  std::optional<BlendSpace> space;
  if (const json::Value* given = params.find("space")) {
    // A failed read leaves `space` empty, so a missing argument and an unreadable one get the same
    // refusal, before any edit begins.
    if (auto read = json::read<BlendSpace>(*given)) space = *read;
  }
  if (!space) return std::unexpected(bad(kBlendSpace, "`space`: cmyk or rgb"));
  auto edited = s.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    doc.settings.blend_space = *space;
    return {};
  });
  if (!edited) return std::unexpected(std::move(edited.error()));
  json::Object answer;
  json::write_member(answer, "space", *space);
  return json::Value(std::move(answer));
}

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const std::string_view> document_keys() { return kDocumentKeys; }

// `current` is taken by value and changed in place, so a refusal halfway through the keys drops
// the partial result and the caller's settings are untouched.
EngineResult<json::Value> merge(std::string_view name, json::Value current, const json::Value& changes,
                                std::optional<std::span<const std::string_view>> allowed) {
  json::Object* into = current.if_object();
  const json::Object* from = changes.if_object();
  // Arguments that are not an object count as no changes, not as an error.
  if (!into || !from) return current;
  for (const json::Member& m : from->members()) {
    json::Value* now = into->find(m.key);
    // `allowed` only narrows the choice: a listed key that `current` lacks is still unknown. With
    // nullopt every key of `current` may change.
    const bool known = now && (!allowed || std::find(allowed->begin(), allowed->end(), std::string_view(m.key)) !=
                                               allowed->end());
    if (!known) return std::unexpected(bad(name, "unknown preference " + m.key.str()));
    json::Object* inner = now->if_object();
    const json::Object* given = m.value.if_object();
    // With a grid of {horizontal: 10, vertical: 10}, the change {grid: {vertical: 20}} keeps
    // horizontal at 10. An array such as pasteboard is replaced whole, so both numbers must be
    // given. Inner names are not checked here, and an object nested deeper is replaced, not
    // merged.
    if (inner && given) {
      for (const json::Member& g : given->members()) inner->insert_or_assign(g.key, g.value);
    } else {
      *now = m.value;
    }
  }
  return current;
}

// The order of the rows is the order of the result. The document commands carry checks::has_doc,
// and their handlers test for an active document themselves as well.
std::vector<CommandSpec> specs() {
  const std::nullopt_t none = std::nullopt;
  std::vector<CommandRow> rows{
      {kBlendSpace, "Transparency Blend Space", none, {"Edit", "Transparency Blend Space"}, checks::has_doc, true,
       true, "{space: cmyk|rgb} — the colour space transparency is composited in for output",
       transparency_blend_space},
      {"prefs.set", "Preferences", none, {}, checks::always, true, false,
       "{showHiddenCharacters?, typographersQuotes?, polygonSides?, starInset?, scaleStrokes?, "
       "dimensionsIncludeStroke?, transformationsAreTotals?, absolutePageNumbers?, highlightHj?, highlightKeeps?, "
       "highlightCustomTracking?, highlightSubstitutedFonts?, richBlackOutput?, favoriteFonts?: [family], "
       "showFontNamesInEnglish?} → all application preferences",
       set_prefs},
      {kDocumentPreferences, "Document Preferences", none, {}, checks::has_doc, true, true,
       "{horizontalUnits?, verticalUnits?: points|picas|inches|millimeters|…, keyboardIncrement? (pt), "
       "baselineGrid?: {start, increment, relativeTo, color, viewThreshold}, grid?: {horizontal, vertical, "
       "subdivisions, color, inBack}, pasteboard?: [h, v], marginColor?, columnColor?, bleedColor?, slugColor?: "
       "[r, g, b], advancedType?: {superscriptSize, superscriptPosition, subscriptSize, subscriptPosition} (%), "
       "overprintBlack?, glyphFallback? (draw characters the font lacks from fallback fonts; off: as the font's "
       "missing-glyph box)} → those settings",
       document_preferences},
  };
  std::vector<CommandSpec> out;
  // The loop takes rows by non-const reference so that each can be moved from; `rows` is not used
  // afterwards.
  for (CommandRow& row : rows) out.push_back(command_spec(std::move(row)));
  return out;
}

}  // namespace qv::cmd::prefs
