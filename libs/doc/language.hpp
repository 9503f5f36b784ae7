#pragma once
// Language tags from the language names text carries ("English: USA", "$ID/German: Swiss 2006 Reform",
// "Portuguese: Brazilian") or from tags given as names ("de", "en-us"). Text setting, hyphenation,
// quotes and spelling use the tag.
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv::attrs {

// The language tag for a name or a tag, or none when it names no language this program knows. The
// text lives for the rest of the process (a constant, or an entry of the intern table below), so
// callers may keep it. Safe from any thread.
//
// Rules, the first that gives a result deciding: white space trimmed, a leading "$ID/" dropped, the
// rest lower-cased (full Unicode lower-casing) and split into words of letters and numbers; Chinese
// names and zh tags give zh-Hans, zh-Hant or zh; tag shapes (de, haw, en us, es-419, de-de-1996) give
// the tag with the region in capitals; a few region phrases ("english uk", "norwegian bokmal") and
// language names by their first word give constant tags.
std::optional<std::string_view> language_tag(std::string_view language);

// The text before the first "-", or the whole tag when it has none: "en-US" gives "en".
std::string_view language_subtag(std::string_view tag);

namespace detail {

// The tags built from tag-shaped names, each stored once so that a tag's text outlives every call.
// Process-wide (`tag_table`), guarded by `mutex_` alone, which is held for one lookup and possible
// append and never while calling out. Entries are never moved or freed, and at most `capacity` are
// kept: past that a new tag gets none while stored ones are still found.
class TagTable {
 public:
  static constexpr std::size_t capacity = 512;

  std::optional<std::string_view> intern(std::string_view tag);
  std::size_t size();

 private:
  std::mutex mutex_;
  std::deque<std::string> tags_;  // deque: appending never moves the stored texts
};

// The process-wide table; made on first use and never destroyed, so tags stay valid even while the
// process shuts down.
TagTable& tag_table();

}  // namespace detail

}  // namespace qv::attrs
