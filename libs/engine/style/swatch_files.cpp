// Swatch exchange (.ase) files: "swatch.load" merges a file's colours into the swatch list,
// "swatch.save" writes the listed colour swatches. The byte format is color/swatch_exchange's; this
// file deals with paths, Base64 and names the document already has.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "color/swatch.hpp"
#include "color/swatch_exchange.hpp"
#include "doc/document.hpp"
#include "engine/atomic.hpp"
#include "engine/file/commands.hpp"
#include "engine/params.hpp"
#include "engine/session.hpp"
#include "engine/style/commands.hpp"

namespace qv::cmd::style {
namespace {

constexpr std::string_view kLoad = "swatch.load";
constexpr std::string_view kSave = "swatch.save";

}  // namespace

EngineResult<json::Value> load_swatches(Session& session, const json::Value& params) {
  std::vector<std::uint8_t> bytes;
  if (const std::optional<std::string> text = str_param(params, "base64")) {
    bytes = file::base64_decode(*text);
  } else if (const std::optional<std::string> path = str_param(params, "path")) {
    EngineResult<std::vector<std::uint8_t>> read = file::read_file(*path);
    if (!read) return std::unexpected(bad(kLoad, read.error().message()));
    bytes = std::move(*read);
  } else {
    return std::unexpected(bad(kLoad, "give `path` or `base64`"));
  }
  std::expected<std::vector<Swatch>, ase::AseError> read = ase::read(std::span<const std::uint8_t>(bytes));
  if (!read) return std::unexpected(bad(kLoad, std::string(read.error().message())));
  const bool replace = bool_param(params, "replace") == true;

  return session.edit([&](Document& doc, Selection&) -> EngineResult<json::Value> {
    // The first swatch of each name, by index: appending may move the list, and a file of many
    // colours must not cost a scan of the list for each.
    std::unordered_map<std::string, std::size_t> first;
    first.reserve(doc.swatches.size() + read->size());
    for (std::size_t i = 0; i < doc.swatches.size(); ++i) first.try_emplace(doc.swatches[i].name, i);
    std::int64_t added = 0, replaced = 0;
    for (Swatch& s : *read) {
      const auto it = first.find(s.name);
      if (it == first.end()) {
        first.emplace(s.name, doc.swatches.size());
        doc.swatches.push_back(std::move(s));
        ++added;
        continue;
      }
      Swatch& existing = doc.swatches[it->second];
      if (existing.locked || !replace) continue;
      existing.value = std::move(s.value);
      existing.hidden = false;
      ++replaced;
    }
    json::Object out;
    out.insert_or_assign("added", json::Value(added));
    out.insert_or_assign("replaced", json::Value(replaced));
    return json::Value(std::move(out));
  });
}

EngineResult<json::Value> save_swatches(Session& session, const json::Value& params) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_document());
  const std::vector<Swatch>& all = d->document->swatches;
  std::vector<std::uint8_t> bytes;
  const json::Value* names = params.if_object() ? params.find("names") : nullptr;
  if (const json::Array* list = names ? names->if_array() : nullptr) {
    std::unordered_set<std::string_view> wanted;
    for (const json::Value& n : *list) {
      if (const std::optional<std::string_view> s = n.as_string()) wanted.insert(*s);
    }
    // In the order of the swatch list, whatever the order of `names`.
    std::vector<Swatch> chosen;
    for (const Swatch& s : all) {
      if (wanted.contains(s.name)) chosen.push_back(s);
    }
    bytes = ase::write(chosen);
  } else {
    bytes = ase::write(all);
  }
  json::Object out;
  if (const std::optional<std::string> path = str_param(params, "path")) {
    if (auto written = atomic::write_file(*path, bytes); !written) return std::unexpected(bad(kSave, written.error()));
    out.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(bytes.size())));
    out.insert_or_assign("path", json::Value(*path));
  } else {
    out.insert_or_assign("base64", json::Value(file::base64_encode(bytes)));
  }
  return json::Value(std::move(out));
}

}  // namespace qv::cmd::style
