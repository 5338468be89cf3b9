#include "common/Launcher.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/support/Files.h"

namespace tessaran::platform {
namespace {

using test::fresh_directory;
using test::ScopedEnv;

// What the stub program recorded about its own start.
struct Record {
  int pid = 0;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  std::vector<std::string> fds;
  std::map<std::string, std::string> status;

  int count_env(const std::string& name) const {
    int n = 0;
    for (const auto& e : env) n += e.rfind(name + "=", 0) == 0;
    return n;
  }
  std::string env_value(const std::string& name) const {
    for (const auto& e : env) {
      if (e.rfind(name + "=", 0) == 0) return e.substr(name.size() + 1);
    }
    return "<unset>";
  }
};

Record read_record(const std::string& path) {
  const std::string data = test::read_file(path);
  Record record;
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\0') {
      fields.push_back(data.substr(start, i - start));
      start = i + 1;
    }
  }
  for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
    const std::string& tag = fields[i];
    const std::string& value = fields[i + 1];
    if (tag == "PID") record.pid = std::stoi(value);
    if (tag == "ARG") record.argv.push_back(value);
    if (tag == "ENV") record.env.push_back(value);
    if (tag == "FD") record.fds.push_back(value);
    if (tag == "STATUS") record.status[value.substr(0, value.find(':'))] = value.substr(value.find(':') + 1);
  }
  return record;
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fresh_directory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    record_ = dir_ + "/record.bin";
  }

  // A launcher of the stub that records into record_.
  Launcher stub_launcher() {
    Launcher launcher;
    EXPECT_EQ(launcher.set_executable(TESSARAN_LAUNCH_STUB).value(), 0);
    launcher.set_environment("TESSARAN_STUB_RECORD", record_);
    return launcher;
  }

  std::string dir_;
  std::string record_;
};

TEST_F(LauncherTest, ArgumentsArriveIntactWithoutAShell) {
  const std::vector<std::string> arguments = {
      "plain",          "with blank",     "with \"double\" quotes", "'single'",  "trailing\\",
      "two trailing\\\\", "\\\"escaped\\\"", "ünïcødé ✓ 𝄞",           "",          "$HOME `id` $(id)",
      "a;b|c&d>e<f",    "*",              "--lut-out=\"/tmp/x y\"",  "tab\there", "new\nline"};
  // The program itself in a folder whose name has blanks and non-ASCII characters.
  const std::string folder = dir_ + "/Contents dir ü/apps";
  std::filesystem::create_directories(folder);
  const std::string program = folder + "/Lut Generator ✓";
  std::filesystem::copy_file(TESSARAN_LAUNCH_STUB, program);

  Launcher launcher;
  ASSERT_EQ(launcher.set_executable(program).value(), 0);
  launcher.set_arguments({"first list", "dropped"});
  launcher.set_arguments(arguments);
  launcher.set_environment("TESSARAN_STUB_RECORD", record_);
  const Error result = launcher.launch();
  ASSERT_FALSE(result) << result.message();

  const Record record = read_record(record_);
  ASSERT_FALSE(record.argv.empty());
  EXPECT_EQ(record.argv[0], program);
  EXPECT_EQ(std::vector<std::string>(record.argv.begin() + 1, record.argv.end()), arguments);
}

TEST_F(LauncherTest, EnvironmentChangesReachTheChildOnly) {
  ScopedEnv qt("QT_SCALE_FACTOR", std::nullopt);
  ScopedEnv inherited("TESSARAN_INHERITED_MARK", "from host");
  ScopedEnv overridden("TESSARAN_OVERRIDDEN_MARK", "host value");

  Launcher launcher = stub_launcher();
  launcher.set_environment("QT_SCALE_FACTOR", "2");
  launcher.set_environment("QT_SCALE_FACTOR", "1");  // the later value wins
  launcher.set_environment("TESSARAN_OVERRIDDEN_MARK", "child value");
  ASSERT_FALSE(launcher.launch());

  const Record record = read_record(record_);
  EXPECT_EQ(record.count_env("QT_SCALE_FACTOR"), 1);
  EXPECT_EQ(record.env_value("QT_SCALE_FACTOR"), "1");
  EXPECT_EQ(record.env_value("TESSARAN_INHERITED_MARK"), "from host");
  EXPECT_EQ(record.count_env("TESSARAN_OVERRIDDEN_MARK"), 1);
  EXPECT_EQ(record.env_value("TESSARAN_OVERRIDDEN_MARK"), "child value");

  EXPECT_EQ(std::getenv("QT_SCALE_FACTOR"), nullptr);
  EXPECT_STREQ(std::getenv("TESSARAN_OVERRIDDEN_MARK"), "host value");
}

