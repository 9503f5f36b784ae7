/*
 * Turns the text of a merge request into record indices, and relates data and image files to
 * folders through path text and file metadata. Record selection runs in two passes: the range text
 * is first split, parsed and checked against the record count, and the resulting spans then go
 * through a set of disjoint intervals that keeps the order asked for and drops repeats. Record
 * numbers stay 1-based until an index is written to the result. Refusals travel back as message
 * texts in the error half of the result. The file side keeps no state between calls: a status
 * compares a fresh fingerprint with a stored one, and a relative path comes from comparing path
 * parts.
 */
#include "engine/datamerge/parse.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>

#include "base/ascii.hpp"
#include "base/utf8.hpp"

namespace qv::cmd::datamerge::parse {
namespace fs = std::filesystem;

namespace {

// Takes 64 bits so that a caller can name the number just past a 32-bit count without wrapping.
std::string out_of_range(std::uint64_t number) {
  return "record " + std::to_string(number) + " is out of range";
}

// One part of a range text, read and checked: the records first to last (equal for a single number).
struct RecordSpan {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// Splits at the first dash only, so "1-2-3" fails as the bad record "2-3", and "-5" fails on its
// empty first number. Order is checked before bounds: with 5 records, "9-7" is reported as
// reversed, not as out of range.
std::expected<RecordSpan, std::string> read_range_part(std::string_view part, std::size_t count) {
  const std::size_t dash = part.find('-');
  if (dash == std::string_view::npos) {
    const auto n = parse_record_no(part);
    if (!n) return std::unexpected(n.error());
    if (*n == 0 || *n > count) return std::unexpected(out_of_range(*n));
    return RecordSpan{*n, *n};
  }
  const auto first = parse_record_no(utf8::trim_white_space(part.substr(0, dash)));
  if (!first) return std::unexpected(first.error());
  const auto last = parse_record_no(utf8::trim_white_space(part.substr(dash + 1)));
  if (!last) return std::unexpected(last.error());
  if (*last < *first) {
    return std::unexpected("range " + std::to_string(*first) + "-" + std::to_string(*last) + " is reversed");
  }
  // The first number of the span outside 1 to count.
  if (*first == 0 || *first > count) return std::unexpected(out_of_range(*first));
  // The first number is in bounds here, so the first record outside is count + 1: with 10 records,
  // "8-20" reports record 11.
  if (*last > count) return std::unexpected(out_of_range(std::uint64_t{count} + 1));
  return RecordSpan{*first, *last};
}

// The records chosen so far, as disjoint spans by first record. A new span gives the records in its
// gaps and absorbs the spans it meets, each of which leaves the map then, so "1-100000, 1-100000"
// visits each record once and a thousand repeats of a wide span cost one map step each. Memory grows
// with the spans named, not with the record numbers.
class ChosenRecords {
 public:
  // Appends the records of first..last not chosen before to `out`, while it holds fewer than `cap`.
  void choose(std::uint32_t first, std::uint32_t last, std::vector<std::size_t>& out, std::size_t cap) {
    // upper_bound finds the first span starting after `first`; the one before it matters only if
    // it reaches `first`. With 5-8 stored, choosing 7-10 steps back to 5-8, moves the cursor to 9,
    // emits indices 8 and 9, and stores 5-10.
    auto it = spans_.upper_bound(first);
    if (it != spans_.begin() && std::prev(it)->second >= first) --it;
    // Wider than the record numbers, so that one past the largest 32-bit number does not wrap to
    // 0.
    std::uint64_t cursor = first;
    std::uint32_t merged_first = first, merged_last = last;
    const auto emit_to = [&](std::uint64_t end) {  // exclusive
      for (; cursor < end && out.size() < cap; ++cursor) out.push_back(static_cast<std::size_t>(cursor - 1));
      // The cursor never moves back when a span starts before it, and it still passes the gap when
      // the cap cut the output short.
      cursor = std::max(cursor, end);
    };
    while (it != spans_.end() && it->first <= last) {
      emit_to(it->first);
      cursor = std::max<std::uint64_t>(cursor, std::uint64_t{it->second} + 1);
      merged_first = std::min(merged_first, it->first);
      merged_last = std::max(merged_last, it->second);
      it = spans_.erase(it);
    }
    emit_to(std::uint64_t{last} + 1);
    // The key is free, since a span starting there was erased above. Spans that merely touch stay
    // apart: 1-3 and 4-6 are two entries.
    spans_.emplace(merged_first, merged_last);
  }

