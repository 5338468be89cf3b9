#pragma once
// The film look from measured profiles: the film profile and the print-film profile apply the
// under-, normally and over-exposed tables of a profile loaded by the film profile cache; the
// normaliser before them converts the frame into the encoding the tables expect. A profile the
// cache cannot provide leaves its stage a plain copy.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "framework/StripKernel.h"
#include "gpu/Command.h"

namespace tessaran {

class FilmProfile;

class FilmBaseProfileKernel : public Kernel {
 public:
  // Table mode of the profile stages' requests to the cache.
  static constexpr int kTableMode = 2;

  FilmBaseProfileKernel(void* command_queue, const states::FilmProfile& record, const states::StreamSpace& space,
                        int table_mode, std::shared_ptr<TextureHolder> source = nullptr,
                        std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                        const std::string& library_path = "");
  ~FilmBaseProfileKernel() override;

  // Takes the record and asks the film profile cache for its profile (empty when none).
  void update(const states::FilmProfile& record, const states::StreamSpace& space, int table_mode);
  void process() override;
  using Kernel::process;
  void bind_arguments(CommandEncoder& encoder) override;

  const std::shared_ptr<FilmProfile>& profile() const { return profile_; }
  // True when the profile and its three tables exist, so the stage applies them.
  bool has_tables() const;

 private:
  states::FilmProfile record_;
  states::StreamSpace space_;
  int table_mode_;
  std::shared_ptr<FilmProfile> profile_;
};

// The film profile of the `film` record.
class FilmProfileKernel : public FilmBaseProfileKernel {
 public:
  FilmProfileKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                    std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                    const std::string& library_path = "");
  void update(const State& state);
};

// The print film of the print record's `print_media`, always without the compression steps.
class FilmPrintProfileKernel : public FilmBaseProfileKernel {
 public:
  FilmPrintProfileKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                         std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                         const std::string& library_path = "");
  void update(const State& state);
};

// Gamma 2.2 frames into the sRGB encoding of their linear light (direction false) and back.
class FilmNormalizeKernel : public StripKernel {
 public:
  FilmNormalizeKernel(void* command_queue, std::shared_ptr<TextureHolder> source = nullptr,
                      std::shared_ptr<TextureHolder> destination = nullptr, bool direction = false,
                      bool wait_until_completed = false, const std::string& library_path = "");
  void bind_arguments(CommandEncoder& encoder) override;
  using StripKernel::process;
  bool direction() const { return direction_; }

 private:
  bool direction_;
};

}  // namespace tessaran
