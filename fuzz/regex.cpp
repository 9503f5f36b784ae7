// Regular expressions from documents: a pattern and a subject from the input (any bytes, malformed
// UTF-8 included), matched under the limits a paragraph of that length gets, and a replacement
// expanded for every match. Every match lies within the subject, in order, and the walk ends.
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/regex.hpp"
#include "fuzz/fuzz_target.hpp"

QV_FUZZ_TARGET(regex) {
  if (data.size() < 2) return;
  const std::string_view all(reinterpret_cast<const char*>(data.data()), data.size());
  const std::size_t pattern_len = std::min<std::size_t>(static_cast<unsigned char>(all[0]), all.size() - 1);
  const std::string_view pattern = all.substr(1, pattern_len);
  const std::string_view subject = all.substr(1 + pattern_len);
  const auto compiled = qv::regex::Pattern::compile(pattern);
  if (!compiled) return;
  std::size_t last_end = 0, count = 0;
  std::string replaced;
  (void)compiled->each_match(subject, qv::regex::Limits::for_subject(subject.size()), [&](const qv::regex::Match& m) {
    if (m.start() > m.end() || m.end() > subject.size() || m.start() < last_end) std::abort();
    if (++count > subject.size() + 1) std::abort();  // an empty match must move the walk on
    last_end = m.end();
    replaced += qv::regex::expand("<$1|${2}|$$|$0>", m, subject);
    return true;
  });
}
