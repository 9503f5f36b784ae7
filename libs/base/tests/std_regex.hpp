#pragma once
// Regular expressions for tests that look for patterns in what a program or a tool wrote: std::regex
// with its ECMAScript grammar, compiled once in the library qv_test_regex that every test binary
// links. std::regex is all templates, and each sanitized test batch that used it directly generated
// code for its compiler and matchers of its own, some 2 s of CPU time a batch.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

class Regex {
 public:
  // Throws std::regex_error for a pattern std::regex refuses, as std::regex does.
  explicit Regex(std::string_view pattern);
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// A match: the text of each group, 0 the whole match; a group that took no part gives "", as
// std::smatch does.
class Match {
 public:
  std::string operator[](std::size_t group) const { return group < groups_.size() ? groups_[group] : std::string(); }
  std::string str() const { return (*this)[0]; }
  std::size_t size() const { return groups_.size(); }

  std::vector<std::string> groups_;
};

// As std::regex_search: the first match anywhere in `text`.
bool regex_search(std::string_view text, Match& match, const Regex& re);
bool regex_search(std::string_view text, const Regex& re);
// As std::regex_match: `text` as a whole.
bool regex_match(std::string_view text, Match& match, const Regex& re);
bool regex_match(std::string_view text, const Regex& re);
// As std::regex_replace with its default format ($1, $&).
std::string regex_replace(std::string_view text, const Regex& re, std::string_view format);
// Every match from left to right, as a std::sregex_iterator walks them.
std::vector<Match> regex_matches(std::string_view text, const Regex& re);

}  // namespace qv::test
