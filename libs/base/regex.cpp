// The one file that sees PCRE2 (the 8-bit library). Findings about it that the code relies on:
// - With PCRE2_UTF the subject is checked on every pcre2_match call unless PCRE2_NO_UTF_CHECK is
//   given, and the check covers the whole subject whatever the start offset: iterating over a long
//   subject without the flag would be quadratic. So the subject is checked once (by the first call)
//   and the later calls of the same walk pass the flag.
// - A start offset inside a character fails with PCRE2_ERROR_BADUTFOFFSET; the walk only ever
//   starts at character boundaries.
// - PCRE2_ERROR_MATCHLIMIT, PCRE2_ERROR_DEPTHLIMIT and PCRE2_ERROR_HEAPLIMIT (and NOMEMORY) end a
//   search without a result; the limits are set on a match context made per search, so a result
//   depends on the subject and the pattern alone.
// - JIT-compiled code counts the match limit in its own way (the depth and heap limits do not apply
//   to it; its stack is the bound) and runs some five times as fast; pcre2_match uses it whenever
//   pcre2_jit_compile succeeded. Without a stack of its own a JIT match gets 32 KB of machine stack,
//   which deep backtracking over a long paragraph outgrows (PCRE2_ERROR_JIT_STACKLIMIT).
#define PCRE2_CODE_UNIT_WIDTH 8
#include "base/regex.hpp"

#include <pcre2.h>

#include <algorithm>

#include "base/detail/thread_kept.hpp"
#include "base/utf8.hpp"

namespace qv::regex {

namespace {

constexpr std::uint32_t kLeastSteps = 10'000;
constexpr std::uint32_t kStepsPerByte = 64;
constexpr std::uint32_t kMostSteps = 50'000'000;
// Longer patterns are refused before compiling: no GREP style or search needs them, and compiling
// costs time in proportion.
constexpr std::size_t kMaxPatternBytes = 64 * 1024;

// The machine stack of JIT-compiled matching, one per thread (made on first use, kept for the
// thread's life where the leak check always finds it: see thread_kept.hpp): it holds no state from one
// match to the next, only room, so what a match finds does not depend on the thread. Past its size a
// match ends as at the other limits. None (the library's own small stack) for a match from a
// destructor that runs after the thread's stack is gone, or without memory.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMost = 8 * 1024 * 1024;

struct JitStackFree {
  void operator()(pcre2_jit_stack* s) const { pcre2_jit_stack_free(s); }
};

pcre2_jit_stack* jit_stack() {
  auto* kept = base::detail::ThreadKept<std::unique_ptr<pcre2_jit_stack, JitStackFree>>::get();
  if (!kept) return nullptr;
  if (!*kept) kept->reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMost, nullptr));
  return kept->get();
}

struct ContextFree {
  void operator()(pcre2_match_context* c) const { pcre2_match_context_free(c); }
  void operator()(pcre2_compile_context* c) const { pcre2_compile_context_free(c); }
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

}  // namespace

Limits Limits::for_subject(std::size_t length) {
  Limits l;
  const std::size_t steps = kLeastSteps + std::min<std::size_t>(length, kMostSteps) * kStepsPerByte;
  l.match = static_cast<std::uint32_t>(std::min<std::size_t>(steps, kMostSteps));
  return l;
}

struct Pattern::Code {
  pcre2_code* code = nullptr;
  std::uint32_t groups = 0;
  ~Code() { pcre2_code_free(code); }
};

std::expected<Pattern, std::string> Pattern::compile(std::string_view pattern, Options options) {
  if (pattern.size() > kMaxPatternBytes) return std::unexpected(std::string("pattern too long"));
  if (!utf8::valid(pattern)) return std::unexpected(std::string("pattern is not UTF-8"));
  std::unique_ptr<pcre2_compile_context, ContextFree> ctx(pcre2_compile_context_create(nullptr));
  if (!ctx) return std::unexpected(std::string("out of memory"));
  pcre2_set_newline(ctx.get(), PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | (options.caseless ? PCRE2_CASELESS : 0u) |
                                       (options.multiline ? PCRE2_MULTILINE : 0u),
                                   &error, &offset, ctx.get());
  if (!code) {
    PCRE2_UCHAR message[256];
    const int n = pcre2_get_error_message(error, message, sizeof message);
    std::string text = n > 0 ? std::string(reinterpret_cast<const char*>(message), static_cast<std::size_t>(n))
                             : std::string("pattern does not compile");
    return std::unexpected(text + " at offset " + std::to_string(offset));
  }
  // Compiled to machine code where the platform allows (matching then takes a fraction of the
  // time); a pattern the JIT refuses is still matched by the interpreter.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto held = std::make_shared<Code>();
  held->code = code;
  std::uint32_t count = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
  held->groups = count;
  Pattern p;
  p.code_ = std::move(held);
  return p;
}

std::uint32_t Pattern::groups() const { return code_ ? code_->groups : 0; }

