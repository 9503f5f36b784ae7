// Build step: prepares the hyphenation data that qv_compose_hyphen_data compiles into the program.
//
//   make_hyphen_data OUT_DIR EN_DIC ES_DIC PT_DIC WORD_LIST WORD_LIST_NOTICE NOTICE
//
// - Each pattern file is closed: libhyphen applies only the values of the exact pattern-trie state it
//   reaches, so every state (every prefix of a pattern) gets the combined values of all patterns that
//   end it. Without this, a file not run through libhyphen's substrings.pl misses breaks that Liang's
//   algorithm finds (Debian's pt-BR file: "an-gé-li-ca" lost its "gé-li").
// - The word list is lower-cased (full Unicode lower-casing), sorted by bytes, stripped of repeats and
//   marked with the breaks of the closed en-US patterns, then compressed with zlib; and the tables the
//   program looks words up in are built from it by the program's own code and saved as they are, so
//   the program reads them in place instead of building them at each start.
// - Each closed pattern file is loaded by libhyphen and its state machine saved, checked to load back
//   to the same machine: the program loads the saved machine, far faster than libhyphen reads
//   pattern text.
// - The notices of the word list and the pattern files are joined into one text.
// - hyphen_data_stamp.hpp records where the files are and their sizes and checksums, so the data
//   object is rebuilt (and compiler caches miss) whenever the data changes.
// Any input it cannot use exactly is an error: the build stops rather than ship partial data.
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "compose/detail/casing.hpp"
#include "compose/detail/liang.hpp"
#include "compose/dictionary.hpp"

namespace {

using qv::hyphen::detail::liang_points;
using qv::hyphen::detail::load_machine;
using qv::hyphen::detail::load_patterns;
using qv::hyphen::detail::save_machine;
using qv::hyphen::detail::lower;

// libhyphen reads pattern lines into a buffer of 100 bytes.
constexpr std::size_t kMaxLine = 96;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "make_hyphen_data: %s\n", what.c_str());
  std::exit(1);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("cannot write " + path);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

std::u32string decode(std::string_view s, const std::string& where) {
  if (!qv::utf8::valid(s)) fail("malformed UTF-8 in " + where);
  std::u32string out;
  for (std::size_t pos = 0; pos < s.size();) out.push_back(qv::utf8::next_code_point(s, pos));
  return out;
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) qv::utf8::append(out, c);
  return out;
}

// A pattern file with every trie state's values combined (see the file comment).
std::string close_patterns(const std::string& path) {
  const std::vector<std::string> lines = lines_of(read_file(path));
  if (lines.empty()) fail(path + " is empty");
  std::string charset = lines[0];
  std::transform(charset.begin(), charset.end(), charset.begin(), [](unsigned char c) { return std::toupper(c); });
  if (charset != "UTF-8") fail(path + ": only UTF-8 pattern files are supported, not " + lines[0]);

  std::vector<std::string> directives;
  std::map<std::u32string, std::vector<int>> patterns;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string_view trimmed = qv::utf8::trim_white_space(line);
    if (trimmed.empty() || trimmed[0] == '%' || trimmed[0] == '#') continue;
    const std::string_view word = trimmed.substr(0, trimmed.find(' '));
    if (word == "LEFTHYPHENMIN" || word == "RIGHTHYPHENMIN" || word == "COMPOUNDLEFTHYPHENMIN" ||
        word == "COMPOUNDRIGHTHYPHENMIN" || word == "NOHYPHEN") {
      directives.emplace_back(trimmed);
      continue;
    }
    if (word == "NEXTLEVEL") fail(path + ": compound levels (NEXTLEVEL) are not supported");
    if (trimmed.find('/') != std::string_view::npos || trimmed.find(' ') != std::string_view::npos)
      fail(path + ": line " + std::to_string(i + 1) + " is not a standard pattern: " + line);
    std::u32string letters;
    std::vector<int> values{0};
    for (char32_t c : decode(trimmed, path)) {
      if (c >= U'0' && c <= U'9') {
        values.back() = static_cast<int>(c - U'0');
      } else {
        letters.push_back(c);
        values.push_back(0);
      }
    }
    if (letters.empty()) fail(path + ": line " + std::to_string(i + 1) + " has no letters");
    auto [it, fresh] = patterns.try_emplace(letters, values);
    if (!fresh)
      for (std::size_t k = 0; k < values.size(); ++k) it->second[k] = std::max(it->second[k], values[k]);
  }

  std::set<std::u32string> states;
  for (const auto& [letters, values] : patterns)
    for (std::size_t n = 1; n <= letters.size(); ++n) states.insert(letters.substr(0, n));

  std::string out = "UTF-8\n";
  for (const std::string& d : directives) out += d + "\n";
  for (const std::u32string& state : states) {
    std::vector<int> combined(state.size() + 1, 0);
    bool any = patterns.count(state) != 0;
    for (std::size_t start = 0; start < state.size(); ++start) {
      const auto it = patterns.find(state.substr(start));
      if (it == patterns.end()) continue;
      for (std::size_t k = 0; k < it->second.size(); ++k)
        combined[start + k] = std::max(combined[start + k], it->second[k]);
      any = any || std::any_of(it->second.begin(), it->second.end(), [](int v) { return v != 0; });
    }
    if (!any) continue;
    std::string line;
    for (std::size_t k = 0; k < state.size(); ++k) {
      if (combined[k]) line += static_cast<char>('0' + combined[k]);
      line += encode(state.substr(k, 1));
    }
    if (combined[state.size()]) line += static_cast<char>('0' + combined[state.size()]);
    if (line.size() > kMaxLine) fail(path + ": pattern too long for libhyphen: " + line);
    out += line + "\n";
  }
  return out;
}

