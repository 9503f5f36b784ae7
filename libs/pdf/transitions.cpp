/*
 * Edits a finished PDF by appending to it: the input is copied unchanged, new definitions of page
 * or catalog objects follow, and a cross-reference section and trailer close the update. Objects
 * are found by searching the bytes for their headers, the last match winning, so an edit builds on
 * earlier updates. Page lookups go from the newest trailer to the catalog, the page tree and its
 * Kids, whose order pairs with the caller's entries. Transitions and blend groups become
 * dictionary text and pass through add_page_entries, while catalog entries are spliced in
 * separately. Nothing is shared between calls.
 */
#include "pdf/transitions.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/utf8.hpp"
#include "pdf/detail/update.hpp"

namespace qv::pdf::transitions {

std::optional<std::size_t> find(std::span<const std::uint8_t> bytes, std::string_view needle, std::size_t from) {
  // An empty needle would match everywhere, so it counts as not found. A start equal to the size
  // is allowed and simply finds nothing.
  if (needle.empty() || from > bytes.size()) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t at = text.find(needle, from);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

std::optional<std::size_t> rfind(std::span<const std::uint8_t> bytes, std::string_view needle) {
  if (needle.empty()) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::size_t at = text.rfind(needle);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// Only the first occurrence of the key is tried: if no digits follow it after white space, later
// occurrences are not looked at.
std::optional<std::uint64_t> int_after(std::string_view text, std::string_view key) {
  const std::size_t at = key.empty() ? std::string_view::npos : text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t pos = at + key.size();
  while (pos < text.size()) {
    const utf8::Sequence seq = utf8::decode(text, pos);
    // A length of 0 must end the loop, since pos would no longer move.
    if (seq.len == 0 || !utf8::is_white_space(seq.cp)) break;
    pos += seq.len;
  }
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
    const auto d = static_cast<std::uint64_t>(text[pos] - '0');
    // Tests for overflow before multiplying. With v at 1844674407370955161, a next digit 5 gives
    // the limit 1844674407370955161 and passes, while 6 gives 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  if (digits == 0) return std::nullopt;
  return v;
}

namespace {

using detail::finish_update;
using detail::newest_trailer;
using detail::Trailer;

using detail::as_text;
using detail::is_space;
using detail::put;
using detail::trim;

// The Kids of the page tree root the trailer's catalog names.
std::optional<std::vector<std::uint64_t>> kids_of(std::span<const std::uint8_t> file, const Trailer& t) {
  const std::string_view text = as_text(file);
  // object returns the last definition, so a catalog or page tree replaced by an earlier update is
  // read in its newest form.
  const auto catalog = object(file, t.root);
  if (!catalog) return std::nullopt;
  const auto pages = int_after(text.substr(catalog->start, catalog->end - catalog->start), "/Pages");
  if (!pages) return std::nullopt;
  const auto tree = object(file, *pages);
  if (!tree) return std::nullopt;
  const std::string_view body = text.substr(tree->start, tree->end - tree->start);
  const std::size_t kids = body.find("/Kids");
  if (kids == std::string_view::npos) return std::nullopt;
  const std::string_view after = body.substr(kids + 5);
  const std::size_t open = after.find('['), close = after.find(']');
  // A "]" ahead of the "[" would make the length below wrap around, so it is refused with the
  // absent brackets.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  const std::string_view list = after.substr(open + 1, close - open - 1);
  // Every token that is a number; the first of each pair is an object number ("3 0 R 5 0 R").
  std::vector<std::uint64_t> numbers;
  std::size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && is_space(list[pos])) ++pos;
    std::size_t end = pos;
    while (end < list.size() && !is_space(list[end])) ++end;
    const std::string_view token = list.substr(pos, end - pos);
    pos = end;
    // White space at the end of the list leaves an empty token.
    if (token.empty()) continue;
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
    // The whole token has to be a number, which drops each "R". "3 0 R 5 0 R" leaves 3, 0, 5, 0,
    // and every second number from the first gives 3 and 5.
    if (ec == std::errc() && ptr == token.data() + token.size()) numbers.push_back(v);
  }
  std::vector<std::uint64_t> out;
  out.reserve(numbers.size() / 2 + 1);
  for (std::size_t i = 0; i < numbers.size(); i += 2) out.push_back(numbers[i]);
  return out;
}

}  // namespace

std::optional<Span> object(std::span<const std::uint8_t> file, std::uint64_t num) {
  // The leading line feed keeps object 4 from matching inside "14 0 obj". It also means that a
  // header at the very first byte of the file is not found.
  const std::string header = "\n" + std::to_string(num) + " 0 obj";
  const auto at = rfind(file, header);
  if (!at) return std::nullopt;
  const std::size_t start = *at + header.size();
  // Fewer than 6 bytes cannot hold "endobj". The subtraction cannot wrap, because the matched
  // header ends inside the file.
  if (file.size() - start < 6) return std::nullopt;
  const auto end = find(file, "endobj", start);
  if (!end) return std::nullopt;
  return Span{start, *end};
}

// Finds many objects in one backward pass. An empty result means too many distinct numbers were
// asked for; an empty value in the map means that this one object has no header.
std::optional<std::unordered_map<std::uint64_t, std::optional<std::size_t>>> object_starts(
    std::span<const std::uint8_t> file, std::span<const std::uint64_t> wanted) {
  std::unordered_map<std::uint64_t, std::optional<std::size_t>> map;
  for (const std::uint64_t n : wanted) {
    // Repeated numbers are skipped before the limit is tested, so they do not count towards it.
    if (map.contains(n)) continue;
    if (map.size() >= kMaxWanted) return std::nullopt;
    map.emplace(n, std::nullopt);
  }
  // Counts the numbers still without a position, so the pass ends as soon as the last one is found
  // and need not reach the start of the file.
  std::size_t left = map.size();
  const std::string_view text = as_text(file);
  // Each LF from the end; the line after it is examined. The first line of the file has no LF before
  // it and is never examined.
  std::size_t end = text.size();
  while (left > 0 && end > 0) {
    const auto lf = static_cast<const char*>(memrchr(text.data(), '\n', end));
    if (lf == nullptr) break;
    const std::size_t line = static_cast<std::size_t>(lf - text.data()) + 1;
    // The next search covers only the bytes before this line feed, so each round moves towards the
    // start and the loop ends.
    end = line - 1;
    std::size_t p = line;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    const std::size_t digits = p - line;
    // Headers built by object have no leading zeros, so "04 0 obj" is no match for 4 here either.
    // A single "0" still passes.
    if (digits == 0 || (digits > 1 && text[line] == '0')) continue;
    if (text.size() - p < 6 || text.substr(p, 6) != " 0 obj") continue;
    std::uint64_t num = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + line, text.data() + p, num);
    // A run of digits too large for 64 bits is skipped like any other line.
    if (ec != std::errc() || ptr != text.data() + p) continue;
    const auto it = map.find(num);
    // The walk goes backwards, so a position already stored belongs to a later definition and must
    // not be replaced by an older one.
    if (it == map.end() || it->second) continue;
    // Just behind "obj", the same start that object returns.
    it->second = p + 6;
    --left;
  }
  return map;
}

