#pragma once
// Spelling and the document's own word lists: checking story text against the built-in English word
// list (the hyphenation dictionary's words, compose/dictionary.hpp) and the document's user
// dictionary ("spelling.check"), replacing a misspelled word ("spelling.change"), keeping the user
// dictionary ("spelling.setWords", "spelling.words", "spelling.addWord"), and keeping the document's
// hyphenation exceptions ("hyphenation.addException", "hyphenation.removeException",
// "hyphenation.list"), which the hyphenator reads when it composes text.
//
// Only English text is checked: a run whose language is another one, or none the language names
// know, is skipped. A word is known when the list holds it after lower-casing, or a form of it that a
// handful of English suffix rules lead back to; there is no frequency data and no phonetic matching.
//
// Words of fewer than six characters all in capitals are taken for abbreviations and never flagged,
// and a word ending in a possessive "'s" (straight or curly) is known when the word without it is.
// A misspelled word gets up to six suggestions from the built-in list, each one edit away: two
// neighbouring characters swapped, or one character replaced, deleted or put in (only the letters a
// to z are tried).
//
// A hyphenation exception is a word with its allowed breaks marked by "~", or without any "~" for a
// word never to be broken; exceptions are matched without their marks, lower-cased.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"

namespace qv {
class Session;
struct Document;
struct Story;
}  // namespace qv

namespace qv::hyphen {
class Dictionary;
}

namespace qv::cmd::spelling {

// A byte range [first, second) of a story's text.
using WordRange = std::pair<std::uint64_t, std::uint64_t>;

// The module's records in registry order: "spelling.check", the three hyphenation-exception
// commands, then "spelling.setWords", "spelling.words", "spelling.addWord", "spelling.change".
std::vector<CommandSpec> specs();

// The byte ranges of the misspelled words of `story`'s own text (not its cells or notes), in text
// order. A word is a maximal run of Alphabetic characters, an apostrophe (U+0027, U+2019) inside it
// when a letter follows. Left alone: words whose first character lies in a run that is not English,
// words of fewer than six characters all in capitals (NATO), and words `known` accepts. Changes
// nothing and reads only the styles of `doc`, the story and `user_words`, so the canvas may ask it of
// every story it shows.
std::vector<WordRange> misspellings(const Document& doc, const Story& story, std::span<const std::string> user_words);

// Whether a lower-case word counts as spelled right: a single byte, a word of `words`, an entry of
// `user_words` byte for byte, or the word with its trailing "'s" and "’s" taken off, or a form the
// suffix rules lead back to, in `words` (user words do not count for those).
bool known(const hyphen::Dictionary& words, std::span<const std::string> user_words, std::string_view lower);

// At most six words of `words` one edit away from a lower-case word (two neighbouring characters
// swapped, one replaced by a letter a to z, one taken out, a letter a to z put in; tried in that
// order, left to right), in the order found. Empty for a word longer than any in the list can reach.
std::vector<std::string> suggest(const hyphen::Dictionary& words, std::string_view lower);

// ---- Handlers ----

EngineResult<json::Value> check(Session& session, const json::Value& params);
EngineResult<json::Value> set_words(Session& session, const json::Value& params);
EngineResult<json::Value> words(Session& session, const json::Value& params);
EngineResult<json::Value> add_word(Session& session, const json::Value& params);
EngineResult<json::Value> change(Session& session, const json::Value& params);

EngineResult<json::Value> add_exception(Session& session, const json::Value& params);
EngineResult<json::Value> remove_exception(Session& session, const json::Value& params);
EngineResult<json::Value> list_exceptions(Session& session, const json::Value& params);

}  // namespace qv::cmd::spelling
