// The spelling commands and the hyphenation-exception commands.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "compose/dictionary.hpp"
#include "doc/document.hpp"
#include "doc/story/markers.hpp"
#include "doc/story/story.hpp"
#include "engine/changes/changes.hpp"
#include "engine/detail/follow.hpp"
#include "engine/detail/unicode.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/spelling/commands.hpp"

namespace qv::cmd::spelling {
namespace {

// Answers the spelling and hyphenation commands for the active document. Handlers that only read
// take it from `session.active_doc()` and refuse when there is none; handlers that change
// something read their parameters first, then work inside one `session.edit` call and pass its
// error on. Finding words and corrections is left to `misspellings` and `suggest`, while
// hyphenation exceptions are compared through `exception_key`. The user dictionary kept by
// `set_words` and `add_word` is the one `check` hands to `misspellings`.
json::Value string_array(const std::vector<std::string>& list) {
  json::Array out;
  out.reserve(list.size());
  for (const std::string& s : list) out.emplace_back(s);
  return json::Value(std::move(out));
}

// The key an exception entry or argument is matched by: without its "~" marks, lower-cased.
std::string exception_key(std::string_view word) {
  // "ex~am~ple" and "Example" both give "example". Going byte by byte is enough, since "~" is
  // ASCII and never part of a longer UTF-8 character. A word of marks alone gives an empty key.
  std::string bare;
  bare.reserve(word.size());
  for (const char c : word) {
    if (c != '~') bare.push_back(c);
  }
  return qv::detail::to_lower(bare);
}

// `key` must already come from `exception_key`; the entries keep their marks and case, so each is
// reduced the same way before comparing.
void drop_exceptions(std::vector<std::string>& list, const std::string& key) {
  std::erase_if(list, [&](const std::string& entry) { return exception_key(entry) == key; });
}


}  // namespace

// Reports come story by story, in text order within each. A `story` id that matches none gives an
// empty array, not an error.
EngineResult<json::Value> check(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const Document& doc = *d->document;
  const hyphen::Dictionary& list = hyphen::Dictionary::en_us();
  const bool with_suggestions = bool_param(params, "suggestions").value_or(true);
  const std::optional<std::uint64_t> only = id_param(params, "story");
  json::Array reports;
  for (const auto& [id, story] : doc.stories) {
    if (!story || (only && id.value != *only)) continue;
    for (const auto& [start, end] : misspellings(doc, *story, doc.user_words)) {
      const std::string_view word = std::string_view(story->text).substr(start, end - start);
      json::Array suggestions;
      if (with_suggestions) {
        // `suggest` expects a lower-case word, so suggestions come back in lower case even for a
        // capitalised word.
        for (std::string& s : suggest(list, qv::detail::to_lower(word))) suggestions.emplace_back(std::move(s));
      }
      json::Object r;
      r.insert_or_assign("story", json::Value(id.value));
      r.insert_or_assign("start", json::Value(start));
      r.insert_or_assign("end", json::Value(end));
      // `word` is a view into the story's text, so the report takes its own copy.
      r.insert_or_assign("word", json::Value(std::string(word)));
      r.insert_or_assign("suggestions", json::Value(std::move(suggestions)));
      reports.emplace_back(std::move(r));
    }
  }
  return json::Value(std::move(reports));
}

// Replaces the whole dictionary. Items that are not strings, or are blank after trimming, are
// passed over: ["Foo", " foo ", "", 3, "bar"] is stored as "bar", "foo" and answers 2.
EngineResult<json::Value> set_words(Session& session, const json::Value& params) {
  const json::Value* given = params.find("words");
  const json::Array* array = given ? given->if_array() : nullptr;
  if (!array) return std::unexpected(bad("spelling.setWords", "`words` required"));
  std::vector<std::string> list;
  for (const json::Value& v : *array) {
    const std::optional<std::string_view> s = v.as_string();
    if (!s) continue;
    std::string word = qv::detail::to_lower(utf8::trim_white_space(*s));
    if (!word.empty()) list.push_back(std::move(word));
  }
  // `std::unique` drops only neighbouring duplicates, so the sort has to come first.
  std::ranges::sort(list);
  list.erase(std::unique(list.begin(), list.end()), list.end());
  // Counted here because the edit below moves the list away.
  const std::size_t count = list.size();
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    doc.user_words = std::move(list);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  json::Object o;
  o.insert_or_assign("words", json::Value(std::uint64_t{count}));
  return json::Value(std::move(o));
}

// Words come in stored order: sorted after `set_words`, with later `add_word` entries at the end.
EngineResult<json::Value> words(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  return string_array(d->document->user_words);
}

EngineResult<json::Value> add_word(Session& session, const json::Value& params) {
  const std::optional<std::string> word = str_param(params, "word");
  if (!word) return std::unexpected(bad("spelling.addWord", "missing word"));
  // Lower-cased because user words are matched byte for byte against the lower-cased word of the
  // text.
  std::string lower = qv::detail::to_lower(*word);
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    // Adding a word already there succeeds and changes nothing. Appending may break the sorted
    // order, which is harmless: `misspellings` sorts its own copy.
    if (std::ranges::find(doc.user_words, lower) == doc.user_words.end()) doc.user_words.push_back(std::move(lower));
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return json::Value();
}

// `start` and `end` are byte offsets as `spelling.check` reports them; either one left out counts
// as 0.
EngineResult<json::Value> change(Session& session, const json::Value& params) {
  const std::optional<std::uint64_t> id = id_param(params, "story");
  if (!id) return std::unexpected(bad("spelling.change", "missing story"));
  const std::uint64_t from = id_param(params, "start").value_or(0);
  const std::uint64_t to = id_param(params, "end").value_or(0);
  const std::string given = text_param(params, "to");
  EngineResult<void> done = session.edit([&](Document& doc, Selection& sel) -> EngineResult<void> {
    Story* story = doc.story_mut(StoryId{*id});
    if (!story) return std::unexpected(EngineError::from(DocError::NoSuchStory{StoryId{*id}}));
    const std::uint64_t size = story->text.size();
    // A range given end first means the same words.
    const std::size_t start = static_cast<std::size_t>(std::min({from, to, size}));
    const std::size_t end = static_cast<std::size_t>(std::min(std::max(from, to), size));
    // Text from outside: no table marker, and every break ending its paragraph, as typing has it.
    const std::string_view rest = std::string_view(story->text).substr(story::snap(story->text, end));
    // The character right after the replaced range, or none when the range reaches the end of the
    // text. It must be read before `replace_text` changes the string that `rest` points into.
    std::optional<char32_t> following;
    if (!rest.empty()) {
      std::size_t at = 0;
      following = utf8::next_code_point(rest, at);
    }
    const std::string text = story::end_paragraphs_at_breaks(story::strip_table_marks(given), following);
    changes::replace_text(*story, start, end, text, doc.settings.track_changes);
    // The new text may be shorter than the old, so the selection is brought back inside only after
    // the replacement.
    qv::detail::keep_selection_inside(doc, sel, story->id);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return json::Value();
}

// The entry is stored trimmed but with its marks and case, since the marks say where it may break.
// A missing word and one made only of "~" are both refused through the empty key.
EngineResult<json::Value> add_exception(Session& session, const json::Value& params) {
  const std::optional<std::string> word = str_param(params, "word");
  const std::string entry = word ? std::string(utf8::trim_white_space(*word)) : std::string();
  const std::string key = exception_key(entry);
  if (key.empty()) return std::unexpected(bad("hyphenation.addException", "missing word"));
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    // Dropping first leaves one entry per word: adding "ex~ample" when "ex~am~ple" is there keeps
    // just the new one, at the end of the list.
    drop_exceptions(doc.hyphenation_exceptions, key);
    doc.hyphenation_exceptions.push_back(entry);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return json::Value();
}

// The marks need not match the stored entry: "example" removes "ex~am~ple". A word without an
// entry is no error.
EngineResult<json::Value> remove_exception(Session& session, const json::Value& params) {
  const std::string key = exception_key(str_param(params, "word").value_or(""));
  EngineResult<void> done = session.edit([&](Document& doc, Selection&) -> EngineResult<void> {
    drop_exceptions(doc.hyphenation_exceptions, key);
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return json::Value();
}

// Entries are given as stored, marks included.
EngineResult<json::Value> list_exceptions(Session& session, const json::Value&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  return string_array(d->document->hyphenation_exceptions);
}

}  // namespace qv::cmd::spelling
