// The only file that sees libhyphen.
//
// Findings about libhyphen 2.8 that the code relies on:
// - hnj_hyphen_load_file reads any FILE*, so a pattern file compiled into the program is loaded
//   through fmemopen on its bytes: no temporary file, nothing read from disk at run time.
// - Hyphenating only reads the loaded state machine (every buffer it writes is its own or the
//   caller's), so one loaded set serves any number of threads.
// - It applies only the pattern of the exact state it reaches, not those of its suffixes; pattern
//   files must therefore hold every state's combined values (the build step closes them so; files run
//   through libhyphen's substrings.pl already are).
// - With a UTF-8 file the result is per character, not per byte; the file's LEFTHYPHENMIN and
//   RIGHTHYPHENMIN stay in force on the inner level even when hnj_hyphen_hyphenate3 asks for less.
#include "compose/detail/liang.hpp"

#include <hyphen.h>

#include <cstdio>
#include <cstdlib>

namespace qv::hyphen::detail {

class PatternSet {
 public:
  explicit PatternSet(HyphenDict* dict) : dict_(dict) {}
  ~PatternSet() { hnj_hyphen_free(dict_); }
  PatternSet(const PatternSet&) = delete;
  PatternSet& operator=(const PatternSet&) = delete;
  HyphenDict* dict() const { return dict_; }

 private:
  HyphenDict* dict_;
};

namespace {

// Longer "words" are not words (a run of letters from a damaged file, say): they are left unbroken,
// which also keeps libhyphen's int sizes and per-call buffers small.
constexpr std::size_t kMaxWordBytes = 256;

}  // namespace

std::shared_ptr<const PatternSet> load_patterns(std::span<const unsigned char> dic) {
  if (dic.empty()) return nullptr;
  // fmemopen takes a non-const buffer but in mode "r" never writes to it.
  FILE* f = fmemopen(const_cast<unsigned char*>(dic.data()), dic.size(), "r");
  if (!f) return nullptr;
  HyphenDict* dict = hnj_hyphen_load_file(f);
  std::fclose(f);
  if (!dict) return nullptr;
  return std::make_shared<const PatternSet>(dict);
}

void liang_points(const PatternSet& patterns, std::string_view word, std::vector<std::uint32_t>& out) {
  out.clear();
  if (word.empty() || word.size() > kMaxWordBytes) return;
  std::size_t chars = 0;
  for (const char c : word) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  char hyphens[kMaxWordBytes + 5];
  char** rep = nullptr;
  int* pos = nullptr;
  int* cut = nullptr;
  const int size = static_cast<int>(word.size());
  const int failed = hnj_hyphen_hyphenate3(patterns.dict(), word.data(), size, hyphens, nullptr, &rep, &pos,
                                           &cut, 1, 1, 1, 1);
  if (rep) {
    // Non-standard hyphenation (a spelling change at the break) is not offered; the build step refuses
    // files that have it, so this only frees what libhyphen made.
    for (int i = 0; i < size; ++i) std::free(rep[i]);
    std::free(rep);
    std::free(pos);
    std::free(cut);
    return;
  }
  if (failed) return;
  for (std::size_t i = 0; i + 1 < chars; ++i) {
    if (hyphens[i] & 1) out.push_back(static_cast<std::uint32_t>(i + 1));
  }
}

}  // namespace qv::hyphen::detail
