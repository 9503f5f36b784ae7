#pragma once
// Archives built field by field, for the forms the writer never makes: members declaring sizes they do
// not hold, ZIP64 records, members sharing headers, archives of hundreds of thousands of members.
// Little-endian machines only, as the archives' fields.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qv::test {

using ZipBytes = std::vector<std::uint8_t>;

// A member of an archive built field by field, for archives the writer would never make.
struct ZipTestMember {
  std::string name;
  ZipBytes data;                   // as stored
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;       // declared uncompressed size
  bool zip64 = false;           // sizes in a ZIP64 extra field, local and central
  std::int64_t offset = -1;     // the local header the directory names: -1 for its own
};

// Little-endian fields appended through a raw pointer: the test build is unoptimised, and the
// 200,000-member archive has millions of them.
inline void zip_test_put(ZipBytes& out, std::uint64_t v, int bytes) {
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(bytes));
  std::uint8_t* p = out.data() + at;
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The end record, after a ZIP64 end record and its locator when `zip64`, for `count` members whose
// directory runs from `directory` to the end of `out`.
inline void zip_test_end(ZipBytes& out, std::uint64_t count, std::uint64_t directory, bool zip64) {
  const std::uint64_t directory_size = out.size() - directory;
  if (zip64) {
    const std::uint64_t end64 = out.size();
    zip_test_put(out, 0x06064b50, 4);
    zip_test_put(out, 44, 8);
    zip_test_put(out, 45, 2);
    zip_test_put(out, 45, 2);
    zip_test_put(out, 0, 8);
    zip_test_put(out, count, 8);
    zip_test_put(out, count, 8);
    zip_test_put(out, directory_size, 8);
    zip_test_put(out, directory, 8);
    zip_test_put(out, 0x07064b50, 4);
    zip_test_put(out, 0, 4);
    zip_test_put(out, end64, 8);
    zip_test_put(out, 1, 4);
  }
  zip_test_put(out, 0x06054b50, 4);
  zip_test_put(out, 0, 4);
  zip_test_put(out, zip64 ? 0xffff : count, 2);
  zip_test_put(out, zip64 ? 0xffff : count, 2);
  zip_test_put(out, zip64 ? 0xffffffff : directory_size, 4);
  zip_test_put(out, zip64 ? 0xffffffff : directory, 4);
  zip_test_put(out, 0, 2);
}

inline ZipBytes zip_test_build(std::vector<ZipTestMember> members, bool zip64_end = false) {
  ZipBytes out;
  out.reserve(members.size() * 100);
  // From the version needed to the extra field's length: what local headers and entries share.
  auto fields = [&](const ZipTestMember& m) {
    zip_test_put(out, m.zip64 ? 45 : 20, 2);
    zip_test_put(out, 0, 2);
    zip_test_put(out, m.method, 2);
    zip_test_put(out, 0x00210000, 4);
    zip_test_put(out, m.crc, 4);
    zip_test_put(out, m.zip64 ? 0xffffffff : m.data.size(), 4);
    zip_test_put(out, m.zip64 ? 0xffffffff : m.size, 4);
    zip_test_put(out, m.name.size(), 2);
    zip_test_put(out, m.zip64 ? 20 : 0, 2);
  };
  auto extra = [&](const ZipTestMember& m, ZipBytes& to) {
    if (!m.zip64) return;
    zip_test_put(to, 1, 2);
    zip_test_put(to, 16, 2);
    zip_test_put(to, m.size, 8);
    zip_test_put(to, m.data.size(), 8);
  };
  std::vector<std::uint64_t> offsets;
  for (ZipTestMember& m : members) {
    offsets.push_back(out.size());
    if (m.offset >= 0) continue;  // shares another member's header and data
    zip_test_put(out, 0x04034b50, 4);
    fields(m);
    out.insert(out.end(), m.name.begin(), m.name.end());
    extra(m, out);
    out.insert(out.end(), m.data.begin(), m.data.end());
  }
  const std::uint64_t directory = out.size();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ZipTestMember& m = members[i];
    zip_test_put(out, 0x02014b50, 4);
    zip_test_put(out, 0x0314, 2);
    fields(m);
    zip_test_put(out, 0, 6);  // comment, disk, internal attributes
    zip_test_put(out, 0, 4);  // external attributes
    zip_test_put(out, m.offset >= 0 ? static_cast<std::uint64_t>(m.offset) : offsets[i], 4);
    out.insert(out.end(), m.name.begin(), m.name.end());
    extra(m, out);
  }
  zip_test_end(out, members.size(), directory, zip64_end);
  return out;
}