TEST_F(LauncherTest, ChildStartsCleanOfHostDescriptorsAndSignalSettings) {
  // A descriptor the host left inheritable, an ignored SIGPIPE and a blocked SIGUSR2 are
  // common in host applications; none of them may reach the companion program.
  const int fd = ::open((dir_ + "/host-file").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  struct sigaction ignore{};
  struct sigaction previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  sigset_t block;
  sigset_t old_mask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  ::pthread_sigmask(SIG_BLOCK, &block, &old_mask);

  Launcher launcher = stub_launcher();
  const Error result = launcher.launch();

  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGPIPE, &previous, nullptr);
  ::close(fd);
  ASSERT_FALSE(result) << result.message();

  const Record record = read_record(record_);
  EXPECT_THAT(record.fds, ::testing::UnorderedElementsAre("0", "1", "2"));
  // Bit n - 1 stands for signal n. glibc's posix_spawn itself leaves its two internal
  // signals (32 and 33) ignored, which no program can see; the standard signals count.
  const unsigned long long standard = 0x7fffffffull;
  EXPECT_EQ(std::stoull(record.status.at("SigBlk"), nullptr, 16) & standard, 0u);
  EXPECT_EQ(std::stoull(record.status.at("SigIgn"), nullptr, 16) & standard, 0u);
}

TEST_F(LauncherTest, CompletionHandlerGetsProcessIdAndZero) {
  Launcher launcher = stub_launcher();
  std::vector<std::pair<int, int>> calls;
  launcher.set_completion_handler([&](int pid, int status) { calls.emplace_back(-7, -7); });
  launcher.set_completion_handler([&](int pid, int status) { calls.emplace_back(pid, status); });
  ASSERT_FALSE(launcher.launch());

  const Record record = read_record(record_);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, record.pid);
  EXPECT_GT(calls[0].first, 0);
  EXPECT_EQ(calls[0].second, 0);

  // Launching again reuses everything that was set, the handler included.
  ASSERT_FALSE(launcher.launch());
  EXPECT_EQ(calls.size(), 2u);

  // And without a handler the launch still waits for the program.
  Launcher quiet = stub_launcher();
  quiet.set_environment("TESSARAN_STUB_SLEEP_MS", "200");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(quiet.launch());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST_F(LauncherTest, MissingOrUnreadableExecutableIsNotFound) {
  Launcher launcher = stub_launcher();
  const Error missing = launcher.set_executable(dir_ + "/no such program");
  EXPECT_EQ(missing.value(), 602);
  EXPECT_EQ(missing.message(), "Unknown error");  // empty message: the category's text

  // The earlier executable stays in place and still runs.
  int pid = 0;
  launcher.set_completion_handler([&](int p, int) { pid = p; });
  ASSERT_FALSE(launcher.launch());
  EXPECT_EQ(pid, read_record(record_).pid);

  if (::geteuid() != 0) {  // root reads everything
    const std::string unreadable = dir_ + "/unreadable";
    std::filesystem::copy_file(TESSARAN_LAUNCH_STUB, unreadable);
    ::chmod(unreadable.c_str(), 0111);
    EXPECT_EQ(launcher.set_executable(unreadable).value(), 602);
  }
}

TEST_F(LauncherTest, ProgramThatCannotStartReportsProcessStartFailure) {
  const std::string not_executable = dir_ + "/plain file";
  test::write_file(not_executable, "#!/bin/sh\nexit 0\n");
  ::chmod(not_executable.c_str(), 0644);

  struct Case {
    std::string label;
    std::string executable;  // empty: none set
  };
  for (const Case& c : {Case{"fresh launcher", ""}, Case{"not executable", not_executable},
                        Case{"a folder", dir_}}) {
    Launcher launcher;
    if (!c.executable.empty()) {
      ASSERT_FALSE(launcher.set_executable(c.executable)) << c.label;
    }
    launcher.set_arguments({"x y"});
    std::vector<std::pair<int, int>> calls;
    launcher.set_completion_handler([&](int pid, int status) { calls.emplace_back(pid, status); });
    const Error result = launcher.launch();
    EXPECT_EQ(result.value(), 500) << c.label;
    EXPECT_EQ(result.message(), "Tessaran error: CreateProcess failed for " + c.executable + " \"x y\"") << c.label;
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{-1, -1}})) << c.label;
  }
}

