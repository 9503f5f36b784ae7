// Page items of the native file with everything they hold (effects, export options, liquid pins,
// form fields, media, live captions, buttons, frame content and groups at any depth): any JSON text
// read as an item, a list of items, a frame content and each record an item holds, straight from the
// tree (a spread's item) and buffered (a group's member). What reads straight reads buffered to the
// same record; what reads in either setting writes a text that reads back equal, unless the write
// refuses because the record, written with its defaults, nests deeper than a file may.
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/json_read.hpp"
#include "base/json_write.hpp"
#include "doc/items/item.hpp"
#include "format/button_action.hpp"
#include "format/effects.hpp"
#include "format/item.hpp"
#include "format/item_options.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv;

template <typename T>
bool format_items_equal(const T& a, const T& b) {
  return a == b;
}

bool format_items_equal(const std::vector<Shared<Item>>& a, const std::vector<Shared<Item>>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(*a[i] == *b[i])) return false;
  }
  return true;
}

// Writes `record` and reads the text back: equal, or the write refused for depth alone.
template <typename T>
void format_items_write_back(const T& record) {
  json::Writer w(json::Layout::compact);
  json::write(w, record);
  const auto text = std::move(w).finish();
  if (!text) {
    if (text.error().message.find("nesting deeper than") == std::string::npos) std::abort();
    return;
  }
  const auto again = json::from_text<T>(*text);
  if (!again || !format_items_equal(*again, record)) std::abort();
}

template <typename T>
void format_items_check(const json::Value& v) {
  const auto direct = json::read<T>(v, json::Setting::direct);
  const auto buffered = json::read<T>(v, json::Setting::buffered);
  if (direct && !(buffered && format_items_equal(*buffered, *direct))) std::abort();
  if (buffered) format_items_write_back(*buffered);
}

}  // namespace

QV_FUZZ_TARGET(format_items) {
  const auto v = json::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  if (!v) return;
  format_items_check<Item>(*v);
  format_items_check<std::vector<Shared<Item>>>(*v);
  format_items_check<Content>(*v);
  format_items_check<Effects>(*v);
  format_items_check<ExportOptions>(*v);
  format_items_check<ObjectLiquid>(*v);
  format_items_check<FormField>(*v);
  format_items_check<MediaOptions>(*v);
  format_items_check<LiveCaption>(*v);
  format_items_check<ButtonAction>(*v);
}