// Gives the object numbers from the root's Kids in page order, without descending into them.
std::optional<std::vector<std::uint64_t>> page_objects(std::span<const std::uint8_t> file) {
  const auto trailer = newest_trailer(file);
  if (!trailer) return std::nullopt;
  return kids_of(file, *trailer);
}

std::optional<std::uint64_t> first_page_ref(std::span<const std::uint8_t> file) {
  const auto pages = page_objects(file);
  if (!pages || pages->empty()) return std::nullopt;
  return pages->front();
}

std::optional<std::vector<std::uint8_t>> add_page_entries(std::span<const std::uint8_t> file,
                                                          std::span<const std::optional<std::string>> entries) {
  // Tested before the trailer is looked for, so input without one also comes back unchanged when
  // there is nothing to add.
  if (std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.has_value(); })) {
    return std::vector<std::uint8_t>(file.begin(), file.end());
  }
  const auto trailer = newest_trailer(file);
  if (!trailer) return std::nullopt;
  const auto kids = kids_of(file, *trailer);
  if (!kids) return std::nullopt;
  // Entries and pages pair up by position; whatever is left over on either side is ignored.
  const std::size_t count = std::min(entries.size(), kids->size());

  // The pages to change are located kMaxWanted at a time, each batch in one pass from the end of the
  // file: a search of the whole file per page would make a long document's update quadratic.
  std::vector<std::uint64_t> wanted;
  for (std::size_t i = 0; i < count; ++i) {
    if (entries[i]) wanted.push_back((*kids)[i]);
  }
  std::unordered_map<std::uint64_t, std::optional<std::size_t>> starts;
  for (std::size_t at = 0; at < wanted.size(); at += kMaxWanted) {
    const std::size_t n = std::min(kMaxWanted, wanted.size() - at);
    const auto batch = object_starts(file, std::span(wanted).subspan(at, n));
    if (!batch) return std::nullopt;
    starts.insert(batch->begin(), batch->end());
  }

  const std::string_view text = as_text(file);
  std::vector<std::uint8_t> out;
  out.reserve(file.size() + 4096);
  out.assign(file.begin(), file.end());
  // The copy is not empty here, since kids_of found objects in the file. The line feed puts the
  // new header at a line start, where later searches expect it.
  if (out.back() != '\n') out.push_back('\n');
  std::vector<std::pair<std::uint64_t, std::size_t>> written;
  for (std::size_t i = 0; i < count; ++i) {
    if (!entries[i]) continue;
    const std::uint64_t num = (*kids)[i];
    const auto it = starts.find(num);
    // A page without a header gives up the whole update, so the caller never gets a file with only
    // some of its pages changed.
    if (it == starts.end() || !it->second) return std::nullopt;
    const auto end = find(file, "endobj", *it->second);
    if (!end) return std::nullopt;
    const Span body{*it->second, *end};
    // This views the input and not the output, so it stays valid when the output grows and
    // reallocates.
    const std::string_view dict = text.substr(body.start, body.end - body.start);
    if (dict.find("/Type/Page") == std::string_view::npos && dict.find("/Type /Page") == std::string_view::npos) {
      return std::nullopt;
    }
    // The last ">>" closes the outermost dictionary, as nested ones close before it. New entries
    // go in front of it, after the existing keys.
    const std::size_t close = dict.rfind(">>");
    if (close == std::string_view::npos) return std::nullopt;
    // The offset must be taken before the header is written, because the cross-reference entry has
    // to point at the object number.
    written.emplace_back(num, out.size());
    // No line feed is added: the slice begins right after "obj" and brings the original spacing
    // with it, just as its tail brings what stood before "endobj".
    put(out, std::to_string(num) + " 0 obj");
    put(out, dict.substr(0, close));
    put(out, *entries[i]);
    put(out, dict.substr(close));
    put(out, "endobj\n");
  }
  finish_update(out, *trailer, written);
  return out;
}

