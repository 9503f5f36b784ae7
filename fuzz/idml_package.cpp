// IDML packages from outside: any bytes read as a package or fail with a clear error, within caps
// lowered for fuzzing; a package that reads has its designmap's root and no warning without a part,
// and goes through the whole import to a clear error or a document that passes its own check and
// saves.
//
// Seeds in corpus/idml_package: small packages zipped with Info-ZIP zip from hand-written parts (a
// designmap listing a spread, stories under other spellings of their names, a missing part), and
// packages with spreads, parent spreads, pages, sections and layers; one with colours, tints,
// gradients, colour groups, conditions and styles whose values are out of range or refer in circles;
// one with a table holding a merged cell and a nested table, an embedded picture, index topics and a
// table of contents; one with page items whose paint, corners, effects and wrap take extreme values
// through object styles in a circle, and a story with text anchors, cross-references and anchored
// objects in its text, a footnote and a cell.
#include <cstdlib>

#include "format/container.hpp"
#include "fuzz/fuzz_target.hpp"
#include "idml/import.hpp"
#include "idml/package.hpp"

QV_FUZZ_TARGET(idml_package) {
  qv::zip::Limits limits = qv::idml::package_limits();
  limits.max_members = 1000;
  limits.max_member_bytes = 8 << 20;
  limits.min_total_bytes = 16 << 20;
  auto pkg = qv::idml::read_package(data, limits);
  if (!pkg) {
    if (pkg.error().display().empty()) std::abort();
    return;
  }
  if (pkg->designmap.local() != "Document") std::abort();
  for (const auto& w : pkg->warnings) {
    if (w.find(": listed in designmap.xml but missing from the package") == std::string::npos) std::abort();
  }
  (void)qv::idml::is_package(data);
  // Read within the lowered caps, the whole import runs too, with a resolver that finds nothing.
  qv::idml::LinkResolver none = [](std::string_view) { return std::optional<std::vector<std::uint8_t>>(); };
  auto imported = qv::idml::import::import_idml_report(data, none);
  if (!imported) {
    if (imported.error().display().empty()) std::abort();
    return;
  }
  if (!imported->document.check() || !qv::format::save(imported->document)) std::abort();
}
