#pragma once
// The print stage: printer light, print contrast and colour density, baked into a 65-point
// cube table and applied to the frame through it. Tables are kept between frames in a small
// process-wide cache, so a table is built only when the print settings it bakes change.
#include <cstdint>
#include <compare>
#include <memory>
#include <optional>
#include <string>

#include "framework/states/State.h"
#include "gpu/CLut.h"
#include "gpu/Command.h"

namespace tessaran {

// Everything a print table is baked from; equal keys give equal tables.
struct PrintTableKey {
  float exposure = 0.0f;
  bool print_film_emulation = false;
  float contrast = 0.0f;  // mapped tonal contrast
  float print_density = 4.0f;
  float color_density = 0.0f;  // mapped
  std::int32_t model = 200;

  auto operator<=>(const PrintTableKey&) const = default;
};
PrintTableKey print_table_key(const states::Print& print);

// Opacity of the print: 0 while every correction is neutral (the frame passes), reaching 1
// as soon as any moves (a sum of 0.003437 already gives 1); always 1 with the range limiter.
float print_opacity(const states::Print& print);

namespace impl {

// Builds one print table: the 65-point identity lattice through "kernel_film_print_lut".
class FilmPrintKernelProfile : public tessaran::Kernel {
 public:
  static constexpr std::uint64_t kTableSize = 65;

  FilmPrintKernelProfile(void* command_queue, const State& state, bool wait_until_completed = false,
                         const std::string& library_path = "");
  ~FilmPrintKernelProfile() override;

  void update(const State& state) { state_ = state; }
  // Writes the output table from the identity table and the State's print settings.
  void process() override;
  using tessaran::Kernel::process;
  void bind_arguments(CommandEncoder& encoder) override;

  const std::shared_ptr<TextureHolder>& table() const { return output_->get_texture(); }

 private:
  State state_;
  std::shared_ptr<CLut3DIdentity> identity_;
  std::shared_ptr<CLut3DIdentity> output_;
};

}  // namespace impl

// Print tables per command queue and settings. Film breath moves the print values from frame
// to frame, so the cache keeps only the most recently used few tables.
class FilmPrintTableCache {
 public:
  static constexpr std::size_t kCapacity = 8;

  FilmPrintTableCache();
  ~FilmPrintTableCache();
  FilmPrintTableCache(const FilmPrintTableCache&) = delete;
  FilmPrintTableCache& operator=(const FilmPrintTableCache&) = delete;

  // The table of the State's print settings on this queue, built when it is not held.
  std::shared_ptr<TextureHolder> get(void* command_queue, const State& state, bool wait_until_completed = false,
                                     const std::string& library_path = "");

  // Tables built since the process started (or the last clear).
  std::uint64_t builds() const;
  std::size_t size() const;
  void clear();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

FilmPrintTableCache& film_print_table_cache();

class FilmPrintKernel : public Kernel {
 public:
  FilmPrintKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                  std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                  const std::string& library_path = "");
  ~FilmPrintKernel() override;

  // Takes the new settings; the table follows on the next run, and only when the settings it
  // bakes have changed.
  void update(const State& state);
  void process() override;
  using Kernel::process;
  void bind_arguments(CommandEncoder& encoder) override;

  // The table the last run used; empty before the first run.
  const std::shared_ptr<TextureHolder>& table() const { return table_; }

 private:
  State state_;
  std::shared_ptr<TextureHolder> table_;
  std::optional<PrintTableKey> table_key_;
};

}  // namespace tessaran
