#pragma once
// The print stage: printer light and print contrast, one curve for every channel baked into 65
// entries, then colour density, applied to the frame as a 65-point cube table of the three
// would be looked up (FilmPrint.cl). Curves are kept between frames in a small process-wide
// cache, so a curve is built only when the print settings it bakes change; colour density and
// the opacity are arguments of the frame's pass.
#include <cstdint>
#include <compare>
#include <memory>
#include <optional>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"
#include "gpu/Command.h"
#include "gpu/MemoryHolder.h"

namespace tessaran {

// Everything a print curve is baked from; equal keys give equal curves.
struct PrintTableKey {
  float exposure = 0.0f;
  bool print_film_emulation = false;
  float contrast = 0.0f;  // mapped tonal contrast
  float print_density = 4.0f;
  std::int32_t model = 200;

  auto operator<=>(const PrintTableKey&) const = default;
};
PrintTableKey print_table_key(const states::Print& print);

// Opacity of the print: 0 while every correction is neutral (the frame passes), reaching 1
// as soon as any moves (a sum of 0.003437 already gives 1); always 1 with the range limiter.
float print_opacity(const states::Print& print);

namespace impl {

// Builds one print curve: "kernel_film_print_curve" into a buffer of kCurveSize floats.
class FilmPrintCurve : public tessaran::Function {
 public:
  static constexpr std::uint64_t kCurveSize = 65;

  FilmPrintCurve(void* command_queue, const State& state, bool wait_until_completed = false,
                 const std::string& library_path = "");

  const std::shared_ptr<MemoryHolder>& curve() const { return curve_; }

 private:
  std::shared_ptr<MemoryHolder> curve_;
};

}  // namespace impl

// Print curves per command queue and settings. Film breath moves the print values from frame
// to frame, so the cache keeps only the most recently used few curves; a new one costs one
// small dispatch of 65 work items, not a pass over the frame.
class FilmPrintTableCache {
 public:
  static constexpr std::size_t kCapacity = 8;

  FilmPrintTableCache();
  ~FilmPrintTableCache();
  FilmPrintTableCache(const FilmPrintTableCache&) = delete;
  FilmPrintTableCache& operator=(const FilmPrintTableCache&) = delete;

  // The curve of the State's print settings on this queue, built when it is not held.
  std::shared_ptr<MemoryHolder> get(void* command_queue, const State& state, bool wait_until_completed = false,
                                     const std::string& library_path = "");

  // Curves built since the process started (or the last clear).
  std::uint64_t builds() const;
  std::size_t size() const;
  void clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

FilmPrintTableCache& film_print_table_cache();

class FilmPrintKernel : public StripKernel {
 public:
  FilmPrintKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");
  ~FilmPrintKernel() override;

  // Takes the new settings; the curve follows on the next run, and only when the settings it
  // bakes have changed.
  void update(const State& state);
  const State& state() const { return state_; }
  // The curve of the current settings, taken from the cache when they have changed since the
  // last call (built there when it does not hold it).
  const std::shared_ptr<MemoryHolder>& prepare_curve();
  float color_density() const { return state_.print_options.color_density.mapped(); }
  float opacity() const { return print_opacity(state_.print_options); }
  void process() override;
  using StripKernel::process;
  void bind_arguments(CommandEncoder& encoder) override;

  // The curve the last run used; empty before the first run.
  const std::shared_ptr<MemoryHolder>& table() const { return table_; }

 private:
  State state_;
  std::shared_ptr<MemoryHolder> table_;
  std::optional<PrintTableKey> table_key_;
};

}  // namespace tessaran
