#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "common/Environment.h"
#include "common/Fnv1a.h"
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

// The cache key of the stage program the pass kernel is built with.
std::uint64_t pass_hash() {
  const ProgramSource* stage = stage_program_for("kernel_tessaran_pass");
  return stage ? stage->hash : 0;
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
  // Binaries are written in the background once the device is idle; the checks read them.
  opencl::wait_for_binary_cache_writes();
}

// The program was compiled, or made from the binary a context still in the cache holds: either
// way not from the file.
bool made_without_the_file(const std::string& log) {
  return log.find("built from source") != std::string::npos ||
         log.find("made from the binary of another context") != std::string::npos;
}

class ProgramCache : public ::testing::Test {
 protected:
  void SetUp() override {
    test::gpu_queue();
    saved_ = opencl::program_cache_folder();
    folder_ = temp_directory() + "/program_cache_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(folder_);
    opencl::set_program_cache_folder(folder_);
    path_ = opencl::binary_cache_path(folder_, pass_hash(), device_name(test::gpu_queue()));
    // These tests are about our files, also on a driver that keeps its own cache (PoCL here).
    opencl::write_binaries_despite_driver_cache(true);
  }
  void TearDown() override {
    opencl::write_binaries_despite_driver_cache(false);
    opencl::set_program_cache_folder(saved_);
  }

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
    opencl::BinaryCacheKey key{pass_hash(), device_name(test::gpu_queue()), driver, opencl::kBuildOptions};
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

// PoCL keeps built programs in a cache of its own: ours would repeat it at a high price, so
// unless its cache is turned off, nothing is written for it and a new context compiles the
// program (found in PoCL's cache) instead of asking the suite's context for its binary.
TEST(ProgramCacheDriverCache, PoclProgramsAreLeftToItsOwnCache) {
  cl_device_id device = nullptr;
  clGetCommandQueueInfo(test::gpu_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  cl_platform_id platform = nullptr;
  clGetDeviceInfo(device, CL_DEVICE_PLATFORM, sizeof platform, &platform, nullptr);
  char platform_name[256] = {};
  clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof(platform_name) - 1, platform_name, nullptr);
  if (std::string_view(platform_name) != "Portable Computing Language") GTEST_SKIP() << platform_name;

  const char* saved_env = std::getenv("POCL_KERNEL_CACHE");
  const std::string saved_value = saved_env ? saved_env : "";
  struct Case {
    const char* pocl_kernel_cache;  // nullptr: unset
    bool left_to_driver;
  };
  for (const Case& c : {Case{nullptr, true}, Case{"1", true}, Case{"0", false}}) {
    SCOPED_TRACE(c.pocl_kernel_cache ? c.pocl_kernel_cache : "unset");
    if (c.pocl_kernel_cache) {
      ::setenv("POCL_KERNEL_CACHE", c.pocl_kernel_cache, 1);
    } else {
      ::unsetenv("POCL_KERNEL_CACHE");
    }
    EXPECT_EQ(opencl::driver_keeps_compile_cache(device), c.left_to_driver);
  }
  if (saved_env) {
    ::setenv("POCL_KERNEL_CACHE", saved_value.c_str(), 1);
  } else {
    ::unsetenv("POCL_KERNEL_CACHE");
  }
  ASSERT_TRUE(opencl::driver_keeps_compile_cache(device)) << "the suite runs with PoCL's cache on";

  const std::string saved = opencl::program_cache_folder();
  const std::string folder = temp_directory() + "/program_cache_pocl_own";
  fs::remove_all(folder);
  opencl::set_program_cache_folder(folder);
  test::LogWatch log;
  copy_on_fresh_context();  // the suite's own context holds the pass program already
  EXPECT_NE(log.added().find("built from source"), std::string::npos) << log.added();
  EXPECT_EQ(log.added().find("made from the binary of another context"), std::string::npos) << log.added();
  std::size_t programs = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    programs += entry.is_regular_file() && !entry.path().filename().string().starts_with("options_");
  }
  EXPECT_EQ(programs, 0u);
  opencl::set_program_cache_folder(saved);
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
    EXPECT_TRUE(made_without_the_file(log.added())) << log.added();
    EXPECT_TRUE(valid_file());
    EXPECT_EQ(file_count(), 1u);  // no temporary files left behind
  }

  // A well-formed file of another driver version is stale: replaced the same way.
  {
    opencl::BinaryCacheKey old{pass_hash(), device_name(test::gpu_queue()), "0.0-old", opencl::kBuildOptions};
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
    EXPECT_TRUE(made_without_the_file(log.added())) << log.added();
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

// The options of the device are remembered in the folder, per device and driver; another driver's
// record and a damaged one are not used (and removed).
TEST_F(ProgramCache, BuildOptionsAreRememberedPerDeviceAndDriver) {
  const std::string cl3 = "-cl-std=CL3.0 -cl-kernel-arg-info -cl-unsafe-math-optimizations -cl-single-precision-constant";
  opencl::BinaryCacheKey key{0, "Some Device", "1.2.3", opencl::kBuildOptions};
  const std::string path = opencl::device_options_path(folder_, key.device_name);
  EXPECT_FALSE(opencl::read_device_options(folder_, key));
  ASSERT_TRUE(opencl::write_device_options(folder_, key, cl3));
  EXPECT_EQ(opencl::read_device_options(folder_, key).value_or(""), cl3);
  // Another device has its own record.
  opencl::BinaryCacheKey other = key;
  other.device_name = "Other Device";
  EXPECT_FALSE(opencl::read_device_options(folder_, other));
  EXPECT_TRUE(fs::exists(path));

  opencl::BinaryCacheKey new_driver = key;
  new_driver.driver_version = "1.2.4";
  {
    test::LogWatch log;
    EXPECT_FALSE(opencl::read_device_options(folder_, new_driver));
    EXPECT_NE(log.added().find("stale binary"), std::string::npos) << log.added();
    EXPECT_FALSE(fs::exists(path));
  }
  ASSERT_TRUE(opencl::write_device_options(folder_, key, cl3));
  fs::resize_file(path, fs::file_size(path) - 3);
  EXPECT_FALSE(opencl::read_device_options(folder_, key));
  EXPECT_FALSE(fs::exists(path));
}

// A device that lists the OpenCL C versions it compiles and not 2.0 (PoCL) is built for 3.0 at
// once: the 2.0 attempt that fails is never made.
TEST_F(ProgramCache, DevicesWithoutOpenClC2AreNotAskedForIt) {
  cl_device_id device = nullptr;
  clGetCommandQueueInfo(test::gpu_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  std::size_t size = 0;
  ASSERT_EQ(clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, 0, nullptr, &size), CL_SUCCESS);
  std::vector<cl_name_version> versions(size / sizeof(cl_name_version));
  clGetDeviceInfo(device, CL_DEVICE_OPENCL_C_ALL_VERSIONS, size, versions.data(), nullptr);
  bool has_2 = false, has_3 = false;
  for (const auto& v : versions) {
    has_2 |= CL_VERSION_MAJOR(v.version) == 2 && CL_VERSION_MINOR(v.version) == 0;
    has_3 |= CL_VERSION_MAJOR(v.version) == 3;
  }
  if (has_2 || !has_3) GTEST_SKIP() << "the device lists OpenCL C 2.0, or not 3.0";
  EXPECT_TRUE(opencl::build_options_for(device).starts_with("-cl-std=CL3.0 "));
  test::LogWatch log;
  copy_on_fresh_context();
  EXPECT_EQ(log.added().find("-cl-std=CL2.0 failed"), std::string::npos) << log.added();
}

// Without a folder, a second context of the device makes the program from the binary of the
// first instead of compiling it again.
TEST_F(ProgramCache, AnotherContextOfTheDeviceTakesTheBuiltBinary) {
  opencl::set_program_cache_folder("");
  copy_on_fresh_context();
  test::OwnQueue keep;  // a context that holds the built program while the next one is made
  {
    const std::uint64_t w = 3, h = 2;
    auto pixels = test::random_pixels(w * h * 4, 5);
    TextureDesc desc;
    desc.width = w;
    desc.height = h;
    auto source = TextureHolder::Make(keep.queue, desc, pixels.data());
    auto destination = TextureHolder::Make(keep.queue, desc, nullptr);
    PassKernel(keep.queue, source, destination, true).process();
  }
  test::LogWatch log;
  copy_on_fresh_context();
  EXPECT_NE(log.added().find("made from the binary of another context"), std::string::npos) << log.added();
  EXPECT_EQ(log.added().find("built from source"), std::string::npos) << log.added();
}

// A host that makes a context per render: the programs of the contexts used last are kept and
// older contexts released; a function made on a context the cache let go of still runs, and a
// context still in use works on.
TEST_F(ProgramCache, KeepsTheContextsUsedLastAndFunctionsOutliveThem) {
  const std::uint64_t w = 7, h = 4;
  auto pixels = test::random_pixels(w * h * 4, 9);
  TextureDesc desc;
  desc.width = w;
  desc.height = h;
  auto run = [&](PassKernel& pass, const std::shared_ptr<TextureHolder>& destination) {
    pass.process();
    std::vector<float> out(w * h * 4);
    EXPECT_FALSE(destination->get_contents(out.data(), out.size() * 4));
    EXPECT_EQ(out, pixels);
  };

  auto first = std::make_unique<test::OwnQueue>();
  auto first_source = TextureHolder::Make(first->queue, desc, pixels.data());
  auto first_destination = TextureHolder::Make(first->queue, desc, nullptr);
  auto first_pass = std::make_unique<PassKernel>(first->queue, first_source, first_destination, true);
  run(*first_pass, first_destination);
  cl_uint cached_references = 0;
  clGetContextInfo(first->context, CL_CONTEXT_REFERENCE_COUNT, sizeof cached_references, &cached_references, nullptr);

  for (std::size_t i = 0; i < opencl::kMaxProgramContexts + 2; ++i) {
    copy_on_fresh_context();  // the host's context and queue are released after the render
    EXPECT_LE(opencl::program_cache_context_count(), opencl::kMaxProgramContexts);
  }
  EXPECT_EQ(opencl::program_cache_context_count(), opencl::kMaxProgramContexts);

  // The first context is out of the cache: its function keeps its kernel and still runs.
  run(*first_pass, first_destination);
  first_pass.reset();
  first_source.reset();
  first_destination.reset();
  cl_uint released_references = 0;
  clGetContextInfo(first->context, CL_CONTEXT_REFERENCE_COUNT, sizeof released_references, &released_references,
                   nullptr);
  EXPECT_LT(released_references, cached_references);
  first.reset();

  // The suite's own context works on throughout.
  auto source = TextureHolder::Make(test::gpu_queue(), desc, pixels.data());
  auto destination = TextureHolder::Make(test::gpu_queue(), desc, nullptr);
  PassKernel pass(test::gpu_queue(), source, destination, true);
  run(pass, destination);
  EXPECT_LE(opencl::program_cache_context_count(), opencl::kMaxProgramContexts);
}

// Each kernel file is a program of its own, or part of its group's (gpu/kernels/program_groups.txt):
// a program compiles alone (so it includes all it uses), the device finds exactly the kernels the
// build listed for it, and together the stages hold every kernel of the whole text.
TEST(StagePrograms, EachCompilesAloneWithTheKernelsListedForIt) {
  cl_command_queue queue = test::gpu_queue();
  cl_device_id device = nullptr;
  cl_context context = nullptr;
  clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr);
  const std::string options = opencl::build_options_for(device);

  auto kernel_names = [&](const std::string& text, const std::string& name) {
    const char* source = text.c_str();
    const std::size_t length = text.size();
    cl_int status = CL_SUCCESS;
    cl_program program = clCreateProgramWithSource(context, 1, &source, &length, &status);
    EXPECT_EQ(status, CL_SUCCESS) << name;
    status = clBuildProgram(program, 1, &device, options.c_str(), nullptr, nullptr);
    std::vector<std::string> names;
    if (status != CL_SUCCESS) {
      std::size_t size = 0;
      clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, 0, nullptr, &size);
      std::string log(size, '\0');
      clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, size, log.data(), nullptr);
      ADD_FAILURE() << name << " does not compile alone:\n" << log;
    } else {
      std::size_t size = 0;
      clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &size);
      std::string list(size, '\0');
      clGetProgramInfo(program, CL_PROGRAM_KERNEL_NAMES, size, list.data(), nullptr);
      std::stringstream in(list.c_str());
      for (std::string item; std::getline(in, item, ';');) {
        if (!item.empty()) names.push_back(item);
      }
    }
    clReleaseProgram(program);
    std::sort(names.begin(), names.end());
    return names;
  };

  const auto& stages = stage_programs();
  ASSERT_FALSE(stages.empty());
  std::set<std::string> all;
  for (const ProgramSource& stage : stages) {
    SCOPED_TRACE(stage.name);
    EXPECT_EQ(stage.hash, fnv1a_64(stage.text));
    // A file's program starts with the file; a group's (named by its group) with its first file.
    if (stage.name.ends_with(".cl")) {
      EXPECT_TRUE(stage.text.starts_with("#line 1 \"" + stage.name + "\""));
    } else {
      EXPECT_TRUE(stage.text.starts_with("#line 1 \""));
    }
    std::vector<std::string> listed = stage.kernels;
    std::sort(listed.begin(), listed.end());
    ASSERT_FALSE(listed.empty());
    // A file included by another stage brings its kernels along: the listed ones are the file's own.
    const std::vector<std::string> found = kernel_names(stage.text, stage.name);
    for (const std::string& name : listed) {
      EXPECT_TRUE(std::binary_search(found.begin(), found.end(), name)) << name;
      EXPECT_EQ(stage_program_for(name), &stage) << name;
      EXPECT_TRUE(all.insert(name).second) << name << " listed twice";
    }
  }
  std::string whole;
  get_kernel_source(whole);
  const std::vector<std::string> every = kernel_names(whole, "whole text");
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.end()), every);
  EXPECT_EQ(stage_program_for("kernel_that_does_not_exist"), nullptr);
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