std::optional<std::vector<std::uint8_t>> add_catalog_entries(std::span<const std::uint8_t> file,
                                                             std::string_view entries) {
  if (entries.empty()) return std::vector<std::uint8_t>(file.begin(), file.end());
  const auto trailer = newest_trailer(file);
  if (!trailer) return std::nullopt;
  const auto catalog = object(file, trailer->root);
  if (!catalog) return std::nullopt;
  const std::string_view dict = as_text(file).substr(catalog->start, catalog->end - catalog->start);
  const std::size_t close = dict.rfind(">>");
  if (close == std::string_view::npos) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(file.size() + 512);
  out.assign(file.begin(), file.end());
  if (out.back() != '\n') out.push_back('\n');
  const std::size_t offset = out.size();
  put(out, std::to_string(trailer->root) + " 0 obj\n");
  // The pieces are trimmed because this method writes its own line feeds after the header and
  // before "endobj"; keeping the original ones would double them.
  put(out, trim(dict.substr(0, close)));
  put(out, entries);
  put(out, trim(dict.substr(close)));
  put(out, "\nendobj\n");
  // The update holds one object, the catalog under its old number, so the root reference stays the
  // same.
  finish_update(out, *trailer, {{trailer->root, offset}});
  return out;
}

std::string trans_dict(const PageTransition& t) {
  std::string style;
  // The flag is used by three kinds only: blinds takes the /Dm value, box the /M value and split
  // both. Comb is written as Glitter and the two zooms as Fly.
  const std::string_view dm = t.horizontal ? "/H" : "/V";
  const std::string_view m = t.horizontal ? "/I" : "/O";
  switch (t.kind) {
    case TransitionKind::blinds: style = "/S/Blinds/Dm" + std::string(dm); break;
    case TransitionKind::box: style = "/S/Box/M" + std::string(m); break;
    case TransitionKind::comb: style = "/S/Glitter/Di 0"; break;
    case TransitionKind::cover: style = "/S/Cover/Di 0"; break;
    case TransitionKind::dissolve: style = "/S/Dissolve"; break;
    case TransitionKind::fade: style = "/S/Fade"; break;
    case TransitionKind::push: style = "/S/Push/Di 0"; break;
    case TransitionKind::split: style = "/S/Split/Dm" + std::string(dm) + "/M" + std::string(m); break;
    case TransitionKind::uncover: style = "/S/Uncover/Di 0"; break;
    case TransitionKind::wipe: style = "/S/Wipe/Di 0"; break;
    case TransitionKind::zoomIn: style = "/S/Fly/M/I/SS 0.01"; break;
    case TransitionKind::zoomOut: style = "/S/Fly/M/O/SS 0.01"; break;
  }
  // NaN would pass through clamp and be printed as text that is no PDF number, so values that are
  // not finite become 0 first. Infinity thus gives 0.00 and not 60.00, while 75 gives 60.00.
  const double d = std::isfinite(t.duration) ? std::clamp(t.duration, 0.0, 60.0) : 0.0;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", d);
  return "/Trans<</Type/Trans" + style + "/D " + buf + ">>";
}

