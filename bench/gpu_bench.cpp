// GPU layer: program build from source against the binary cache, and frame transfer throughput
// against a plain host memcpy of the same bytes.
//
// PoCL keeps a compiled-kernel cache of its own; it is switched off here so that "from source"
// measures a real compile.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "common/Environment.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"
#include "gpu/KernelSource.h"
#include "gpu/PassKernel.h"
#include "gpu/TextureTransfer.h"
#include "gpu/opencl/BinaryCache.h"
#include "gpu/opencl/Program.h"

namespace {

using namespace tessaran;

const bool kNoDriverCache = [] { return ::setenv("POCL_KERNEL_CACHE", "0", 1) == 0; }();

using bench::pool_queue;

// A context of its own per iteration, so the process-wide program cache never answers.
void make_program_on_fresh_context(const std::string& folder) {
  cl_device_id device = nullptr;
  clGetCommandQueueInfo(pool_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
  cl_command_queue queue = clCreateCommandQueueWithProperties(context, device, nullptr, nullptr);
  opencl::set_program_cache_folder(folder);
  { Function pass(queue, "kernel_tessaran_pass"); }
  clReleaseCommandQueue(queue);
  clReleaseContext(context);
}

// The pass kernel's stage program compiled by the driver on a fresh context: what a first use
// costs (the plug-in's own path would take the binary of another context, below).
void BM_ProgramFromSource(benchmark::State& state) {
  cl_device_id device = nullptr;
  clGetCommandQueueInfo(pool_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  const ProgramSource* stage = stage_program_for("kernel_tessaran_pass");
  const std::string options = opencl::build_options_for(device);
  for (auto _ : state) {
    cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    const char* text = stage->text.c_str();
    const std::size_t length = stage->text.size();
    cl_program program = clCreateProgramWithSource(context, 1, &text, &length, nullptr);
    if (clBuildProgram(program, 1, &device, options.c_str(), nullptr, nullptr) != CL_SUCCESS) {
      state.SkipWithError("build failed");
    }
    clReleaseProgram(program);
    clReleaseContext(context);
  }
}
BENCHMARK(BM_ProgramFromSource)->Unit(benchmark::kMillisecond)->Iterations(3);

// Without a cache folder: a new context of the device takes the binary of the program built on
// another one.
void BM_ProgramFromOtherContext(benchmark::State& state) {
  make_program_on_fresh_context("");
  for (auto _ : state) make_program_on_fresh_context("");
}
BENCHMARK(BM_ProgramFromOtherContext)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ProgramFromBinaryCache(benchmark::State& state) {
  const std::string folder = temp_directory() + "/gpu_bench_cache";
  std::filesystem::remove_all(folder);
  make_program_on_fresh_context(folder);  // writes the file
  for (auto _ : state) make_program_on_fresh_context(folder);
  opencl::set_program_cache_folder("");
}
BENCHMARK(BM_ProgramFromBinaryCache)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr std::uint64_t kWidth = 3840, kHeight = 2160;

std::vector<float>& frame() {
  static std::vector<float> pixels = [] {
    std::vector<float> p(kWidth * kHeight * 4);
    std::mt19937 engine(1);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (float& v : p) v = dist(engine);
    return p;
  }();
  return pixels;
}

void BM_UploadFrame(benchmark::State& state) {
  auto& pixels = frame();
  // The first upload allocates the image (the driver touches every page then): measured apart.
  Rgba2Texture upload(pool_queue(), pixels.data(), kWidth, kHeight, false, false);
  clFinish(pool_queue());
  for (auto _ : state) {
    upload.set(pixels.data(), kWidth, kHeight, false);
    clFinish(pool_queue());
  }
  state.SetBytesProcessed(state.iterations() * pixels.size() * sizeof(float));
}
BENCHMARK(BM_UploadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UploadFrameToNewTexture(benchmark::State& state) {
  auto& pixels = frame();
  for (auto _ : state) {
    Rgba2Texture upload(pool_queue(), pixels.data(), kWidth, kHeight, false, false);
    clFinish(pool_queue());
  }
  state.SetBytesProcessed(state.iterations() * pixels.size() * sizeof(float));
}
BENCHMARK(BM_UploadFrameToNewTexture)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DownloadFrame(benchmark::State& state) {
  auto& pixels = frame();
  Rgba2Texture upload(pool_queue(), pixels.data(), kWidth, kHeight, false, false);
  std::vector<float> out(pixels.size());
  for (auto _ : state) {
    RgbaFromTexture download(pool_queue(), out.data(), upload.get_texture(), false, false);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * pixels.size() * sizeof(float));
}
BENCHMARK(BM_DownloadFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy kernel every chain ends with, over a 2160p float frame.
void BM_PassKernelFrame(benchmark::State& state) {
  auto& pixels = frame();
  Rgba2Texture upload(pool_queue(), pixels.data(), kWidth, kHeight, false, false);
  auto destination = TextureHolder::Make(pool_queue(), upload.get_texture()->get_desc(), nullptr);
  PassKernel pass(pool_queue(), upload.get_texture(), destination, true);
  pass.process();  // first use compiles the kernel for the device
  for (auto _ : state) pass.process();
  state.SetBytesProcessed(state.iterations() * pixels.size() * sizeof(float));
}
BENCHMARK(BM_PassKernelFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostMemcpyFrame(benchmark::State& state) {
  auto& pixels = frame();
  std::vector<float> out(pixels.size());
  for (auto _ : state) {
    std::memcpy(out.data(), pixels.data(), pixels.size() * sizeof(float));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * pixels.size() * sizeof(float));
}
BENCHMARK(BM_HostMemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
