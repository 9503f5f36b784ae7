// The compiled-in en-US dictionary (kept apart from dictionary.cpp, which the build step that makes
// the compiled-in tables links too).
#include "compose/detail/hyphen_data.hpp"
#include "compose/dictionary.hpp"

namespace qv::hyphen {

const Dictionary& Dictionary::en_us() {
  // The tables are built from the same list with the same code by the build step; should they ever
  // not read, the list is built here as before.
  static const Dictionary dictionary = [] {
    Dictionary d = from_table(detail::en_us_table());
    return d.word_count() > 0 ? d : build_en_us();
  }();
  return dictionary;
}

Dictionary Dictionary::build_en_us() { return from_data(detail::en_us_words()); }

}  // namespace qv::hyphen