 private:
  std::map<std::uint32_t, std::uint32_t> spans_;
};

}  // namespace

// Leading zeros are accepted, and 0 itself parses; refusing it is left to the callers, which know
// the record count.
std::expected<std::uint32_t, std::string> parse_record_no(std::string_view text) {
  const auto bad = [&] { return std::unexpected("bad record \"" + std::string(text) + "\""); };
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return bad();
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return bad();
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value is below 2^32 before the next multiplication and the
    // 64-bit sum cannot overflow however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return bad();
  }
  return static_cast<std::uint32_t>(value);
}

std::expected<std::vector<std::size_t>, std::string> select_records(std::size_t count, std::string_view mode,
                                                                    std::uint32_t one, std::string_view range,
                                                                    std::optional<std::uint32_t> limit) {
  // Called only after a mode has checked its own input, so a bad record or range is reported ahead
  // of a zero limit.
  const auto checked_limit = [&]() -> std::expected<std::size_t, std::string> {
    if (!limit) return std::numeric_limits<std::size_t>::max();
    if (*limit == 0) return std::unexpected(std::string("limit must be at least 1"));
    return std::size_t{*limit};
  };
  std::vector<std::size_t> out;
  if (mode == "all") {
    const auto cap = checked_limit();
    if (!cap) return std::unexpected(cap.error());
    out.resize(std::min(count, *cap));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  } else if (mode == "one") {
    if (one == 0 || one > count) return std::unexpected(out_of_range(one));
    const auto cap = checked_limit();
    if (!cap) return std::unexpected(cap.error());
    out.push_back(std::size_t{one} - 1);
  } else if (mode == "range") {
    const std::string_view text = utf8::trim_white_space(range);
    if (text.empty()) return std::unexpected(std::string("no records"));
    // Every refusal of a part depends on that part alone, so all are found before anything is chosen.
    std::vector<RecordSpan> spans;
    // Start may equal the size after a trailing comma; that last part is empty and skipped, as in
    // "1,,3". A text of commas alone leaves no spans and ends as "no records".
    for (std::size_t start = 0; start <= text.size();) {
      std::size_t comma = text.find(',', start);
      if (comma == std::string_view::npos) comma = text.size();
      const std::string_view part = utf8::trim_white_space(text.substr(start, comma - start));
      start = comma + 1;
      if (part.empty()) continue;
      const auto span = read_range_part(part, count);
      if (!span) return std::unexpected(span.error());
      spans.push_back(*span);
    }
    const auto cap = checked_limit();
    if (!cap) return std::unexpected(cap.error());
    ChosenRecords chosen;
    for (const RecordSpan& s : spans) {
      if (out.size() >= *cap) break;
      chosen.choose(s.first, s.last, out, *cap);
    }
  } else {
    return std::unexpected("unknown records value \"" + std::string(mode) + "\"");
  }
  if (out.empty()) return std::unexpected(std::string("no records"));
  return out;
}

std::vector<fs::path> image_candidates(std::string_view value, const std::optional<fs::path>& first,
                                       const std::optional<fs::path>& second) {
  std::vector<fs::path> out;
  const std::string_view v = utf8::trim_white_space(value);
  if (v.empty()) return out;
  const std::string head = ascii::to_lower(v.substr(0, 8));
  if (head.starts_with("http://") || head.starts_with("https://")) return out;
  const auto add = [&](fs::path p) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(std::move(p));
  };
  const fs::path given{std::string(v)};
  if (v.front() == '/') add(given);
  // Joining an absolute path to a folder yields that absolute path, so "/a/b.png" comes out the
  // same here and is dropped as a duplicate.
  if (first) add(*first / given);
  if (second) add(*second / given);
  return out;
}

std::optional<Fingerprint> fingerprint_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  Fingerprint f;
  // A negative size would become a huge number in the unsigned cast.
  f.size = st.st_size < 0 ? 0 : static_cast<std::uint64_t>(st.st_size);
  f.mtime = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(st.st_mtim.tv_sec);
  return f;
}

SourceStatus status_of(const fs::path& path, const std::optional<Fingerprint>& stored) {
  const std::optional<Fingerprint> now = fingerprint_of(path);
  if (!now) return SourceStatus::missing;
  if (!stored) return SourceStatus::ok;
  return *now == *stored ? SourceStatus::ok : SourceStatus::modified;
}

namespace {

// The parts of a path text: "/" for a leading root, then the names between separators (repeated and
// trailing separators add nothing); "." and ".." stay parts of their own.
std::vector<std::string_view> relative_parts(std::string_view text) {
  // The parts are views into `text`, which must outlive them. "/a//b/" gives "/", "a" and "b".
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  if (!text.empty() && text.front() == '/') {
    parts.push_back("/");
    while (i < text.size() && text[i] == '/') ++i;
  }
  while (i < text.size()) {
    const std::size_t end = std::min(text.find('/', i), text.size());
    if (end > i) parts.push_back(text.substr(i, end - i));
    i = end + 1;
  }
  return parts;
}

}  // namespace

// From "/home/docs/a" to "/home/data/x.csv" the shared parts are "/" and "home", giving
// "../../data/x.csv". Parts are compared as raw text, so "a/./b" and "a/b" share only "a" unless
// the caller normalizes first.
std::string relative_between(const fs::path& folder, const fs::path& target) {
  const std::vector<std::string_view> from = relative_parts(folder.native());
  const std::vector<std::string_view> to = relative_parts(target.native());
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  std::string out;
  const auto add = [&](std::string_view part) {
    // A root part already ends in the separator: an empty folder and target "/a" give "/a", not
    // "//a".
    if (!out.empty() && out.back() != '/') out += '/';
    out += utf8::lossy(part);
  };
  for (std::size_t i = common; i < from.size(); ++i) add("..");
  for (std::size_t i = common; i < to.size(); ++i) add(to[i]);
  if (from.size() == common && to.size() == common && !to.empty()) {
    const std::string_view last = to.back();
    if (last != "/" && last != "." && last != "..") return utf8::lossy(last);
  }
  return out;
}

}  // namespace qv::cmd::datamerge::parse
