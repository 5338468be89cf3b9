/*
 * Runs footage through the camera profile's cube table when the profile cache yields one, and
 * otherwise falls back to a plain pass-through copy. update replaces the stored State and fetches
 * the profile again; process and bind_arguments both decide through has_table, so the table
 * binding and the kernel launch always agree.
 */
#include "framework/CameraProfileKernel.h"

#include "gpu/PassKernel.h"
#include "framework/catalogue/camera/CameraProfileCache.h"

namespace tessaran {

namespace {
constexpr int kTableMode = 2;
}

CameraProfileKernel::CameraProfileKernel(void* command_queue, const State& state,
                                         std::shared_ptr<TextureHolder> source,
                                         std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                         const std::string& library_path)
    : Kernel(command_queue, "kernel_tessaran_camera_profile", std::move(source), std::move(destination),
             wait_until_completed, library_path) {
  // Fetches the profile at construction, so process works before any update call.
  update(state);
}

CameraProfileKernel::~CameraProfileKernel() = default;

void CameraProfileKernel::update(const State& state) {
  state_ = state;
  const states::CLutFile& file = state_.input.camera.profile;
  profile_ = camera_profile_cache_instance().get(get_command_queue(), file.lut_file_path(), file.cache_dir_path,
                                                 state_.input.space, kTableMode);
}

bool CameraProfileKernel::has_table() const {
  // Each level can be empty: no profile, a profile without a table, or a table without a texture.
  return profile_ && profile_->get_clut() && profile_->get_clut()->get_texture();
}

void CameraProfileKernel::process() {
  if (has_table()) {
    Kernel::process();
    return;
  }
  PassKernel(get_command_queue(), get_source(), get_destination(), is_wait_completed(), get_library_path()).process();
}

void CameraProfileKernel::bind_arguments(CommandEncoder& encoder) {
  if (has_table()) encoder.bind_texture(profile_->get_clut()->get_texture(), 2);
}

}  // namespace tessaran
