// Opening a native document from any bytes: ZIP archives (with their meta.json, document.json and
// asset members) and legacy single-file JSON. Whatever opens has passed the document check and saves;
// what it saves opens again and saves to the same bytes.
#include <cstdlib>

#include "doc/document.hpp"
#include "format/container.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(doc_open) {
  auto doc = qv::format::load(data);
  if (!doc) return;
  if (!doc->check()) std::abort();
  auto saved = qv::format::save(*doc);
  if (!saved) std::abort();
  auto again = qv::format::load(*saved);
  if (!again) std::abort();
  auto resaved = qv::format::save(*again);
  if (!resaved || *resaved != *saved) std::abort();
}