std::optional<std::uint32_t> Pattern::group_number(std::string_view name) const {
  // pcre2_substring_number_from_name reads a zero-terminated name.
  if (!code_ || name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string z(name);
  const int n = pcre2_substring_number_from_name(code_->code, reinterpret_cast<PCRE2_SPTR>(z.c_str()));
  if (n < 0) return std::nullopt;
  return static_cast<std::uint32_t>(n);
}

namespace {

// Searches of one subject under one set of limits, with the match context and data they share.
struct Search {
  pcre2_code* code;
  std::string_view subject;
  std::unique_ptr<pcre2_match_context, ContextFree> ctx;
  std::unique_ptr<pcre2_match_data, ContextFree> data;

  Search(pcre2_code* c, std::string_view s, const Limits& limits)
      : code(c), subject(s), ctx(pcre2_match_context_create(nullptr)),
        data(pcre2_match_data_create_from_pattern(c, nullptr)) {
    if (!ctx) return;
    pcre2_set_match_limit(ctx.get(), limits.match);
    pcre2_set_depth_limit(ctx.get(), limits.depth);
    pcre2_set_heap_limit(ctx.get(), limits.heap_kib);
    pcre2_jit_stack_assign(ctx.get(), nullptr, jit_stack());
  }

  // 1 match, 0 no match, -1 a limit (or no memory for the context), -2 bad text.
  int at(std::size_t from, bool checked, Match& out) const {
    if (!ctx || !data) return -1;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from,
                               checked ? PCRE2_NO_UTF_CHECK : 0, data.get(), ctx.get());
    if (rc == PCRE2_ERROR_NOMATCH) return 0;
    if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) return -2;
    if (rc < 0) return -1;  // the limits, memory, or anything else: no result, stop
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    out.groups.assign(pairs, {Match::npos, Match::npos});
    for (std::uint32_t i = 0; i < pairs && i < static_cast<std::uint32_t>(rc == 0 ? pairs : rc); ++i) {
      if (ov[2 * i] == PCRE2_UNSET) continue;
      out.groups[i] = {ov[2 * i], ov[2 * i + 1]};
    }
    // \K in a lookahead can give an end before the start; such a match counts as empty at its start.
    if (out.groups[0].second < out.groups[0].first) out.groups[0].second = out.groups[0].first;
    return 1;
  }
};

}  // namespace

Ended Pattern::each_match(std::string_view subject, const Limits& limits,
                          const std::function<bool(const Match&)>& visit) const {
  if (!code_) return Ended::done;
  const Search search(code_->code, subject, limits);
  Match m;
  std::size_t from = 0;
  bool checked = false;
  while (from <= subject.size()) {
    const int r = search.at(from, checked, m);
    if (r == -2) return Ended::bad_text;
    if (r == -1) return Ended::limit;
    if (r == 0) return Ended::done;
    checked = true;
    if (!visit(m)) return Ended::done;
    if (m.end() > m.start()) {
      from = m.end();
    } else {
      // An empty match: the next search starts one character on.
      if (m.end() >= subject.size()) return Ended::done;
      std::size_t next = m.end();
      utf8::next_code_point(subject, next);
      from = next;
    }
  }
  return Ended::done;
}

std::optional<Match> Pattern::find(std::string_view subject, std::size_t from, const Limits& limits,
                                   Ended* ended) const {
  if (ended) *ended = Ended::done;
  if (!code_ || from > subject.size()) return std::nullopt;
  const Search search(code_->code, subject, limits);
  Match m;
  const int r = search.at(from, false, m);
  if (r == 1) return m;
  if (ended) *ended = r == -2 ? Ended::bad_text : r == -1 ? Ended::limit : Ended::done;
  return std::nullopt;
}

std::string expand(std::string_view replacement, const Match& match, std::string_view subject) {
  std::string out;
  out.reserve(replacement.size());
  const auto group = [&](std::size_t n) {
    if (n >= match.groups.size()) return;
    const auto [s, e] = match.groups[n];
    if (s == Match::npos || e > subject.size() || s > e) return;
    out.append(subject.substr(s, e - s));
  };
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    if (c != '$' || i + 1 >= replacement.size()) {
      out.push_back(c);
      continue;
    }
    const char d = replacement[i + 1];
    if (d == '$') {
      out.push_back('$');
      ++i;
    } else if (d >= '0' && d <= '9') {
      group(static_cast<std::size_t>(d - '0'));
      ++i;
    } else if (d == '{') {
      std::size_t j = i + 2, n = 0;
      bool digits = false;
      while (j < replacement.size() && replacement[j] >= '0' && replacement[j] <= '9' && n < 100000) {
        n = n * 10 + static_cast<std::size_t>(replacement[j] - '0');
        digits = true;
        ++j;
      }
      if (digits && j < replacement.size() && replacement[j] == '}') {
        group(n);
        i = j;
      } else {
        out.push_back('$');
      }
    } else {
      out.push_back('$');
    }
  }
  return out;
}

}  // namespace qv::regex
