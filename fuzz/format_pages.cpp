// The native file's document-wide and page records (settings, layers, sections, pages with their
// guides and transitions, spreads, assets and the maps keyed by id): any JSON text read as each of
// them, straight from the tree and as buffered content. What reads straight reads buffered to the same
// record, and writes a text that reads back to a record writing the same text.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "doc/story/story.hpp"
#include "format/assets.hpp"
#include "format/ids.hpp"
#include "format/pages.hpp"
#include "format/settings.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_round_trip.hpp"

QV_FUZZ_TARGET(format_pages) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto v = qv::json::parse(text);
  if (!v) return;
  qv::fuzz::json_text_round_trip<qv::DocSettings>(*v);
  qv::fuzz::json_text_round_trip<qv::Layer>(*v);
  qv::fuzz::json_text_round_trip<qv::Section>(*v);
  qv::fuzz::json_text_round_trip<qv::Page>(*v);
  qv::fuzz::json_text_round_trip<qv::Spread>(*v);
  qv::fuzz::json_text_round_trip<std::vector<qv::Spread>>(*v);
  qv::fuzz::json_text_round_trip<qv::PageTransition>(*v);
  qv::fuzz::json_text_round_trip<qv::Asset>(*v);
  qv::fuzz::json_text_round_trip<qv::AssetMap>(*v);
  qv::fuzz::json_text_round_trip<decltype(qv::Story::link)>(*v);
}
