// Opening a native document from any bytes: ZIP archives (with their meta.json, document.json and
// asset members) and legacy single-file JSON. Whatever opens has passed the document check and saves;
// what it saves opens again and saves to the same bytes. A document holding records that have no file
// form yet is refused by the save, saying so, and that is the one refusal allowed.
#include <cstdlib>
#include <string>

#include "doc/document.hpp"
#include "format/container.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(doc_open) {
  auto doc = qv::format::load(data);
  if (!doc) return;
  if (!doc->check()) std::abort();
  auto saved = qv::format::save(*doc);
  if (!saved) {
    if (saved.error().text().find("no file form in this version") == std::string::npos) std::abort();
    return;
  }
  auto again = qv::format::load(*saved);
  if (!again) std::abort();
  auto resaved = qv::format::save(*again);
  if (!resaved || *resaved != *saved) std::abort();
}
