#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Environment.h"
#include "common/Log.h"
#include "gpu/KernelSource.h"
#include "gpu/PassKernel.h"
#include "gpu/opencl/BinaryCache.h"
#include "gpu/opencl/Program.h"
#include "gpu/support/GpuTest.h"

extern char** environ;

namespace tessaran {
namespace {

namespace fs = std::filesystem;

std::string device_name(cl_command_queue queue) {
  cl_device_id device = nullptr;
  clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  char name[1024] = {};
  clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr);
  return name;
}

// Runs the pass kernel on a fresh context (so the program is made again) and checks the copy.
void copy_on_fresh_context() {
  test::OwnQueue own;
  const std::uint64_t w = 9, h = 5;
  auto pixels = test::random_pixels(w * h * 4, 3);
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  auto source = TextureHolder::Make(own.queue, desc, pixels.data());
  auto destination = TextureHolder::Make(own.queue, desc, nullptr);
  PassKernel pass(own.queue, source, destination, true);
  pass.process();
  std::vector<float> out(w * h * 4);
  ASSERT_FALSE(destination->get_contents(out.data(), out.size() * 4));
  EXPECT_EQ(out, pixels);
}

class ProgramCache : public ::testing::Test {
 protected:
  void SetUp() override {
    test::gpu_queue();
    saved_ = opencl::program_cache_folder();
    folder_ = temp_directory() + "/program_cache_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    opencl::set_program_cache_folder(folder_);
    std::string text;
    path_ = opencl::binary_cache_path(folder_, get_kernel_source(text), device_name(test::gpu_queue()));
  }
  void TearDown() override { opencl::set_program_cache_folder(saved_); }

  std::size_t file_count() const {
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) n += entry.is_regular_file();
    return n;
  }
  bool valid_file() const {
    cl_device_id device = nullptr;
    clGetCommandQueueInfo(test::gpu_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
    char driver[1024] = {};
    clGetDeviceInfo(device, CL_DRIVER_VERSION, sizeof(driver) - 1, driver, nullptr);
    std::string text;
    opencl::BinaryCacheKey key{get_kernel_source(text), device_name(test::gpu_queue()), driver,
                               opencl::kBuildOptions};
    return opencl::read_binary_cache(path_, key).has_value();
  }

  std::string saved_, folder_, path_;
};

TEST_F(ProgramCache, EmptyFolderGetsOneFileAndASecondProcessLoadsIt) {
  struct stat st {};
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(file_count(), 0u);
  copy_on_fresh_context();
  EXPECT_EQ(file_count(), 1u);
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_TRUE(valid_file());

  // A new process with the same folder takes the program from the file without compiling.
  const std::string child_log = folder_ + "-child.log";
  fs::remove(child_log);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (!entry.starts_with("TESSARAN_LOGFILE=") && !entry.starts_with("TESSARAN_CHILD_CACHE=")) {
      env_strings.push_back(entry);
    }
  }
  env_strings.push_back("TESSARAN_LOGFILE=" + child_log);
  env_strings.push_back("TESSARAN_CHILD_CACHE=" + folder_);
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=ProgramCacheChild.*";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ifstream file(child_log);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("OpenCL program loaded from binary cache: " + path_), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("built from source"), std::string::npos) << text.str();
}

// Run only as the child of the test above.
TEST(ProgramCacheChild, DISABLED_LoadsTheProgramFromTheFile) {
  const std::string folder = get_env("TESSARAN_CHILD_CACHE");
  if (folder.empty()) GTEST_SKIP();
  test::gpu_queue();  // before the folder: the suite's set-up sets its own
  opencl::set_program_cache_folder(folder);
  copy_on_fresh_context();
}

TEST_F(ProgramCache, BadFilesAreReplacedAndNeverReachTheDriver) {
  copy_on_fresh_context();
  ASSERT_TRUE(valid_file());
  std::vector<char> good;
  {
    std::ifstream in(path_, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_GT(good.size(), 200u);

  struct Case {
    const char* name;
    std::vector<char> bytes;
    const char* logged;
  };
  std::vector<char> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<char> garbage(4096);
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 131 + 7);
  std::vector<char> flipped = good;
  flipped[flipped.size() - 10] ^= 0x5A;
  std::vector<char> header_only(good.begin(), good.begin() + 40);
  const std::vector<Case> cases = {
      {"truncated", truncated, "payload length does not match"},
      {"empty", {}, "empty file"},
      {"garbage", garbage, "damaged header"},
      {"header only", header_only, "damaged header"},
      {"payload changed", flipped, "payload hash does not match"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }
    test::LogWatch log;
    copy_on_fresh_context();
    EXPECT_NE(log.added().find(c.logged), std::string::npos) << log.added();
    EXPECT_NE(log.added().find("built from source"), std::string::npos);
    EXPECT_TRUE(valid_file());
    EXPECT_EQ(file_count(), 1u);  // no temporary files left behind
  }

  // A well-formed file of another driver version is stale: replaced the same way.
  {
    std::string text;
    opencl::BinaryCacheKey old{get_kernel_source(text), device_name(test::gpu_queue()), "0.0-old",
                               opencl::kBuildOptions};
    ASSERT_TRUE(opencl::write_binary_cache(path_, old, opencl::kBuildOptions, {1, 2, 3, 4}));
    test::LogWatch log;
    copy_on_fresh_context();
    EXPECT_NE(log.added().find("stale binary"), std::string::npos) << log.added();
    EXPECT_TRUE(valid_file());
  }
}

TEST_F(ProgramCache, ForeignFilesAreIgnoredAndAMissingFolderMeansNoDiskCache) {
  if (::geteuid() == 0) {
    copy_on_fresh_context();
    ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
    test::LogWatch log;
    copy_on_fresh_context();
    EXPECT_NE(log.added().find("not a file of this user; ignored"), std::string::npos) << log.added();
    EXPECT_NE(log.added().find("built from source"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());  // replaced by a file of our own
  }

  // A symlink in place of the folder is refused.
  const std::string link = folder_ + "-link";
  fs::remove(link);
  fs::create_directory_symlink(folder_, link);
  EXPECT_FALSE(opencl::prepare_cache_folder(link));

  opencl::set_program_cache_folder("");
  EXPECT_EQ(opencl::program_cache_folder(), "");
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  copy_on_fresh_context();
  EXPECT_EQ(file_count(), 0u);
}

TEST(ProgramSource, LibraryPathsAreLookedUpAsDataSymbols) {
  EXPECT_EQ(opencl::source_symbol_name("luts/my.cl"), "luts_my_cl");
  try {
    opencl::load_source_by_symbol("no/such.cl");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "could not find embedded opencl code for 'no/such.cl' error: kernel source is not found");
  }
}

}  // namespace
}  // namespace tessaran
