#include "base/zip.hpp"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "base/bytes.hpp"
#include "base/heap.hpp"
#include "base/shared_library.hpp"

namespace qv::zip {

namespace {

constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kMadeByUnix = (3 << 8) | 20;               // Unix, ZIP 2.0
constexpr std::uint32_t kRegularFile0644 = 0100644u << 16;         // st_mode in the high half
constexpr std::uint16_t kUtf8Name = 1 << 11;

Error fail(Fault fault, std::string_view detail) {
  switch (fault) {
    case Fault::damaged:
      return {fault, "invalid Zip archive: " + std::string(detail)};
    case Fault::unsupported:
      return {fault, "unsupported Zip archive: " + std::string(detail)};
    case Fault::not_found:
      return {fault, "specified file not found in archive"};
    case Fault::over_limit:
      return {fault, "Zip archive over a limit: " + std::string(detail)};
    case Fault::io:
      break;
  }
  return {Fault::io, "i/o error"};
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
void patch32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// libdeflate's CRC-32 is zlib's, several times as fast.
std::uint32_t crc_of(std::span<const std::uint8_t> data) { return libdeflate_crc32(0, data.data(), data.size()); }

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint16_t version_needed(Method m) { return m == Method::deflated ? 20 : 10; }
std::uint16_t method_code(Method m) { return m == Method::deflated ? 8 : 0; }

std::string zip_quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

// ---- Writer ---------------------------------------------------------------------------------------

// The fields a member's local header and its directory entry share, from the version needed to the
// extra field's length. A copied member keeps its own, but for the data descriptor (its sizes and CRC
// are in the header here).
void Writer::put_fields(std::vector<std::uint8_t>& out, const Entry& e) {
  const RawMember* r = e.raw.get();
  put16(out, r ? r->version_needed : version_needed(e.method));
  put16(out, r ? static_cast<std::uint16_t>(r->flags & ~0x0008u) : ascii(e.name) ? 0 : kUtf8Name);
  put16(out, r ? r->method : method_code(e.method));
  put16(out, r ? r->time : kDosTime);
  put16(out, r ? r->date : kDosDate);
  put32(out, e.crc);
  put32(out, e.compressed);
  put32(out, e.size);
  put16(out, static_cast<std::uint16_t>(e.name.size()));
  put16(out, r ? static_cast<std::uint16_t>(r->extra.size()) : 0);
}

Writer::Writer(WriteLimits limits) : limits_(limits) {}

void Writer::reserve(std::size_t bytes) {
  if (bytes <= out_.capacity()) return;
  out_.reserve(bytes);
  heap::prefer_huge_pages_in(out_.data(), out_.capacity());
}

Result<void> Writer::add(std::string_view name, std::string_view data, Method method, int level) {
  return add(name, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), method, level);
}

Result<void> Writer::add(std::string_view name, std::span<const std::uint8_t> data, Method method, int level) {
  const std::string_view one(reinterpret_cast<const char*>(data.data()), data.size());
  return add(name, std::span(&one, 1), method, level);
}

Result<void> Writer::add(std::string_view name, std::span<const std::string_view> pieces, Method method, int level) {
  std::uint64_t data_size = 0;
  for (const std::string_view p : pieces) data_size += p.size();
  if (entries_.size() >= limits_.max_members) {
    return std::unexpected(fail(Fault::over_limit, "more than " + std::to_string(limits_.max_members) +
                                                       " members cannot be written without ZIP64"));
  }
  if (name.size() > 0xffff) {
    return std::unexpected(fail(Fault::over_limit, "a member name of " + std::to_string(name.size()) +
                                                       " bytes is longer than 65535"));
  }
  const auto too_large = [&](std::uint64_t n) {
    return fail(Fault::over_limit, "member " + zip_quoted(name) + " of " + std::to_string(n) +
                                       " bytes cannot be written without ZIP64 (at most " +
                                       std::to_string(limits_.max_member_bytes) + ")");
  };
  if (data_size > limits_.max_member_bytes) return std::unexpected(too_large(data_size));
  const std::size_t offset = out_.size();
  if (offset > limits_.max_offset) {
    return std::unexpected(fail(Fault::over_limit, "member " + zip_quoted(name) + " would start at byte " +
                                                       std::to_string(offset) +
                                                       ", past what an archive without ZIP64 can address"));
  }

  Entry e;
  e.name = std::string(name);
  e.offset = static_cast<std::uint32_t>(offset);
  e.method = method;
  put32(out_, 0x04034b50);
  const std::size_t sizes_at = out_.size() + 10;  // CRC and sizes, patched once the data is written
  put_fields(out_, e);
  out_.insert(out_.end(), name.begin(), name.end());

  std::uint64_t compressed = data_size;
  if (method == Method::deflated) {
    const auto n = flate::raw_into(out_, pieces, level);
    if (!n || *n > limits_.max_member_bytes) {
      out_.resize(offset);
      if (!n) return std::unexpected(fail(Fault::io, ""));
      return std::unexpected(too_large(*n));
    }
    compressed = *n;
  } else {
    for (const std::string_view p : pieces) out_.insert(out_.end(), p.begin(), p.end());
  }
  e.crc = 0;
  for (const std::string_view p : pieces) e.crc = libdeflate_crc32(e.crc, p.data(), p.size());
  e.compressed = static_cast<std::uint32_t>(compressed);
  e.size = static_cast<std::uint32_t>(data_size);
  patch32(out_, sizes_at, e.crc);
  patch32(out_, sizes_at + 4, e.compressed);
  patch32(out_, sizes_at + 8, e.size);
  entries_.push_back(std::move(e));
  return {};
}

Result<void> Writer::add_raw(std::string_view name, std::shared_ptr<const RawMember> member) {
  if (entries_.size() >= limits_.max_members) {
    return std::unexpected(fail(Fault::over_limit, "more than " + std::to_string(limits_.max_members) +
                                                       " members cannot be written without ZIP64"));
  }
  if (name.size() > 0xffff || member->extra.size() > 0xffff) {
    return std::unexpected(fail(Fault::over_limit, "member " + zip_quoted(name) + " has a name or extra field longer than 65535 bytes"));
  }
  const std::size_t offset = out_.size();
  const std::uint64_t most = limits_.max_member_bytes;
  if (member->data.size() > most || member->size > most || offset > limits_.max_offset) {
    return std::unexpected(fail(Fault::over_limit, "member " + zip_quoted(name) + " cannot be copied without ZIP64"));
  }
  Entry e;
  e.name = std::string(name);
  e.offset = static_cast<std::uint32_t>(offset);
  e.crc = member->crc;
  e.compressed = static_cast<std::uint32_t>(member->data.size());
  e.size = static_cast<std::uint32_t>(member->size);
  e.raw = std::move(member);
  put32(out_, 0x04034b50);
  put_fields(out_, e);
  out_.insert(out_.end(), name.begin(), name.end());
  out_.insert(out_.end(), e.raw->extra.begin(), e.raw->extra.end());
  out_.insert(out_.end(), e.raw->data.begin(), e.raw->data.end());
  entries_.push_back(std::move(e));
  return {};
}

Result<std::vector<std::uint8_t>> Writer::finish() && {
  const std::size_t directory = out_.size();
  if (directory > limits_.max_offset) {
    return std::unexpected(fail(Fault::over_limit, "the directory would start at byte " + std::to_string(directory) +
                                                       ", past what an archive without ZIP64 can address"));
  }
  for (const Entry& e : entries_) {
    put32(out_, 0x02014b50);
    put16(out_, kMadeByUnix);
    put_fields(out_, e);
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    put32(out_, kRegularFile0644);
    put32(out_, e.offset);
    out_.insert(out_.end(), e.name.begin(), e.name.end());
    if (e.raw) out_.insert(out_.end(), e.raw->extra.begin(), e.raw->extra.end());
  }
  const std::size_t directory_size = out_.size() - directory;
  if (directory_size > 0xffff'fffe) {
    return std::unexpected(fail(Fault::over_limit, "a directory of " + std::to_string(directory_size) +
                                                       " bytes cannot be written without ZIP64"));
  }
  put32(out_, 0x06054b50);
  put16(out_, 0);  // this disk
  put16(out_, 0);  // the directory's disk
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put16(out_, static_cast<std::uint16_t>(entries_.size()));
  put32(out_, static_cast<std::uint32_t>(directory_size));
  put32(out_, static_cast<std::uint32_t>(directory));
  put16(out_, 0);  // comment
  return std::move(out_);
}

// ---- Reading --------------------------------------------------------------------------------------

namespace {

// The functions of libzip this file calls. libzip is opened the first time an archive is read
// (base/shared_library.hpp says why: with the OpenSSL crypto library it brings, it cost every start
// some 3 ms though most runs read no archive); where it cannot be, opening an archive fails with an
// error that says so.
// Each function as X(its name here, libzip's name).
#define QV_ZIP_FUNCTIONS(X)                         \
  X(discard, zip_discard)                           \
  X(error_code_zip, zip_error_code_zip)             \
  X(error_fini, zip_error_fini)                     \
  X(error_init, zip_error_init)                     \
  X(fclose, zip_fclose)                             \
  X(file_get_error, zip_file_get_error)             \
  X(fopen_index, zip_fopen_index)                   \
  X(fread, zip_fread)                               \
  X(get_error, zip_get_error)                       \
  X(get_name, zip_get_name)                         \
  X(get_num_entries, zip_get_num_entries)           \
  X(open_from_source, zip_open_from_source)         \
  X(source_buffer_create, zip_source_buffer_create) \
  X(source_free, zip_source_free)                   \
  X(stat_index, zip_stat_index)                     \
  X(stat_init, zip_stat_init)

struct LibZip {
  QV_ZIP_FUNCTIONS(QV_LIBRARY_MEMBER)
  bool ok = false;
  std::string error;  // why it is not ok
};

// Opened on first use and kept for the process. An archive is open only where this is ok, so every
// call after Archive::open finds the functions bound.
const LibZip& libzip() {
  static const LibZip functions = [] {
    static shared_library::Library library("libzip.so.4");
    LibZip f;
    f.ok = true QV_ZIP_FUNCTIONS(QV_LIBRARY_BIND);
    if (!f.ok) f.error = library.error();
    return f;
  }();
  return functions;
}
#undef QV_ZIP_FUNCTIONS

Error from_libzip(int code) {
  switch (code) {
    case ZIP_ER_NOZIP:
      return fail(Fault::damaged, "no central directory found");
    case ZIP_ER_INCONS:
      return fail(Fault::damaged, "inconsistent directory or member headers");
    case ZIP_ER_EOF:
      return fail(Fault::damaged, "cut short");
    case ZIP_ER_CRC:
      return fail(Fault::damaged, "CRC mismatch");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      return fail(Fault::damaged, "damaged compressed data");
    case ZIP_ER_MULTIDISK:
      return fail(Fault::unsupported, "archive spans several disks");
    case ZIP_ER_COMPNOTSUPP:
      return fail(Fault::unsupported, "compression method not supported");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return fail(Fault::unsupported, "encrypted member");
    case ZIP_ER_NOENT:
      return fail(Fault::not_found, "");
    default:
      return fail(Fault::io, "");
  }
}

// Where an end record puts the central directory: its member count, offset and size (a ZIP64
// record's, where the end record defers to one), and where the end record itself lies.
struct Directory {
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::size_t record = 0;
};

// The directory named by the last end record below `below` within the last 64 KiB and 22 bytes (the
// most an end record with its comment can take), read before the archive library builds its table
// of members so that an archive over the member limit is refused without that work. The record need
// not reach the end: the library takes archives with bytes after it, so the check of their members
// must too. A record whose comment runs past the end, or whose plain directory does not lie before
// it, is passed over. None when there is no such record: the library then looks further, and its
// count is checked after it.
std::optional<Directory> find_directory(std::span<const std::uint8_t> bytes, std::size_t below = SIZE_MAX) {
  constexpr std::size_t kEnd = 22, kLocator = 20, kEnd64 = 56;
  if (bytes.size() < kEnd) return std::nullopt;
  const std::size_t lowest = bytes.size() > kEnd + 0xffff ? bytes.size() - kEnd - 0xffff : 0;
  for (std::size_t at = std::min(bytes.size() - kEnd + 1, below); at-- > lowest;) {
    ByteReader r(bytes.subspan(at));
    if (r.u32le() != 0x06054b50u) continue;
    r.skip(6);
    const auto count = r.u16le();
    const auto size = r.u32le();
    const auto offset = r.u32le();
    const auto comment = r.u16le();
    if (!count || !size || !offset || !comment || at + kEnd + *comment > bytes.size()) continue;
    const Directory plain{*count, *offset, *size, at};
    const bool deferred = *count == 0xffff || *size == 0xffffffff || *offset == 0xffffffff;
    if (!deferred && std::uint64_t{*offset} + *size > at) continue;
    if (!deferred || at < kLocator) return plain;
    ByteReader locator(bytes.subspan(at - kLocator));
    if (locator.u32le() != 0x07064b50u) return plain;
    locator.skip(4);
    const auto end64 = locator.u64le();
    if (!end64 || !range_fits(bytes.size(), *end64, kEnd64)) continue;
    ByteReader record(bytes.subspan(*end64, kEnd64));
    if (record.u32le() != 0x06064b50u || !record.skip(28)) continue;
    const auto count64 = record.u64le();
    const auto size64 = record.u64le();
    const auto offset64 = record.u64le();
    if (!count64 || !size64 || !offset64) continue;
    return Directory{*count64, *offset64, *size64, at};
  }
  return std::nullopt;
}

// What the walk of a directory found: whether it could be walked here, and the fault when members
// share bytes.
struct Walk {
  bool walked = false;
  std::optional<Error> fault;
};

// One member's directory entry as this reader walks it, the ZIP64 values resolved: what a copy of the
// member as it lies keeps (its extra field without the ZIP64 one, which the writer's form has no use
// for) and where its local header is.
struct CentralEntry {
  std::uint16_t version_needed = 0, flags = 0, method = 0, time = 0, date = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0, size = 0, local = 0;
  std::span<const std::uint8_t> name, extra;
};

// The directory entry `cd` stands at, read past; none when it cannot be read here.
std::optional<CentralEntry> read_entry(ByteReader& cd) {
  constexpr std::uint32_t kMax = 0xffffffff;
  if (cd.u32le() != 0x02014b50u || !cd.skip(2)) return std::nullopt;
  CentralEntry e;
  const auto version = cd.u16le();
  const auto flags = cd.u16le();
  const auto method = cd.u16le();
  const auto time = cd.u16le();
  const auto date = cd.u16le();
  const auto crc = cd.u32le();
  const auto compressed32 = cd.u32le();
  const auto size32 = cd.u32le();
  const auto name = cd.u16le();
  const auto extra = cd.u16le();
  const auto comment = cd.u16le();
  if (!version || !flags || !method || !time || !date || !crc || !compressed32 || !size32 || !name || !extra ||
      !comment || !cd.skip(8)) {
    return std::nullopt;
  }
  const auto offset32 = cd.u32le();
  const auto names = offset32 ? cd.bytes(*name) : std::nullopt;
  const auto extras = names ? cd.bytes(*extra) : std::nullopt;
  if (!extras || !cd.skip(*comment)) return std::nullopt;
  e = {*version, *flags, *method, *time, *date, *crc, *compressed32, *size32, *offset32, *names, *extras};
  if (*compressed32 == kMax || *size32 == kMax || *offset32 == kMax) {
    // The ZIP64 extra field holds, in this order, each of the three that is at its maximum.
    ByteReader x(*extras);
    bool found = false;
    while (!found && x.remaining() >= 4) {
      const auto id = x.u16le();
      const auto length = x.u16le();
      auto field = x.bytes(*length);
      if (!field) return std::nullopt;
      if (*id != 1) continue;
      found = true;
      ByteReader z(*field);
      std::optional<std::uint64_t> size = e.size, compressed = e.compressed, local = e.local;
      if (*size32 == kMax) size = z.u64le();
      if (*compressed32 == kMax) compressed = z.u64le();
      if (*offset32 == kMax) local = z.u64le();
      if (!size || !compressed || !local) return std::nullopt;
      e.size = *size;
      e.compressed = *compressed;
      e.local = *local;
    }
    if (!found) return std::nullopt;
  }
  return e;
}

// Whether members share bytes (two directory entries naming one local header, or one member's data
// running into the next), or a member's data runs into the directory: the mark of archives built to
// unpack the same bytes many times over. Not walked when the directory cannot be read here; the
// library's reading of the archive then stands. Where each entry begins goes to `entries`.
Walk overlapping_members(std::span<const std::uint8_t> bytes, const Directory& d, std::vector<std::size_t>& entries) {
  const ByteReader whole(bytes);
  auto cd = whole.sub(d.offset, d.size);
  if (!cd) return {};
  entries.clear();
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(d.count, d.size / 46)));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // local header to the end of the data
  spans.reserve(entries.capacity());
  for (std::uint64_t i = 0; i < d.count; ++i) {
    entries.push_back(static_cast<std::size_t>(d.offset) + cd->pos());
    const auto e = read_entry(*cd);
    if (!e) return {};
    auto local = whole.sub(static_cast<std::size_t>(std::min<std::uint64_t>(e->local, bytes.size())), 30);
    if (!local || local->u32le() != 0x04034b50u || !local->skip(22)) return {};
    const std::uint64_t header = 30 + std::uint64_t{*local->u16le()} + *local->u16le();
    if (e->compressed > bytes.size()) return {};  // the library refuses it on reading
    spans.emplace_back(e->local, e->local + header + e->compressed);
  }
  std::sort(spans.begin(), spans.end());
  for (std::size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) return {true, fail(Fault::damaged, "members overlap")};
  }
  if (!spans.empty() && spans.back().second > d.offset) {
    return {true, fail(Fault::damaged, "member data runs into the directory")};
  }
  return {true, std::nullopt};
}

