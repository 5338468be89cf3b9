/*
 * Tests the Error type with its category and formatted messages, along with the FNV-1a hash.
 */
#include "common/Error.h"

#include <gtest/gtest.h>

#include "common/Fnv1a.h"

namespace tessaran {
namespace {

TEST(Error, CodesAndCategoryTexts) {
  struct Case {
    int code;
    std::string message;
    bool failed;
    std::string text;
  };
  // An empty message takes the category's text for the code, and codes without a text of their own
  // read "Unknown error"; a given message replaces that text.
  const Case cases[] = {
      {0, "", false, "OK"},
      {300, "", true, "Not supported format"},
      {602, "", true, "Unknown error"},
      {602, "gate not found", true, "gate not found"},
      {400, "", true, "Unknown error"},
  };
  for (const auto& c : cases) {
    Error e(c.code, c.message);
    EXPECT_EQ(static_cast<bool>(e), c.failed) << c.code;
    EXPECT_EQ(e.value(), c.code);
    EXPECT_EQ(e.message(), c.text) << c.code;
  }
  EXPECT_STREQ(error_category().name(), "Tessaran");
  EXPECT_EQ(&make_error_code(1).category(), &error_category());
}

TEST(Error, EquivalentComparesOnlyTheNumber) {
  // Only the number counts, so a code from the generic category with value 605 still matches.
  EXPECT_TRUE(error_category().equivalent(std::error_code(605, std::generic_category()), 605));
  EXPECT_TRUE(error_category().equivalent(make_error_code(605), 605));
  EXPECT_FALSE(error_category().equivalent(make_error_code(604), 605));
}

TEST(Error, FormattedMessagesCarryThePrefixAndAreCut) {
  EXPECT_EQ(make_error_message("File %s could not be found or has no certain permissions", "/x/y"),
            "Tessaran error: File /x/y could not be found or has no certain permissions");
  const std::string long_text(2000, 'q');
  const std::string m = make_error_message("%s", long_text.c_str());
  // The 16 characters are the "Tessaran error: " prefix; the formatted part is cut to 1023
  // characters.
  EXPECT_EQ(m.size(), 16u + 1023u);
  EXPECT_EQ(m.substr(16), long_text.substr(0, 1023));
}

TEST(Fnv1a, KnownValues) {
  // The empty input hashes to the FNV-1a 64-bit offset basis.
  EXPECT_EQ(fnv1a_64(""), 14695981039346656037ull);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ull);
  // Holding at compile time shows the hash is constexpr.
  static_assert(fnv1a_64("a") == 0xaf63dc4c8601ec8cull);
  const std::string s = "foobar";
  // The pointer and length form gives the same value as the string form.
  EXPECT_EQ(fnv1a_64(s.data(), s.size()), fnv1a_64(s));
}

}  // namespace
}  // namespace tessaran
