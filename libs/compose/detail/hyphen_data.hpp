#pragma once
// The hyphenation data compiled into the program (the data library qv_compose_hyphen_data): the
// pattern machines of the three languages, the compressed en-US word list, its finished tables and the
// notices, as the build step make_hyphen_data prepared them.
#include <span>
#include <string_view>

#include "compose/hyphen.hpp"

namespace qv::hyphen::detail {

// The language's patterns (UTF-8, every state's values combined) as the state machine libhyphen
// builds from them, saved by save_machine (detail/liang.hpp).
std::span<const unsigned char> pattern_machine(Lang lang);

// The en-US word list: "QVWL", the format version, the uncompressed size and the word count (each a
// little-endian u32), then the zlib stream of one line per word with "=" at each break mark.
std::span<const unsigned char> en_us_words();

// The same list as Dictionary::from_data builds it, written by Dictionary::table() (see
// dictionary.hpp), eight bytes aligned.
std::span<const unsigned char> en_us_table();

std::string_view notice_text();

}  // namespace qv::hyphen::detail