Error too_many_members(std::uint64_t count, std::size_t limit) {
  return fail(Fault::over_limit,
              "it lists " + std::to_string(count) + " members, more than the " + std::to_string(limit) + " read");
}

struct FileCloser {
  void operator()(zip_file_t* f) const { libzip().fclose(f); }
};

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A deflated member whose sizes and CRC the archive states, its stated size already checked against
// the limits and its compressed size: inflated whole by libdeflate and checked, failing as libzip's
// streaming read does; none when the member is not such a member or libzip cannot hand over its
// compressed bytes, and libzip then reads it. The compressed bytes are copied out first (no more than
// the archive holds), as libdeflate takes whole buffers only.
// `size` bytes that `fill(data)` writes whole before they are read: a string is not cleared first (a
// document's text is tens of megabytes, and clearing it cost as much as its CRC check).
template <typename Buffer, typename Fill>
Buffer filled(std::size_t size, Fill fill) {
  Buffer out;
  if constexpr (std::is_same_v<Buffer, std::string>) {
    out.resize_and_overwrite(size, [&](char* p, std::size_t n) {
      fill(reinterpret_cast<std::uint8_t*>(p));
      return n;
    });
  } else {
    out.resize(size);
    fill(out.data());
  }
  return out;
}

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::span<const std::uint8_t> bytes_of(const std::vector<std::uint8_t>& v) { return v; }

