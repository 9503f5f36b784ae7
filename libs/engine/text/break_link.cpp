// "style.breakLink": text detached from its paragraph or character styles, keeping its look as local
// formatting.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

// Works out how the text looks with its styles, stores that look as overrides, then points the
// text at the "no style" name. Paragraph mode measures the overrides against built-in defaults;
// character mode measures them against the paragraph's own formatting, as that link stays. All
// targets are changed inside one `session.edit`.
constexpr std::string_view kBreakLink = "style.breakLink";

}  // namespace

EngineResult<json::Value> break_link(Session& session, const json::Value& params) {
  const std::string kind = str_param(params, "kind").value_or("paragraph");
  const bool paragraph = kind == "paragraph";
  if (!paragraph && kind != "character") return std::unexpected(bad(kBreakLink, "unknown kind `" + kind + "`"));
  const std::vector<FormatTarget> targets = format_targets(session);
  // Characters of an empty range have no style to leave: no edit, no undo step.
  if (!paragraph && std::none_of(targets.begin(), targets.end(), [](const FormatTarget& t) { return t.start < t.end; })) {
    // This way out skips `session.edit`, so a missing document has to be reported here or the
    // command would answer with success.
    if (!session.active_doc()) return std::unexpected(EngineError::no_document());
    return json::Value();
  }
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    const styles::Styles& set = doc.styles_or_default();
    const attrs::ParaProps para_defaults;
    const attrs::CharProps char_defaults;
    for (const FormatTarget& t : targets) {
      Story* text = doc.text_story_mut(t.story, t.cell);
      if (!text) continue;
      if (paragraph) {
        const auto [first, last] = paragraphs_touched(*text, t.start, t.end);
        for (std::size_t p = first; p <= last && p < text->paras.size(); ++p) {
          ParaFormat& format = text->paras[p];
          // Must run before the three assignments below, which overwrite the style name and
          // overrides it reads.
          const styles::ResolvedPara resolved = set.resolve_para(format.style, format.para, format.chars);
          format.style = "[No Paragraph Style]";
          format.para = para_defaults.delta(resolved.para);
          format.chars = char_defaults.delta(resolved.chars);
        }
        text->rev = detail::saturating_inc(text->rev);
        continue;
      }
      ParagraphBase bases(set, *text);
      format_pieces(*text, t.start, t.end, [&](std::size_t para, CharFormat& run) {
        const attrs::CharProps* base = bases.at(para);
        if (!base) return;
        // Reads `run.style`, so the style may be cleared only afterwards. Values that match the
        // paragraph's base need no override.
        run.over = base->delta(set.resolve_char(*base, run.style, run.over));
        run.style = "[None]";
      });
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::text
