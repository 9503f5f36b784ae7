// A digest of what the JSON reader and writers make of a set of texts, to hold a change to either
// against the code before it: for every file named (folders are walked), the parse in both repeated-key
// modes (the refusal with its place, or the tree with its kinds and float texts), and the tree written
// by to_pretty, to_compact and Writer::value in both layouts and key orders; then the same for seeded
// random trees (strings that are not UTF-8 among them, a tree 200 levels deep) and the texts they
// write, read back. Prints one hash per part and one over everything.
//
//   json_digest fuzz/corpus libs/*/tests/data
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/json_write.hpp"

namespace {

using namespace qv::json;

struct Hash {
  std::uint64_t h = 1469598103934665603ull;
  void bytes(std::string_view s) {
    for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;  // the end of a part
  }
  void number(std::uint64_t n) { bytes(std::to_string(n)); }
};

// The tree with every kind and float text, in one line of text.
std::string dump(const Value& root) {
  std::string out;
  std::vector<std::pair<const Value*, std::size_t>> open;
  const auto leaf = [&](const Value& v) {
    out += std::to_string(static_cast<int>(v.kind())) + ":";
    switch (v.kind()) {
      case Kind::null: break;
      case Kind::boolean: out += *v.as_bool() ? "t" : "f"; break;
      case Kind::unsigned_integer: out += std::to_string(*v.as_u64()); break;
      case Kind::signed_integer: out += std::to_string(*v.as_i64()); break;
      case Kind::floating: {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%a/", v.if_float()->value);
        out += buf;
        out += std::string_view(v.if_float()->text);
        break;
      }
      case Kind::string: out += std::to_string(v.as_string()->size()) + "'" + std::string(*v.as_string()); break;
      case Kind::array: out += "[" + std::to_string(v.if_array()->size()); break;
      case Kind::object: out += "{" + std::to_string(v.if_object()->size()); break;
    }
    out += ' ';
  };
  leaf(root);
  if (root.if_array() || root.if_object()) open.push_back({&root, 0});
  while (!open.empty()) {
    auto& [v, next] = open.back();
    const Value* child = nullptr;
    if (const Array* a = v->if_array()) {
      if (next < a->size()) child = &(*a)[next++];
    } else if (const Object* o = v->if_object()) {
      if (next < o->size()) {
        const Member& m = o->members()[next++];
        out += "k" + std::to_string(m.key.size()) + "'" + std::string(std::string_view(m.key)) + " ";
        child = &m.value;
      }
    }
    if (!child) {
      open.pop_back();
      out += "} ";
      continue;
    }
    leaf(*child);
    if (child->if_array() || child->if_object()) open.push_back({child, 0});
  }
  return out;
}

std::string result_text(const Result<std::string>& r) {
  return r ? "T" + *r : "E" + r.error().text();
}

// Every text the writers make of `v`.
void hash_written(Hash& h, const Value& v) {
  h.bytes(result_text(to_pretty(v)));
  h.bytes(result_text(to_compact(v)));
  for (const Layout layout : {Layout::pretty, Layout::compact})
    for (const KeyOrder order : {KeyOrder::as_written, KeyOrder::sorted}) {
      Writer w(layout, order);
      w.value(v);
      h.bytes(result_text(std::move(w).finish()));
    }
}

void hash_text(Hash& parsed, Hash& written, std::string_view text) {
  for (const DuplicateKeys mode : {DuplicateKeys::last_wins, DuplicateKeys::refuse}) {
    const auto r = parse(text, {.max_depth = 127, .duplicate_keys = mode});
    if (!r) {
      parsed.bytes("E" + r.error().text());
      continue;
    }
    parsed.bytes(dump(*r));
    if (mode == DuplicateKeys::last_wins) hash_written(written, *r);
  }
}

// A random tree: strings of random bytes (not always UTF-8), numbers of every kind, floats given with
// texts through the parser, nesting up to `depth`.
Value random_tree(std::mt19937_64& rng, int depth) {
  const auto pick = [&](std::uint64_t n) { return rng() % n; };
  const auto text = [&] {
    std::string s;
    const std::size_t n = pick(4) == 0 ? pick(40) : pick(8);
    const char pool[] = "ab\"\\\n\t\x01\x1f\x7f/ \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xff\xc3";
    for (std::size_t i = 0; i < n; ++i) s += pool[pick(sizeof pool - 1)];
    return s;
  };
  switch (depth <= 0 ? pick(6) : pick(8)) {
    case 0: return Value();
    case 1: return Value(pick(2) == 0);
    case 2: return Value(static_cast<std::int64_t>(rng()));
    case 3: {
      const double d = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(pick(200)) - 120);
      if (pick(2) == 0) return Value(pick(2) ? d : -d);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*g", static_cast<int>(1 + pick(25)), d);
      if (auto v = parse(buf); v && v->if_float()) return *v;
      return Value(d);
    }
    case 4: return Value(text());
    case 5: return Value(rng());
    case 6: {
      Array a;
      for (std::size_t i = pick(6); i > 0; --i) a.push_back(random_tree(rng, depth - 1));
      return Value(std::move(a));
    }
    default: {
      Object o;
      for (std::size_t i = pick(6); i > 0; --i) o.insert_or_assign(text(), random_tree(rng, depth - 1));
      return Value(std::move(o));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::recursive_directory_iterator(p))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(p);
    }
  }
  std::sort(files.begin(), files.end());
  Hash parsed, written, random, all;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    hash_text(parsed, written, text);
  }
  std::mt19937_64 rng(34);
  for (int i = 0; i < 3000; ++i) {
    const Value v = random_tree(rng, 1 + i % 6);
    random.bytes(dump(v));
    hash_written(random, v);
    if (auto t = to_pretty(v)) random.bytes(dump(*parse(*t)));
  }
  Value deep = Value(std::string("leaf"));
  for (int i = 0; i < 200; ++i) {
    Array a;
    a.push_back(std::move(deep));
    a.push_back(Value(0.1 * i));
    Object o;
    o.insert_or_assign("k" + std::to_string(i), Value(std::move(a)));
    deep = Value(std::move(o));
  }
  random.bytes(dump(deep));
  hash_written(random, deep);
  for (const Hash* h : {&parsed, &written, &random}) all.number(h->h);
  std::printf("files %zu\nparsed  %016llx\nwritten %016llx\nrandom  %016llx\nall     %016llx\n", files.size(),
              static_cast<unsigned long long>(parsed.h), static_cast<unsigned long long>(written.h),
              static_cast<unsigned long long>(random.h), static_cast<unsigned long long>(all.h));
}