template <typename Buffer>
std::optional<Result<Buffer>> inflate_whole(zip_t* za, std::size_t index, const zip_stat_t& st,
                                            std::size_t archive_size, const std::string& name) {
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC |
                                   ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & kNeeded) != kNeeded || st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE ||
      st.comp_size > archive_size) {
    return std::nullopt;
  }
  std::unique_ptr<zip_file_t, FileCloser> file(libzip().fopen_index(za, index, ZIP_FL_COMPRESSED));
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> in(static_cast<std::size_t>(st.comp_size));
  std::uint64_t got = 0;
  while (got < st.comp_size) {
    const zip_int64_t n = libzip().fread(file.get(), in.data() + got, st.comp_size - got);
    if (n < 0) return std::unexpected(from_libzip(libzip().error_code_zip(libzip().file_get_error(file.get()))));
    if (n == 0) return std::unexpected(fail(Fault::damaged, "cut short"));
    got += static_cast<std::uint64_t>(n);
  }
  std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
  if (!d) throw std::bad_alloc();
  libdeflate_result inflated = LIBDEFLATE_BAD_DATA;
  Buffer out = filled<Buffer>(static_cast<std::size_t>(st.size), [&](std::uint8_t* at) {
    inflated = libdeflate_deflate_decompress(d.get(), in.data(), in.size(), at, static_cast<std::size_t>(st.size), nullptr);
  });
  switch (inflated) {
    case LIBDEFLATE_SUCCESS:
      break;
    case LIBDEFLATE_SHORT_OUTPUT:
      return std::unexpected(fail(Fault::damaged, "member " + zip_quoted(name) + " is shorter than it declares"));
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return std::unexpected(fail(Fault::damaged, "member " + zip_quoted(name) + " holds more than it declares"));
    default:
      return std::unexpected(fail(Fault::damaged, "damaged compressed data"));
  }
  if (crc_of(bytes_of(out)) != st.crc) return std::unexpected(fail(Fault::damaged, "CRC mismatch"));
  return out;
}

}  // namespace

