/*
 * Tests the start-up guard that remembers in gpu.json which graphics back end was being tried, so
 * that a start which never showed a frame changes the next one. The first tests cover the record's
 * text form and the parsing of the override variable. The later ones call Startup::begin on files
 * in a temporary folder, with a fake environment and a captured log, and compare the choice, the
 * file written and the log lines. Successive starts share nothing but that file. The last test
 * alone changes the real process environment.
 */
#include "quorvel/gpu.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "shell_test_support.hpp"

namespace qv::gpu {
namespace gpu_test {

namespace fs = std::filesystem;
using B = Backend;

using shell_test::fake_env;
using shell_test::fake_getenv;
using shell_test::slurp;

// Runs `body` with the guard's records collected, and gives them.
template <typename F>
std::vector<std::string> gpu_test_logged(F&& body) {
  // The capture lives for this call only, so records logged before or after it, such as by an
  // earlier start in the same test, are not in the list.
  shell_test::CapturedLog captured;
  body();
  return captured.lines();
}

// Reading is all or nothing: one wrong type or unknown back end gives an empty record, even when
// the version beside it was good. Unknown keys are passed over, and a repeated entry in the failed
// list is kept once, at its first place.
TEST(GpuRecord, WritesItsFormAndReadsAnythingElseAsEmpty) {
  EXPECT_EQ((Record{"0.8.3", B::Gl, {}}).to_json(),
            "{\n  \"version\": \"0.8.3\",\n  \"trying\": \"gl\",\n  \"failed\": []\n}");
  EXPECT_EQ((Record{"0.8.3", std::nullopt, {B::Gl, B::Vulkan}}).to_json(),
            "{\n  \"version\": \"0.8.3\",\n  \"trying\": null,\n  \"failed\": [\n    \"gl\",\n    "
            "\"vulkan\"\n  ]\n}");

  struct Case {
    const char* name;
    // A std::string and not a C string, because the junk case begins with a zero byte and gives
    // its length, 7, explicitly.
    std::string bytes;
    Record expected;
  };
  const Case cases[] = {
      {"full",
       R"({"version": "0.8.3", "trying": "metal", "failed": ["gl", "dx12", "gl"], "extra": 1})",
       {"0.8.3", B::Metal, {B::Gl, B::Dx12}}},
      {"keys missing", R"({"trying": null})", {}},
      {"empty object", "{}", {}},
      {"not an object", "[1, 2]", {}},
      {"wrong type", R"({"version": 3})", {}},
      {"unknown back end", R"({"version": "0.8.3", "trying": "glide"})", {}},
      {"failed not a list", R"({"version": "0.8.3", "failed": "gl"})", {}},
      {"damaged", R"({"version": "0.8.3", "trying": "gl")", {}},
      {"binary junk", std::string("\x00\xFF\x7F{\x80\"\x01", 7), {}},
      {"a million nested arrays", std::string(1'000'000, '['), {}},
      {"empty file", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Record::read(c.bytes), c.expected) << c.name;
}

// Names are trimmed, matched without regard to case and kept once, in order. " GL , vulkan,gl,"
// therefore gives OpenGL and Vulkan: the second gl is a repeat and the text after the last comma
// is empty.
TEST(GpuRecord, OverrideNamesBackEnds) {
  EXPECT_EQ(override_backends(nullptr), std::vector<B>{});
  EXPECT_EQ(override_backends(""), std::vector<B>{});
  EXPECT_EQ(override_backends("bogus"), std::vector<B>{});
  EXPECT_EQ(override_backends(" GL , vulkan,gl,"), (std::vector<B>{B::Gl, B::Vulkan}));
}

// The process id in the name keeps test programs running at the same time apart, and a folder left
// by an earlier process with the same id is removed first. Two of these in one process would share
// the folder, so only one may live at a time.
struct GpuTestDir {
  fs::path root = fs::temp_directory_path() / ("qv-gpu-" + std::to_string(::getpid()));
  GpuTestDir() {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~GpuTestDir() { fs::remove_all(root); }
};

// A start marks its back end as being tried before any frame is shown, so a mark still there at
// the next start means failure. A failed OpenGL start is retried in software and not listed as
// failed; a failed Vulkan start is listed and OpenGL is tried instead. Records of another version,
// unreadable ones, and ones where OpenGL is already listed as failed lead to a plain first start.
TEST(GpuStartup, ChoosesOpenGlAndRetriesAFailedStartInSoftware) {
  struct Case {
    const char* name;
    const char* file;  // gpu.json before the start; null: none
    Record written;
    std::optional<B> fell_back_from;
    bool software;
    const char* logged;
  };
  const Case cases[] = {
      {"first start",
       nullptr,
       {"0.8.3", B::Gl, {}},
       std::nullopt,
       false,
       "INFO quorvel::gpu: graphics: OpenGL (QUORVEL_GPU_BACKEND overrides)"},
      {"last start showed frames",
       R"({"version": "0.8.3", "trying": null, "failed": []})",
       {"0.8.3", B::Gl, {}},
       std::nullopt,
       false,
       "INFO quorvel::gpu: graphics: OpenGL (QUORVEL_GPU_BACKEND overrides)"},
      {"last OpenGL start showed no frame",
       R"({"version": "0.8.3", "trying": "gl", "failed": []})",
       {"0.8.3", B::Gl, {}},
       std::nullopt,
       true,
       "WARN quorvel::gpu: graphics: the last start with OpenGL never showed a frame; trying OpenGL in "
       "software "
       "(LIBGL_ALWAYS_SOFTWARE=1)"},
      {"a new version forgets failures",
       R"({"version": "0.8.2", "trying": "gl", "failed": ["gl"]})",
       {"0.8.3", B::Gl, {}},
       std::nullopt,
       false,
       "INFO quorvel::gpu: graphics: OpenGL (QUORVEL_GPU_BACKEND overrides)"},
      {"every candidate failed: start over",
       R"({"version": "0.8.3", "trying": null, "failed": ["gl"]})",
       {"0.8.3", B::Gl, {}},
       std::nullopt,
       false,
       "INFO quorvel::gpu: graphics: OpenGL (QUORVEL_GPU_BACKEND overrides)"},
      {"another back end failed",
       R"({"version": "0.8.3", "trying": "vulkan", "failed": ["metal"]})",
       {"0.8.3", B::Gl, {B::Vulkan}},
       B::Vulkan,
       false,
       "WARN quorvel::gpu: graphics: the last start with Vulkan never showed a frame; trying OpenGL (failed "
       "so far: "
       "[Vulkan])"},
      {"damaged file",
       "{\"version\": ",
       {"0.8.3", B::Gl, {}},
       std::nullopt,
       false,
       "INFO quorvel::gpu: graphics: OpenGL (QUORVEL_GPU_BACKEND overrides)"},
  };
  GpuTestDir dir;
  // The fake environment is shared by the tests, and a leftover QUORVEL_GPU_BACKEND would turn the
  // guard off, so that begin gave nothing.
  fake_env.clear();
  for (const Case& c : cases) {
    // Each case has a folder of its own, so no record leaks into the next. For the case without a
    // file the folder is not made here: begin has to create it, or the comparison of the written
    // file would fail.
    const fs::path path = dir.root / c.name / "gpu.json";
    if (c.file) {
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary) << c.file;
    }
    std::optional<Startup> s;
    const auto logged = gpu_test_logged([&] { s = Startup::begin(path, "0.8.3", &fake_getenv); });
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->chosen, B::Gl) << c.name;
    EXPECT_EQ(s->record, c.written) << c.name;
    EXPECT_EQ(s->fell_back_from, c.fell_back_from) << c.name;
    EXPECT_EQ(s->software, c.software) << c.name;
    EXPECT_EQ(logged, std::vector<std::string>{c.logged}) << c.name;
    EXPECT_EQ(slurp(path), c.written.to_json()) << c.name;
  }
  // jq, as any other program, reads what the guard wrote.
  const std::string command = "jq -e '.trying == \"gl\" and .failed == []' '" +
                              (dir.root / "first start" / "gpu.json").string() + "' >/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// Three starts in a row on one file: the first leaves its mark, the second finds it and goes to
// software, and the third finds it cleared and returns to hardware. This shows that the software
// choice lasts for one start and is not stored in the record.
TEST(GpuStartup, ACrashedStartIsFollowedByASoftwareOneAndThenHardwareAgain) {
  GpuTestDir dir;
  fake_env.clear();
  const fs::path path = dir.root / "config" / "gpu.json";
  std::optional<Startup> s;
  gpu_test_logged([&] { s = Startup::begin(path, "0.8.3", &fake_getenv); });
  ASSERT_TRUE(s && !s->software);
  // The process dies before its third frame: nothing clears the mark.
  gpu_test_logged([&] { s = Startup::begin(path, "0.8.3", &fake_getenv); });
  ASSERT_TRUE(s && s->software);
  // This start shows frames.
  s->record.trying.reset();
  // Resetting the mark changes the record in memory only; without the save the next start would
  // still read "gl" and choose software again.
  s->save();
  EXPECT_EQ(slurp(path), "{\n  \"version\": \"0.8.3\",\n  \"trying\": null,\n  \"failed\": []\n}");
  gpu_test_logged([&] { s = Startup::begin(path, "0.8.3", &fake_getenv); });
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->software);
}

// The file holds an unfinished OpenGL start, which would normally lead to software. With a valid
// override, begin returns no Startup and leaves the file's bytes as they were, spacing included.
TEST(GpuStartup, TheOverrideTurnsTheGuardOff) {
  GpuTestDir dir;
  const fs::path path = dir.root / "gpu.json";
  std::ofstream(path, std::ios::binary) << "{\"version\": \"0.8.3\", \"trying\": \"gl\"}";
  fake_env = {{"QUORVEL_GPU_BACKEND", "gl"}};
  std::optional<Startup> s;
  const auto logged = gpu_test_logged([&] { s = Startup::begin(path, "0.8.3", &fake_getenv); });
  EXPECT_FALSE(s);
  EXPECT_EQ(logged, std::vector<std::string>{
                        "INFO quorvel::gpu: graphics: QUORVEL_GPU_BACKEND is set, so the graphics "
                        "layer picks the back end and the start-up fallback is off"});
  EXPECT_EQ(slurp(path), "{\"version\": \"0.8.3\", \"trying\": \"gl\"}") << "neither read nor written";
  // A value naming no back end leaves the guard on.
  fake_env = {{"QUORVEL_GPU_BACKEND", "fastest"}};
  // Without a path there is no file to read or write, yet begin still gives a Startup.
  gpu_test_logged([&] { s = Startup::begin(std::nullopt, "0.8.3", &fake_getenv); });
  EXPECT_TRUE(s);
  fake_env.clear();
}

TEST(GpuStartup, AFailedWriteIsLoggedAndTheRunGoesOn) {
  GpuTestDir dir;
  fake_env.clear();
  // A regular file stands where the folder of gpu.json would have to be, so creating the folder
  // fails whatever rights the test runs with.
  std::ofstream(dir.root / "file") << "x";
  const fs::path path = dir.root / "file" / "gpu.json";
  std::optional<Startup> s;
  const auto logged = gpu_test_logged([&] { s = Startup::begin(path, "0.8.3", &fake_getenv); });
  ASSERT_TRUE(s);
  // The failed write is logged first, naming both the record's path and the part that is not a
  // folder. The text of the second line is not compared.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0], "WARN quorvel::gpu: graphics: " + path.string() + ": " + (dir.root / "file").string() +
                           ": Not a directory");
}

TEST(GpuStartup, ASoftwareStartSetsTheVariableBeforeTheWindow) {
  const char* before = std::getenv(kSoftwareVariable);
  // The value is copied because the pointer getenv gave may no longer be valid once the variable
  // is changed; after that, before is used only to tell unset from set.
  const std::string saved = before ? before : "";
  ::unsetenv(kSoftwareVariable);
  Startup s;
  // software is false in a new Startup, so this call must leave the variable unset.
  s.apply_environment();
  EXPECT_EQ(std::getenv(kSoftwareVariable), nullptr);
  s.software = true;
  s.apply_environment();
  ASSERT_NE(std::getenv(kSoftwareVariable), nullptr);
  EXPECT_STREQ(std::getenv(kSoftwareVariable), "1");
  // An unset variable is removed again and not set to an empty text, so later tests in this
  // process find the environment as it was.
  if (before) {
    ::setenv(kSoftwareVariable, saved.c_str(), 1);
  } else {
    ::unsetenv(kSoftwareVariable);
  }
}

}  // namespace gpu_test
}  // namespace qv::gpu
