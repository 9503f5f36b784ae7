/*
 * Unpacks a ZIP archive into memory, checks that it is an IDML package and flattens its designmap
 * and listed parts into one element list. read_package drives this: read_members fills two maps,
 * Members::find resolves the names that the designmap gives, and the parsed elements are moved out
 * in designmap order. normalize_part_name is applied both when names are indexed and when they are
 * looked up, so the two sides have to stay the same function. The rest are byte helpers that
 * recognise images by their leading bytes, decode link text and read linked files.
 */
#include "idml/package.hpp"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "base/base64.hpp"
#include "base/file_read.hpp"
#include "base/utf8.hpp"
#include "fonts/families.hpp"
#include "images/kinds.hpp"

namespace qv::idml {
namespace {

constexpr std::string_view kMimetype = "application/vnd.adobe.indesign-idml-package";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view as_text(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The members of an archive by name as written, and by normalised name the first that gives it.
struct Members {
  std::unordered_map<std::string, std::vector<std::uint8_t>> contents;
  std::unordered_map<std::string, std::string> index;

  // The name as written under which a lookup by `name` finds its member, or none.
  const std::string* find(const std::string& name) const {
    // The exact spelling wins, so two members that differ in case alone can each be reached. The
    // returned pointer refers into the maps and lasts until its entry is erased.
    if (const auto it = contents.find(name); it != contents.end()) return &it->first;
    if (const auto it = index.find(import::normalize_part_name(name)); it != index.end()) return &it->second;
    return nullptr;
  }
};

std::expected<Members, IdmlError> read_members(std::span<const std::uint8_t> bytes, const zip::Limits& limits) {
  auto archive = zip::Archive::open(bytes, limits);
  if (!archive) return std::unexpected(IdmlError::not_package(archive.error().message));
  Members m;
  const auto& names = archive->names();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.ends_with('/') || name.ends_with('\\')) continue;
    auto data = archive->read(i);
    if (!data) {
      // A cap is the archive's fault as a whole, not this member's: it is never passed over.
      if (data.error().fault == zip::Fault::over_limit) return std::unexpected(IdmlError::not_package(data.error().message));
      // One unreadable member fails the whole package, even if the designmap does not list it.
      return std::unexpected(IdmlError::bad_part(name, data.error().message));
    }
    // When two members normalise alike, the first keeps the index entry. Each indexed name is also
    // stored in contents, which is why at() on a name from find does not throw.
    m.index.try_emplace(import::normalize_part_name(name), name);
    m.contents.insert_or_assign(name, std::move(*data));
  }
  return m;
}

}  // namespace

std::string IdmlError::display() const {
  switch (kind) {
    case Kind::NotPackage: return "not an IDML package: " + message;
    case Kind::BadPart: return "IDML part " + part + ": " + message;
    case Kind::Invalid: return "invalid IDML document: " + message;
  }
  return message;
}

zip::Limits package_limits() {
  zip::Limits l;
  l.max_members = 50'000;
  l.max_member_bytes = std::uint64_t{512} << 20;
  l.min_total_bytes = std::uint64_t{512} << 20;
  l.total_ratio = 100;
  return l;
}

std::expected<Package, IdmlError> read_package(std::span<const std::uint8_t> bytes, const zip::Limits& limits) {
  auto members = read_members(bytes, limits);
  if (!members) return std::unexpected(std::move(members.error()));
  // A package without this member is still accepted if its designmap passes the checks below.
  if (const auto it = members->contents.find("mimetype"); it != members->contents.end()) {
    const std::string text = utf8::lossy(as_text(it->second));
    const auto trimmed = utf8::trim_white_space(text);
    if (trimmed != kMimetype) return std::unexpected(IdmlError::not_package("unexpected mimetype `" + std::string(trimmed) + "`"));
  }
  const std::string* designmap_name = members->find("designmap.xml");
  if (!designmap_name) return std::unexpected(IdmlError::not_package("missing designmap.xml"));
  auto root = xml::parse(as_text(members->contents.at(*designmap_name)));
  if (!root) return std::unexpected(IdmlError::bad_part("designmap.xml", std::move(root.error())));
  if (root->local() != "Document") {
    return std::unexpected(IdmlError::not_package("designmap root is <" + root->name + ">"));
  }
  Package pkg;
  pkg.designmap = std::move(*root);
  std::unordered_set<std::string> merged;
  for (auto& child : pkg.designmap.children) {
    auto* el = child.el();
    if (!el) continue;
    if (!el->name.starts_with("idPkg:")) {
      pkg.elements.push_back(std::move(*el));
      continue;
    }
    const auto src = el->get("src");
    if (!src) continue;
    const std::string* member = members->find(std::string(*src));
    if (!member) {
      // A missing part costs a warning and the import goes on, whereas a part that is present but
      // malformed ends it with an error.
      pkg.warnings.push_back(
          std::string(*src) + ": listed in designmap.xml but missing from the package; its contents were not imported");
      continue;
    }
    // A part listed again adds nothing: its elements are in the list once.
    if (!merged.insert(*member).second) continue;
    auto& data = members->contents.at(*member);
    auto part = xml::parse(as_text(data));
    if (!part) return std::unexpected(IdmlError::bad_part(std::string(*src), std::move(part.error())));
    // Swapping with an empty vector releases the buffer at once, which clear() would not promise.
    // The tree is still used afterwards, so xml::El must own its text.
    std::vector<std::uint8_t>().swap(data);
    for (auto& n : part->children) {
      if (auto* e = n.el()) pkg.elements.push_back(std::move(*e));
    }
  }
  // The elements left here are moved-from shells or references already dealt with. They go after
  // the loop because erasing inside it would invalidate the iteration.
  std::erase_if(pkg.designmap.children, [](const xml::Node& n) { return n.el() != nullptr; });
  return pkg;
}

