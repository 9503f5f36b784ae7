#pragma once
// Liang's pattern hyphenation through libhyphen, for the hyphenator and for the build step that marks
// the built-in word list; libhyphen's types stay in liang.cpp.
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qv::hyphen::detail {

class PatternSet;

// Loads a pattern file (libhyphen's .dic form) held in memory; null when libhyphen refuses it. The
// set is read-only once loaded and may be used from several threads at once.
std::shared_ptr<const PatternSet> load_patterns(std::span<const unsigned char> dic);

// The state machine libhyphen's loader built for `patterns`, as bytes that load_machine turns back into
// the same machine without parsing pattern text: the build step saves each language's machine, and the
// program loads it in a fraction of the time libhyphen takes to read the pattern file.
std::vector<std::uint8_t> save_machine(const PatternSet& patterns);

// A set whose state machine is the one save_machine wrote, field for field; null when the bytes are
// not such a machine (a wrong magic or version, a count past the data, a state number out of range).
std::shared_ptr<const PatternSet> load_machine(std::span<const unsigned char> machine);

// The character positions i (0 < i < number of characters) after which the lower-case UTF-8 word may
// be broken, ascending. The pattern file's own minimums (LEFTHYPHENMIN, RIGHTHYPHENMIN) still apply:
// libhyphen keeps them whatever smaller ones are asked for.
void liang_points(const PatternSet& patterns, std::string_view lower_word, std::vector<std::uint32_t>& out);

}  // namespace qv::hyphen::detail
