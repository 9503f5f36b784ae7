// "type.changeCase": upper, lower, title and sentence case of the format targets, each character's
// formatting kept.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "engine/detail/counts.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"

namespace qv::cmd::text {
namespace {

constexpr std::string_view kChangeCase = "type.changeCase";

bool ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The private-use characters standing for objects and breaks: they have no case, and a change of
// case never replaces them (replacing a marker would drop the object it stands for).
bool is_marker(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

}  // namespace

std::optional<TextCase> text_case_named(std::string_view name) {
  if (name == "upper") return TextCase::upper;
  if (name == "lower") return TextCase::lower;
  if (name == "title") return TextCase::title;
  if (name == "sentence") return TextCase::sentence;
  return std::nullopt;
}

// ASCII is mapped in place; other characters go to ICU once per character met, then come from a
// small table keyed by the code point's low bits, so a text of one repeated letter (a paragraph of
// 10^6 "ﬁ") asks ICU once.
class CaseMapper {
 public:
  explicit CaseMapper(TextCase c) : case_(c) {}

  // Appends the replacement of `c`, the next character of the text, to `out`.
  void map(char32_t c, std::string& out) {
    const bool alnum = c < 0x80 ? ascii_alnum(c) : entry(c).alnum;
    bool upper = false;
    switch (case_) {
      case TextCase::upper: upper = true; break;
      case TextCase::lower: upper = false; break;
      case TextCase::title: upper = !(prev_alnum_ || prev_ == U'\'' || prev_ == U'\u2019'); break;
      case TextCase::sentence: upper = sentence_start_ && alnum; break;
    }
    if (c < 0x80) {
      char b = static_cast<char>(c);
      if (upper && b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
      if (!upper && b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      out.push_back(b);
    } else {
      const Entry& e = entry(c);
      out += upper ? e.upper : e.lower;
    }
    if (c == U'.' || c == U'!' || c == U'?' || c == U'\n' || c == story::LINE_SEPARATOR) {
      sentence_start_ = true;
    } else if (alnum) {
      sentence_start_ = false;
    }
    prev_ = c;
    prev_alnum_ = alnum;
  }

 private:
  struct Entry {
    char32_t c = 0;  // 0: empty (ASCII never reaches the table)
    bool alnum = false;
    std::string upper;
    std::string lower;
  };

  const Entry& entry(char32_t c) {
    Entry& e = table_[c & (table_.size() - 1)];
    if (e.c != c) {
      e.c = c;
      e.alnum = detail::is_alphanumeric(c);
      e.upper = detail::to_upper(c);
      e.lower = detail::to_lower(c);
    }
    return e;
  }

  TextCase case_;
  char32_t prev_ = U' ';
  bool prev_alnum_ = false;
  bool sentence_start_ = true;
  std::array<Entry, 256> table_{};
};

std::vector<std::string> case_map(std::string_view text, TextCase c) {
  CaseMapper mapper(c);
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t ch = utf8::next_code_point(text, at);
    mapper.map(ch, out.emplace_back());
  }
  return out;
}

namespace {

// The story rebuilt in one pass with [s, e) of its text in case `c`, keeping every run's format on
// its characters, and the length change. The text is changed in segments: the stretches of a run
// between line feeds and markers, which map to themselves and are never replaced, so paragraphs
// and objects stay as they are. With `track` a segment that changes stays, marked deleted, and its
// new text follows it marked inserted; a tracked insertion simply takes its new text, and text
// already marked deleted is left as it is. The text log learns each segment's change.
std::ptrdiff_t recase(Story& story, std::size_t s, std::size_t e, TextCase c, bool track) {
  const std::string_view text = story.text;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::vector<CharRun> runs;
  runs.reserve(story.chars.size());
  const auto push = [&](std::string_view bytes, const CharFormat& format) {
    if (bytes.empty()) return;
    out += bytes;
    if (!runs.empty() && runs.back().format() == format) {
      runs.back().len += bytes.size();
    } else {
      runs.emplace_back(format, bytes.size());
    }
  };
  const auto marked = [](const CharFormat& format, attrs::ChangeMark mark) {
    CharFormat f = format;
    f.over.edit().change = mark;
    return f;
  };

  CaseMapper mapper(c);
  std::string mapped;
  bool changed = false;
  // How the text changed, for the text log: the characters of a segment given new text, or under
  // tracking the segment kept with its new text inserted after it. A character whose new text is as
  // long as the old moves no position (what was on it stays on it) and is left out; the others are
  // logged one by one, so that a range ending inside a segment keeps to its characters.
  std::vector<TextReplaced> replaced;
  // The characters of the current segment whose new text differs in length.
  std::vector<TextReplaced> resized;
  for (const RunSpan& run : story.runs()) {
    const CharFormat& format = *run.format;
    // The run's part before the range, inside it ([a, b)) and after it.
    const std::size_t a = std::clamp(s, run.start, run.end), b = std::clamp(e, a, run.end);
    push(text.substr(run.start, a - run.start), format);
    // Segments of [a, b): `from` is where the current one began.
    std::size_t from = a;
    mapped.clear();
    const auto flush = [&](std::size_t to) {
      const std::string_view old = text.substr(from, to - from);
      const std::optional<attrs::ChangeMark>& mark = format.over->change;
      if (old == mapped || (track && mark == attrs::ChangeMark::deleted)) {
        push(old, format);
      } else if (!track || mark == attrs::ChangeMark::inserted) {
        push(mapped, format);
        replaced.insert(replaced.end(), resized.begin(), resized.end());
        changed = true;
      } else {
        push(old, marked(format, attrs::ChangeMark::deleted));
        push(mapped, marked(format, attrs::ChangeMark::inserted));
        replaced.push_back({to, 0, mapped.size()});
        changed = true;
      }
      mapped.clear();
      resized.clear();
    };
    for (std::size_t at = a; at < b;) {
      const std::size_t here = at;
      const char32_t ch = utf8::next_code_point(text, at);
      if (ch == U'\n' || is_marker(ch)) {
        flush(here);
        std::string self;
        mapper.map(ch, self);  // the state moves on; the character itself stays
        push(text.substr(here, at - here), format);
        from = at;
      } else {
        const std::size_t was = mapped.size();
        mapper.map(ch, mapped);
        if (mapped.size() - was != at - here) resized.push_back({here, at - here, mapped.size() - was});
      }
    }
    flush(b);
    push(text.substr(b, run.end - b), format);
  }
  if (!changed) return 0;
  const auto delta = static_cast<std::ptrdiff_t>(out.size()) - static_cast<std::ptrdiff_t>(text.size());
  const std::uint64_t was = story.text.stamp();
  story.text = std::move(out);
  // Only characters of the same length changed: for the text log, no stretch moved.
  if (replaced.empty()) replaced.push_back({0, 0, 0});
  story.log_text_edit(was, replaced);
  story.chars = std::move(runs);
  story.normalize();
  story.rev = detail::saturating_inc(story.rev);
  return delta;
}

}  // namespace

EngineResult<json::Value> change_case(Session& session, const json::Value& params) {
  std::string name = "upper";
  if (const json::Value* v = params.if_object() ? params.find("case") : nullptr) {
    if (const auto text = v->as_string()) name = std::string(*text);
  }
  const std::optional<TextCase> c = text_case_named(name);
  if (!c) return std::unexpected(bad(kChangeCase, "unknown case `" + name + "`"));
  const std::vector<FormatTarget> targets = format_targets(session);
  // A change that maps every character to itself makes no edit, so no undo step.
  bool unchanged = true;
  EngineResult<json::Value> done = session.edit([&](Document& doc, Selection& sel) -> EngineResult<json::Value> {
    for (const FormatTarget& t : targets) {
      Story* text = doc.text_story_mut(t.story, t.cell);
      if (!text) continue;
      const std::size_t size = text->text.size();
      const std::size_t s = story::snap(text->text, static_cast<std::size_t>(std::min<std::uint64_t>(t.start, size)));
      const std::size_t e =
          std::max(s, story::snap(text->text, static_cast<std::size_t>(std::min<std::uint64_t>(t.end, size))));
      // Tracked changes hold for a story's own text; cells and footnotes change at once.
      const bool track = !t.cell && doc.settings.track_changes;
      const std::uint64_t rev = text->rev;
      const std::ptrdiff_t delta = recase(*text, s, e, *c, track);
      if (text->rev != rev) unchanged = false;
      if (sel.text && sel.text->anchor != sel.text->focus && sel.text->story == t.story && sel.text->cell == t.cell) {
        std::uint64_t& far = sel.text->anchor > sel.text->focus ? sel.text->anchor : sel.text->focus;
        far = static_cast<std::uint64_t>(std::max<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(s),
                                                                  static_cast<std::ptrdiff_t>(e) + delta));
      }
    }
    if (unchanged) return std::unexpected(bad(kChangeCase, "unchanged"));
    return json::Value();
  });
  if (!done && unchanged && done.error() == bad(kChangeCase, "unchanged")) return json::Value();
  return done;
}

}  // namespace qv::cmd::text