bool is_package(std::span<const std::uint8_t> bytes) {
  auto archive = zip::Archive::open(bytes, package_limits());
  if (!archive) return false;
  const auto& names = archive->names();
  if (std::find(names.begin(), names.end(), "mimetype") != names.end()) {
    // When the member exists its text alone decides, and a failed read gives false without trying
    // the designmap.
    const auto m = archive->read("mimetype", 4096);
    return m && utf8::trim_white_space(utf8::lossy(as_text(*m))) == kMimetype;
  }
  return std::any_of(names.begin(), names.end(),
                     [](const std::string& n) { return import::normalize_part_name(n) == "designmap.xml"; });
}

namespace import {

std::string percent_decode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // An escape cut short at the end, as in "50%2", is copied as it stands.
    if (bytes[i] == '%' && i + 2 < bytes.size()) {
      const int hi = hex_value(bytes[i + 1]), lo = hex_value(bytes[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        // With the loop's own step this passes all three characters, so a decoded "%" is not
        // decoded again: "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out += bytes[i];
  }
  return utf8::valid(out) ? out : utf8::lossy(out);
}

std::optional<std::vector<std::uint8_t>> default_reader(std::string_view path) {
  const std::filesystem::path file{std::string(path)};
  auto bytes = file::read_regular(file, file::kArgumentLimit);
  if (!bytes || !images::linkable(*bytes, file.filename().native())) return std::nullopt;
  return std::move(*bytes);
}

std::string normalize_part_name(std::string_view name) {
  std::string s(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  // Decoding comes before the prefixes are stripped, so "%2FDesignmap.xml" also becomes
  // "designmap.xml". The view below has to be taken after this last change to s.
  s = percent_decode(s);
  std::string_view v = s;
  for (;;) {
    if (v.starts_with("./")) v.remove_prefix(2);
    else if (v.starts_with('/')) v.remove_prefix(1);
    else break;
  }
  return fonts::lower_case(v);
}

}  // namespace import

Sniffed sniff_image(std::span<const std::uint8_t> b) {
  // These readers do not check bounds; each caller tests the size first.
  const auto be16 = [&](std::size_t at) -> std::uint32_t { return (std::uint32_t{b[at]} << 8) | b[at + 1]; };
  const auto be32 = [&](std::size_t at) -> std::uint32_t { return (be16(at) << 16) | be16(at + 2); };
  const auto le16 = [&](std::size_t at) -> std::uint32_t { return (std::uint32_t{b[at + 1]} << 8) | b[at]; };
  const auto starts = [&](std::string_view sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin(), [](char c, std::uint8_t x) {
             return static_cast<std::uint8_t>(c) == x;
           });
  };
  if (starts("\x89PNG\r\n\x1a\n")) {
    Sniffed s{"image/png", std::nullopt};
    // The width follows the 8-byte signature and the chunk's 4-byte length and 4-byte type, hence
    // offset 16; the height ends at byte 23.
    if (b.size() >= 24) s.size = std::pair{be32(16), be32(20)};
    return s;
  }
  if (b.size() < 2) return {};
  if (b[0] == 0xFF && b[1] == 0xD8) {
    Sniffed s{"image/jpeg", std::nullopt};
    std::size_t p = 2;
    while (p + 9 < b.size()) {
      if (b[p] != 0xFF) {
        ++p;
        continue;
      }
      const std::uint8_t marker = b[p + 1];
      // C4, C8 and CC lie in the range of the frame headers but are not frame headers, so they
      // carry no dimensions.
      const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        // The segment stores height before width, so the two are swapped into width, height order.
        s.size = std::pair{be16(p + 7), be16(p + 5)};
        break;
      }
      // The stored length counts its own two bytes but not the marker's. A segment at 2 with
      // length 16 leads to 20, and even a length of 0 moves forward.
      p += be16(p + 2) + 2;
    }
    return s;
  }
  if (b.size() < 4) return {};
  if (b.size() > 9 && starts("GIF8")) return {"image/gif", std::pair{le16(6), le16(8)}};
  // Other formats share the RIFF header, so the form type at byte 8 has to match too.
  if (starts("RIFF") && b.size() > 11 && b[8] == 'W' && b[9] == 'E' && b[10] == 'B' && b[11] == 'P') {
    return {"image/webp", std::nullopt};
  }
  // The explicit length keeps the zero byte, at which a plain literal would be cut: "MM" alone
  // would then match.
  if (starts(std::string_view("II\x2a\0", 4)) || starts(std::string_view("MM\0\x2a", 4))) return {"image/tiff", std::nullopt};
  if (starts("%PDF")) return {"application/pdf", std::nullopt};
  return {};
}

std::vector<std::uint8_t> base64_decode(std::string_view text) { return base64::decode_lenient(text); }

std::string base64_encode(std::span<const std::uint8_t> bytes) { return base64::encode_wrapped(bytes, 76); }

}  // namespace qv::idml
