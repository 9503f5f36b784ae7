// The story record of the native file, with everything it nests (paragraph formats, runs, tables and
// their cells' stories and pictures, footnotes, editorial notes), the endnote options and the
// placement of an anchored object: any JSON text read as each. What reads writes a text that reads back to a record writing the same text, unless it nests
// deeper than a file may (the save is then refused); the story check then takes or refuses it
// without fault.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/story/story.hpp"
#include "format/anchored_object.hpp"
#include "format/story.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

namespace {

template <typename T>
std::optional<std::string> format_story_text(const T& record) {
  qv::json::Writer w(qv::json::Layout::compact);
  qv::json::write(w, record);
  auto text = std::move(w).finish();
  if (!text) {
    // The only refusal a record read from a file can meet: written with its defaults, it may nest a
    // level or two deeper than the text it came from.
    if (text.error().message.find("nesting deeper than") == std::string::npos) std::abort();
    return std::nullopt;
  }
  return *text;
}

template <typename T>
const T* format_story_round_trip(const qv::json::Value& v, std::optional<T>& kept) {
  kept.reset();
  auto got = qv::json::read<T>(v);
  if (!got) return nullptr;
  const auto text = format_story_text(*got);
  if (text) {
    const auto again = qv::json::from_text<T>(*text);
    if (!again || format_story_text(*again) != text) std::abort();
  }
  kept.emplace(std::move(*got));
  return &*kept;
}

}  // namespace

QV_FUZZ_TARGET(format_story) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto v = qv::json::parse(text);
  if (!v) return;
  std::optional<qv::Story> story;
  if (const qv::Story* s = format_story_round_trip(*v, story)) (void)s->check();
  std::optional<qv::Footnote> note;
  if (const qv::Footnote* n = format_story_round_trip(*v, note)) (void)n->text.check();
  std::optional<qv::EndnoteOptions> options;
  format_story_round_trip(*v, options);
  std::optional<qv::EditorialNote> editorial;
  format_story_round_trip(*v, editorial);
  qv::fuzz::json_round_trip<qv::AnchorPosition>(*v, qv::json::Setting::direct);
  qv::fuzz::json_round_trip<qv::AnchorPosition>(*v, qv::json::Setting::buffered);
}
