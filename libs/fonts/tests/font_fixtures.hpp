#pragma once
// Font files the tests read, from the Debian packages and npm packages that scripts/setup installs,
// and a helper that edits a table of an sfnt file in place to make the damaged or unusual fonts that
// no package ships.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qv::fonts::testing {

inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kNoto = "/usr/share/fonts/truetype/noto/";
inline const std::string kNotoCjkRegular = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline const std::string kNotoCjkBold = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";
// A variable font (one weight axis, seven named instances).
inline const std::string kSourceSansVariable =
    std::string(QV_NPM_FONTS_DIR) + "/source-sans/VF/SourceSans3VF-Upright.ttf";

// Read with read(2) straight into the vector: a stream copies through its buffer, and copies of tens
// of megabytes are slow under the sanitizers.
inline std::vector<std::uint8_t> read_file(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return bytes;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    bytes.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += std::size_t(n);
    }
    bytes.resize(got);
  }
  ::close(fd);
  return bytes;
}

inline std::uint32_t get_u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
inline void put_u32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}
inline void put_u16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}

// Where a table's directory entry lies in a single-face sfnt file, with the table's offset and length.
struct TableEntry {
  std::size_t record;  // offset of the 16-byte directory record
  std::size_t offset;
  std::size_t length;
};
inline std::optional<TableEntry> find_table(const std::vector<std::uint8_t>& b, const char* tag) {
  const std::size_t count = (std::size_t(b[4]) << 8) | b[5];
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t rec = 12 + 16 * i;
    if (std::memcmp(&b[rec], tag, 4) == 0) return TableEntry{rec, get_u32(b, rec + 8), get_u32(b, rec + 12)};
  }
  return std::nullopt;
}

// A fresh folder under the temporary directory, named after the running test and removed with the
// object.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("qv-fonts-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void copy(const std::string& from, const std::string& name) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::filesystem::copy_file(from, path_ / name);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace qv::fonts::testing
