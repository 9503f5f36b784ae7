// Typing: "text.insert" and the quotation marks of languages.
#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "doc/attrs/language.hpp"
#include "doc/attrs/styles.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/changes/changes.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/text/commands.hpp"
#include "engine/text/units.hpp"

namespace qv::cmd::text {
namespace {

constexpr std::string_view kInsert = "text.insert";

using Quotes = std::array<char32_t, 4>;
constexpr Quotes kEnglishQuotes{0x201C, 0x201D, 0x2018, 0x2019};
constexpr Quotes kGuillemets{0x00AB, 0x00BB, 0x2039, 0x203A};
constexpr Quotes kCornerBrackets{0x300C, 0x300D, 0x300E, 0x300F};
constexpr Quotes kLowHigh{0x201E, 0x201C, 0x201A, 0x2018};
constexpr Quotes kGuillemetsAndEnglish{0x00AB, 0x00BB, 0x201C, 0x201D};
constexpr Quotes kLowRight{0x201E, 0x201D, 0x201A, 0x2019};
constexpr Quotes kRightOnly{0x201D, 0x201D, 0x2019, 0x2019};
constexpr Quotes kGuillemetsInward{0x00BB, 0x00AB, 0x203A, 0x2039};

bool any_of_tags(std::string_view tag, std::initializer_list<std::string_view> tags) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The character ending at `pos`, U+FFFD for bytes that are no character; none at 0.
std::optional<char32_t> char_before(std::string_view text, std::size_t pos) {
  if (pos == 0) return std::nullopt;
  const std::size_t at = prev_char(text, pos);
  const utf8::Sequence seq = utf8::decode(text, at);
  return seq.len == pos - at ? seq.cp : U'\uFFFD';
}

// A character after which a quote opens: white space, an opening bracket or a dash.
bool opens(char32_t c) {
  return utf8::is_white_space(c) || c == U'(' || c == U'[' || c == U'{' || c == 0x2013 || c == 0x2014;
}

// The typed text with its straight quotes made typographer's quotes. Each quote looks at the
// character typed before it (as typed, not as converted), the first at `before`.
std::string with_quotes(std::string_view typed, char32_t before, const Quotes& q) {
  std::string out;
  out.reserve(typed.size() + 8);
  char32_t previous = before;
  for (std::size_t at = 0; at < typed.size();) {
    const std::size_t from = at;
    const char32_t c = utf8::next_code_point(typed, at);
    if (c == U'"') {
      utf8::append(out, opens(previous) ? q[0] : q[1]);
    } else if (c == U'\'') {
      // After a letter or digit an apostrophe, whatever the language's closing single quote.
      utf8::append(out, opens(previous) ? q[2] : detail::is_alphanumeric(previous) ? char32_t{0x2019} : q[3]);
    } else {
      out.append(typed.substr(from, at - from));
    }
    previous = c;
  }
  return out;
}

// The resolved language of the text at `pos`: its paragraph, then the run there (the run before a
// run boundary).
std::string language_at(const Document& doc, const Story& text, std::size_t pos) {
  const styles::Styles& set = doc.styles_or_default();
  const ParaFormat& para = text.para_format_at(pos);
  const styles::ResolvedPara resolved = set.resolve_para(para.style, para.para, para.chars);
  const CharFormat& run = text.insertion_format(pos);
  return set.resolve_char(resolved.chars, run.style, run.over).language;
}

bool is_ascii_punctuation(char32_t c) {
  return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') || (c >= U'{' && c <= U'~');
}

struct Correction {
  std::size_t start = 0;  // of the corrected word; it ends where the typed character goes
  std::string replacement;
};

// The autocorrection `typed` makes at `end` of `text`: when it is one white-space or ASCII punctuation
// character, the run of letters ending at `end` is looked up in `list` (the first entry of the same
// byte length whose letters equal it ignoring ASCII case); a word starting with a capital gets the
// correction's first character in capitals.
std::optional<Correction> autocorrection(std::string_view text, std::size_t end, std::string_view typed,
                                         const std::vector<AutocorrectPair>& list) {
  if (typed.empty() || list.empty()) return std::nullopt;
  std::size_t after = 0;
  const char32_t c = utf8::next_code_point(typed, after);
  if (after != typed.size() || !(utf8::is_white_space(c) || is_ascii_punctuation(c))) return std::nullopt;

  // The word, read back only as far as the longest entry reaches: a longer run of letters matches
  // nothing, so a space typed after a word of a million letters costs no more than one after "teh".
  std::size_t longest = 0;
  for (const AutocorrectPair& pair : list) longest = std::max(longest, pair.first.size());
  std::size_t start = end;
  while (start > 0) {
    const std::size_t at = prev_char(text, start);
    const utf8::Sequence seq = utf8::decode(text, at);
    if (seq.len != start - at || !detail::is_alphabetic(seq.cp)) break;
    start = at;
    if (end - start > longest) return std::nullopt;
  }
  if (start == end) return std::nullopt;
  const std::string_view word = text.substr(start, end - start);
  const auto match = std::find_if(list.begin(), list.end(), [&](const AutocorrectPair& pair) {
    return pair.first.size() == word.size() && ascii::equals_ignore_case(pair.first, word);
  });
  if (match == list.end()) return std::nullopt;

  Correction out{start, match->second};
  std::size_t first_end = 0;
  if (!out.replacement.empty() && detail::is_uppercase(utf8::next_code_point(word, first_end))) {
    std::size_t to_end = 0;
    const char32_t first = utf8::next_code_point(out.replacement, to_end);
    out.replacement = detail::to_upper(first) + out.replacement.substr(to_end);
  }
  return out;
}

bool holds_break(std::string_view text) {
  for (std::size_t at = text.find("\xEE\x80"); at != std::string_view::npos; at = text.find("\xEE\x80", at + 1)) {
    if (story::is_break_at(text, at)) return true;
  }
  return false;
}

// Keeps `typed`, about to go in at `at` of a main story's `text`, out of a table's paragraph: typed at
// or before the paragraph's table marker it gets a line feed after it (true: the caret stays before
// that line feed), typed after the marker a line feed before it.
bool keep_out_of_table(const Story& text, std::size_t at, std::string& typed) {
  if (typed.empty()) return false;
  // Most stories anchor no table: that shows in their formats without counting the line feeds
  // before `at`, which in a long story costs more than the rest of the keystroke, and the story
  // mostly knows it without looking over the formats (Story::no_table_refs_at).
  if (text.tables.empty() && text.names_no_table()) return false;
  if (!text.para_format_at(at).table) return false;
  const std::string_view t = text.text;
  const std::size_t para_start = at == 0 ? 0 : t.rfind('\n', at - 1) + 1;  // npos + 1 == 0
  const std::size_t para_end = std::min(t.find('\n', at), t.size());
  const std::size_t mark = story::find_char(t, story::TABLE_MARK, para_start);
  const std::size_t marker = mark < para_end ? mark : para_start;
  if (marker >= at) {
    if (typed.back() == '\n') return false;
    typed.push_back('\n');
    return true;
  }
  if (typed.front() != '\n') typed.insert(typed.begin(), '\n');
  return false;
}

}  // namespace

std::array<char32_t, 4> quote_marks(std::string_view language) {
  const std::optional<std::string> found = attrs::language_tag(language);
  if (!found) return kEnglishQuotes;
  const std::string_view tag = *found;
  if (tag.size() >= 3 && tag.ends_with("-CH")) return kGuillemets;
  if (tag == "zh") return kCornerBrackets;
  if (tag == "zh-Hans") return kEnglishQuotes;
  if (tag == "zh-Hant") return kCornerBrackets;
  const std::string_view primary = attrs::language_subtag(tag);
  if (primary.size() != 2) return kEnglishQuotes;
  if (any_of_tags(primary, {"de", "cs", "sk", "bg", "lt"})) return kLowHigh;
  if (any_of_tags(primary, {"fr", "ru", "uk", "no", "nb", "nn", "el"})) return kGuillemets;
  if (any_of_tags(primary, {"es", "it", "pt", "ca"})) return kGuillemetsAndEnglish;
  if (any_of_tags(primary, {"nl", "pl", "ro", "hu", "hr"})) return kLowRight;
  if (any_of_tags(primary, {"sv", "fi"})) return kRightOnly;
  if (primary == "da") return kGuillemetsInward;
  if (primary == "ja") return kCornerBrackets;
  return kEnglishQuotes;
}

EngineResult<json::Value> insert(Session& session, const json::Value& params, const StepCell& step_cell) {
  // A table marker never comes in typed: tables are made by the table commands alone.
  std::string typed = story::strip_table_marks(text_param(params, "text"));
  DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());

