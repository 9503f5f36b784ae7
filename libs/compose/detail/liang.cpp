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
// - The loaded machine is the plain structs of hyphen.h, and hyphenating reads nothing else: a machine
//   rebuilt field for field (load_machine) hyphenates exactly as the one the loader made. The loader
//   itself is slow (some 10 ms and a thousand small allocations for the English file), the rebuild
//   takes one block and a pass over the saved bytes.
// - A NOHYPHEN list is kept as NUL-ended entries, nohyphenl + 1 of them (it counts the commas).
// - The loader always makes two levels: a first one of its own (hyphen and apostrophes as compound
//   boundaries) whose nextlevel holds the file's patterns.
// - With a UTF-8 file the result is per character, not per byte; the file's LEFTHYPHENMIN and
//   RIGHTHYPHENMIN stay in force on the inner level even when hnj_hyphen_hyphenate3 asks for less.
#include "compose/detail/liang.hpp"

#include <hyphen.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "base/bytes.hpp"
#include "base/heap.hpp"

namespace qv::hyphen::detail {

using qv::ByteReader;

class PatternSet {
 public:
  // A machine libhyphen loaded, freed by libhyphen.
  explicit PatternSet(HyphenDict* dict) : dict_(dict) {}
  // A machine load_machine rebuilt inside `block`, which the set keeps.
  PatternSet(std::shared_ptr<std::byte> block, HyphenDict* dict) : block_(std::move(block)), dict_(dict) {}
  ~PatternSet() {
    if (!block_) hnj_hyphen_free(dict_);
  }
  PatternSet(const PatternSet&) = delete;
  PatternSet& operator=(const PatternSet&) = delete;
  HyphenDict* dict() const { return dict_; }

