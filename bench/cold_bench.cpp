// The first frame after install: `ofxhost render` of a 1920x1080 frame with the shipped bundle in
// a new process, with a fresh per-user folder (no program binaries) and a fresh PoCL kernel cache
// (POCL_CACHE_DIR), so every program the frame runs is compiled. Then the warm start: a new
// process with both folders kept.
//
// One iteration each, reported, never checked against a bound. Times are the whole process
// (load, describe, instance, render, unload: "process s"), the render as the host reports it
// ("render s"), and the CPU time of the process ("cpu s", user + system), which a loaded machine
// distorts less than wall time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double process_seconds = 0, render_seconds = 0, cpu_seconds = 0;
};

// A 1920x1080 gradient as binary PPM (the host reads it through OpenCV).
void write_input(const std::string& path) {
  const int w = 1920, h = 1080;
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  std::vector<unsigned char> row(w * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      row[x * 3 + 0] = static_cast<unsigned char>(255 * x / w);
      row[x * 3 + 1] = static_cast<unsigned char>(255 * y / h);
      row[x * 3 + 2] = 128;
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
}

Run render_in_new_process(const fs::path& root) {
  fs::create_directories(root / "user");
  fs::create_directories(root / "pocl");
  const std::string input = (root.parent_path() / "input.ppm").string();
  if (!fs::exists(input)) write_input(input);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("TESSARAN_USER_LOCAL=") && !entry.starts_with("POCL_CACHE_DIR=") &&
        !entry.starts_with("TESSARAN_LOGFILE=") && !entry.starts_with("POCL_KERNEL_CACHE=")) {
      env_strings.push_back(entry);
    }
  }
  env_strings.push_back("TESSARAN_USER_LOCAL=" + (root / "user").string());
  env_strings.push_back("POCL_CACHE_DIR=" + (root / "pocl").string());
  env_strings.push_back("TESSARAN_LOGFILE=" + (root / "plugin.log").string());
  std::vector<char*> env;
  for (auto& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);

  std::vector<std::string> args = {TESSARAN_OFXHOST, "render", TESSARAN_COLD_BUNDLE, "--input", input,
                                   "--output", (root / "out.png").string(), "--host-memory"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (root / "summary.json").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (root / "stderr.txt").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.process_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                    usage.ru_stime.tv_usec * 1e-6;

  std::ifstream summary(root / "summary.json");
  std::stringstream text;
  text << summary.rdbuf();
  const std::string json = text.str();
  const auto at = json.find("\"seconds\":");
  if (at != std::string::npos) run.render_seconds = std::atof(json.c_str() + at + 10);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && json.find("\"kOfxStatOK\"") != std::string::npos;
  return run;
}

void report(benchmark::State& state, const Run& run) {
  if (!run.ok) state.SkipWithError("ofxhost render failed");
  state.counters["process s"] = run.process_seconds;
  state.counters["render s"] = run.render_seconds;
  state.counters["cpu s"] = run.cpu_seconds;
}

fs::path bench_root() {
  const char* tmp = std::getenv("TMPDIR");
  fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("tessaran_cold_bench_" + std::to_string(::getpid()));
  return root;
}

void ColdFirstRender(benchmark::State& state) {
  const fs::path root = bench_root() / "cold";
  fs::remove_all(root);
  for (auto _ : state) report(state, render_in_new_process(root));
}
BENCHMARK(ColdFirstRender)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A new process with the folders the cold run filled.
void WarmNewProcessRender(benchmark::State& state) {
  const fs::path root = bench_root() / "cold";
  if (!fs::exists(root / "user")) render_in_new_process(root);
  for (auto _ : state) report(state, render_in_new_process(root));
  fs::remove_all(bench_root());
}
BENCHMARK(WarmNewProcessRender)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
