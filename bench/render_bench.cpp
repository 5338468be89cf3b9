// One whole render through the test host at 1920x1080 and 3840x2160 with default settings, and
// the same frame split into its three parts on one pooled queue: upload (host memory into a
// texture), chain (the film chain for the edition's default State) and download (texture back
// into host memory). The chain's way out both ways: into a texture that is then downloaded,
// and as the plug-in runs it, its last pass (the output blend) writing the host rows itself.
//
// The whole render takes the host-memory path, the main road on Linux hosts. Each split part
// waits for the queue before its clock stops. First use of a kernel builds the program, so
// every benchmark warms up once before it is timed.
#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <memory>
#include <vector>

#include "framework/processor/Film.h"
#include "framework/states/State.h"
#include "gpu/DeviceCache.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureTransfer.h"
#include "ofx/FeatureMask.h"
#include "tools/ofxhost/Host.h"

namespace {

ofxhost::FloatImage frame(int width, int height) {
  ofxhost::FloatImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* p = image.pixel(x, y);
      p[0] = float(x) / width;
      p[1] = float(y) / height;
      p[2] = 0.5f;
      p[3] = 1.0f;
    }
  }
  return image;
}

ofxhost::Plugin& plugin() {
  static ofxhost::Binary binary(TESSARAN_BENCH_BUNDLE);
  static const bool loaded = binary.plugin(0).load_and_describe() == kOfxStatOK;
  (void)loaded;
  return binary.plugin(0);
}

void WholeRender(benchmark::State& state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  ofxhost::Instance instance(plugin(), kOfxImageEffectContextFilter);
  const ofxhost::FloatImage source = frame(w, h);
  ofxhost::FloatImage output(w, h);
  ofxhost::RenderOptions options;
  options.opencl = false;
  if (instance.render(&source, output, options) != kOfxStatOK) state.SkipWithError("render failed");
  for (auto _ : state) {
    if (instance.render(&source, output, options) != kOfxStatOK) state.SkipWithError("render failed");
  }
  state.counters["Mpixel/s"] = benchmark::Counter(double(w) * h * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// The pieces of one frame on a queue lent by the pool, as the plug-in uses it without a host
// queue.
struct Split {
  cl_command_queue queue = nullptr;
  tessaran::State state;
  ofxhost::FloatImage source;
  ofxhost::FloatImage output;

  Split(int w, int h) : source(frame(w, h)), output(w, h) {
    auto& pool = tessaran::gpu_device_cache_instance();
    queue = pool.get_command_queue(tessaran::device_id_of(pool.get_device_list(tessaran::kDeviceKindGpu).at(0)));
    tessaran::ofx::apply_feature_mask(state, TESSARAN_FEATURE_MASK);
  }
  ~Split() { tessaran::gpu_device_cache_instance().release_command_queue(queue); }

  // The plug-in keeps its upload per instance and fills the same texture frame after frame.
  std::unique_ptr<tessaran::Rgba2Texture> up;

  std::shared_ptr<tessaran::TextureHolder> upload() {
    if (up) {
      up->set(source.pixels.data(), source.width, source.height, false);
    } else {
      up = std::make_unique<tessaran::Rgba2Texture>(queue, source.pixels.data(), source.width, source.height, false,
                                                    state.input.precision_half);
    }
    clFinish(queue);
    return up->get_texture();
  }
  std::shared_ptr<tessaran::TextureHolder> chain(const std::shared_ptr<tessaran::TextureHolder>& src) {
    auto dst = tessaran::TextureHolder::Make(queue, src->get_desc());
    tessaran::processor::Film film(queue, state);
    film.set_source(src);
    film.set_destination(dst);
    film.process();
    clFinish(queue);
    return dst;
  }
  void download(const std::shared_ptr<tessaran::TextureHolder>& tex) {
    tessaran::RgbaFromTexture down(queue, output.pixels.data(), tex, false, state.input.precision_half);
    clFinish(queue);
  }
  void chain_into_rows(const std::shared_ptr<tessaran::TextureHolder>& src) {
    auto dst = tessaran::TextureHolder::Make(queue, src->get_desc());
    auto rows = tessaran::OutputRows::wrap(queue, output.pixels.data(), output.width, output.height);
    tessaran::processor::Film film(queue, state);
    film.set_source(src);
    film.set_destination(dst);
    film.set_output_rows(rows.get());
    film.process();
    if (film.wrote_output_rows()) {
      (void)rows->finish();
    } else {
      download(dst);
    }
    clFinish(queue);
  }
};

void Upload(benchmark::State& state) {
  Split split(int(state.range(0)), int(state.range(1)));
  split.upload();
  // Nothing else may hold the texture, or the next upload makes a new one.
  for (auto _ : state) benchmark::DoNotOptimize(split.upload().get());
}

void Chain(benchmark::State& state) {
  Split split(int(state.range(0)), int(state.range(1)));
  const auto src = split.upload();
  split.chain(src);
  for (auto _ : state) benchmark::DoNotOptimize(split.chain(src));
}

void Download(benchmark::State& state) {
  Split split(int(state.range(0)), int(state.range(1)));
  const auto tex = split.upload();
  split.download(tex);
  for (auto _ : state) split.download(tex);
}

void ChainThenDownload(benchmark::State& state) {
  Split split(int(state.range(0)), int(state.range(1)));
  const auto src = split.upload();
  split.download(split.chain(src));
  for (auto _ : state) split.download(split.chain(src));
}

void ChainIntoRows(benchmark::State& state) {
  Split split(int(state.range(0)), int(state.range(1)));
  const auto src = split.upload();
  split.chain_into_rows(src);
  for (auto _ : state) split.chain_into_rows(src);
}

#define FRAME_SIZES ->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(WholeRender) FRAME_SIZES;
BENCHMARK(Upload) FRAME_SIZES;
BENCHMARK(Chain) FRAME_SIZES;
BENCHMARK(Download) FRAME_SIZES;
BENCHMARK(ChainThenDownload) FRAME_SIZES;
BENCHMARK(ChainIntoRows) FRAME_SIZES;

}  // namespace
