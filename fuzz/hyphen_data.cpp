// The loaders of hyphenation data: pattern files in libhyphen's text form, the saved state machines
// the program carries and the packed word list, each from any bytes. The first byte picks the loader.
// A pattern file that loads hyphenates some words, and its machine saved and loaded again hyphenates
// them the same; a machine that loads saves to bytes that load to a machine saving the same bytes; a
// word list that loads finds each of its words at its own index with its own marks.
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "compose/detail/liang.hpp"
#include "compose/dictionary.hpp"
#include "fuzz/fuzz_target.hpp"

namespace {

using namespace qv::hyphen;

constexpr std::string_view kHyphenDataWords[] = {"hyphenation", "algorithm", "a", "",
                                                 "\xc3\xa9l\xc3\xa9phant", "co-operate", "zzzzzzzzzzzz"};

std::vector<std::vector<std::uint32_t>> hyphen_data_points(const detail::PatternSet& set) {
  std::vector<std::vector<std::uint32_t>> all;
  for (const std::string_view word : kHyphenDataWords) detail::liang_points(set, word, all.emplace_back());
  return all;
}

void hyphen_data_patterns(std::span<const unsigned char> bytes) {
  const auto set = detail::load_patterns(bytes);
  if (!set) return;
  const auto points = hyphen_data_points(*set);
  const auto again = detail::load_machine(detail::save_machine(*set));
  if (!again || hyphen_data_points(*again) != points) std::abort();  // the saved machine differs
}

void hyphen_data_machine(std::span<const unsigned char> bytes) {
  const auto set = detail::load_machine(bytes);
  if (!set) return;
  const std::vector<std::uint8_t> saved = detail::save_machine(*set);
  const auto again = detail::load_machine(saved);
  if (!again || detail::save_machine(*again) != saved) std::abort();  // saved, but not read back the same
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

QV_FUZZ_TARGET(hyphen_data) {
  if (data.empty()) return;
  const std::span<const unsigned char> rest(data.data() + 1, data.size() - 1);
  switch (data[0] % 3) {
    case 0: hyphen_data_patterns(rest); break;
    case 1: hyphen_data_machine(rest); break;
    default: hyphen_data_words(rest); break;
  }
}
