// "type.selectionAttrs": the resolved formats at the start of the text selection, and the preview of
// the selected text.
#include <optional>

#include "base/utf8.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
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

// The last paragraph found by para_index_at on this thread: the story record (held weakly: a record
// held here would make the next keystroke copy the story's text rather than write it in place), the
// state it was in, a position in it and the index of the paragraph holding that position. Per thread,
// since sessions in different threads ask independently; a session asks from one thread.
struct ParaAt {
  std::weak_ptr<const Story> story;
  std::optional<StoryState> state;
  std::size_t pos = 0;
  std::size_t para = 0;
};
ParaAt& last_para_at() {
  thread_local ParaAt last;
  return last;
}

// story->para_at(pos), counting line feeds only between `pos` and the last position asked where that
// one's paragraph is known: the same record, or a later state of it whose journal shows the text up
// to that position unchanged. The panels ask every frame, and counting from the story's start cost a
// long story's whole text each time.
std::size_t para_index_at(const Shared<Story>& story, std::size_t pos) {
  ParaAt& last = last_para_at();
  const std::string_view t = story->text.get();
  pos = story::snap(t, pos);
  bool known = last.state && last.story.lock() == story;
  if (!known && last.state) {
    const std::optional<StoryChange> change = story->changes_since(*last.state);
    known = change && last.pos <= change->prefix;
  }
  known = known && last.pos <= t.size();
  std::size_t para = 0;
  if (!known) {
    para = story::count_line_feeds(t.substr(0, pos));
  } else if (pos >= last.pos) {
    para = last.para + story::count_line_feeds(t.substr(last.pos, pos - last.pos));
  } else {
    para = last.para - story::count_line_feeds(t.substr(pos, last.pos - pos));
  }
  last = ParaAt{story, story->state(), pos, para};
  return para;
}

// The last answer given on this thread and what it was read from: the document version (held weakly,
// so that it is the same version only while it lives, and keeps none alive against a write in place),
// its uid, the selection and the pending typing format.
// These are all the answer reads, so an equal key gives an equal answer: the control bar, the task
// bar and the Properties panel each ask every frame, and a selection of many frames or a long story
// cost every one of them the whole lookup. Per thread, as last_para_at.
struct AttrsMemo {
  std::weak_ptr<const Document> document;
  std::uint64_t uid = 0;
  Selection selection;
  std::optional<TypingFormat> typing;
  json::Value answer;
};
std::optional<AttrsMemo>& last_attrs() {
  thread_local std::optional<AttrsMemo> last;
  return last;
}

EngineResult<json::Value> read_selection_attrs(const Session& session, const DocState& state);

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
  if (!d || d->selection.text == std::nullopt) last_para_at() = ParaAt{};  // holds no closed document's story
  std::optional<AttrsMemo>& memo = last_attrs();
  if (!d) {
    memo.reset();  // holds no closed document
    return std::unexpected(EngineError::no_document());
  }
  if (memo && memo->document.lock() == d->document && memo->uid == d->uid && memo->selection == d->selection &&
      memo->typing == session.typing_format) {
    return memo->answer;
  }
  EngineResult<json::Value> answer = read_selection_attrs(session, *d);
  if (answer) {
    memo = AttrsMemo{d->document, d->uid, d->selection, session.typing_format, *answer};
  } else {
    memo.reset();
  }
  return answer;
}

namespace {

EngineResult<json::Value> read_selection_attrs(const Session& session, const DocState& state) {
  const DocState* d = &state;
  const std::vector<FormatTarget> targets = format_targets(session);
  if (targets.empty()) return json::Value();
  const FormatTarget& first = targets.front();
  const Document& doc = *d->document;
  const Story* text = doc.text_story(first.story, first.cell);
  if (!text) return std::unexpected(EngineError::from(DocError::NoSuchStory{first.story}));

  // The paragraph holding the start, resolved.
  const Shared<Story>* held = first.cell ? nullptr : doc.stories.get(first.story);
  const ParaFormat& para = held && held->get() == text ? text->para_format(para_index_at(*held, first.start))
                                                       : text->para_format_at(first.start);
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

}  // namespace

}  // namespace qv::cmd::text
