// "type.bold" and "type.italic": style linking through the font family instead of a synthetic
// effect.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "fonts/fontdb.hpp"

namespace qv::cmd::text {
namespace {

// Anything missing or of the wrong kind on the way to `char`'s entry (no object, no key, no
// string) gives an empty string, so callers can't tell an absent attribute from an empty one.
std::string char_text(const json::Value& attrs, std::string_view key) {
  const json::Value* chars = attrs.if_object() ? attrs.find("char") : nullptr;
  const json::Value* v = chars && chars->if_object() ? chars->find(key) : nullptr;
  const auto text = v ? v->as_string() : std::nullopt;
  return text ? std::string(*text) : std::string();
}

json::Value link_result(std::string_view key, json::Value value, bool on) {
  json::Object o;
  o.insert_or_assign(key, std::move(value));
  o.insert_or_assign("on", json::Value(on));
  return json::Value(std::move(o));
}

}  // namespace

// A caret and a range take different paths: the caret sets one pending `fontStyle` through
// format_chars, while a range rewrites its runs inside one edit. Both use the `on` decided from
// the selection's start, so a mixed selection ends up all one way instead of each run flipping.
EngineResult<json::Value> link_style(Session& session, const json::Value& params, LinkTrait trait,
                                     std::string_view command) {
  // 1-3. The traits at the start of the selection.
  EngineResult<json::Value> at_start = selection_attrs(session);
  if (!at_start) return std::unexpected(std::move(at_start.error()));
  const std::string family = char_text(*at_start, "fontFamily");
  const std::string style = char_text(*at_start, "fontStyle");
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const fonts::ScopedFonts fonts = session.fonts().scoped(d->document->font_scope);
  const fonts::Traits now = fonts.traits_of(family, style);

  // 4. The state asked for, decided once for the whole selection.
  bool on = false;
  if (const std::optional<bool> given = bool_param(params, "on")) {
    on = *given;
  } else {
    // Without an explicit `on` the command toggles: a start at weight 400 gives on, one at 700
    // gives off, and 650 already counts as bold.
    on = trait == LinkTrait::bold ? now.weight < 650 : !now.italic;
  }
  const fonts::LinkRequest asked = on ? fonts::LinkRequest::On : fonts::LinkRequest::Off;
  // The trait not asked for stays Unchanged, so making an italic run bold asks for a style that is
  // still italic.
  const fonts::LinkRequest bold = trait == LinkTrait::bold ? asked : fonts::LinkRequest::Unchanged;
  const fonts::LinkRequest italic = trait == LinkTrait::italic ? asked : fonts::LinkRequest::Unchanged;

  // 5-6. A caret: the linked style of the format there waits for the typed text.
  const std::vector<FormatTarget> targets = format_targets(session);
  // Just a single empty target counts as a caret; several targets go through the edit below even
  // when some are empty.
  if (targets.size() == 1 && targets[0].start >= targets[0].end) {
    const std::optional<std::string> linked = fonts.linked_style(family, style, bold, italic);
    if (!linked) return std::unexpected(bad(command, family + " has no style for that"));
    json::Object attrs;
    attrs.insert_or_assign("fontStyle", json::Value(*linked));
    if (EngineResult<json::Value> set = format_chars(session, json::Value(std::move(attrs))); !set) {
      return std::unexpected(std::move(set.error()));
    }
    return link_result("fontStyle", json::Value(*linked), on);
  }

  // 7. Every run of a range from its own family and style. Runs of one family and style are many,
  // their linked style one: it is asked once.
  std::unordered_map<std::string, std::optional<std::string>> linked_of;
  const auto linked = [&](const std::string& run_family, const std::string& run_style) -> const std::optional<std::string>& {
    std::string key = run_family;
    // The zero byte keeps the two names apart: without it "Ab" + "c" and "A" + "bc" would share a
    // key.
    key += '\0';
    key += run_style;
    auto it = linked_of.find(key);
    // A missing linked style is kept too, so it isn't looked up again. The returned reference
    // outlives later insertions, since an unordered_map doesn't move its elements when it grows.
    if (it == linked_of.end()) it = linked_of.emplace(std::move(key), fonts.linked_style(run_family, run_style, bold, italic)).first;
    return it->second;
  };
  std::uint64_t changed = 0;
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& set = doc.styles_or_default();
    for (const FormatTarget& t : targets) {
      Story* text = doc.text_story_mut(t.story, t.cell);
      if (!text) continue;
      ParagraphBase bases(set, *text);
      format_pieces(*text, t.start, t.end, [&](std::size_t para, CharFormat& format) {
        const attrs::CharProps* base = bases.at(para);
        if (!base) return;
        // Resolved over the paragraph's base, the character style and the local overrides, because
        // a run may inherit its family or style without naming either.
        const attrs::CharProps run = set.resolve_char(*base, format.style, format.over);
        const std::optional<std::string>& to = linked(run.font_family, run.font_style);
        // Runs with no linked style, or already in it, gain no override and aren't counted.
        if (to && *to != run.font_style) {
          format.over.edit().font_style = *to;
          ++changed;
        }
      });
    }
    if (changed == 0) return std::unexpected(bad(command, "nothing to change"));
    return link_result("changed", json::Value(changed), on);
  });
}

}  // namespace qv::cmd::text
