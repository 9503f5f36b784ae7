#pragma once
// What the file command tests share: a scratch folder per test, a session over the program's
// registry, and a stand-in IDML reader and writer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/tests/read_stream.hpp"
#include "base/zip.hpp"
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include "doc/asset.hpp"
#include "doc/document.hpp"
#include "doc/new_document.hpp"
#include "engine/interchange/interchange.hpp"
#include "engine/session.hpp"
#include "engine_fixture.hpp"
#include "idml/package.hpp"

namespace qv::filetest {

using test::js;

// A folder of this test process's own, removed when the process exits.
inline std::filesystem::path scratch() {
  struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv_file_test_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

inline void put(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
inline void put(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}
inline std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes = qv::test::read_stream(in);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
// What a shell command wrote to standard output and standard error.
inline std::string shell(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot run: " + command;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

// A small IDML package: a ZIP whose first member "mimetype" holds the type, then an empty
// designmap. The stand-in reader below reads nothing of it.
inline std::vector<std::uint8_t> idml_bytes() {
  zip::Writer w;
  EXPECT_TRUE(w.add("mimetype", "application/vnd.adobe.indesign-idml-package", zip::Method::stored));
  EXPECT_TRUE(w.add("designmap.xml", "<Document/>", zip::Method::stored));
  return *std::move(w).finish();
}

// The IDML reader and writer as the commands see them. The reader refuses bytes that are not a
// package, else makes a one-page document titled "From IDML" with one asset per link in `links`
// (the loader asked for each, in order; found bytes are kept and the link recorded) and answers
// `warnings`. The writer answers "IDML" and the embed flag.
class FakeIdml : public cmd::interchange::IdmlBackend {
 public:
  std::vector<std::string> links;
  std::vector<std::string> warnings;
  mutable std::vector<std::string> asked;
  mutable std::optional<bool> embedded;

  std::expected<cmd::interchange::IdmlImport, std::string> import_report(
      std::span<const std::uint8_t> bytes, const cmd::interchange::LinkLoader& loader) const override {
    if (!idml::is_package(bytes)) return std::unexpected(std::string("not an IDML package: no mimetype"));
    NewDocument settings;
    settings.title = "From IDML";
    Document doc = Document::new_(settings);
    for (const std::string& link : links) {
      asked.push_back(link);
      Asset a;
      a.id = AssetId{ids::take(doc.next_id)};
      a.name = link;
      a.mime = "image/png";
      a.link = link;
      if (auto found = loader(link)) a.bytes = share(Asset::Bytes(found->begin(), found->end()));
      const AssetId id = a.id;
      doc.assets.insert_or_assign(id, share(std::move(a)));
    }
    return cmd::interchange::IdmlImport{std::move(doc), warnings};
  }
  std::expected<std::vector<std::uint8_t>, std::string> export_with(const Document&, bool embed_images) const override {
    embedded = embed_images;
    return std::vector<std::uint8_t>{'I', 'D', 'M', 'L', static_cast<std::uint8_t>(embed_images ? '1' : '0')};
  }
};

// A folder of its own for each test, removed after it.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = scratch() / ("file-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    session_.prefs.smart_text_reflow = false;
    // Each test says which IDML backend it needs: the stand-in, the program's, or none.
    session_.idml.reset();
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // The command's result as compact JSON, or its error's display text.
  std::string run(std::string_view name, std::string_view params) {
    const EngineResult<json::Value> r = session_.execute(name, js(params));
    if (!r) return r.error().message();
    return json::to_compact(*r).value();
  }
  json::Value value(std::string_view name, std::string_view params) {
    EngineResult<json::Value> r = session_.execute(name, js(params));
    EXPECT_TRUE(r) << name << " " << params << ": " << r.error().message();
    return r ? std::move(*r) : json::Value();
  }
  std::string doc_title() const { return session_.active_doc()->document->title; }
  std::shared_ptr<FakeIdml> install_idml() {
    auto fake = std::make_shared<FakeIdml>();
    session_.idml = fake;
    return fake;
  }
  // A JSON string of a path.
  static std::string quoted(const std::filesystem::path& p) { return json::to_compact(json::Value(p.string())).value(); }

  std::filesystem::path dir_;
  Session session_;
};

}  // namespace qv::filetest
