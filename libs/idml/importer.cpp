#include "idml/importer.hpp"

#include "idml/import.hpp"

namespace qv::idml {

Importer::Importer(LinkResolver resolver) : resolve_link(std::move(resolver)) {
  settings.bleed = {};
  settings.slug = {};
  for (auto& s : swatch::default_swatches()) {
    if (s.locked) swatches.push_back(std::move(s));
  }
  // A package's own styles say what they are based on; the defaults' chains would otherwise stand.
  for (auto& p : styles.paragraph) p.based_on.reset();
  xref_formats = xref::default_formats();
  swatch_names = {{"Swatch/None", "[None]"},
                  {"Color/Paper", "[Paper]"},
                  {"Color/Black", "[Black]"},
                  {"Color/Registration", "[Registration]"}};
}

// The readers of spreads, items, styles and stories are not part of the import yet.
void Importer::run(std::span<const xml::El>) {}

std::expected<Document, IdmlError> Importer::finish(std::span<const std::pair<std::string, std::string>>) {
  // No reader makes a spread yet, and a document needs one.
  return std::unexpected(IdmlError::invalid("document has no spreads"));
}

}  // namespace qv::idml

namespace qv::idml::import {

std::expected<Imported, IdmlError> import_idml_report(std::span<const std::uint8_t> bytes, LinkResolver& resolve) {
  auto pkg = read_package(bytes);
  if (!pkg) return std::unexpected(std::move(pkg.error()));
  Importer importer(resolve);
  importer.run(pkg->elements);
  auto doc = importer.finish(pkg->designmap.attrs);
  if (!doc) {
    IdmlError e = std::move(doc.error());
    // The parts the package lacks are the likely reason a document came out invalid.
    if (e.kind == IdmlError::Kind::Invalid && !pkg->warnings.empty()) {
      std::string joined;
      for (const auto& w : pkg->warnings) joined += (joined.empty() ? "" : "; ") + w;
      e.message += " (" + joined + ")";
    }
    return std::unexpected(std::move(e));
  }
  if (auto checked = doc->check(); !checked) return std::unexpected(IdmlError::invalid(checked.error().message()));
  return Imported{std::move(*doc), std::move(pkg->warnings)};
}

}  // namespace qv::idml::import
