/*
 * Runs one strip pass that converts a frame through a colour-space record's curve and, for the
 * chosen direction, its cube table. StripKernel::process binds source and destination at slots 0
 * and 1, then calls bind_arguments, which fetches the table from a process-wide cache shared by
 * every StreamTransform and binds it with the curve blocks, matrices and switches at slots 2 to
 * 10. Callers can test is_identity first and skip a pass that would only copy.
 */
#include "framework/StreamTransform.h"

#include <stdexcept>

#include "gpu/Channels.h"
#include "gpu/GpuTypes.h"

namespace tessaran {

// The record is held by value in space_, so later edits to the caller's record do not reach this
// transform.
StreamTransform::StreamTransform(void* command_queue, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination,
                                 const states::StreamSpace& space, std::int32_t direction,
                                 float impact, bool wait_until_completed,
                                 const std::string& library_path)
    : StripKernel(command_queue, "kernel_stream_transform_ext", std::move(source), std::move(destination),
                  wait_until_completed, library_path),
      space_(space),
      direction_(direction),
      impact_(impact) {}

StreamTransform::~StreamTransform() = default;

// A function-local static: built on first use and shared process-wide.
CubeLutCache& StreamTransform::lut_cache() {
  static CubeLutCache cache;
  return cache;
}

bool StreamTransform::is_identity() const {
  const auto& lut = space_.transform_lut;
  // A direction other than TSRN_Forward or TSRN_Inverse counts as having no table.
  const bool table = direction_ == TSRN_Forward ? lut.forward.enabled != 0
                     : direction_ == TSRN_Inverse ? lut.inverse.enabled != 0
                                                  : false;
  // The impact is compared exactly, so 0.999 already keeps the pass.
  return space_.transform_func.is_identity != 0 && !table && impact_ == 1.0f;
}

void StreamTransform::bind_arguments(CommandEncoder& encoder) {
  // Only the two chain directions carry a table; anything else gets the one-entry placeholder.
  const int slot = direction_ == TSRN_Forward ? 0 : direction_ == TSRN_Inverse ? 1 : -1;
  const auto table = get_cube_lut(lut_cache(), get_command_queue(), space_, slot);
  // Slot 2 is bound on every run, so even the placeholder must have a texture.
  if (!table || !table->get_texture())
    throw std::runtime_error("StreamTransform: the colour table of \"" + space_.id +
                             "\" could not be made");
  // The table runs exactly when this direction's slot holds one. (A switch taken from the other
  // slot would run the zero placeholder over the frame.)
  const auto& lut = space_.transform_lut;
  const std::uint32_t table_enabled =
      slot == 0 ? lut.forward.enabled : slot == 1 ? lut.inverse.enabled : 0u;
  // The curve switch depends only on the record, not on the direction.
  const std::uint32_t function_enabled = space_.transform_func.is_identity == 0 ? 1u : 0u;

  // The parameter blocks go to the kernel as raw bytes, so their host sizes must equal the kernel
  // structs.
  static_assert(sizeof(space_.transform_func.cs_params.gamma) == sizeof(TSRN_GammaParameters));
  static_assert(sizeof(space_.transform_func.cs_params.log) == sizeof(TSRN_LogParameters));
  encoder.bind_texture(table->get_texture(), 2);
  encoder.bind_bytes(&space_.transform_func.cs_params.gamma, sizeof(TSRN_GammaParameters), 3);
  encoder.bind_bytes(&space_.transform_func.cs_params.log, sizeof(TSRN_LogParameters), 4);
  encoder.bind_value(space_.transform_func.cs_forward_matrix, 5);
  encoder.bind_value(space_.transform_func.cs_inverse_matrix, 6);
  encoder.bind_value(direction_, 7);
  // Normalised to 0 or 1, as the record's enabled field may hold any nonzero value.
  encoder.bind_value(table_enabled != 0 ? 1u : 0u, 8);
  encoder.bind_value(function_enabled, 9);
  encoder.bind_value(impact_, 10);
}

}  // namespace tessaran
