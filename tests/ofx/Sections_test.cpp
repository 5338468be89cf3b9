// Which sections a feature mask creates, and the factory's load in this process: the GPU
// program cache lives in the storage container or nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include "common/Environment.h"
#include "gpu/opencl/BinaryCache.h"
#include "ofx/Factory.h"
#include "ofx/Sections.h"
#include "framework/catalogue/User.h"

namespace {

using tessaran::ofx::Section;
using tessaran::ofx::section_present;

// Each section in the creation order is checked against the given mask, so a section that appears
// wrongly fails as surely as one that is missing.
TEST(Sections, FeatureBitsCreateTheirSections) {
  // The edition's mask has exactly the Input, Grain and Output sections.
  for (Section s : tessaran::ofx::kCreationOrder) {
    bool expected = s == Section::Input || s == Section::Grain || s == Section::Output;
    EXPECT_EQ(section_present(s, 65797), expected) << static_cast<int>(s);
  }
  struct Case {
    std::uint32_t mask;
    Section section;
  };
  // A section may be reached from more than one bit, and one bit may create more than one section:
  // 0x4000 is expected to create both FilmPrint and FilmBreath.
  for (const Case& c : {Case{0x80, Section::FilmPrint}, Case{0x20, Section::FilmPrint}, Case{0x4000, Section::FilmPrint},
                        Case{0x4000, Section::FilmBreath}, Case{0x80000000u, Section::ColorChecker},
                        Case{0x40000000, Section::Blur}, Case{0x20000, Section::Export}, Case{0x200, Section::Halation}}) {
    EXPECT_TRUE(section_present(c.section, c.mask)) << c.mask;
  }
  // Sub-section bits create no context of their own.
  for (std::uint32_t bit : {0x2u, 0x4u, 0x40u, 0x400u, 0x80000u})
    for (Section s : tessaran::ofx::kCreationOrder) EXPECT_FALSE(section_present(s, bit)) << bit;
}

// Each of the three orders must hold every section exactly once; insert's second member is false
// on a repeat, and the set size must then equal kSectionCount.
TEST(Sections, TheThreeOrdersListEverySectionOnce) {
  for (const auto* order : {&tessaran::ofx::kCreationOrder, &tessaran::ofx::kDescribeOrder, &tessaran::ofx::kUpdateOrder}) {
    std::set<int> seen;
    for (Section s : *order) EXPECT_TRUE(seen.insert(static_cast<int>(s)).second);
    EXPECT_EQ(seen.size(), tessaran::ofx::kSectionCount);
  }
  // The size check does not fix positions, so the update order's first, eighth and seventeenth
  // entries are pinned here.
  EXPECT_EQ(tessaran::ofx::kUpdateOrder[0], Section::Input);
  EXPECT_EQ(tessaran::ofx::kUpdateOrder[7], Section::Grain);
  EXPECT_EQ(tessaran::ofx::kUpdateOrder[16], Section::Output);
}

// Unsets the named environment variables for its lifetime; on destruction it restores only those
// that had a value before, so variables that were absent stay absent.
class ScopedUnset {
 public:
  explicit ScopedUnset(std::initializer_list<const char*> names) {
    for (const char* n : names) {
      const char* v = std::getenv(n);
      // The value is copied into a string now, because the pointer getenv returns may not survive
      // the later unsetenv and setenv calls.
      saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(n);
    }
  }
  ~ScopedUnset() {
    for (const auto& [n, v] : saved_) {
      if (v) setenv(n.c_str(), v->c_str(), 1);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Sections, LoadPointsTheProgramCacheAtTheContainerOrNowhere) {
  {
    tessaran::ofx::Factory factory(tessaran::ofx::default_identity());
    factory.load();
    // The expected folder is built from the same factory's user, so the test follows whatever
    // container path that user reports.
    std::string expected = factory.user()->container_path() + "/opencl_cache";
    EXPECT_EQ(tessaran::opencl::program_cache_folder(), expected);
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    // Only the owner may read the compiled programs.
    auto perms = std::filesystem::status(expected).permissions();
    // Masking with perms::all drops the sticky and set-id bits before the comparison, so exactly
    // owner read, write and execute must remain.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
  }
  {
    // With these three variables unset the user has no container, which stores_enabled reports as
    // false before load runs.
    ScopedUnset unset({"TESSARAN_USER_LOCAL", "XDG_DATA_HOME", "HOME"});
    tessaran::ofx::Factory factory(tessaran::ofx::default_identity());
    EXPECT_FALSE(factory.user()->stores_enabled());
    factory.load();
    // No container, no disk cache: never a shared temporary folder.
    EXPECT_EQ(tessaran::opencl::program_cache_folder(), "");
  }
}

}  // namespace

#include "framework/EngineSettings.h"

namespace {
TEST(Sections, LoadStoresTheEngineSettings) {
  // The settings are first set to values other than the expected ones, so the checks show that
  // load writes them rather than finding them already in place.
  tessaran::processor::set_stream_input_mode(0);
  tessaran::processor::set_camera_input_enabled(true);
  tessaran::processor::set_extended_input_spaces(true);
  tessaran::processor::set_false_color_type(0);
  tessaran::ofx::Factory factory(tessaran::ofx::default_identity());
  factory.load();
  EXPECT_EQ(tessaran::processor::stream_input_mode(), 4);
  EXPECT_FALSE(tessaran::processor::camera_input_enabled());
  EXPECT_FALSE(tessaran::processor::extended_input_spaces());
  EXPECT_EQ(tessaran::processor::false_color_type(), 1000);
  // A second load leaves them as they are.
  factory.load();
  EXPECT_EQ(tessaran::processor::stream_input_mode(), 4);
}
}  // namespace