 private:
  std::shared_ptr<std::byte> block_;
  HyphenDict* dict_;
};

namespace {

// Longer "words" are not words (a run of letters from a damaged file, say): they are left unbroken,
// which also keeps libhyphen's int sizes and per-call buffers small.
constexpr std::size_t kMaxWordBytes = 256;

// Whether libhyphen's loader reads `dic` as written. It reads lines in pieces of MAX_CHARS - 1 bytes,
// taking the rest of a longer line for a line of its own; and of several NOHYPHEN lines in one level
// it keeps the last list with an entry count that need not be that list's, so every later walk over
// the list (hyphenating, save_machine) may read past it. Files with either are refused.
bool loads_as_written(std::string_view dic) {
  int nohyphen_lines = 0;
  while (!dic.empty()) {
    const std::size_t end = dic.find('\n');
    const std::string_view line = dic.substr(0, end);
    dic = end == std::string_view::npos ? std::string_view{} : dic.substr(end + 1);
    if (line.size() + 1 >= MAX_CHARS) return false;
    if (line.starts_with("NEXTLEVEL")) nohyphen_lines = 0;
    if (line.starts_with("NOHYPHEN") && ++nohyphen_lines > 1) return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<const PatternSet> load_patterns(std::span<const unsigned char> dic) {
  if (dic.empty() || !loads_as_written(std::string_view(reinterpret_cast<const char*>(dic.data()), dic.size())))
    return nullptr;
  // fmemopen takes a non-const buffer but in mode "r" never writes to it.
  FILE* f = fmemopen(const_cast<unsigned char*>(dic.data()), dic.size(), "r");
  if (!f) return nullptr;
  HyphenDict* dict = hnj_hyphen_load_file(f);
  std::fclose(f);
  if (!dict) return nullptr;
  return std::make_shared<const PatternSet>(dict);
}

namespace {

// The saved machine: "QVHM", the format version, the number of levels and the totals of states,
// transitions and string bytes (NULs included) over all levels; then per level its minimums (four
// bytes), utf8, cset (MAX_NAME bytes), the nohyphen list (a presence byte, nohyphenl, the byte length
// and the bytes of its NUL-ended entries) and the number of states; then per state its fallback + 1,
// replindex and replcut (a byte each), the number of transitions, the match and repl lengths (0 for
// none, else length + 1), the transitions (character byte and state) and the match and repl bytes.
// Numbers are unsigned LEB128 except the bytes named: it keeps the English machine under half the
// size fixed-width fields gave it, and its bytes are read from the program's image on first use.
constexpr char kMachineMagic[4] = {'Q', 'V', 'H', 'M'};
constexpr std::uint32_t kMachineVersion = 1;
constexpr std::uint32_t kMaxLevels = 8;  // libhyphen makes two
constexpr std::size_t kMinStateBytes = 7;  // the smallest saved state
constexpr std::size_t kMinTransBytes = 2;

void append_varint(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (; v >= 0x80; v >>= 7) out.push_back(static_cast<std::uint8_t>(v | 0x80));
  out.push_back(static_cast<std::uint8_t>(v));
}

// A number of at most 32 bits; none when the data runs short or the number is longer.
std::optional<std::uint32_t> read_varint(ByteReader& in) {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    const auto b = in.u8();
    if (!b) return std::nullopt;
    v |= std::uint64_t{*b & 0x7Fu} << shift;
    if (!(*b & 0x80)) {
      if (v > 0xFFFFFFFFu) return std::nullopt;
      return static_cast<std::uint32_t>(v);
    }
  }
  return std::nullopt;
}

std::uint32_t saved_length(const char* s) { return s ? static_cast<std::uint32_t>(std::strlen(s)) + 1 : 0; }

// libhyphen keeps nohyphenl + 1 entries (nohyphenl counts the commas of the NOHYPHEN line): their bytes.
std::size_t nohyphen_bytes(const HyphenDict& d) {
  std::size_t list = 0;
  for (int i = 0; d.nohyphen && i <= d.nohyphenl; ++i) list += std::strlen(d.nohyphen + list) + 1;
  return list;
}

// Where load_machine puts what it reads: one block, cut into the levels, states, transitions and
// strings, each part bounded by the totals the header gave.
struct Storage {
  std::span<HyphenDict> levels;
  std::span<HyphenState> states;
  std::span<HyphenTrans> trans;
  std::span<char> strings;
  std::size_t used_states = 0, used_trans = 0, used_strings = 0;

  // `n` bytes of the input as a NUL-ended string in `strings`; null when they do not fit.
  char* string(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= strings.size() - used_strings) return nullptr;
    char* const at = strings.data() + used_strings;
    std::memcpy(at, bytes.data(), bytes.size());
    at[bytes.size()] = '\0';
    used_strings += bytes.size() + 1;
    return at;
  }
};

// A saved string of saved_length `n`: its copy, or none (null) for n == 0; false when it cannot be
// read or stored.
bool read_string(ByteReader& in, std::uint32_t n, Storage& storage, char*& out) {
  out = nullptr;
  if (n == 0) return true;
  const auto bytes = in.bytes(n - 1);
  if (!bytes) return false;
  out = storage.string(*bytes);
  return out != nullptr;
}

}  // namespace

std::vector<std::uint8_t> save_machine(const PatternSet& patterns) {
  std::uint64_t levels = 0, states = 0, trans = 0, strings = 0;
  for (const HyphenDict* d = patterns.dict(); d; d = d->nextlevel) {
    ++levels;
    states += static_cast<std::uint64_t>(d->num_states);
    strings += nohyphen_bytes(*d);
    for (int i = 0; i < d->num_states; ++i) {
      trans += static_cast<std::uint64_t>(d->states[i].num_trans);
      strings += saved_length(d->states[i].match) + saved_length(d->states[i].repl);
    }
  }
  std::vector<std::uint8_t> out(std::begin(kMachineMagic), std::end(kMachineMagic));
  for (const std::uint64_t v : {std::uint64_t{kMachineVersion}, levels, states, trans, strings}) append_varint(out, v);
  for (const HyphenDict* d = patterns.dict(); d; d = d->nextlevel) {
    for (const char c : {d->lhmin, d->rhmin, d->clhmin, d->crhmin}) out.push_back(static_cast<std::uint8_t>(c));
    append_varint(out, static_cast<std::uint32_t>(d->utf8));
    out.insert(out.end(), d->cset, d->cset + MAX_NAME);
    out.push_back(d->nohyphen ? 1 : 0);
    append_varint(out, static_cast<std::uint32_t>(d->nohyphenl));
    const std::size_t list = nohyphen_bytes(*d);
    append_varint(out, list);
    if (d->nohyphen) out.insert(out.end(), d->nohyphen, d->nohyphen + list);
    append_varint(out, static_cast<std::uint32_t>(d->num_states));
    for (int i = 0; i < d->num_states; ++i) {
      const HyphenState& st = d->states[i];
      append_varint(out, static_cast<std::uint32_t>(st.fallback_state + 1));
      out.push_back(static_cast<std::uint8_t>(st.replindex));
      out.push_back(static_cast<std::uint8_t>(st.replcut));
      append_varint(out, static_cast<std::uint32_t>(st.num_trans));
      append_varint(out, saved_length(st.match));
      append_varint(out, saved_length(st.repl));
      for (int t = 0; t < st.num_trans; ++t) {
        out.push_back(static_cast<std::uint8_t>(st.trans[t].ch));
        append_varint(out, static_cast<std::uint32_t>(st.trans[t].new_state));
      }
      if (st.match) out.insert(out.end(), st.match, st.match + std::strlen(st.match));
      if (st.repl) out.insert(out.end(), st.repl, st.repl + std::strlen(st.repl));
    }
  }
  return out;
}

std::shared_ptr<const PatternSet> load_machine(std::span<const unsigned char> machine) {
  ByteReader in(std::span<const std::uint8_t>(machine.data(), machine.size()));
  const auto magic = in.bytes(4);
  if (!magic || !std::equal(magic->begin(), magic->end(), kMachineMagic)) return nullptr;
  const auto version = read_varint(in);
  const auto level_count = read_varint(in);
  const auto state_total = read_varint(in);
  const auto trans_total = read_varint(in);
  const auto string_total = read_varint(in);
  if (version != kMachineVersion || !level_count || !state_total || !trans_total || !string_total) return nullptr;
  // Every count is bounded by the bytes left, so nothing larger than the input is set aside.
  if (*level_count == 0 || *level_count > kMaxLevels || *state_total > in.remaining() / kMinStateBytes ||
      *trans_total > in.remaining() / kMinTransBytes || std::size_t{*string_total} > in.remaining() + std::size_t{*state_total} * 2 + 64)
    return nullptr;

  const auto round = [](std::size_t n) { return (n + 63) / 64 * 64; };
  const std::size_t levels_bytes = round(*level_count * sizeof(HyphenDict));
  const std::size_t states_bytes = round(*state_total * sizeof(HyphenState));
  const std::size_t trans_bytes = round(*trans_total * sizeof(HyphenTrans));
  std::shared_ptr<std::byte> block =
      heap::zeroed_block(levels_bytes + states_bytes + trans_bytes + std::size_t{*string_total});
  // The block is zeroed memory of the right alignment, and these types are plain C structs.
  Storage storage;
  std::byte* at = block.get();
  storage.levels = {reinterpret_cast<HyphenDict*>(at), *level_count};
  storage.states = {reinterpret_cast<HyphenState*>(at += levels_bytes), *state_total};
  storage.trans = {reinterpret_cast<HyphenTrans*>(at += states_bytes), *trans_total};
  storage.strings = {reinterpret_cast<char*>(at += trans_bytes), *string_total};

  for (std::uint32_t l = 0; l < *level_count; ++l) {
    HyphenDict& d = storage.levels[l];
    const auto mins = in.bytes(4);
    const auto utf8 = read_varint(in);
    const auto cset = in.bytes(MAX_NAME);
    const auto has_nohyphen = in.u8();
    const auto nohyphenl = read_varint(in);
    const auto list = read_varint(in);
    if (!mins || !utf8 || !cset || !has_nohyphen || !nohyphenl || !list) return nullptr;
    if (*utf8 > 1 || *nohyphenl > 0x7FFFFFFF || *has_nohyphen > 1) return nullptr;
    if (std::find(cset->begin(), cset->end(), 0) == cset->end()) return nullptr;  // not a C string
    d.lhmin = static_cast<char>((*mins)[0]);
    d.rhmin = static_cast<char>((*mins)[1]);
    d.clhmin = static_cast<char>((*mins)[2]);
    d.crhmin = static_cast<char>((*mins)[3]);
    d.utf8 = static_cast<int>(*utf8);
    std::memcpy(d.cset, cset->data(), MAX_NAME);
    d.nohyphenl = static_cast<int>(*nohyphenl);
    const auto list_bytes = in.bytes(*list);
    if (!list_bytes) return nullptr;
    if (*has_nohyphen) {
      // Each of the nohyphenl + 1 entries must end within the list, as libhyphen walks them by strlen.
      std::size_t ends = 0;
      for (const std::uint8_t b : *list_bytes) ends += b == 0;
      if (ends <= *nohyphenl || list_bytes->back() != 0) return nullptr;
      if (list_bytes->size() > storage.strings.size() - storage.used_strings) return nullptr;
      d.nohyphen = storage.strings.data() + storage.used_strings;
      std::memcpy(d.nohyphen, list_bytes->data(), list_bytes->size());
      storage.used_strings += list_bytes->size();
    } else if (*list != 0) {
      return nullptr;
    }

    const auto num_states = read_varint(in);
    if (!num_states || *num_states == 0 || *num_states > storage.states.size() - storage.used_states)
      return nullptr;
    d.num_states = static_cast<int>(*num_states);
    d.states = storage.states.data() + storage.used_states;
    storage.used_states += *num_states;
    for (std::uint32_t i = 0; i < *num_states; ++i) {
      HyphenState& st = d.states[i];
      const auto fallback = read_varint(in);
      const auto replindex = in.u8();
      const auto replcut = in.u8();
      const auto num_trans = read_varint(in);
      const auto match = read_varint(in);
      const auto repl = read_varint(in);
      if (!fallback || !replindex || !replcut || !num_trans || !match || !repl) return nullptr;
      if (*fallback > *num_states || *num_trans > storage.trans.size() - storage.used_trans) return nullptr;
      st.fallback_state = static_cast<int>(*fallback) - 1;
      st.replindex = static_cast<signed char>(*replindex);
      st.replcut = static_cast<signed char>(*replcut);
      st.num_trans = static_cast<int>(*num_trans);
      st.trans = *num_trans > 0 ? storage.trans.data() + storage.used_trans : nullptr;
      storage.used_trans += *num_trans;
      for (std::uint32_t t = 0; t < *num_trans; ++t) {
        const auto ch = in.u8();
        const auto next = read_varint(in);
        if (!ch || !next || *next >= *num_states) return nullptr;
        st.trans[t] = HyphenTrans{static_cast<char>(*ch), static_cast<int>(*next)};
      }
      if (!read_string(in, *match, storage, st.match) || !read_string(in, *repl, storage, st.repl)) return nullptr;
    }
    d.nextlevel = l + 1 < *level_count ? &storage.levels[l + 1] : nullptr;
  }
  if (!in.at_end() || storage.used_states != storage.states.size() || storage.used_trans != storage.trans.size() ||
      storage.used_strings != storage.strings.size())
    return nullptr;
  HyphenDict* const first = storage.levels.data();
  return std::make_shared<const PatternSet>(std::move(block), first);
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