  // 1. A lone Tab in a table cell goes to the next cell; in a cell's footnote it is a tab.
  if (typed == "\t" && step_cell && d->selection.text && d->selection.text->cell &&
      !d->selection.text->cell->is_footnote() && !d->selection.text->cell->note) {
    EngineResult<json::Value> stepped = step_cell(session);
    if (stepped) session.typing_format.reset();
    return stepped;
  }

  // 2-5. What the edit is handed: the text with typographer's quotes, the autocorrect list and the
  // pending typing format, each when it applies.
  const json::Value* raw_param = params.find("raw");
  const bool raw = raw_param && raw_param->as_bool() == true;
  const Document& doc = *d->document;
  if (!raw && session.prefs.typographers_quotes && d->selection.text &&
      typed.find_first_of("\"'") != std::string::npos) {
    const TextSel& sel = *d->selection.text;
    char32_t before = U' ';
    std::string language;
    if (const Story* text = doc.text_story(sel.story, sel.cell)) {
      const std::size_t at = story::snap(text->text, std::min(sel.anchor, sel.focus));
      before = char_before(text->text, at).value_or(U' ');
      language = language_at(doc, *text, at);
    }
    typed = with_quotes(typed, before, quote_marks(language));
  }
  const bool correct = session.prefs.autocorrect && !raw && !doc.settings.track_changes;
  const std::vector<AutocorrectPair> no_corrections;
  const std::vector<AutocorrectPair>& corrections = correct ? session.prefs.autocorrect_list : no_corrections;
  std::optional<TypingFormat> pending;
  if (const TypingFormat* f = typing_format(session)) pending = *f;

