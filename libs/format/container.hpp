#pragma once
// The native document file: a ZIP archive of "mimetype" (stored, exactly
// "application/vnd.quorvel+zip"), "meta.json" (compact, keys sorted: {"format":"quorvel",
// "generator":"Vantrel Design <version>","version":2}), "document.json" (the root record,
// document.hpp, pretty-printed) and one member "assets/<id>.<ext>" per embedded asset, in id order,
// stored or deflated by its MIME type. Every member is dated 1980-01-01 00:00 with mode 0644, so the
// same document always saves to the same bytes.
//
// Neither direction touches the file system: the callers (file commands, recovery, snippets,
// libraries, books) read and write the bytes, replacing files atomically.
//
// Opening also takes the legacy single-file form: the root record as one JSON text with an extra
// "assetData" object of asset ids to Base64 bytes. Archives of format 1 (no "meta.json", or one
// without a usable version) and legacy texts get the upgrade of old paragraph defaults (upgrade.hpp);
// every file gets the move of the old vertical-frame flag. A "meta.json" or "document.json" that is
// there but cannot be read, or a "meta.json" that is not a JSON object, fails the opening with the
// member named and the reader's reason.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document.hpp"

namespace qv::format {

// The format version this program writes; a file of a later one is refused as too new.
inline constexpr std::uint32_t kFormatVersion = 2;
inline constexpr std::string_view kMimeType = "application/vnd.quorvel+zip";

struct FormatError {
  enum class Kind : std::uint8_t {
    not_document,  // "not a Vantrel Design document: {reason}"
    too_new,       // "document is from a newer Vantrel Design (format {version}); please update"
    other,         // the message alone (saving)
  };
  Kind kind = Kind::other;
  std::string detail;         // the reason or the message
  std::uint32_t version = 0;  // too_new: the format found

  static FormatError not_document(std::string reason) { return {Kind::not_document, std::move(reason), 0}; }
  static FormatError too_new(std::uint32_t version) { return {Kind::too_new, {}, version}; }
  static FormatError other(std::string message) { return {Kind::other, std::move(message), 0}; }

  // What the user is shown.
  std::string text() const;
  bool operator==(const FormatError&) const = default;
};

// The whole archive of `doc`, or FormatError::other and no bytes. The document is not changed: the
// saved copy drops assets nothing refers to and merges duplicate ones. What opening would refuse is
// refused here, naming the key: numbers that are not finite, text that is not UTF-8, nesting deeper
// than a document file may hold; and a document that fails Document::check, with its message.
std::expected<std::vector<std::uint8_t>, FormatError> save(const Document& doc);

// What opening passed over without failing: asset members that could not be read (damaged data, a
// failed checksum, an unsupported method). Their assets open without bytes, keeping the member as it
// lay (Asset::unread), which saving writes back unchanged; the opener says so.
struct LoadReport {
  std::vector<AssetId> unreadable_assets;
};

// What opening allows document.json, so that a small file cannot make opening take gigabytes (a
// member may deflate a thousandfold, and its tree takes some twenty times the text): in an archive,
// text of at most 100 times the archive's size (64 MiB at least), refused before it is inflated, and
// at most 4 values for each byte of the archive (4 Mi values at least); in a legacy text, one value
// for each 4 bytes of it (4 Mi at least). A real document holds about one value per 36 bytes of text,
// and its archive is about a twentieth of the text.
inline constexpr std::uint64_t kDocumentTextFloor = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kDocumentTextRatio = 100;
inline constexpr std::size_t kDocumentValueFloor = std::size_t{4} << 20;
inline constexpr std::size_t kArchiveValuesPerByte = 4;
inline constexpr std::size_t kLegacyBytesPerValue = 4;

// A document that has passed Document::check, or FormatError::not_document / too_new; nothing of a
// document that failed is kept. Every member is read whole within the archive reader's limits: a
// member or an archive over them fails (the limit named) before anything large is allocated, and so
// does a document.json over the limits above.
std::expected<Document, FormatError> load(std::span<const std::uint8_t> bytes, LoadReport* report = nullptr);

// The member name and whether the member is deflated, for an asset of this MIME type (compared byte
// for byte: "image/jpeg" is a stored "jpg", "Image/JPEG" a deflated "bin").
struct AssetMember {
  std::string_view extension;
  bool deflated = true;
};
AssetMember asset_member(std::string_view mime);

// The asset id of a member stem ("7", "+7", "007"; the text after "assets/" up to the first full
// stop), or none.
std::optional<std::uint64_t> asset_stem_id(std::string_view stem);

}  // namespace qv::format
