#pragma once
// Find and change: text searches in plain or pattern mode over a domain of story text ("find.find",
// "find.next", "find.change"), and the search for page items by their appearance ("find.objects",
// "find.changeObjects").
//
// Text is searched in the stories' own text only: table cells and notes are held outside it (their
// markers can be found like any character). Positions are byte offsets into the story text. The
// refusals of the query and of the ranges name the command "find", whichever command ran.
//
// A query is literal text or a pattern ("grep"), both with special-character codes, and has case
// and whole-word switches; its scope is the document, the current story, the selection or one
// story. "find.find" lists the matches, "find.next" steps from the selection to the next one, and
// "find.change" changes every match (or the first), expanding group references and formatting the
// replacement. Under tracked changes a match is kept as a tracked deletion with its replacement
// after it as a tracked insertion. A pattern that hits the matcher's limits is refused rather than
// half-searched.
//
// "find.objects" selects the page items that match by fill, stroke, weight, opacity, kind, layer
// and label, and "find.changeObjects" gives them another fill, stroke, weight or opacity.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/regex.hpp"
#include "doc/document.hpp"
#include "engine/command.hpp"
#include "engine/error.hpp"
#include "engine/find/context.hpp"

namespace qv {
class Session;
}

namespace qv::cmd::find {

// The name the query and range refusals carry.
inline constexpr std::string_view kFind = "find";
// The most matches "find.find" lists.
inline constexpr std::size_t kMaxListed = 10000;

// The module's five records in registry order.
std::vector<CommandSpec> specs();

// ---- Patterns ----

// The compiled query: `find` translated (metachars), escaped in plain mode, wrapped in word
// boundaries for `wholeWord`, compiled case-insensitive unless `caseSensitive`, and multi-line
// ("^" and "$" at every line feed). Refusals: "missing `find`", "empty search", "bad GREP: {}".
EngineResult<regex::Pattern> build(const json::Value& params);

// The special-character codes translated: "^" codes in plain mode, "~" codes (and "\r") in pattern
// mode, each code of the table replaced in turn over the whole text. Never fails.
std::string metachars(std::string_view text, bool grep);

// The text of story `story` between `start` and `end`: "no such story", or "invalid selection
// bounds or UTF-8 boundary" unless start <= end <= the text length on character boundaries.
EngineResult<std::string_view> target_text(const Document& doc, StoryId story, std::size_t start, std::size_t end);

// A pattern-mode replacement for one match: "$" and the longest run of ASCII letters, digits and
// underscores names a group by number or name, "${...}" delimits the name, "$$" is a dollar sign; a
// group that does not exist or took no part gives nothing, and a "$" that starts no reference stays.
std::string expand_groups(std::string_view replacement, const regex::Pattern& pattern, const regex::Match& match,
                          std::string_view subject);

// ---- Objects ----

// The ids of the items meeting every criterion of `params` that is given with its type, in
// visiting order: document spreads then parent spreads, each item before the members of its group.
std::vector<ItemId> find_objects(const Document& doc, const json::Value& params);

// ---- Handlers ----

EngineResult<json::Value> find(Session& session, const json::Value& params);
EngineResult<json::Value> find_next(Session& session, const json::Value& params);
EngineResult<json::Value> change(Session& session, const json::Value& params);
EngineResult<json::Value> objects(Session& session, const json::Value& params);
EngineResult<json::Value> change_objects(Session& session, const json::Value& params);

}  // namespace qv::cmd::find
