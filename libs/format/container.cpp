#include "format/container.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/base64.hpp"
#include "base/json.hpp"
#include "base/json_write.hpp"
#include "base/parallel.hpp"
#include "base/version.hpp"
#include "base/deflate.hpp"
#include "base/zip.hpp"
#include "doc/story/story.hpp"
#include "format/document.hpp"
#include "format/upgrade.hpp"

namespace qv::format {

namespace {

constexpr std::string_view kMeta = "meta.json";
constexpr std::string_view kDocument = "document.json";
constexpr std::string_view kAssetPrefix = "assets/";

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string meta_json() {
  json::Writer w(json::Layout::compact, json::KeyOrder::sorted);
  w.begin_object();
  w.key("format");
  w.string("quorvel");
  w.key("generator");
  w.string(std::string("Vantrel Design ") + std::string(kAppVersion));
  w.key("version");
  w.integer(kFormatVersion);
  w.end_object();
  return *std::move(w).finish();  // fixed texts and a number: nothing to refuse
}

// Equal byte buffers of one opening become one shared buffer: a picture stored under several asset
// ids is held once.
class ByteBuffers {
 public:
  Shared<Asset::Bytes> intern(Asset::Bytes bytes) {
    const std::size_t hash = std::hash<std::string_view>{}(as_text(bytes));
    auto [first, last] = buffers_.equal_range(hash);
    for (auto it = first; it != last; ++it) {
      if (*it->second == bytes) return it->second;
    }
    Shared<Asset::Bytes> shared = share(std::move(bytes));
    buffers_.emplace(hash, shared);
    return shared;
  }