  // 6.
  EngineResult<json::Value> done = session.edit([&](Document& edited, Selection& sel) -> std::expected<json::Value, EngineError> {
    if (!sel.text) return std::unexpected(bad(kInsert, "no insertion point"));
    TextSel& at = *sel.text;
    const bool main = !at.cell;
    Story* target = edited.text_story_mut(at.story, at.cell);
    if (!target) return std::unexpected(EngineError::from(DocError::NoSuchStory{at.story}));

    // Ends inside a character (a control client can send them) stand at its start, so no edit splits
    // a character.
    std::size_t start = story::snap(target->text, std::min(at.anchor, at.focus));
    std::size_t end = story::snap(target->text, std::max(at.anchor, at.focus));

    // A caret between a break and its line feed types into the next paragraph. (Read through a
    // const view: a read through the story's non-const fields counts as a write to its journal.)
    if (start == end && start < target->text.size() && std::as_const(target->text)[start] == '\n') {
      const std::optional<char32_t> prev = char_before(target->text, start);
      if (prev && story::is_break(*prev)) end = start = start + 1;
    }

    std::string text = typed;
    if (start == end) {
      if (std::optional<Correction> fix = autocorrection(target->text, start, text, corrections)) {
        target->replace(fix->start, start, fix->replacement);
        start = end = fix->start + fix->replacement.size();
      }
    }

    if (holds_break(text)) {
      std::optional<char32_t> following;
      if (end < target->text.size()) {
        std::size_t next = end;
        following = utf8::next_code_point(target->text, next);
      }
      text = story::end_paragraphs_at_breaks(text, following);
    }

    std::size_t caret = 0;
    if (main && edited.settings.track_changes) {
      // The range stays, marked deleted; the text goes in after it as an inserted change.
      const std::size_t pos = changes::mark_deleted(*target, start, end);
      const bool line_feed_after = keep_out_of_table(*target, pos, text);
      CharFormat format = target->insertion_format(pos);
      if (pending) apply_typing_format(format.over, *pending);
      changes::insert_marked(*target, pos, text, std::move(format));
      caret = pos + text.size() - (line_feed_after ? 1 : 0);
    } else {
      const bool line_feed_after = main && keep_out_of_table(*target, start, text);
      changes::replace_unmarked(*target, start, end, text);
      if (pending && !text.empty()) {
        target->format_chars(start, start + text.size(), [&](CharFormat& f) { apply_typing_format(f.over, *pending); });
      }
      caret = start + text.size() - (line_feed_after ? 1 : 0);
    }

    at.anchor = caret;
    at.focus = caret;
    json::Object result;
    result.insert_or_assign("pos", json::Value(static_cast<std::uint64_t>(caret)));
    return json::Value(std::move(result));
  });

  // 7.
  if (done) session.typing_format.reset();
  return done;
}

}  // namespace qv::cmd::text
