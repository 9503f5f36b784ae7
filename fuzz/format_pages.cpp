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
#include "doc/story.hpp"
#include "format/assets.hpp"
#include "format/ids.hpp"
#include "format/pages.hpp"
#include "format/settings.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

template <typename T>
std::optional<std::string> format_pages_text(const T& record) {
  qv::json::Writer w(qv::json::Layout::compact);
  qv::json::write(w, record);
  auto text = std::move(w).finish();
  if (!text) return std::nullopt;
  return *text;
}

template <typename T>
void format_pages_check(const qv::json::Value& v) {
  using qv::json::Setting;
  const auto direct = qv::json::read<T>(v, Setting::direct);
  const auto buffered = qv::json::read<T>(v, Setting::buffered);
  if (!direct) return;
  if (!buffered) std::abort();
  const auto text = format_pages_text(*direct);
  if (!text) return;  // a value without a JSON form (none is read from JSON, so this never happens)
  if (format_pages_text(*buffered) != text) std::abort();
  const auto again = qv::json::from_text<T>(*text);
  if (!again || format_pages_text(*again) != text) std::abort();
}

}  // namespace

QV_FUZZ_TARGET(format_pages) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto v = qv::json::parse(text);
  if (!v) return;
  format_pages_check<qv::DocSettings>(*v);
  format_pages_check<qv::Layer>(*v);
  format_pages_check<qv::Section>(*v);
  format_pages_check<qv::Page>(*v);
  format_pages_check<qv::Spread>(*v);
  format_pages_check<std::vector<qv::Spread>>(*v);
  format_pages_check<qv::PageTransition>(*v);
  format_pages_check<qv::Asset>(*v);
  format_pages_check<qv::AssetMap>(*v);
  format_pages_check<decltype(qv::Story::link)>(*v);
}
