#include "base/tests/tool_util.hpp"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace qv::test {

std::filesystem::path temp_dir() {
  struct Dir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("qv_test_" + std::to_string(::getpid()));
    Dir() { std::filesystem::create_directories(path); }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  };
  static const Dir dir;
  return dir.path;
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Read at once into a buffer of the file's size: through a string grown block by block and then
// copied, a font or an exported file of megabytes was three buffers of its size or more, each a fresh
// allocation whose pages the kernel faults in and zeroes. A file without a size (a pipe, a file of
// /proc), or what a file grew by while it was read, is read on in blocks as before.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : -1;
  if (size <= 0 || !in.seekg(0)) {
    in.clear();
    in.seekg(0);
    return read_stream_bytes(in);
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(out.data()), size);
  out.resize(static_cast<std::size_t>(in.gcount()));
  if (in) {
    const std::vector<std::uint8_t> rest = read_stream_bytes(in);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  return out;
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot run: " + command;
  std::array<char, 4096> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
  ::pclose(pipe);
  return out;
}

}  // namespace qv::test