TEST_F(LauncherTest, FailingProgramReportsItsStatus) {
  struct Case {
    std::string variable;
    std::string value;
    std::string message;
  };
  const std::string stub = TESSARAN_LAUNCH_STUB;
  const Case cases[] = {
      {"TESSARAN_STUB_EXIT", "3", "Tessaran error: " + stub + " exited with status 3"},
      {"TESSARAN_STUB_EXIT", "255", "Tessaran error: " + stub + " exited with status 255"},
      {"TESSARAN_STUB_SIGNAL", std::to_string(SIGTERM), "Tessaran error: " + stub + " was ended by signal 15"},
      // A program killed outright; SIGKILL rather than a crash signal, which a sanitized stub
      // would catch and turn into an exit status.
      {"TESSARAN_STUB_SIGNAL", std::to_string(SIGKILL), "Tessaran error: " + stub + " was ended by signal 9"},
  };
  for (const Case& c : cases) {
    Launcher launcher = stub_launcher();
    launcher.set_environment(c.variable, c.value);
    std::vector<std::pair<int, int>> calls;
    launcher.set_completion_handler([&](int pid, int status) { calls.emplace_back(pid, status); });
    const Error result = launcher.launch();
    EXPECT_EQ(result.value(), 400) << c.value;
    EXPECT_THAT(result.message(), ::testing::StartsWith(c.message));
    // The program did start and end: the handler hears of it as of any finished program.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, read_record(record_).pid);
    EXPECT_EQ(calls[0].second, 0);
  }
}

void ignore_signal(int) {}

TEST_F(LauncherTest, WaitSurvivesInterruptingSignals) {
  // Signals that arrive while the host thread waits (a handler installed without SA_RESTART)
  // must neither end the wait early nor lose the program's exit status.
  struct sigaction action{};
  struct sigaction previous{};
  action.sa_handler = ignore_signal;
  ::sigaction(SIGUSR1, &action, &previous);

  for (const char* exit_status : {"0", "5"}) {
    Launcher launcher = stub_launcher();
    launcher.set_environment("TESSARAN_STUB_SLEEP_MS", "300");
    launcher.set_environment("TESSARAN_STUB_EXIT", exit_status);
    const pthread_t waiter = ::pthread_self();
    std::atomic<bool> done{false};
    std::atomic<int> sent{0};
    std::thread interrupter([&] {
      while (!done) {
        ::pthread_kill(waiter, SIGUSR1);
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    const Error result = launcher.launch();
    done = true;
    interrupter.join();
    EXPECT_GT(sent.load(), 5);
    EXPECT_EQ(result.value(), std::string(exit_status) == "0" ? 0 : 400) << result.message();
  }
  ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(LauncherTest, HostThatIgnoresChildSignalsStillWaits) {
  // With SIGCHLD ignored the kernel reaps the program itself: the wait still lasts until it
  // has ended, and the launch counts as done although the exit status is gone.
  struct sigaction ignore{};
  struct sigaction previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &previous);
  Launcher launcher = stub_launcher();
  launcher.set_environment("TESSARAN_STUB_SLEEP_MS", "200");
  std::vector<std::pair<int, int>> calls;
  launcher.set_completion_handler([&](int pid, int status) { calls.emplace_back(pid, status); });
  const auto start = std::chrono::steady_clock::now();
  const Error result = launcher.launch();
  const auto waited = std::chrono::steady_clock::now() - start;
  ::sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_FALSE(result) << result.message();
  EXPECT_GE(waited, std::chrono::milliseconds(200));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, read_record(record_).pid);
  EXPECT_EQ(calls[0].second, 0);
}

}  // namespace
}  // namespace tessaran::platform
