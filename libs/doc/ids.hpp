#pragma once
// Identifiers of document objects: one unsigned 64-bit number each, wrapped in a type per kind so an
// item id can never be passed where a story id is wanted. Items, stories, spreads, pages, assets and
// the keys of the stories' tables all draw from the document's one counter; notes are numbered per
// collection.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv {

template <class Tag>
struct Id {
  std::uint64_t value = 0;

  friend constexpr auto operator<=>(const Id&, const Id&) = default;
};

struct ItemIdTag {
  static constexpr std::string_view prefix = "i";
};
struct StoryIdTag {
  static constexpr std::string_view prefix = "s";
};
struct SpreadIdTag {
  static constexpr std::string_view prefix = "sp";
};
struct LayerIdTag {
  static constexpr std::string_view prefix = "l";
};
struct PageIdTag {};
struct AssetIdTag {};

using ItemId = Id<ItemIdTag>;
using StoryId = Id<StoryIdTag>;
using SpreadId = Id<SpreadIdTag>;
using LayerId = Id<LayerIdTag>;
using PageId = Id<PageIdTag>;
using AssetId = Id<AssetIdTag>;

template <class Tag>
concept ShownId = requires { Tag::prefix; };

// The text form messages show: the prefix and the decimal number (i12, s3, sp7, l1). Pages and
// assets have none.
void append_id(std::string& sink, std::string_view prefix, std::uint64_t value);
template <class Tag>
  requires ShownId<Tag>
void append_to(std::string& sink, Id<Tag> id) {
  append_id(sink, Tag::prefix, id.value);
}
template <class Tag>
  requires ShownId<Tag>
std::string to_string(Id<Tag> id) {
  std::string s;
  append_to(s, id);
  return s;
}

// The structural forms diagnostics show: StoryId(7); None or Some(StoryId(7)).
std::string debug_string(StoryId id);
std::string debug_string(const std::optional<StoryId>& id);

namespace ids {

// The document counter holds the last id given, never more than this; the consistency check refuses
// a document past it, so the counter cannot come near wrapping in any session.
inline constexpr std::uint64_t kMaxNextId = std::uint64_t{1} << 53;

// Takes a new id from the document counter: one more than the last, which the counter then holds.
inline std::uint64_t take(std::uint64_t& next_id) { return ++next_id; }

// The id for a new member of a collection numbered by its own ids (footnotes, endnotes, editorial
// notes): 1 when empty, else one above the largest; when the largest is 2^64 − 1, the
// smallest id of at least 1 the collection lacks. Order and repeats do not matter.
std::uint64_t next_local_id(std::span<const std::uint64_t> ids);

}  // namespace ids
}  // namespace qv

template <class Tag>
struct std::hash<qv::Id<Tag>> {
  std::size_t operator()(qv::Id<Tag> id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