 private:
  std::unordered_multimap<std::size_t, Shared<Asset::Bytes>> buffers_;
};

// A record's error names where in the file it is: a message alone would not tell which of a million
// values is wrong.
FormatError not_document(const json::Error& e) { return FormatError::not_document(e.text_with_path()); }

// The root record of a parsed and upgraded file.
std::expected<Document, FormatError> read_root(const json::Value& root) {
  auto doc = json::Codec<Document>::read(root, json::Setting::direct);
  if (!doc) return std::unexpected(not_document(doc.error()));
  return std::move(*doc);
}

// Why a member that is there cannot be read: a limit of the reader as it stands, anything else named
// with the member ("document.json cannot be read: invalid Zip archive: CRC mismatch").
FormatError unreadable(std::string_view member, const zip::Error& e) {
  if (e.fault == zip::Fault::over_limit) return FormatError::not_document(e.message);
  return FormatError::not_document(std::string(member) + " cannot be read: " + e.message);
}

// The format version in "meta.json": 1 when there is no such member, or when it holds no usable
// version (a version that is not a non-negative integer, as other writers may give). A member that is
// there but cannot be read, or is not a JSON object, is damaged and fails the opening: reading the
// file as format 1 would pin old paragraph defaults on a current document.
std::expected<std::uint32_t, FormatError> read_version(zip::Archive& archive) {
  auto meta = archive.read(kMeta);
  if (!meta) {
    if (meta.error().fault == zip::Fault::not_found) return 1;
    return std::unexpected(unreadable(kMeta, meta.error()));
  }
  auto value = json::parse(as_text(*meta));
  if (!value) return std::unexpected(FormatError::not_document("meta.json is damaged: " + value.error().text()));
  if (!value->if_object()) return std::unexpected(FormatError::not_document("meta.json is damaged: not an object"));
  const json::Value* version = value->find("version");
  if (!version || version->kind() != json::Kind::unsigned_integer) return 1;
  const std::uint64_t v = *version->as_u64();
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

std::expected<void, FormatError> finish_opening(Document& doc) {
  doc.merge_duplicate_assets();
  doc.renew_table_keys();
  if (auto ok = doc.check(); !ok) return std::unexpected(FormatError::not_document(ok.error().message()));
  // The check has just looked over every story's tables: the first keystroke in a story need not.
  for (auto& [id, story] : doc.stories)
    if (story) make_mut(story).tables_checked();
  return {};
}

std::expected<Document, FormatError> load_zip(std::span<const std::uint8_t> bytes, LoadReport* report) {
  auto archive = zip::Archive::open(bytes);
  if (!archive) return std::unexpected(FormatError::not_document(archive.error().message));
  auto version = read_version(*archive);
  if (!version) return std::unexpected(std::move(version.error()));
  if (*version > kFormatVersion) return std::unexpected(FormatError::too_new(*version));

  const std::uint64_t text_limit =
      bytes.size() > kDocumentTextFloor / kDocumentTextRatio ? bytes.size() * kDocumentTextRatio : kDocumentTextFloor;
  auto text = archive->read_text(kDocument, text_limit);
  if (!text) {
    if (text.error().fault == zip::Fault::not_found) return std::unexpected(FormatError::not_document("missing document.json"));
    return std::unexpected(unreadable(kDocument, text.error()));
  }
  // The search for the old vertical flag reads the text as the parse does: the two run side by side.
  bool old_vertical = false;
  json::Result<json::Value> root;
  parallel::for_each_index(2, 1, [&](std::size_t i) {
    if (i == 0) {
      const std::size_t budget = std::max(kDocumentValueFloor,
                                          bytes.size() > SIZE_MAX / kArchiveValuesPerByte
                                              ? SIZE_MAX
                                              : bytes.size() * kArchiveValuesPerByte);
      root = json::parse(*text, document_parse_options(budget));
    } else {
      old_vertical = may_flag_vertical(*text);
    }
  });
  // The text is no longer needed once parsed: give its memory back before the records are made.
  std::string().swap(*text);
  if (!root) return std::unexpected(not_document(root.error()));
  if (old_vertical) upgrade_json(*root);
  auto doc = read_root(*root);
  // The tree is freed while the assets are read.
  json::release_later(*root);
  if (!doc) return std::unexpected(std::move(doc.error()));

  ByteBuffers buffers;
  const std::vector<std::string>& names = archive->names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view name = names[i];
    if (!name.starts_with(kAssetPrefix)) continue;
    std::string_view stem = name.substr(kAssetPrefix.size());
    stem = stem.substr(0, stem.find('.'));
    const auto id = asset_stem_id(stem);
    if (!id) continue;
    Shared<Asset>* asset = doc->assets.get(AssetId{*id});
    if (!asset) continue;
    auto member = archive->read(i);
    if (!member) {
      if (member.error().fault == zip::Fault::over_limit) {
        return std::unexpected(FormatError::not_document(member.error().message));
      }
      if (report) report->unreadable_assets.push_back(AssetId{*id});
      // Kept as it lies, so that saving writes it back instead of dropping the file.
      if (auto raw = archive->raw(i)) {
        Asset& a = make_mut(*asset);
        a.bytes = nullptr;
        a.unread = std::make_shared<const zip::RawMember>(std::move(*raw));
      }
      continue;
    }
    make_mut(*asset).bytes = buffers.intern(std::move(*member));
  }
  if (*version <= 1) upgrade(*doc);
  if (auto ok = finish_opening(*doc); !ok) return std::unexpected(std::move(ok.error()));
  return std::move(*doc);
}

std::expected<Document, FormatError> load_legacy(std::span<const std::uint8_t> bytes) {
  auto root = json::parse(as_text(bytes),
                          document_parse_options(std::max(kDocumentValueFloor, bytes.size() / kLegacyBytesPerValue)));
  if (!root) return std::unexpected(not_document(root.error()));
  if (may_flag_vertical(as_text(bytes))) upgrade_json(*root);
  // The record reader passes over "assetData", a key it does not know, and changes nothing: it reads
  // from the tree itself.
  auto doc = read_root(*root);
  if (!doc) return std::unexpected(std::move(doc.error()));
  const json::Value* data = root->find("assetData");
  if (const json::Object* entries = data ? data->if_object() : nullptr) {
    ByteBuffers buffers;
    for (const json::Member& m : *entries) {
      const auto id = asset_stem_id(m.key);
      const auto text = m.value.as_string();
      if (!id || !text) continue;
      Shared<Asset>* asset = doc->assets.get(AssetId{*id});
      if (!asset) continue;
      make_mut(*asset).bytes = buffers.intern(base64::decode_lenient(*text));
    }
  }
  json::release_later(*root);
  upgrade(*doc);
  if (auto ok = finish_opening(*doc); !ok) return std::unexpected(std::move(ok.error()));
  return std::move(*doc);
}

}  // namespace

std::string FormatError::text() const {
  switch (kind) {
    case Kind::not_document:
      return "not a Vantrel Design document: " + detail;
    case Kind::too_new:
      return "document is from a newer Vantrel Design (format " + std::to_string(version) + "); please update";
    case Kind::other:
      break;
  }
  return detail;
}

AssetMember asset_member(std::string_view mime) {
  struct Row {
    std::string_view mime;
    AssetMember member;
  };
  static constexpr Row rows[] = {
      {"image/png", {"png", false}},       {"image/gif", {"gif", false}},
      {"image/jpeg", {"jpg", false}},      {"image/webp", {"webp", false}},
      {"image/tiff", {"tif", true}},       {"image/svg+xml", {"svg", true}},
      {"application/pdf", {"pdf", true}},
  };
  for (const Row& r : rows) {
    if (r.mime == mime) return r.member;
  }
  return {"bin", true};
}

std::optional<std::uint64_t> asset_stem_id(std::string_view stem) {
  if (stem.starts_with('+')) stem.remove_prefix(1);
  if (stem.empty()) return std::nullopt;
  std::uint64_t id = 0;
  const auto [end, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), id);
  // from_chars takes a leading minus sign for unsigned types only to fail; digits alone pass here.
  if (ec != std::errc() || end != stem.data() + stem.size() || stem.front() == '-') return std::nullopt;
  return id;
}

