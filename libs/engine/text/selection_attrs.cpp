// "type.selectionAttrs": the resolved formats at the start of the text selection, and the preview of
// the selected text.
#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/markers.hpp"
#include "doc/story.hpp"
#include "doc/styles.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

constexpr std::size_t kPreviewChars = 60;

// Characters the one-line preview shows as a space: controls, the line and paragraph separators (a
// forced line break is one) and the anchored-object marker, which stands for no text.
bool shown_as_space(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == story::OBJECT_MARK;
}

bool on_boundary(std::string_view text, std::uint64_t at) {
  return at == text.size() || (at < text.size() && !story::is_continuation(text[at]));
}

}  // namespace

std::string selected_text_preview(std::string_view text, std::uint64_t start, std::uint64_t end) {
  if (start > end || end > text.size() || !on_boundary(text, start) || !on_boundary(text, end)) return {};
  const std::string_view range = text.substr(start, end - start);
  std::string out;
  std::size_t kept = 0;
  // Only the first characters after the leading white space are read, however long the range.
  for (std::size_t at = 0; at < range.size() && kept < kPreviewChars;) {
    char32_t c = utf8::next_code_point(range, at);
    if (shown_as_space(c)) c = U' ';
    if (kept == 0 && utf8::is_white_space(c)) continue;
    utf8::append(out, c);
    ++kept;
  }
  return std::string(utf8::trim_white_space(out));
}

EngineResult<json::Value> selection_attrs(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::vector<FormatTarget> targets = format_targets(session);
  if (targets.empty()) return json::Value();
  const FormatTarget& first = targets.front();
  const Document& doc = *d->document;
  const Story* text = doc.text_story(first.story, first.cell);
  if (!text) return std::unexpected(EngineError::from(DocError::NoSuchStory{first.story}));

  // The paragraph holding the start, resolved.
  const ParaFormat& para = text->para_format_at(first.start);
  const styles::Styles& set = doc.styles_or_default();
  const styles::ResolvedPara resolved = set.resolve_para(para.style, para.para, para.chars);

  EngineResult<CharFormat> format = effective_char_format(session, first);
  if (!format) return std::unexpected(std::move(format.error()));
  const attrs::CharProps chars = set.resolve_char(resolved.chars, format->style, format->over);

  json::Object o;
  o.insert_or_assign("char", json::to_value(chars));
  o.insert_or_assign("charOverrides", json::Value(static_cast<std::uint64_t>(format->over.count())));
  o.insert_or_assign("characterStyle", json::Value(format->style));
  o.insert_or_assign("para", json::to_value(resolved.para));
  o.insert_or_assign("paraOverrides", json::Value(static_cast<std::uint64_t>(para.para.count())));
  o.insert_or_assign("paragraphStyle", json::Value(para.style.str()));
  o.insert_or_assign("selectedText", json::Value(selected_text_preview(text->text, first.start, first.end)));
  o.insert_or_assign("story", json::Value(first.story.value));
  return json::Value(std::move(o));
}

}  // namespace qv::cmd::text