struct Archive::Impl {
  zip_t* za = nullptr;
  std::unordered_map<std::string, std::size_t> index;  // name: the last member of that name
  std::span<const std::uint8_t> bytes;                  // the archive
  std::vector<std::size_t> entries;  // where each directory entry begins, when walked here

  ~Impl() {
    if (za) libzip().discard(za);
  }
};

Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

bool prepare_reading() { return libzip().ok; }

Result<Archive> Archive::open(std::span<const std::uint8_t> bytes, const Limits& limits) {
  // Shorter than an end record: libzip would take no bytes at all for a new, empty archive.
  constexpr std::size_t kEndRecord = 22;
  if (bytes.size() < kEndRecord) return std::unexpected(fail(Fault::damaged, "no central directory found"));
  const auto directory = find_directory(bytes);
  if (directory && directory->count > limits.max_members) {
    return std::unexpected(too_many_members(directory->count, limits.max_members));
  }
  if (!libzip().ok) return std::unexpected(Error{Fault::io, "the ZIP reading library could not be opened: " + libzip().error});
  zip_error_t error;
  libzip().error_init(&error);
  zip_source_t* src = libzip().source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!src) {
    libzip().error_fini(&error);
    return std::unexpected(fail(Fault::io, ""));
  }
  Archive a;
  a.impl_ = std::make_unique<Impl>();
  // Without ZIP_CHECKCONS: it refuses archives Info-ZIP writes with data descriptors (zip -fd).
  a.impl_->bytes = bytes;
  a.impl_->za = libzip().open_from_source(src, ZIP_RDONLY, &error);
  if (!a.impl_->za) {
    const int code = libzip().error_code_zip(&error);
    libzip().error_fini(&error);
    libzip().source_free(src);
    return std::unexpected(from_libzip(code));
  }
  libzip().error_fini(&error);

  const zip_int64_t count = libzip().get_num_entries(a.impl_->za, 0);
  if (count < 0) return std::unexpected(fail(Fault::io, ""));
  if (static_cast<std::uint64_t>(count) > limits.max_members) {
    return std::unexpected(too_many_members(static_cast<std::uint64_t>(count), limits.max_members));
  }
  // Every end record that could be the library's (the one it chose is not known here) is walked: one
  // whose members share bytes refuses the archive. Decoys past a handful refuse it too, or their
  // directories could make the walks cost more than the archive's size.
  constexpr int kMostWalks = 16;
  int walks = 0;
  // The entries of the first one walked are those raw() copies from.
  std::vector<std::size_t> entries;
  for (auto d = directory; d; d = find_directory(bytes, d->record)) {
    if (d->count != static_cast<std::uint64_t>(count)) continue;
    if (++walks > kMostWalks) return std::unexpected(fail(Fault::damaged, "too many end records"));
    Walk walk = overlapping_members(bytes, *d, entries);
    if (walk.fault) return std::unexpected(std::move(*walk.fault));
    if (walk.walked && a.impl_->entries.empty()) a.impl_->entries = std::move(entries);
  }
  a.names_.reserve(static_cast<std::size_t>(count));
  a.impl_->index.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = libzip().get_name(a.impl_->za, static_cast<zip_uint64_t>(i), 0);
    if (!name) return std::unexpected(from_libzip(libzip().error_code_zip(libzip().get_error(a.impl_->za))));
    a.names_.emplace_back(name);
    a.impl_->index.insert_or_assign(a.names_.back(), static_cast<std::size_t>(i));
  }
  a.limits_ = limits;
  const std::uint64_t scaled = bytes.size() > std::numeric_limits<std::uint64_t>::max() / std::max<std::uint64_t>(limits.total_ratio, 1)
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : bytes.size() * limits.total_ratio;
  a.total_limit_ = std::max(limits.min_total_bytes, scaled);
  return a;
}

