#pragma once
// Reading an IDML package: the ZIP members, the designmap and the parts it lists, merged into one
// list of elements for the importer; and the small byte helpers the import and export share.
//
// A package is outside bytes. Members are read whole through zip::Archive under `package_limits`,
// so a bomb (a member that inflates a thousandfold, 10^5 members) is refused with the archive's own
// text naming the cap, never read as a cut part. Every part is parsed once however often the
// designmap lists it, and its elements are moved, not copied, into the merged list.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/zip.hpp"
#include "idml/xml.hpp"

namespace qv::idml {

struct IdmlError {
  enum class Kind : std::uint8_t { NotPackage, BadPart, Invalid };
  Kind kind = Kind::NotPackage;
  std::string part;  // for BadPart
  std::string message;

  static IdmlError not_package(std::string m) { return {Kind::NotPackage, {}, std::move(m)}; }
  static IdmlError bad_part(std::string p, std::string m) { return {Kind::BadPart, std::move(p), std::move(m)}; }
  static IdmlError invalid(std::string m) { return {Kind::Invalid, {}, std::move(m)}; }

  // "not an IDML package: {}", "IDML part {}: {}", "invalid IDML document: {}".
  std::string display() const;
  bool operator==(const IdmlError&) const = default;
};

// The bytes of the file a link names (the link resource URI as stored), or none.
using LinkResolver = std::function<std::optional<std::vector<std::uint8_t>>(std::string_view)>;

// What an IDML package may unpack to: fewer members than an archive in general, and nothing that
// inflates more than a thousandfold past a floor that every real package lies under.
zip::Limits package_limits();

// The designmap's root and the elements of the package, in designmap order, with one warning per
// listed part that the package lacks.
struct Package {
  xml::El designmap;  // its children moved into `elements`
  std::vector<xml::El> elements;
  std::vector<std::string> warnings;
};

std::expected<Package, IdmlError> read_package(std::span<const std::uint8_t> bytes,
                                               const zip::Limits& limits = package_limits());

// True when the bytes open as an archive whose "mimetype" member, wherever it stands, holds the
// IDML type, or, without one, that holds "designmap.xml" (by its normalised name).
bool is_package(std::span<const std::uint8_t> bytes);

namespace import {
// Backslashes to slashes, percent escapes decoded, leading "./" and "/" removed, lower-cased.
std::string normalize_part_name(std::string_view name);
// "%" and two hexadecimal digits to their byte; the result read as UTF-8, bad bytes U+FFFD.
std::string percent_decode(std::string_view bytes);
// The link reader for callers that give none: the file the link text names, when it is a regular
// file within the argument limit and a picture, PDF, EPS or media file; none otherwise (a device, a
// FIFO, a key file or a text file is never read into the document).
std::optional<std::vector<std::uint8_t>> default_reader(std::string_view path);
}  // namespace import

struct Sniffed {
  std::optional<std::string_view> mime;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;  // width, height in pixels
  bool operator==(const Sniffed&) const = default;
};
Sniffed sniff_image(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> base64_decode(std::string_view text);
// Wrapped after each 76 characters, as IDML embeds images.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace qv::idml
