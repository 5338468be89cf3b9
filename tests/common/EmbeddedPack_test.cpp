// Packs of generated files: what a generator writes is what the module finds, and a damaged
// pack gives nothing rather than entries pointing outside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/EmbeddedPack.h"

namespace {

std::vector<unsigned char> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path temp(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::filesystem::path(dir && *dir ? dir : "/tmp") / name;
}

TEST(EmbeddedPack, WhatIsWrittenIsReadBackInOrder) {
  const std::vector<tessaran::PackFile> files = {
      {"gates/35mm/frame_000.png", {0x89, 'P', 'N', 'G', 1, 2, 3}},
      {"empty", {}},
      {"dust/003.png", std::vector<unsigned char>(70000, 0x5a)},
  };
  const auto path = temp("pack_roundtrip.bin");
  std::string error;
  ASSERT_TRUE(tessaran::write_pack(path.string(), files, &error)) << error;
  const auto blob = read_all(path);
  const auto entries = tessaran::read_pack(blob, &error);
  ASSERT_EQ(entries.size(), files.size()) << error;
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(entries[i].name, files[i].name);
    EXPECT_TRUE(std::equal(entries[i].bytes.begin(), entries[i].bytes.end(), files[i].bytes.begin(),
                           files[i].bytes.end()));
  }
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

TEST(EmbeddedPack, DamagedPacksGiveNoEntries) {
  const auto path = temp("pack_damaged.bin");
  ASSERT_TRUE(tessaran::write_pack(path.string(), {{"a", {1, 2, 3, 4}}, {"b", {5, 6}}}));
  const auto good = read_all(path);
  struct Case {
    const char* name;
    std::vector<unsigned char> blob;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"wrong magic", good},
      {"truncated index", {good.begin(), good.begin() + 20}},
      {"truncated data", {good.begin(), good.end() - 1}},
      {"huge count", good},
      {"entry past the end", good},
      {"count the blob cannot hold", good},
  };
  cases[1].blob[0] = 'X';
  cases[4].blob[12] = 0xff;  // count
  // The first entry's size (after magic, version, count, name length and name "a", offset).
  cases[5].blob[8 + 4 + 4 + 4 + 1 + 8] = 0xff;
  // About 3.7 billion entries: refused before anything is reserved for them (it used to ask for
  // 119 GiB and throw out of the reader).
  for (int i = 12; i < 16; ++i) cases[6].blob[static_cast<std::size_t>(i)] = 0xde;
  for (const auto& c : cases) {
    std::string error;
    EXPECT_TRUE(tessaran::read_pack(c.blob, &error).empty()) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

}  // namespace
