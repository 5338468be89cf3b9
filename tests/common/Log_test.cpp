#include "common/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "common/Launcher.h"
#include "common/support/Files.h"

namespace tessaran {
namespace {

using test::ScopedEnv;

// "[" time "] " level message, nothing before or after.
const std::regex kLine(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} [^\]\s]+\] (INFO: |ERROR : )(.*))");

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the text ends inside a line";
  return lines;
}

TEST(Log, ConcurrentLinesStayWhole) {
  ASSERT_NE(log_file(), nullptr) << log_path();
  std::error_code ec;
  const auto before = std::filesystem::exists(log_path()) ? std::filesystem::file_size(log_path(), ec) : 0;

  constexpr int kThreads = 8;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Long lines in a letter of the thread's own, so that a mix of two shows.
      const std::string payload(300 + t * 17, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) {
        if (i % 2) {
          log_info("thread %d line %d %s", t, i, payload.c_str());
        } else {
          log_error(true, "thread %d line %d %s", t, i, payload.c_str());
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const std::string text = test::read_file(log_path()).substr(before);
  const std::regex message(R"(thread (\d) line (\d+) ([a-h]+))");
  std::set<std::pair<int, int>> seen;
  for (const std::string& line : lines_of(text)) {
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(line, parts, kLine)) << line;
    const std::string body = parts[2];
    std::smatch m;
    ASSERT_TRUE(std::regex_match(body, m, message)) << line;
    const int t = std::stoi(m[1]);
    const int i = std::stoi(m[2]);
    EXPECT_EQ(parts[1], i % 2 ? "INFO: " : "ERROR : ");
    EXPECT_EQ(m[3], std::string(300 + t * 17, static_cast<char>('a' + t))) << line.substr(0, 80);
    EXPECT_TRUE(seen.emplace(t, i).second) << "twice: " << t << " " << i;
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

TEST(Log, TimeTextPattern) {
  ScopedEnv tz("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(format_log_time(0), "1970-01-01 00:00:00 UTC");
  EXPECT_EQ(format_log_time(1781434567), "2026-06-14 10:56:07 UTC");
}

TEST(Log, PathRule) {
  // The process-wide path was fixed at load by the same rule.
  EXPECT_EQ(log_path(), log_file_path());
  {
    ScopedEnv file("TESSARAN_LOGFILE", "/somewhere/else/plugin log.txt");
    EXPECT_EQ(log_file_path(), "/somewhere/else/plugin log.txt");
  }
  {
    ScopedEnv file("TESSARAN_LOGFILE", std::nullopt);
    ScopedEnv temp("TMPDIR", "/var/tmp/tessaran");
    EXPECT_EQ(log_file_path(), "/var/tmp/tessaran/TessaranPluginLog.txt");
  }
  {
    ScopedEnv file("TESSARAN_LOGFILE", "");
    ScopedEnv temp("TMPDIR", "");
    EXPECT_EQ(log_file_path(), "/tmp/TessaranPluginLog.txt");
  }
}

// The path is fixed when the module loads, so these cases run the log in a fresh process.
class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::fresh_directory(::testing::UnitTest::GetInstance()->current_test_info()->name()); }

  Error write_lines(const std::string& logfile, const std::string& tmpdir, int lines) {
    platform::Launcher launcher;
    EXPECT_FALSE(launcher.set_executable(TESSARAN_LOG_WRITER));
    launcher.set_arguments({std::to_string(lines)});
    launcher.set_environment("TESSARAN_LOGFILE", logfile);
    launcher.set_environment("TMPDIR", tmpdir);
    return launcher.launch();
  }

  std::string dir_;
};

TEST_F(LogFileTest, NamedFileIsAppendedTo) {
  const std::string path = dir_ + "/named log.txt";
  test::write_file(path, "earlier content\n");
  ASSERT_FALSE(write_lines(path, dir_ + "/unused", 3));
  const auto lines = lines_of(test::read_file(path));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "earlier content");
  std::smatch m;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(std::regex_match(lines[i + 1], m, kLine)) << lines[i + 1];
    EXPECT_EQ(m[1], "INFO: ");
    EXPECT_EQ(m[2], "writer line " + std::to_string(i));
  }
  // log_error(false, ...) wrote nothing at all, not even a time stamp.
  ASSERT_TRUE(std::regex_match(lines[4], m, kLine)) << lines[4];
  EXPECT_EQ(m[1], "ERROR : ");
  EXPECT_EQ(m[2], "writer failure text");
}

TEST_F(LogFileTest, TemporaryFolderFallbackCreatesAPrivateFile) {
  ASSERT_FALSE(write_lines("", dir_, 2));
  const std::string path = dir_ + "/TessaranPluginLog.txt";
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(lines_of(test::read_file(path)).size(), 3u);
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogFileTest, UnusablePathsLoseTheLinesQuietly) {
  // A temporary folder that does not exist: nothing is logged, nothing fails.
  EXPECT_FALSE(write_lines("", dir_ + "/missing", 2));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/missing"));
}

// What another user of a shared temporary folder may have put at the log's name before the
// plug-in runs. Nothing reaches the file the name leads to, and nothing blocks.
TEST_F(LogFileTest, WhatOthersPlantedAtTheLogPathGetsNoLine) {
  constexpr const char* kNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  struct Case {
    const char* name;
    // Plants at `log`; `secret` is a private file of this user holding "keep".
    std::function<void(const std::string& log, const std::string& secret)> plant;
    std::string expected;  // what the planted thing holds afterwards
  };
  const Case cases[] = {
      {"symbolic link to a private file", [](const std::string& log, const std::string& secret) {
         std::filesystem::create_symlink(secret, log);
       }, "keep"},
      {"symbolic link planted by another user", [&](const std::string& log, const std::string& secret) {
         ASSERT_EQ(std::system((kNobody + std::string("ln -s ") + secret + " " + log).c_str()), 0);
       }, "keep"},
      {"hard link to a private file", [](const std::string& log, const std::string& secret) {
         ASSERT_EQ(::link(secret.c_str(), log.c_str()), 0);
       }, "keep"},
      {"file of another user", [&](const std::string& log, const std::string&) {
         ASSERT_EQ(std::system((kNobody + std::string("sh -c 'printf theirs > ") + log + "'").c_str()), 0);
       }, "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A shared temporary folder: everybody may create names in it.
    const std::string shared = dir_ + "/" + std::to_string(&c - cases);
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string secret = dir_ + "/secret-" + std::to_string(&c - cases);
    test::write_file(secret, "keep");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string log = shared + "/TessaranPluginLog.txt";
    c.plant(log, secret);
    EXPECT_FALSE(write_lines("", shared, 2));
    EXPECT_EQ(test::read_file(secret), "keep");
    std::error_code ec;
    if (!std::filesystem::is_symlink(log, ec)) EXPECT_EQ(test::read_file(log), c.expected);
  }

  // A FIFO with somebody reading at the other end: the lines would go to the reader.
  const std::string fifo = dir_ + "/TessaranPluginLog.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_FALSE(write_lines("", dir_, 2));
  char buffer[256];
  EXPECT_LE(::read(reader, buffer, sizeof buffer), 0) << "lines went into the FIFO";
  ::close(reader);
}

}  // namespace
}  // namespace tessaran
