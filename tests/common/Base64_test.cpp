#include "common/Base64.h"

#include <climits>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

#include "common/support/Files.h"

namespace tessaran {
namespace {

constexpr int kSingleLine = 2147483647;

TEST(Base64, StandardVectors) {
  // RFC 4648 section 10, and the groups of "abc".
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"abc", "YWJj"},
      {"ab", "YWI="},   {"a", "YQ=="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes, kSingleLine), text) << bytes;
    EXPECT_EQ(base64_encode(bytes, 76), text) << bytes;
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
}

TEST(Base64, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  bytes += bytes;
  for (int length : {kSingleLine, 76, 64, 4}) {
    EXPECT_EQ(base64_decode(base64_encode(bytes, length)), bytes) << length;
  }
}

TEST(Base64, LinesAreBrokenWithCrLfBetweenLines) {
  const std::string text60 = base64_encode(std::string(60, 'z'), 76);
  ASSERT_EQ(text60.size(), 76u + 2u + 4u);
  EXPECT_EQ(text60.substr(76, 2), "\r\n");
  EXPECT_EQ(text60.find('\r', 78), std::string::npos);

  // A text that fills its last line exactly ends without a break.
  EXPECT_EQ(base64_encode(std::string(57, 'z'), 76).size(), 76u);
  EXPECT_EQ(base64_encode(std::string(114, 'z'), 76), base64_encode(std::string(57, 'z'), 76) + "\r\n" +
                                                          base64_encode(std::string(57, 'z'), 76));
  // The line length counts whole groups only: 10 gives lines of 2 groups.
  EXPECT_EQ(base64_encode("abcdefghijkl", 10), "YWJjZGVm\r\nZ2hpamts");
  // Lengths below one group would put a break after every group or none; they give one line.
  for (int length : {0, 3, -4, INT_MIN}) {
    EXPECT_EQ(base64_encode(std::string(100, 'q'), length), base64_encode(std::string(100, 'q'), kSingleLine))
        << length;
  }
}

TEST(Base64, DecoderSkipsEverythingOutsideTheAlphabet) {
  std::mt19937 random(7);
  std::string bytes(300, '\0');
  for (auto& b : bytes) b = static_cast<char>(random());
  const std::string clean = base64_encode(bytes, kSingleLine);
  const std::string noise[] = {"\r\n", "\n", " ", "\t", "=", "==", "\x80", "\xff", "-", "_", "*", std::string("\0", 1)};
  for (int trial = 0; trial < 20; ++trial) {
    std::string dirty;
    for (char c : clean) {
      if (random() % 5 == 0) dirty += noise[random() % std::size(noise)];
      dirty.push_back(c);
    }
    dirty += noise[random() % std::size(noise)];
    EXPECT_EQ(base64_decode(dirty), bytes);
  }
  // Groups cut short by the end of the text, and texts with nothing to decode.
  EXPECT_EQ(base64_decode("Zm9vY"), "foo");
  EXPECT_EQ(base64_decode("Zm9vYg"), "foob");
  EXPECT_EQ(base64_decode("Zm9vYmE"), "fooba");
  EXPECT_EQ(base64_decode(""), "");
  EXPECT_EQ(base64_decode("==== \r\n\t-_"), "");

  std::vector<std::uint8_t> out = {42};
  EXPECT_EQ(base64_decode_block("Zm9v\r\nYmFy", out), 6u);
  EXPECT_EQ(std::string(out.begin(), out.end()), "*foobar");
}

// The system's coreutils base64 is the independent reference.
TEST(Base64, MatchesCoreutilsOnRandomBlobs) {
  const std::string dir = test::fresh_directory("base64");
  const std::string blob_path = dir + "/blob.bin";
  const std::string out_path = dir + "/out.txt";
  const auto run = [&](const std::string& command) {
    ASSERT_EQ(std::system((command + " > '" + out_path + "'").c_str()), 0) << command;
  };
  std::mt19937 random(20261214);
  for (std::size_t size : {0, 1, 2, 3, 4, 5, 56, 57, 58, 59, 60, 61, 1000, 4097, 65536}) {
    std::string blob(size, '\0');
    for (auto& b : blob) b = static_cast<char>(random());
    test::write_file(blob_path, blob);

    run("base64 -w 0 '" + blob_path + "'");
    const std::string single = base64_encode(blob, kSingleLine);
    EXPECT_EQ(single, test::read_file(out_path)) << size;

    run("base64 -w 76 '" + blob_path + "'");
    const std::string reference = test::read_file(out_path);
    std::string wrapped = base64_encode(blob, 76);
    std::string unix_form;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
      if (wrapped.compare(i, 2, "\r\n") == 0) {
        unix_form.push_back('\n');
        ++i;
      } else {
        unix_form.push_back(wrapped[i]);
      }
    }
    EXPECT_EQ(unix_form + (blob.empty() ? "" : "\n"), reference) << size;
    EXPECT_EQ(base64_decode(reference), blob) << size;

    // And the other way: coreutils decodes what we wrote (CR of our breaks is not its
    // alphabet, hence --ignore-garbage for the wrapped form).
    test::write_file(blob_path, single);
    run("base64 -d '" + blob_path + "'");
    EXPECT_EQ(test::read_file(out_path), blob) << size;
    test::write_file(blob_path, wrapped);
    run("base64 -d -i '" + blob_path + "'");
    EXPECT_EQ(test::read_file(out_path), blob) << size;
  }
}

}  // namespace
}  // namespace tessaran
