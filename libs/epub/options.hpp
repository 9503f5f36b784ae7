#pragma once
// The settings of the EPUB and HTML exports, as the export commands fill them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::epub {

// The single HTML page.
struct HtmlOptions {
  std::optional<std::string> title;     // none: the document's title
  std::optional<std::string> language;  // none: "en"
};

// Both EPUB packages.
struct EpubOptions {
  std::string language;                   // checked by language_tag: a malformed tag is written "und"
  std::optional<std::string> title;       // none: the document's title
  std::optional<std::string> author;      // none: no creator entry
  std::optional<std::string> identifier;  // none: "urn:quorvel:" and the slug of the title
  // A PNG picture for the cover page of the reflowable package; the fixed layout never reads it (its
  // first page is its cover).
  std::optional<std::vector<std::uint8_t>> cover;
};

}  // namespace qv::epub
