// Applying paragraph and character styles to the format targets: "style.paragraph.apply" and
// "style.character.apply".
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/story.hpp"
#include "engine/detail/counts.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kApplyPara = "style.paragraph.apply";
constexpr std::string_view kApplyChar = "style.character.apply";

// Paragraphs [first, last] of `text` take the style; with `clear`, they and the runs from the first
// byte of the first to the last byte of the last lose their local formatting (run styles stay).
void apply_to_paragraphs(Story& text, std::size_t start, std::size_t end, const std::string& style, bool clear) {
  const auto [first, last] = text::paragraphs_touched(text, start, end);
  for (std::size_t p = first; p <= last && p < text.paras.size(); ++p) {
    ParaFormat& format = text.paras[p];
    format.style = style;
    if (clear) {
      format.para = {};
      format.chars = {};
    }
  }
  text.rev = detail::saturating_inc(text.rev);
  if (!clear) return;
  const std::vector<TextRange> ranges = text.para_ranges();
  if (first >= ranges.size()) return;
  const std::size_t from = ranges[first].start;
  const std::size_t to = ranges[std::min(last, ranges.size() - 1)].end;
  text.format_chars(from, to, [](CharFormat& run) { run.over = {}; });
}

// The style's name when the list has it; the error of the command otherwise. The name is read first.
EngineResult<std::string> style_name(const json::Value& params, std::string_view command) {
  std::optional<std::string> name = str_param(params, "name");
  if (!name) return std::unexpected(bad(command, "missing name"));
  return std::move(*name);
}

}  // namespace

EngineResult<json::Value> apply_para(Session& session, const json::Value& params) {
  EngineResult<std::string> name = style_name(params, kApplyPara);
  if (!name) return std::unexpected(std::move(name.error()));
  const json::Value* clear_param = params.find("clearOverrides");
  const bool clear = clear_param && clear_param->as_bool() == true;
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->document->styles_or_default().para(*name)) {
    return std::unexpected(bad(kApplyPara, "no paragraph style `" + *name + "`"));
  }
  const std::vector<text::FormatTarget> targets = text::format_targets(session);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const text::FormatTarget& t : targets) {
      // Whatever no longer exists (a story, table, cell or note) is passed over.
      if (Story* text = doc.text_story_mut(t.story, t.cell)) apply_to_paragraphs(*text, t.start, t.end, *name, clear);
    }
    return json::Value();
  });
}

EngineResult<json::Value> apply_char(Session& session, const json::Value& params) {
  EngineResult<std::string> name = style_name(params, kApplyChar);
  if (!name) return std::unexpected(std::move(name.error()));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  if (!d->document->styles_or_default().char_style(*name)) {
    return std::unexpected(bad(kApplyChar, "no character style `" + *name + "`"));
  }
  const std::vector<text::FormatTarget> targets = text::format_targets(session);
  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const text::FormatTarget& t : targets) {
      if (Story* text = doc.text_story_mut(t.story, t.cell)) {
        text->format_chars(t.start, t.end, [&](CharFormat& run) { run.style = *name; });
      }
    }
    return json::Value();
  });
}

}  // namespace qv::cmd::style
