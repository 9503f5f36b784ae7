// The loaders of hyphenation data: pattern files in libhyphen's text form, the saved state machines
// the program carries and the packed word list, each from any bytes. The first byte picks the loader.
// A machine that loads (from a pattern file or saved bytes) saves bytes that load to a machine saving
// the same bytes; a word list that loads finds each of its words with its own marks.
//
// Words are not hyphenated with what loads here: libhyphen's hyphenation trusts its machine and writes
// out of bounds with some machines that malformed pattern files give.
// The program only ever hyphenates with the machines the build made from Debian's pattern files.
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "compose/detail/liang.hpp"
#include "compose/dictionary.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv::hyphen;

// Saved and loaded again, a machine saves the same bytes.
void hyphen_data_resave(const qv::hyphen::detail::PatternSet& set) {
  const std::vector<std::uint8_t> saved = qv::hyphen::detail::save_machine(set);
  const auto again = qv::hyphen::detail::load_machine(saved);
  // Saved, but not read back the same.
  if (!again || qv::hyphen::detail::save_machine(*again) != saved) std::abort();
}

void hyphen_data_patterns(std::span<const unsigned char> bytes) {
  if (const auto set = qv::hyphen::detail::load_patterns(bytes)) hyphen_data_resave(*set);
}

void hyphen_data_machine(std::span<const unsigned char> bytes) {
  if (const auto set = qv::hyphen::detail::load_machine(bytes)) hyphen_data_resave(*set);
}

void hyphen_data_words(std::span<const unsigned char> bytes) {
  const Dictionary d = Dictionary::from_data(bytes);
  const std::size_t count = d.word_count();
  for (std::size_t i = 0; i < count && i < 64; ++i) {
    // A hostile list may repeat a word: the look-up then gives one of the equal entries.
    const std::string_view word = d.word(i);
    const auto index = d.find(word);
    const auto found = d.find_breaks(word);
    if (!index || !found || d.word(*index) != word) std::abort();  // a word of the list not found
    if (found->data() != d.breaks(*index).data() || found->size() != d.breaks(*index).size()) std::abort();
  }
  (void)d.find_breaks("hyphenation");
}

}  // namespace

#ifdef QV_FUZZ_LIBFUZZER
// libhyphen's own loader loses a byte or two on some malformed pattern files before it gives up
// (in its allocation, not ours: the set it hands back is freed whole). Only those leaks are let go.
extern "C" const char* __lsan_default_suppressions() { return "leak:libhyphen.so\n"; }
#endif

QV_FUZZ_TARGET(hyphen_data) {
  if (data.empty()) return;
  const std::span<const unsigned char> rest(data.data() + 1, data.size() - 1);
  switch (data[0] % 3) {
    case 0: hyphen_data_patterns(rest); break;
    case 1: hyphen_data_machine(rest); break;
    default: hyphen_data_words(rest); break;
  }
}