std::optional<std::vector<std::uint8_t>> add_transitions(std::span<const std::uint8_t> file,
                                                         std::span<const std::optional<PageTransition>> pages) {
  std::vector<std::optional<std::string>> entries;
  entries.reserve(pages.size());
  // An absent transition stays an absent entry and is not dropped, which would shift the following
  // ones to the wrong pages.
  for (const auto& t : pages) entries.push_back(t ? std::optional<std::string>(trans_dict(*t)) : std::nullopt);
  return add_page_entries(file, entries);
}

std::optional<std::vector<std::uint8_t>> add_blend_space(std::span<const std::uint8_t> file,
                                                         const std::vector<bool>& flags, bool cmyk) {
  const std::string entry =
      std::string("/Group<</Type/Group/S/Transparency/CS/") + (cmyk ? "DeviceCMYK" : "DeviceRGB") + ">>";
  std::vector<std::optional<std::string>> entries;
  entries.reserve(flags.size());
  // A false flag keeps its place as an absent entry, so the flags go on matching pages by
  // position. If all are false, add_page_entries returns the input unchanged.
  for (const bool f : flags) entries.push_back(f ? std::optional<std::string>(entry) : std::nullopt);
  return add_page_entries(file, entries);
}

}  // namespace qv::pdf::transitions
