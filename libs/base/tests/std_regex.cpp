/*
 * Runs std::regex over string views for callers that see only Regex and Match. The compiled
 * expression sits in Impl, which each function reaches through impl(), and match_of copies results
 * out as strings.
 */
#include "base/tests/std_regex.hpp"

#include <iterator>
#include <regex>

namespace qv::test {

struct Regex::Impl {
  std::regex re;
};

Regex::Regex(std::string_view pattern) : impl_(std::make_unique<Impl>(Impl{std::regex(pattern.begin(), pattern.end())})) {}
// Defined where Impl is complete, as unique_ptr needs the whole type to delete it.
Regex::~Regex() = default;

namespace {

using Iterator = std::string_view::const_iterator;

// The groups are copied, so a Match stays good after the searched text is gone.
Match match_of(const std::match_results<Iterator>& m) {
  Match out;
  for (std::size_t i = 0; i < m.size(); ++i) out.groups_.push_back(m[i].str());
  return out;
}

}  // namespace

bool regex_search(std::string_view text, Match& match, const Regex& re) {
  std::match_results<Iterator> m;
  // Without a match, the caller's `match` keeps what it held.
  if (!std::regex_search(text.begin(), text.end(), m, re.impl().re)) return false;
  match = match_of(m);
  return true;
}

bool regex_search(std::string_view text, const Regex& re) {
  return std::regex_search(text.begin(), text.end(), re.impl().re);
}

bool regex_match(std::string_view text, Match& match, const Regex& re) {
  std::match_results<Iterator> m;
  if (!std::regex_match(text.begin(), text.end(), m, re.impl().re)) return false;
  match = match_of(m);
  return true;
}

bool regex_match(std::string_view text, const Regex& re) {
  return std::regex_match(text.begin(), text.end(), re.impl().re);
}

std::string regex_replace(std::string_view text, const Regex& re, std::string_view format) {
  std::string out;
  // Text outside the matches is copied through, so without a match the result equals `text`.
  std::regex_replace(std::back_inserter(out), text.begin(), text.end(), re.impl().re, std::string(format));
  return out;
}

std::vector<Match> regex_matches(std::string_view text, const Regex& re) {
  std::vector<Match> out;
  // The default-constructed `end` marks the end of the walk; the iterator itself steps past empty
  // matches.
  for (std::regex_iterator<Iterator> it(text.begin(), text.end(), re.impl().re), end; it != end; ++it) {
    out.push_back(match_of(*it));
  }
  return out;
}

}  // namespace qv::test