std::size_t Archive::index_of(std::string_view name) const {
  const auto it = impl_->index.find(std::string(name));
  return it == impl_->index.end() ? names_.size() : it->second;
}

Result<std::vector<std::uint8_t>> Archive::read(std::string_view name, std::uint64_t at_most) {
  return read(index_of(name), at_most);
}

Result<std::vector<std::uint8_t>> Archive::read(std::size_t index, std::uint64_t at_most) {
  return read_as<std::vector<std::uint8_t>>(index, at_most);
}

Result<std::string> Archive::read_text(std::string_view name, std::uint64_t at_most) {
  return read_as<std::string>(index_of(name), at_most);
}

template <typename Buffer>
Result<Buffer> Archive::read_as(std::size_t index, std::uint64_t at_most) {
  if (index >= names_.size()) return std::unexpected(fail(Fault::not_found, ""));
  zip_t* za = impl_->za;
  zip_stat_t st;
  libzip().stat_init(&st);
  if (libzip().stat_index(za, index, 0, &st) != 0) return std::unexpected(from_libzip(libzip().error_code_zip(libzip().get_error(za))));
  if (!(st.valid & ZIP_STAT_SIZE)) return std::unexpected(fail(Fault::damaged, "member without a size"));
  const std::string& name = names_[index];
  const std::uint64_t member_limit = std::min(limits_.max_member_bytes, at_most);
  if (st.size > member_limit) {
    return std::unexpected(fail(Fault::over_limit, "member " + zip_quoted(name) + " declares " + std::to_string(st.size) +
                                                       " bytes, more than the " + std::to_string(member_limit) +
                                                       " a member may hold"));
  }
  if (st.size > total_limit_ - total_) {
    return std::unexpected(fail(Fault::over_limit, "member " + zip_quoted(name) + " would bring what the archive unpacks to past " +
                                                       std::to_string(total_limit_) + " bytes"));
  }
  // A stored member is its data, and deflate makes at most 1,032 bytes of one (a 258-byte match in two
  // bits): a member declaring more than that is damaged, and is refused before its declared size is
  // allocated, or a kilobyte of archive could have the whole unpack limit allocated and cleared.
  if ((st.valid & ZIP_STAT_COMP_SIZE) && (st.valid & ZIP_STAT_COMP_METHOD) &&
      (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE)) {
    const bool stored = st.comp_method == ZIP_CM_STORE;
    const std::uint64_t most = stored ? st.comp_size
                               : st.comp_size > (UINT64_MAX - 1032) / 1032 ? UINT64_MAX
                                                                           : st.comp_size * 1032 + 1032;
    if (st.size > most) {
      return std::unexpected(fail(Fault::damaged, "member " + zip_quoted(name) + " declares " + std::to_string(st.size) +
                                                      " bytes, more than its " + std::to_string(st.comp_size) +
                                                      (stored ? " stored bytes hold" : " compressed bytes can give")));
    }
  }
  if (auto whole = inflate_whole<Buffer>(za, index, st, impl_->bytes.size(), name)) {
    total_ += st.size;
    return std::move(*whole);
  }
  std::unique_ptr<zip_file_t, FileCloser> file(libzip().fopen_index(za, index, 0));
  if (!file) return std::unexpected(from_libzip(libzip().error_code_zip(libzip().get_error(za))));
  total_ += st.size;

  Buffer out;
  out.resize(static_cast<std::size_t>(st.size));
  std::uint64_t got = 0;
  while (got < st.size) {
    const zip_int64_t n = libzip().fread(file.get(), out.data() + got, st.size - got);
    if (n < 0) return std::unexpected(from_libzip(libzip().error_code_zip(libzip().file_get_error(file.get()))));
    if (n == 0) return std::unexpected(fail(Fault::damaged, "member " + zip_quoted(name) + " is shorter than it declares"));
    got += static_cast<std::uint64_t>(n);
  }
  // One more byte: the end of the data, where the CRC is checked, or a member longer than it says.
  std::uint8_t probe = 0;
  const zip_int64_t n = libzip().fread(file.get(), &probe, 1);
  if (n < 0) return std::unexpected(from_libzip(libzip().error_code_zip(libzip().file_get_error(file.get()))));
  if (n > 0) return std::unexpected(fail(Fault::damaged, "member " + zip_quoted(name) + " holds more than it declares"));
  return out;
}

