// "type.swapFillStroke": the resolved fill and stroke of text, with their tints, trade places as
// local attributes.
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "engine/detail/counts.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

constexpr std::string_view kSwap = "type.swapFillStroke";

attrs::CharAttrs swapped(const attrs::CharProps& resolved) {
  attrs::CharAttrs out;
  attrs::CharAttrFields& f = out.edit();
  f.fill = resolved.stroke;
  f.fill_tint = resolved.stroke_tint;
  f.stroke = resolved.fill;
  f.stroke_tint = resolved.fill_tint;
  return out;
}

json::Value tint_value(float tint) { return std::isfinite(tint) ? json::Value(static_cast<double>(tint)) : json::Value(); }

EngineError missing_paragraph() { return bad(kSwap, "missing paragraph"); }

}  // namespace

EngineResult<json::Value> swap_fill_stroke(Session& session) {
  const std::vector<FormatTarget> targets = format_targets(session);
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& now = *d->document;
  const styles::Styles& styles = now.styles_or_default();

  // 2. A caret in text: the next typed text gets the swapped colours.
  if (targets.size() == 1 && targets[0].start >= targets[0].end && d->selection.text) {
    const FormatTarget& t = targets[0];
    const Story* text = now.text_story(t.story, t.cell);
    if (!text) return std::unexpected(EngineError::from(DocError::NoSuchStory{t.story}));
    const std::size_t para = text->para_at(static_cast<std::size_t>(t.start));
    if (para >= text->paras.size()) return std::unexpected(missing_paragraph());
    const ParaFormat& p = text->paras[para];
    const attrs::CharProps base = styles.resolve_para(p.style, p.para, p.chars).chars;
    EngineResult<CharFormat> format = effective_char_format(session, t);
    if (!format) return std::unexpected(std::move(format.error()));
    const attrs::CharProps resolved = styles.resolve_char(base, format->style, format->over);
    json::Object attrs;
    attrs.insert_or_assign("fill", json::Value(resolved.stroke));
    attrs.insert_or_assign("fillTint", tint_value(resolved.stroke_tint));
    attrs.insert_or_assign("stroke", json::Value(resolved.fill));
    attrs.insert_or_assign("strokeTint", tint_value(resolved.fill_tint));
    return format_chars(session, json::Value(std::move(attrs)));
  }

  // 3. First every check, so that a failure leaves the whole selection as it was.
  for (const FormatTarget& t : targets) {
    const Story* text = now.text_story(t.story, t.cell);
    if (!text) return std::unexpected(EngineError::from(DocError::NoSuchStory{t.story}));
    if (text->paras.empty()) return std::unexpected(missing_paragraph());
  }

  // 4. Each run inside one paragraph swaps its own resolved colours. A piece whose new fill names no
  // swatch fails the edit, and nothing is installed.
  std::optional<EngineError> refused;
  EngineResult<json::Value> done = session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    for (const FormatTarget& t : targets) {
      Story* text = doc.text_story_mut(t.story, t.cell);
      if (!text) continue;
      ParagraphBase bases(styles, *text);
      if (text->text.empty()) {
        // An empty text's run takes the swap for the text typed into it later.
        if (text->chars.empty()) continue;
        CharRun* run = &text->chars.back();
        for (CharRun& r : text->chars) {
          if (r.len > 0) {
            run = &r;
            break;
          }
        }
        const attrs::CharAttrs change = swapped(styles.resolve_char(*bases.at(0), run->style, run->over));
        if (auto fill = validate_char_fill(doc.swatches, change, kSwap); !fill) return std::unexpected(fill.error());
        text->chars.front().over.merge(change);
        text->rev = detail::saturating_inc(text->rev);
        continue;
      }
      format_pieces(*text, t.start, t.end, [&](std::size_t para, CharFormat& format) {
        if (refused) return;
        const attrs::CharProps* base = bases.at(para);
        if (!base) {
          refused = missing_paragraph();
          return;
        }
        const attrs::CharAttrs change = swapped(styles.resolve_char(*base, format.style, format.over));
        if (auto fill = validate_char_fill(doc.swatches, change, kSwap); !fill) {
          refused = std::move(fill.error());
          return;
        }
        format.over.merge(change);
      });
      if (refused) return std::unexpected(*refused);
    }
    return json::Value();
  });
  return done;
}

}  // namespace qv::cmd::text