std::expected<std::vector<std::uint8_t>, FormatError> save(const Document& doc) {
  Document copy = doc;
  copy.compact_assets();
  // A document the model's check refuses would be refused by every opening: it is not written. The
  // check runs first, so that the writer only walks what it has passed (nesting within the model's
  // limits above all).
  if (auto ok = copy.check(); !ok) return std::unexpected(FormatError::other(ok.error().message()));
  // document.json's text stays in the pieces it was written in, on several threads; they are
  // deflated where they lie rather than copied into one text first.
  json::Result<std::vector<std::string>> text = write_document_pieces(copy);
  if (!text) return std::unexpected(FormatError::other(text.error().text()));
  std::vector<std::string_view> pieces(text->begin(), text->end());
  std::size_t text_bytes = 0;
  for (const std::string& p : *text) text_bytes += p.size();

  std::size_t asset_bytes = 0;
  for (const auto& [id, asset] : copy.assets) {
    if (asset && asset->has_bytes()) asset_bytes += asset->bytes->size();
    if (asset && !asset->has_bytes() && asset->unread) asset_bytes += asset->unread->data.size();
  }
  zip::Writer archive;
  // Deflated text shrinks; room for the assets and a part of the text saves regrowing a large archive.
  archive.reserve(asset_bytes + text_bytes / 4 + 4096);
  const auto fail = [](const zip::Error& e) { return std::unexpected(FormatError::other(e.message)); };
  if (auto r = archive.add("mimetype", kMimeType, zip::Method::stored); !r) return fail(r.error());
  constexpr int level = flate::kNativeDocument;
  if (auto r = archive.add(kMeta, meta_json(), zip::Method::deflated, level); !r) return fail(r.error());
  if (auto r = archive.add(kDocument, std::span<const std::string_view>(pieces), zip::Method::deflated, level); !r)
    return fail(r.error());
  for (const auto& [id, asset] : copy.assets) {
    if (!asset || (!asset->has_bytes() && !asset->unread)) continue;
    const AssetMember member = asset_member(asset->mime);
    std::string name(kAssetPrefix);
    name += std::to_string(id.value);
    name += '.';
    name += member.extension;
    if (!asset->has_bytes()) {
      if (auto r = archive.add_raw(name, asset->unread); !r) return fail(r.error());
      continue;
    }
    const auto method = member.deflated ? zip::Method::deflated : zip::Method::stored;
    if (auto r = archive.add(name, std::span<const std::uint8_t>(*asset->bytes), method, level); !r) return fail(r.error());
  }
  auto bytes = std::move(archive).finish();
  if (!bytes) return fail(bytes.error());
  return std::move(*bytes);
}

std::expected<Document, FormatError> load(std::span<const std::uint8_t> bytes, LoadReport* report) {
  if (report) *report = {};
  if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K') return load_zip(bytes, report);
  return load_legacy(bytes);
}

}  // namespace qv::format
