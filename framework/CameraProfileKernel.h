#pragma once
// The camera profile: camera footage through the cube table of the chosen camera profile,
// loaded by the camera profile cache; a plain copy while no table is loaded.
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "gpu/Command.h"

namespace tessaran {

class CameraProfile;

class CameraProfileKernel : public Kernel {
 public:
  CameraProfileKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                      std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                      const std::string& library_path = "");
  ~CameraProfileKernel() override;

  // Takes the State and asks the camera profile cache for its profile (empty when none).
  void update(const State& state);
  void process() override;
  using Kernel::process;
  void bind_arguments(CommandEncoder& encoder) override;

  const std::shared_ptr<CameraProfile>& profile() const { return profile_; }

 private:
  bool has_table() const;

  State state_;
  std::shared_ptr<CameraProfile> profile_;
};

}  // namespace tessaran
