// Paragraph formatting: the routine of "type.para", "type.align" and the alignment shortcuts, and
// the paragraphs a format target touches, which applying a paragraph style shares.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

// Every caller's refusals are reported under this name.
constexpr std::string_view kPara = "type.para";

// The change one paragraph gets, worked out for the paragraph's style and local attributes and kept
// for the next paragraph that has the same: a story's paragraphs mostly share both, so a story of
// thousands resolves its style chain a few times, and the paragraphs that shared their attributes
// before share the changed ones after.
struct ParaChange {
  const json::Object* given = nullptr;  // the argument's entries, in ascending key order
  const attrs::ParaAttrs* set = nullptr;
  const std::vector<std::string>* cleared = nullptr;
  bool per_paragraph = false;  // an object value (a partial rule) is read over each paragraph's own

  struct Kept {
    std::string style;
    attrs::ParaAttrs before;
    std::optional<attrs::ParaAttrs> after;  // none: the paragraph stays as it was
  };
  std::optional<Kept> kept;

  void apply(const styles::Styles& styles, ParaFormat& format) {
    if (!kept || kept->style != format.style || !(format.para.shares_with(kept->before) || format.para == kept->before)) {
      kept = Kept{format.style, format.para, changed(styles, format)};
    }
    if (kept->after) format.para = *kept->after;
  }

  std::optional<attrs::ParaAttrs> changed(const styles::Styles& styles, const ParaFormat& format) const {
    attrs::ParaAttrs over = *set;
    if (per_paragraph) {
      const attrs::ParaProps base = styles.resolve_para(format.style, format.para, format.chars).para;
      for (const json::Member& m : *given) {
        if (!m.value.if_object()) continue;  // read as in the first pass, whatever the paragraph
        if (!over.set_json_over(m.key, m.value, base)) return std::nullopt;
      }
    }
    attrs::ParaAttrs after = format.para;
    after.merge(over);
    for (const std::string& key : *cleared) (void)after.set_json(key, json::Value());
    return after;
  }
};

}  // namespace

std::pair<std::size_t, std::size_t> paragraphs_touched(const Story& text, std::uint64_t start, std::uint64_t end) {
  const auto within = [&](std::uint64_t at) {
    return story::snap(text.text, static_cast<std::size_t>(std::min<std::uint64_t>(at, text.text.size())));
  };
  const std::size_t s = within(start);
  return {text.para_at(s), text.para_at(std::max(s, within(end)))};
}

EngineResult<json::Value> format_paras(Session& session, const json::Value& attributes) {
  // 1-2. Every entry read over the default values before anything changes, so one bad entry
  // changes nothing; the names given null, in ascending order.
  static const json::Object none;
  const json::Object* given = attributes.if_object() ? attributes.if_object() : &none;
  attrs::ParaAttrs set;
  std::vector<std::string> cleared;
  bool per_paragraph = false;
  const attrs::ParaProps defaults;
  for (const json::Member& m : *given) {
    if (attrs::SetResult r = set.set_json_over(m.key, m.value, defaults); !r) return std::unexpected(bad(kPara, r.error()));
    if (m.value.is_null()) cleared.emplace_back(m.key.str());
    per_paragraph = per_paragraph || m.value.if_object();
  }

  // 3-4.
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::vector<FormatTarget> targets = format_targets(session);
  // Targets whose text is gone are passed over; with none left, or nothing to set or remove, there
  // is nothing to undo.
  if (set.is_empty() && cleared.empty()) return json::Value();
  if (std::none_of(targets.begin(), targets.end(),
                   [&](const FormatTarget& t) { return d->document->text_story(t.story, t.cell) != nullptr; })) {
    return json::Value();
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& styles = doc.styles_or_default();
    ParaChange change{given, &set, &cleared, per_paragraph, std::nullopt};
    for (const FormatTarget& t : targets) {
      Story* text = doc.text_story_mut(t.story, t.cell);
      if (!text) continue;
      const auto [first, last] = paragraphs_touched(*text, t.start, t.end);
      for (std::size_t p = first; p <= last && p < text->paras.size(); ++p) change.apply(styles, text->paras[p]);
      text->rev = detail::saturating_inc(text->rev);
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::text
