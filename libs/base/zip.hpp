#pragma once
// ZIP archives in memory: the writer of the native document file and the reader of any archive.
//
// The writer fixes every byte, so the same members give the same archive: members in the order they
// are added, stored or deflated (at the level the caller gives, base/deflate.hpp), dated 1980-01-01 00:00 (DOS date 0x0021,
// time 0), recorded as regular files with mode 0644 made on Unix, with no extra field, data
// descriptor, comment, encryption or ZIP64 record. What that form cannot hold (a member or an
// archive of 4 GiB or more, more than 65,535 members, a name longer than 65,535 bytes) is refused
// with an error instead of being written damaged. A large member is deflated in blocks on several
// threads, joined into one deflate stream (base/deflate.hpp): its bytes depend on its size and the
// level, never on the number of threads.
//
// The reader takes archives of other programs too (data descriptors, ZIP64 records, extra fields,
// any member order) and reads a member whole, by its exact name, checking its CRC. It never trusts a
// size from the input: the archive is refused at opening when it lists more members than its limit or
// when members share bytes (overlapping members unpack the same data many times over),
// and a member is refused before anything is allocated for it when it declares more than its limit,
// more than the archive may still unpack in all, or more than its compressed bytes can give (stored
// or deflated); inflating stops at the declared size, and a member that holds more is damaged. A refusal over a limit is told apart from a damaged or missing member,
// so a caller can fail loudly instead of passing the member over.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/deflate.hpp"

namespace qv::zip {

enum class Fault : std::uint8_t {
  damaged,      // "invalid Zip archive: {}": not an archive, cut short, inconsistent, bad data or CRC
  unsupported,  // "unsupported Zip archive: {}": a compression method or encryption not read here
  not_found,    // "specified file not found in archive"
  over_limit,   // "Zip archive over a limit: {}": a limit of `Limits` (or, writing, of the format)
  io,           // "i/o error": the archive library failed for a reason of its own; or "the ZIP
                // reading library could not be opened: {}" where it is missing
};

struct Error {
  Fault fault = Fault::damaged;
  std::string message;  // the whole text, as above
  bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

enum class Method : std::uint8_t { stored, deflated };

// A member as it lies in an archive, for writing back unchanged what could not be read (a method or
// an encryption not read here, damaged data): the fields of its directory entry, its extra field
// without the ZIP64 one, and its data, compressed and encrypted as it is.
struct RawMember {
  std::uint16_t version_needed = 0, flags = 0, method = 0, time = 0, date = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // uncompressed, as declared
  std::vector<std::uint8_t> extra;
  std::vector<std::uint8_t> data;
};

// ---- Writing --------------------------------------------------------------------------------------

// The most the writer's form holds. Tests lower them to reach the refusals without gigabytes. A size
// or offset field at its maximum, 0xffffffff, says that a ZIP64 field holds the value, so neither
// reaches it.
struct WriteLimits {
  std::uint64_t max_member_bytes = 0xffff'fffe;  // uncompressed and compressed, each
  std::uint64_t max_offset = 0xffff'fffe;        // of a member's header and of the directory
  std::size_t max_members = 0xffff;
};

class Writer {
 public:
  explicit Writer(WriteLimits limits = {});

  // Makes room for an archive of about `bytes` bytes (the members' sizes and a little more), so a
  // large archive is not copied as it grows, in huge pages where it is large.
  void reserve(std::size_t bytes);

  // Appends a member, deflated at `level` (libdeflate's, 1-12; deflate.hpp names each use's). A refused
  // member leaves the archive as it was.
  Result<void> add(std::string_view name, std::span<const std::uint8_t> data, Method method,
                   int level = flate::kDefault);
  Result<void> add(std::string_view name, std::string_view data, Method method, int level = flate::kDefault);
  // A member whose content is the pieces one after another: the same bytes as adding them joined.
  Result<void> add(std::string_view name, std::span<const std::string_view> pieces, Method method,
                   int level = flate::kDefault);

  // Appends a member read with Archive::raw, as it was: its method, flags, dates, CRC and extra field
  // (only a data descriptor is left out), whatever the writer's own form would be.
  Result<void> add_raw(std::string_view name, std::shared_ptr<const RawMember> member);

  // The whole archive: the members, the central directory and its end record.
  Result<std::vector<std::uint8_t>> finish() &&;

 private:
  struct Entry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint32_t compressed = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    Method method = Method::stored;
    std::shared_ptr<const RawMember> raw;  // a copied member's own fields
  };
  static void put_fields(std::vector<std::uint8_t>& out, const Entry& e);

  WriteLimits limits_;
  std::vector<std::uint8_t> out_;
  std::vector<Entry> entries_;
};

// ---- Reading --------------------------------------------------------------------------------------

struct Limits {
  std::size_t max_members = 100'000;
  std::uint64_t max_member_bytes = std::uint64_t{2} << 30;  // declared uncompressed size of one member
  // All members read from one archive unpack to at most the larger of these: a fixed floor, and a
  // multiple of the archive's own size.
  std::uint64_t min_total_bytes = std::uint64_t{512} << 20;
  std::uint64_t total_ratio = 100;
};

// Opens the library archives are read with now, where it is not open yet, and says whether it could
// be: it is opened when first needed (some 3 to 5 ms with what it brings, once per process), so a
// program with time to spare before the first archive it reads (the window waiting for input) has
// it opened then, off the thread that will read. Safe on any thread, beside reads.
bool prepare_reading();

class Archive {
 public:
  // Reads the directory of the archive in `bytes`, which must outlive the archive.
  static Result<Archive> open(std::span<const std::uint8_t> bytes, const Limits& limits = {});
  static Result<Archive> open(std::vector<std::uint8_t>&&, const Limits& = {}) = delete;  // would dangle

  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  // Every member's name (directories too), in the order of the directory.
  const std::vector<std::string>& names() const { return names_; }
  // The whole content of the member with exactly this name (of two with the same name, the later in
  // the directory), CRC checked; counts towards the archive's total. `at_most` lowers the limit of one
  // member's size for this read (a member the caller knows to be small, whatever the archive allows).
  Result<std::vector<std::uint8_t>> read(std::string_view name, std::uint64_t at_most = UINT64_MAX);
  Result<std::vector<std::uint8_t>> read(std::size_t index, std::uint64_t at_most = UINT64_MAX);
  // The same as text, for a member that is parsed and dropped (a document's JSON): its bytes are
  // written once, where a vector would clear them first.
  Result<std::string> read_text(std::string_view name, std::uint64_t at_most = UINT64_MAX);

  // A member as it lies, unread: for keeping one that cannot be read, to write it back with
  // Writer::add_raw. Unsupported when this reader could not walk the archive's directory itself.
  Result<RawMember> raw(std::size_t index) const;

  // What members read so far unpacked to, and what they may unpack to in all.
  std::uint64_t total_read() const { return total_; }
  std::uint64_t total_limit() const { return total_limit_; }

 private:
  struct Impl;
  Archive() = default;
  // The index of the member named `name` (the later of two), or names().size(), which read_as
  // refuses as not found, when none is.
  std::size_t index_of(std::string_view name) const;
  template <typename Buffer>
  Result<Buffer> read_as(std::size_t index, std::uint64_t at_most);

  std::unique_ptr<Impl> impl_;
  std::vector<std::string> names_;
  Limits limits_;
  std::uint64_t total_ = 0;
  std::uint64_t total_limit_ = 0;
};

}  // namespace qv::zip
