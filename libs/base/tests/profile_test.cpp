/*
 * Checks which folders are derived from the environment and how private folders are created. The
 * table tests swap in a map for the environment and pass a lookup function over it, so they never
 * touch the real variables. One test changes the real environment to check the calls without an
 * argument, and the last creates folders under the temporary directory and reads their mode bits
 * back.
 */
#include "base/profile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace qv::profile {
namespace {

namespace fs = std::filesystem;

// The environment the profile functions see in these tests.
std::map<std::string, std::string> g_profile_test_env;

// Null means unset and "" means set but empty, a difference the rows rely on. The pointer leads
// into the map's own string, so the map may change only between calls.
const char* profile_test_getenv(const char* name) {
  const auto it = g_profile_test_env.find(name);
  return it == g_profile_test_env.end() ? nullptr : it->second.c_str();
}

TEST(Profile, ConfigurationAndRecoveryFoldersFollowTheEnvironment) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* config;    // null: none
    const char* recovery;  // null: none
    const char* fallback;  // default_config_dir; null: none
  };
  // The override wins when it is set at all: empty, it means no folder, and a relative value is
  // taken as it is. Otherwise an absolute XDG_CONFIG_HOME counts, then .config under an absolute
  // HOME. The fallback column ignores the override, so in the second row it still names a folder
  // while the other two are null.
  const Case cases[] = {
      {"override",
       {{"QUORVEL_CONFIG_DIR", "/tmp/qv"}, {"HOME", "/home/u"}},
       "/tmp/qv",
       "/tmp/qv/Recovery",
       "/home/u/.config/Vantrel Design"},
      {"override empty means none",
       {{"QUORVEL_CONFIG_DIR", ""}, {"HOME", "/home/u"}},
       nullptr,
       nullptr,
       "/home/u/.config/Vantrel Design"},
      {"override relative stays relative", {{"QUORVEL_CONFIG_DIR", "cfg"}}, "cfg", "cfg/Recovery", nullptr},
      {"home",
       {{"HOME", "/home/u"}},
       "/home/u/.config/Vantrel Design",
       "/home/u/.config/Vantrel Design/Recovery",
       "/home/u/.config/Vantrel Design"},
      {"xdg",
       {{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}},
       "/x/conf/Vantrel Design",
       "/x/conf/Vantrel Design/Recovery",
       "/x/conf/Vantrel Design"},
      {"xdg without home",
       {{"XDG_CONFIG_HOME", "/x/conf"}},
       "/x/conf/Vantrel Design",
       "/x/conf/Vantrel Design/Recovery",
       "/x/conf/Vantrel Design"},
      {"xdg relative is ignored",
       {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}},
       "/home/u/.config/Vantrel Design",
       "/home/u/.config/Vantrel Design/Recovery",
       "/home/u/.config/Vantrel Design"},
      {"xdg empty is ignored",
       {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}},
       "/home/u/.config/Vantrel Design",
       "/home/u/.config/Vantrel Design/Recovery",
       "/home/u/.config/Vantrel Design"},
      {"home unset", {}, nullptr, nullptr, nullptr},
      {"home empty", {{"HOME", ""}}, nullptr, nullptr, nullptr},
      {"home relative", {{"HOME", "u"}}, nullptr, nullptr, nullptr},
  };
  // Turns a missing folder into visible text, so that a failed comparison prints both sides.
  auto text = [](const std::optional<fs::path>& p) { return p ? p->string() : std::string("(none)"); };
  for (const Case& c : cases) {
    // The whole map is replaced, so no variable of an earlier row remains.
    g_profile_test_env = c.env;
    EXPECT_EQ(text(config_dir(&profile_test_getenv)), c.config ? c.config : "(none)") << c.name;
    EXPECT_EQ(text(recovery_root(&profile_test_getenv)), c.recovery ? c.recovery : "(none)") << c.name;
    EXPECT_EQ(text(default_config_dir(&profile_test_getenv)), c.fallback ? c.fallback : "(none)") << c.name;
  }
  g_profile_test_env.clear();
}

