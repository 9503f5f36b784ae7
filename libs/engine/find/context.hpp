#pragma once
// What a text search looks through and the state a run of "find.next" keeps between calls: the
// search domain, the query it was made for, the pieces of story text it covers and how far it got.
// The session holds at most one context; it belongs to one state of one open document and is
// dropped as soon as the document or its selection changes under it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "doc/ids.hpp"
#include "doc/selection.hpp"

namespace qv {

struct Document;
struct DocState;

namespace cmd::find {

// Where a text search looks: every story of the document, the story holding the text selection,
// the selected range, or one story named by id.
struct Domain {
  enum class Kind : std::uint8_t { document, story, selection, story_id };
  Kind kind = Kind::document;
  StoryId story;  // for story_id only; 0 otherwise, so that equal domains compare equal

  // "story" (a non-negative integer) first, then "scope" ("story" or "selection"); anything else,
  // and arguments that are not an object, give the whole document. Never fails.
  static Domain from_params(const json::Value& params);

  friend bool operator==(const Domain&, const Domain&) = default;
};

// The query a search was made for: `find` (empty when it is not a string) and the three switches.
struct Query {
  std::string find;
  bool grep = false;
  bool case_sensitive = false;
  bool whole_word = false;

  static Query from_params(const json::Value& params);
  friend bool operator==(const Query&, const Query&) = default;
};

// A piece of one story's text, [start, end) in bytes.
struct Range {
  StoryId story;
  std::size_t start = 0;
  std::size_t end = 0;
};

}  // namespace cmd::find

// The find-next state. `is_current` holds while the document state is exactly the one the context
// was made for (or last acknowledged): same open document, same document version (by identity; the
// pointer is only compared, never followed), same revision, same selection.
struct FindContext {
  std::uint64_t uid = 0;
  std::uint64_t revision = 0;
  Selection selection;
  const Document* document = nullptr;

  cmd::find::Domain domain;
  cmd::find::Query query;
  std::vector<cmd::find::Range> ranges;  // in ascending story id for the whole document
  std::vector<std::size_t> order;        // the visiting order: indexes into `ranges`
  std::size_t position = 0;              // index into `order`: the range being searched
  std::size_t cursor = 0;                // where the next search starts in that range's story
  std::optional<std::size_t> last_end;   // the end of the last match reported in that range

  // A context for the state as it is now, with no search in it.
  static FindContext of(const DocState& doc);
  bool is_current(const DocState& doc) const;
  // Takes the state's revision and selection as its own, so that the selection a "find.next" made
  // does not make its own context stale.
  void acknowledge(const DocState& doc);
};

}  // namespace qv