// The state machine libhyphen builds from closed pattern text, saved (see detail/liang.hpp). The
// saved machine must load back to one that saves the same bytes and breaks every word of the word
// list where libhyphen's own machine does.
std::string machine(const std::string& patterns, const std::vector<std::string>& words, const std::string& name) {
  const auto set = load_patterns({reinterpret_cast<const unsigned char*>(patterns.data()), patterns.size()});
  if (!set) fail("libhyphen refused the closed " + name + " patterns");
  const std::vector<std::uint8_t> saved = save_machine(*set);
  const auto loaded = load_machine(saved);
  if (!loaded || save_machine(*loaded) != saved) fail("the saved " + name + " machine does not load back");
  std::vector<std::uint32_t> expected, got;
  for (const std::string& w : words) {
    liang_points(*set, w, expected);
    liang_points(*loaded, w, got);
    if (got != expected) fail("the saved " + name + " machine breaks \"" + w + "\" differently");
  }
  return {saved.begin(), saved.end()};
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The words of the word list: lower-cased, sorted by bytes, without repeats.
std::vector<std::string> read_words(const std::string& path) {
  std::vector<std::string> words;
  for (const std::string& line : lines_of(read_file(path))) {
    const std::string_view w = qv::utf8::trim_white_space(line);
    if (w.empty()) continue;
    if (!qv::utf8::valid(w)) fail(path + ": malformed UTF-8: " + line);
    if (w.find('=') != std::string_view::npos) fail(path + ": a word holds the mark character: " + line);
    words.push_back(lower(w));
    // The program keeps a word's length in one byte (see dictionary.cpp).
    if (words.back().size() > 255) fail(path + ": a word longer than 255 bytes: " + line);
  }
  std::sort(words.begin(), words.end());  // std::string compares bytes as unsigned: byte order
  words.erase(std::unique(words.begin(), words.end()), words.end());
  return words;
}

// The marked word list, compressed, with its header (see detail/hyphen_data.hpp).
std::string word_list(const std::vector<std::string>& words, const std::string& en_patterns) {
  const auto set = load_patterns(
      {reinterpret_cast<const unsigned char*>(en_patterns.data()), en_patterns.size()});
  if (!set) fail("libhyphen refused the closed en-US patterns");

  std::string raw;
  std::vector<std::uint32_t> points;
  for (const std::string& w : words) {
    liang_points(*set, w, points);
    std::size_t next = 0;
    std::uint32_t chars = 0;
    for (std::size_t pos = 0; pos < w.size(); ++chars) {
      if (next < points.size() && points[next] == chars) {
        raw += '=';
        ++next;
      }
      const std::size_t from = pos;
      qv::utf8::next_code_point(w, pos);
      raw.append(w, from, pos - from);
    }
    raw += '\n';
  }

  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                raw.size(), 9) != Z_OK)
    fail("zlib could not compress the word list");
  packed.resize(size);

  std::string out = "QVWL";
  put_u32(out, 1);
  put_u32(out, static_cast<std::uint32_t>(raw.size()));
  put_u32(out, static_cast<std::uint32_t>(words.size()));
  return out + packed;
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8)
    fail("usage: make_hyphen_data OUT_DIR EN_DIC ES_DIC PT_DIC WORD_LIST WORD_LIST_NOTICE NOTICE");
  const std::string dir = argv[1];
  const std::string en_patterns = close_patterns(argv[2]);
  const std::vector<std::string> list = read_words(argv[5]);
  const std::string en = machine(en_patterns, list, "en-US");
  const std::string es = machine(close_patterns(argv[3]), list, "es");
  const std::string pt = machine(close_patterns(argv[4]), list, "pt-BR");
  const std::string words = word_list(list, en_patterns);
  const qv::hyphen::Dictionary dictionary =
      qv::hyphen::Dictionary::from_data({reinterpret_cast<const unsigned char*>(words.data()), words.size()});
  if (dictionary.word_count() != list.size()) fail("the word list does not build into its tables");
  const std::string table = dictionary.table();
  const std::string notice = read_file(argv[7]) + "\n\n" + read_file(argv[6]);

  const std::pair<const char*, const std::string*> files[] = {
      {"hyph_en.machine", &en}, {"hyph_es.machine", &es}, {"hyph_pt.machine", &pt}, {"en_us_words.bin", &words},
      {"en_us_table.bin", &table}, {"notice.txt", &notice}};
  std::string stamp =
      "#pragma once\n// Made by make_hyphen_data: where the hyphenation data is and what it holds.\n"
      "#define QV_HYPHEN_DATA_DIR \"" + dir + "\"\n";
  for (const auto& [name, bytes] : files) {
    write_file(dir + "/" + name, *bytes);
    stamp += "// " + std::string(name) + ": " + std::to_string(bytes->size()) + " bytes, FNV-1a " +
             std::to_string(fnv1a(*bytes)) + "\n";
  }
  write_file(dir + "/hyphen_data_stamp.hpp", stamp);
  return 0;
}