Result<RawMember> Archive::raw(std::size_t index) const {
  if (index >= names_.size()) return std::unexpected(fail(Fault::not_found, ""));
  const std::string& name = names_[index];
  const auto uncopied = [&] {
    return std::unexpected(fail(Fault::unsupported, "member " + zip_quoted(name) + " cannot be copied as it lies"));
  };
  if (index >= impl_->entries.size()) return uncopied();
  const ByteReader whole(impl_->bytes);
  auto cd = whole.sub(impl_->entries[index], whole.size() - impl_->entries[index]);
  const auto e = cd ? read_entry(*cd) : std::nullopt;
  // The entry the library lists under this index, or the walk and the library disagree.
  if (!e || std::string_view(reinterpret_cast<const char*>(e->name.data()), e->name.size()) != name) return uncopied();
  auto local = whole.sub(static_cast<std::size_t>(std::min<std::uint64_t>(e->local, whole.size())), 30);
  if (!local || local->u32le() != 0x04034b50u || !local->skip(22)) return uncopied();
  const std::uint64_t start = e->local + 30 + std::uint64_t{*local->u16le()} + *local->u16le();
  if (start > whole.size() || e->compressed > whole.size() - start) return uncopied();
  RawMember m;
  m.version_needed = e->version_needed;
  m.flags = e->flags;
  m.method = e->method;
  m.time = e->time;
  m.date = e->date;
  m.crc = e->crc;
  m.size = e->size;
  ByteReader x(e->extra);
  while (x.remaining() >= 4) {
    const std::size_t at = x.pos();
    const auto id = x.u16le();
    const auto length = x.u16le();
    if (!x.bytes(*length)) break;
    if (*id != 1) m.extra.insert(m.extra.end(), e->extra.begin() + at, e->extra.begin() + x.pos());
  }
  const auto data = impl_->bytes.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(e->compressed));
  m.data.assign(data.begin(), data.end());
  return m;
}

}  // namespace qv::zip
