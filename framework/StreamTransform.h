#pragma once
// Converts a frame between a colour-space record's encoding and the working encoding: a gamma
// and/or log curve, then optionally the record's 3D colour table. Forward leaves the working
// encoding (into the record's), inverse enters it.
#include <cstdint>
#include <memory>
#include <string>

#include "framework/StripKernel.h"
#include "framework/states/StreamSpace.h"
#include "gpu/CLutCache.h"

namespace tessaran {

class StreamTransform : public StripKernel {
 public:
  StreamTransform(void* command_queue, std::shared_ptr<TextureHolder> source,
                  std::shared_ptr<TextureHolder> destination, const states::StreamSpace& space,
                  std::int32_t direction, float impact = 1.0f, bool wait_until_completed = false,
                  const std::string& library_path = "");
  ~StreamTransform() override;

  // Throws std::runtime_error when the record's colour table cannot be made on this queue.
  void bind_arguments(CommandEncoder& encoder) override;

  // True when a run would only copy the frame: the record has no curve, this direction's table
  // slot is empty and the impact is full. The chains leave such a transform out instead of
  // spending a frame-sized pass on it.
  bool is_identity() const;

  const states::StreamSpace& get_space() const { return space_; }
  std::int32_t get_direction() const { return direction_; }
  float get_impact() const { return impact_; }

  // The process-wide cube tables of the colour-space records, per command queue.
  static CubeLutCache& lut_cache();

 private:
  states::StreamSpace space_;
  std::int32_t direction_;
  float impact_;
};

}  // namespace tessaran