// `leading` (built as zip_test_build does) and then `n` empty stored members named by 8 hexadecimal
// digits, with a ZIP64 end record: the crowd is built from two header templates, since the test build
// is unoptimised.
inline ZipBytes zip_test_crowd(std::uint32_t n, const std::vector<ZipTestMember>& leading = {}) {
  ZipTestMember empty;
  empty.name = "00000000";
  ZipBytes local = zip_test_build({empty});
  const std::size_t local_size = 30 + 8, central_size = 46 + 8;
  const ZipBytes central(local.begin() + local_size, local.begin() + local_size + central_size);
  local.resize(local_size);
  // The leading members' headers and data, and their directory entries (the end record of 22 bytes
  // dropped).
  const ZipBytes first = zip_test_build(leading);
  std::uint32_t first_directory = 0;
  std::memcpy(&first_directory, first.data() + first.size() - 6, 4);
  const std::size_t first_central = first.size() - 22 - first_directory;

  ZipBytes out(first.size() - 22 + n * (local_size + central_size));
  std::uint8_t* p = out.data();
  std::memcpy(p, first.data(), first_directory);
  p += first_directory;
  auto name = [](std::uint8_t* at, std::uint32_t i) {
    for (int d = 7; d >= 0; --d, i >>= 4) at[d] = static_cast<std::uint8_t>("0123456789abcdef"[i & 15]);
  };
  for (std::uint32_t i = 0; i < n; ++i, p += local_size) {
    std::memcpy(p, local.data(), local_size);
    name(p + 30, i);
  }
  const std::size_t directory = static_cast<std::size_t>(p - out.data());
  std::memcpy(p, first.data() + first_directory, first_central);
  p += first_central;
  for (std::uint32_t i = 0; i < n; ++i, p += central_size) {
    std::memcpy(p, central.data(), central_size);
    const std::uint32_t offset = first_directory + i * static_cast<std::uint32_t>(local_size);
    std::memcpy(p + 42, &offset, 4);
    name(p + 46, i);
  }
  zip_test_end(out, leading.size() + n, directory, true);
  return out;
}

inline ZipBytes zip_test_deflate(const ZipBytes& data) {
  uLongf n = compressBound(data.size()) + 16;
  ZipBytes out(n);
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(n);
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline ZipTestMember zip_test_deflated(std::string name, const ZipBytes& data) {
  return {std::move(name), zip_test_deflate(data), 8,
          static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size()))), data.size()};
}



// A deflated member of `prefix`, `count` copies of `block` and `suffix`, inflating to all of them in
// that order: each part deflated once with a full flush (so it refers to nothing before it), the block
// repeated as deflated, the CRC combined; nothing of the inflated size is made. The texts of
// documents built to take gigabytes from a small archive.
inline ZipTestMember zip_test_repeat(std::string name, std::string_view prefix, std::string_view block,
                                     std::uint32_t count, std::string_view suffix) {
  const auto deflated = [](std::string_view part, int flush) {
    ZipBytes out(compressBound(static_cast<uLong>(part.size())) + 64);
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
    z.avail_in = static_cast<uInt>(part.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  };
  const auto crc_of = [](std::string_view part) {
    return crc32(0, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size()));
  };
  ZipTestMember m{std::move(name), deflated(prefix, Z_FULL_FLUSH), 8, 0,
                  prefix.size() + std::uint64_t{count} * block.size() + suffix.size()};
  const ZipBytes repeated = deflated(block, Z_FULL_FLUSH);
  uLong crc = crc_of(prefix);
  const uLong block_crc = crc_of(block);
  for (std::uint32_t i = 0; i < count; ++i) {
    m.data.insert(m.data.end(), repeated.begin(), repeated.end());
    crc = crc32_combine(crc, block_crc, static_cast<z_off_t>(block.size()));
  }
  const ZipBytes end = deflated(suffix, Z_FINISH);
  m.data.insert(m.data.end(), end.begin(), end.end());
  m.crc = static_cast<std::uint32_t>(crc32_combine(crc, crc_of(suffix), static_cast<z_off_t>(suffix.size())));
  return m;
}

// A deflated member of `mib` MiB of the byte `fill` that inflates a thousandfold (zip_test_repeat of
// one MiB).
inline ZipTestMember zip_test_bomb(std::string name, std::uint32_t mib, std::uint8_t fill = 0) {
  return zip_test_repeat(std::move(name), {}, std::string(std::size_t{1} << 20, static_cast<char>(fill)), mib, {});
}

}  // namespace qv::test
