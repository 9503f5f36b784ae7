// Any bytes as a written PDF to edit: the byte searches, the object and page readers, page entries,
// catalog entries and transitions. An update keeps the file it was given as its start and ends with a
// trailer that chains back to the file's own cross-reference section.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_target.hpp"
#include "pdf/transitions.hpp"

QV_FUZZ_TARGET(pdf_update) {
  using namespace qv::pdf::transitions;
  if (data.empty()) return;
  // The first byte chooses which pages get entries.
  const std::uint8_t mask = data[0];
  const std::span<const std::uint8_t> file = data.subspan(1);
  const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());

  (void)int_after(text, "/Size");
  (void)object(file, mask);
  const std::vector<std::uint64_t> wanted = {mask, 1, 2, 3};
  (void)object_starts(file, wanted);
  (void)first_page_ref(file);

  std::vector<std::optional<std::string>> entries;
  std::vector<std::optional<qv::PageTransition>> trans;
  for (int i = 0; i < 8; ++i) {
    const bool on = ((mask >> i) & 1) != 0;
    entries.push_back(on ? std::optional<std::string>("/Dur 1.00") : std::nullopt);
    trans.push_back(on ? std::optional<qv::PageTransition>(qv::PageTransition{qv::TransitionKind(i), -1.0 * i, true})
                       : std::nullopt);
  }
  auto check = [&](const std::optional<std::vector<std::uint8_t>>& out, bool changed) {
    if (!out) return;
    if (out->size() < file.size() || !std::equal(file.begin(), file.end(), out->begin())) std::abort();
    if (!changed) {
      if (out->size() != file.size()) std::abort();
      return;
    }
    const std::string_view t(reinterpret_cast<const char*>(out->data()), out->size());
    if (!t.ends_with("%%EOF\n")) std::abort();
    // The chained section exists in the file.
    const std::string_view trailer = t.substr(t.rfind("trailer"));
    const auto prev = int_after(trailer.substr(trailer.rfind("/Prev")), "/Prev");
    if (!prev || *prev >= file.size() || text.substr(*prev, 4) != "xref") std::abort();
  };
  check(add_page_entries(file, entries), mask != 0);
  check(add_transitions(file, trans), mask != 0);
  check(add_catalog_entries(file, mask & 1 ? "/PageMode/UseOutlines" : ""), (mask & 1) != 0);
  check(add_blend_space(file, std::vector<bool>{true, false, (mask & 2) != 0}, (mask & 4) != 0), true);
}
