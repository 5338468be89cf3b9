// The film-look stages on frames of 1080 and 2160 lines: print (with its curve), saturation,
// colour head, the look pass that runs several of them over the frame at once, the profile
// lookup of three tables (film) and of one (camera), film compression and expand, the gate
// weave, and the frame-sized stages around the look: the stream transform of a space with a
// curve and of one with a table, and the output blend. The print reports how many curves it
// built: one for the first frame, none after, since its settings do not change between frames;
// under film breath (FilmPrintBreath) the settings move every frame and every frame builds one.
// Compare with the pass kernel, which reads and writes every texel once.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/ColorHead.h"
#include "framework/FilmCompression.h"
#include "framework/FilmExpand.h"
#include "framework/FilmLookPass.h"
#include "framework/FilmPrint.h"
#include "framework/FilmProfileKernel.h"
#include "framework/FilmSaturation.h"
#include "framework/GateWeave.h"
#include "framework/OutputBlend.h"
#include "framework/StreamInput.h"
#include "framework/StreamTransform.h"
#include "framework/WhiteBalance.h"
#include "gpu/CLut.h"
#include "gpu/Channels.h"
#include "bench/BenchQueue.h"
#include "gpu/DeviceCache.h"
#include "gpu/PassKernel.h"

namespace {

using namespace tessaran;

using bench::pool_queue;

std::shared_ptr<TextureHolder> frame(std::uint64_t height) {
  TextureDesc desc;
  desc.height = height;
  desc.width = height * 16 / 9;
  std::vector<float> pixels(desc.width * desc.height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<float>(i % 997) / 997.0f;
  return TextureHolder::Make(pool_queue(), desc, pixels.data());
}

template <typename Make>
void run(benchmark::State& state, Make make) {
  const auto height = static_cast<std::uint64_t>(state.range(0));
  auto source = frame(height);
  auto destination = frame(height);
  auto kernel = make(source, destination);
  kernel->process();  // first use builds the kernel and uploads tables
  for (auto _ : state) kernel->process();
  state.SetItemsProcessed(state.iterations() * source->get_width() * source->get_height());
}

State look() {
  State s = default_state();
  s.print_options.exposure = 0.5f;
  s.print_options.tonal_contrast.value = 20.0f;
  s.print_options.color_density.value = 30.0f;
  s.print_options.saturation.value = 80.0f;
  s.print_options.color_head.cyan.value = 10.0f;
  s.print_options.toning.enabled = true;
  s.print_options.toning.shadows.value = 30.0f;
  s.film_compression.enabled = true;
  s.expand.blacks.value = 5.0f;
  s.expand.whites.value = 95.0f;
  return s;
}

void BM_PassKernel(benchmark::State& state) {
  run(state, [](auto source, auto destination) {
    return std::make_shared<PassKernel>(pool_queue(), source, destination, true);
  });
}

// A new print stage for every frame, as each frame's chain makes its own; the curve comes from
// the process-wide cache. Under film breath printer light and contrast move every frame, so
// every frame bakes a new curve.
void run_print(benchmark::State& state, bool breath) {
  const auto height = static_cast<std::uint64_t>(state.range(0));
  auto source = frame(height);
  auto destination = frame(height);
  State settings = look();
  auto& tables = film_print_table_cache();
  tables.clear();
  std::uint64_t frames = 0;
  for (auto _ : state) {
    if (breath) {
      settings.print_options.exposure = 0.5f + 0.01f * static_cast<float>(frames % 97);
      settings.print_options.tonal_contrast.value = 20.0f - 0.1f * static_cast<float>(frames % 89);
    }
    FilmPrintKernel stage(pool_queue(), settings, source, destination, true);
    stage.update(settings);
    stage.process();
    ++frames;
  }
  state.counters["table_builds"] = static_cast<double>(tables.builds());
  state.counters["frames"] = static_cast<double>(frames);
  state.SetItemsProcessed(state.iterations() * source->get_width() * source->get_height());
}

void BM_FilmPrint(benchmark::State& state) { run_print(state, false); }
void BM_FilmPrintBreath(benchmark::State& state) { run_print(state, true); }

// Building one curve, the cost a change of print settings adds to its frame.
void BM_FilmPrintTable(benchmark::State& state) {
  State settings = look();
  auto& tables = film_print_table_cache();
  float exposure = 0.0f;
  for (auto _ : state) {
    settings.print_options.exposure = exposure;
    exposure += 1e-4f;  // a new curve every time
    auto table = tables.get(pool_queue(), settings, true);
    benchmark::DoNotOptimize(table);
  }
}

void BM_FilmSaturation(benchmark::State& state) {
  run(state, [](auto source, auto destination) {
    return std::make_shared<FilmSaturationKernel>(pool_queue(), look(), source, destination, true);
  });
}

// The look with split toning, and without it: toning off is the colour head's default and
// what film breath drives.
State untoned() {
  State s = look();
  s.print_options.toning.enabled = false;
  return s;
}

void BM_ColorHead(benchmark::State& state, State (*settings)()) {
  run(state, [&](auto source, auto destination) {
    return std::make_shared<ColorHeadKernel>(pool_queue(), settings(), source, destination, true);
  });
}

// The film-look stages that run next to each other in one pass, as the chain runs them: at the
// full edition's defaults (normaliser, expand, saturation) and under film breath (print and
// colour head as well), with the look's split toning and without it (breath_untoned: the
// colour head's defaults, which breath keeps). Compare with the sum of the stages' own cases.
void BM_FilmLookPass(benchmark::State& state, std::uint32_t stages, State (*make_settings)()) {
  const State settings = make_settings();
  auto print = std::make_shared<FilmPrintKernel>(pool_queue(), settings);
  print->update(settings);
  const FilmLookPass::Stages objects{print, std::make_shared<FilmNormalizeKernel>(pool_queue()),
                                     std::make_shared<FilmExpandKernel>(pool_queue(), settings),
                                     std::make_shared<ColorHeadKernel>(pool_queue(), settings),
                                     std::make_shared<FilmSaturationKernel>(pool_queue(), settings)};
  run(state, [&](auto source, auto destination) {
    auto pass = std::make_shared<FilmLookPass>(pool_queue(), true);
    pass->set_objects(objects);
    pass->set_stages(stages);
    pass->set_source(source);
    pass->set_destination(destination);
    return pass;
  });
}

// The weave of a frame in place, as the post chain runs it: a small shift, scale and turn.
void BM_GateWeave(benchmark::State& state) {
  State settings = look();
  settings.gate_weave.scale = 1.004f;
  settings.gate_weave.translate_x = 0.0013f;
  settings.gate_weave.translate_y = -0.0021f;
  settings.gate_weave.angle = 0.0017f;
  run(state, [&](auto source, auto) {
    return std::make_shared<GateWeaveKernel>(pool_queue(), settings, source, source, true);
  });
}

void BM_FilmCompression(benchmark::State& state) {
  run(state, [](auto source, auto destination) {
    return std::make_shared<FilmCompression>(pool_queue(), look(), source, destination, true);
  });
}

void BM_FilmExpand(benchmark::State& state) {
  run(state, [](auto source, auto destination) {
    return std::make_shared<FilmExpandKernel>(pool_queue(), look(), source, destination, true);
  });
}

void BM_WhiteBalance(benchmark::State& state) {
  State settings = look();
  settings.input.wb.temperature.value = 30.0f;
  settings.input.wb.tint.value = -10.0f;
  run(state, [&](auto source, auto destination) {
    return std::make_shared<WBKernel>(pool_queue(), settings, source, destination, true);
  });
}

// The normaliser runs before the film profile whenever the film section is on, with or without
// a profile.
void BM_FilmNormalize(benchmark::State& state) {
  run(state, [](auto source, auto destination) {
    return std::make_shared<FilmNormalizeKernel>(pool_queue(), source, destination, false, true);
  });
}

// The profile kernels on 33-point tables (the size of the profiles' 16- to 64-step tables does
// not change the work per texel). Push/pull 0.5 reads two tables per texel, the film's worst case.
void BM_FilmProfileTables(benchmark::State& state) {
  auto tables = std::make_shared<CLut3DIdentity>(pool_queue(), 33, true);
  run(state, [&](auto source, auto destination) {
    return std::make_shared<Kernel>(pool_queue(), "kernel_tessaran_film_profile", source, destination,
                                    [tables](CommandEncoder& e) {
                                      for (std::uint32_t i = 2; i <= 4; ++i) e.bind_texture(tables->get_texture(), i);
                                      e.bind_value(1.0f, 5);
                                      e.bind_value(0.5f, 6);
                                      e.bind_value(0.6065f, 7);
                                      e.bind_value(1u, 8);
                                      e.bind_value(1.0f, 9);
                                      e.bind_value(0u, 10);
                                    },
                                    true);
  });
}

void BM_CameraProfileTable(benchmark::State& state) {
  auto table = std::make_shared<CLut3DIdentity>(pool_queue(), 33, true);
  run(state, [&](auto source, auto destination) {
    return std::make_shared<Kernel>(pool_queue(), "kernel_tessaran_camera_profile", source, destination,
                                    [table](CommandEncoder& e) { e.bind_texture(table->get_texture(), 2); }, true);
  });
}

// Into the working encoding from "Apple Gamma 2.0" (a curve) and from "ACEScct (AP1)" (a table).
void BM_StreamTransform(benchmark::State& state, const char* id) {
  const processor::video::StreamInputPlugin list(4, true, false);
  const auto space = list.get(list.index_of_id(id));
  run(state, [&](auto source, auto destination) {
    return std::make_shared<StreamTransform>(pool_queue(), source, destination, space, TSRN_Inverse, 1.0f, true);
  });
}

void BM_OutputBlend(benchmark::State& state) {
  State settings = default_state();
  settings.output.opacity.value = 70.0f;
  run(state, [&](auto source, auto destination) {
    return std::make_shared<OutputBlendKernel>(pool_queue(), settings, frame(source->get_height()), source,
                                               destination, true);
  });
}

}  // namespace

// Timed by the wall clock: the device's threads do the work while this one waits.
BENCHMARK_CAPTURE(BM_StreamTransform, curve, "apple_gamma")->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StreamTransform, table, "aces_cct_ap1")->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OutputBlend)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassKernel)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmPrint)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmPrintBreath)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmPrintTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmSaturation)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColorHead, toned, look)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ColorHead, untoned, untoned)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilmLookPass, defaults,
                  FilmLookPass::kNormalize | FilmLookPass::kExpand | FilmLookPass::kSaturation, look)
    ->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilmLookPass, breath,
                  FilmLookPass::kPrint | FilmLookPass::kNormalize | FilmLookPass::kExpand | FilmLookPass::kColorHead |
                      FilmLookPass::kSaturation, look)
    ->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilmLookPass, breath_untoned,
                  FilmLookPass::kPrint | FilmLookPass::kNormalize | FilmLookPass::kExpand | FilmLookPass::kColorHead |
                      FilmLookPass::kSaturation, untoned)
    ->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GateWeave)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmCompression)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmExpand)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WhiteBalance)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmNormalize)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilmProfileTables)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraProfileTable)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