TEST(Profile, CacheFolderFollowsTheBaseDirectoryRulesNotTheConfigurationOverride) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* cache;  // null: none
  };
  // The "config override" row sets the value that turns the configuration folder off; the cache
  // folder must still follow HOME.
  const Case cases[] = {
      {"home", {{"HOME", "/home/u"}}, "/home/u/.cache/Vantrel Design"},
      {"xdg", {{"XDG_CACHE_HOME", "/x/cache"}, {"HOME", "/home/u"}}, "/x/cache/Vantrel Design"},
      {"xdg relative is ignored", {{"XDG_CACHE_HOME", "cache"}, {"HOME", "/home/u"}}, "/home/u/.cache/Vantrel Design"},
      {"xdg empty is ignored", {{"XDG_CACHE_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.cache/Vantrel Design"},
      {"config override", {{"QUORVEL_CONFIG_DIR", ""}, {"HOME", "/home/u"}}, "/home/u/.cache/Vantrel Design"},
      {"home relative", {{"HOME", "u"}}, nullptr},
      {"nothing", {}, nullptr},
  };
  for (const Case& c : cases) {
    g_profile_test_env = c.env;
    const auto dir = cache_dir(&profile_test_getenv);
    EXPECT_EQ(dir ? dir->string() : std::string("(none)"), c.cache ? c.cache : "(none)") << c.name;
  }
  g_profile_test_env.clear();
}

TEST(Profile, ReadsTheProcessEnvironmentOnEveryCall) {
  const char* before = std::getenv(kConfigDirVariable);
  // Copied, because setenv may invalidate the pointer that getenv returned. Afterwards that
  // pointer is only tested for null.
  const std::string saved = before ? before : "";
  ::setenv(kConfigDirVariable, "/tmp/qv-a", 1);
  EXPECT_EQ(config_dir(), fs::path("/tmp/qv-a"));
  ::setenv(kConfigDirVariable, "", 1);
  // A result remembered from the first call would still be /tmp/qv-a here.
  EXPECT_EQ(config_dir(), std::nullopt);
  // A variable that was unset must be removed again, since setting it to "" would mean no
  // configuration folder.
  if (before) {
    ::setenv(kConfigDirVariable, saved.c_str(), 1);
  } else {
    ::unsetenv(kConfigDirVariable);
  }
}

// The mask drops the file type and keeps the permission, set-id and sticky bits. On failure the
// result is 0xFFFF, which no masked mode can equal, as those end at 07777.
unsigned profile_test_mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

TEST(Profile, PrivateFoldersAreTheUsersAloneWhateverTheUmask) {
  // The process id keeps test programs running at the same time out of each other's folders.
  const fs::path root = fs::temp_directory_path() / ("qv-profile-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "kept");
  // Set explicitly, so that the starting bits do not depend on the umask the tests run under.
  fs::permissions(root / "kept", fs::perms(0755));
  // A folder created with mode 0777 would end as 0755, 0777 and 0700 under these masks. Expecting
  // 0700 each time shows that the mode does not come from the umask.
  for (const mode_t mask : {mode_t(022), mode_t(0), mode_t(077)}) {
    // The umask belongs to the whole process. It is put back right after the call, before the
    // ASSERT that could leave the test.
    const mode_t old = ::umask(mask);
    // The mask is written in decimal, giving m18, m0 and m63, so each round starts with three
    // levels that do not exist yet.
    const fs::path deep = root / ("m" + std::to_string(mask)) / "a" / "b";
    const auto made = make_private_dirs(deep);
    ::umask(old);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(profile_test_mode(deep), 0700u) << mask;
    // The parents created on the way must be just as private as the last folder.
    EXPECT_EQ(profile_test_mode(deep.parent_path()), 0700u) << mask;
    EXPECT_EQ(profile_test_mode(deep.parent_path().parent_path()), 0700u) << mask;
    EXPECT_TRUE(make_private_dirs(deep)) << "a folder that exists is fine";
  }
  // Folders that exist keep their bits; a file in the way is an error naming the path.
  ASSERT_TRUE(make_private_dirs(root / "kept" / "x/"));
  EXPECT_EQ(profile_test_mode(root / "kept"), 0755u);
  {
    std::FILE* f = std::fopen((root / "file").c_str(), "w");
    std::fclose(f);
  }
  const auto blocked = make_private_dirs(root / "file" / "sub");
  ASSERT_FALSE(blocked);
  // The error names the whole path that was asked for, not the file that stands in its way.
  EXPECT_EQ(blocked.error(), (root / "file" / "sub").string() + ": Not a directory");
  // An existing path is accepted only if it is a folder; a plain file or an empty path is an
  // error.
  EXPECT_FALSE(make_private_dirs(root / "file"));
  EXPECT_FALSE(make_private_dirs(""));
  fs::remove_all(root);
}

}  // namespace
}  // namespace qv::profile
