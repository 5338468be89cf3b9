#pragma once
// The values a host frame may hold that no stage can work with. Upstream nodes hand over NaN
// and infinities (a division by zero in a grade, a broken render); a blur, a resample or an
// average would spread one such pixel over its whole reach, and the output blend would mix it
// back from the unprocessed frame. So the frame is made finite once, where it enters the film
// chain, and every stage (the output blend included) reads that copy:
// - NaN and both infinities become 0. An infinity is a fault upstream, not a brightness: kept
//   as the largest value, it would light the whole frame through the glows' wide blurs.
// - finite values are clamped to +-65504, the largest half float, so the frame also stays
//   finite in half-float working textures.
// Finite values inside that range pass bit for bit. The stages themselves keep finite values
// finite.
#include <memory>
#include <string>

#include "common/FiniteValue.h"
#include "framework/StripKernel.h"

namespace tessaran {

class FiniteSource : public StripKernel {
 public:
  // Source and destination of one size ("kernel_finite_source"); never one texture.
  FiniteSource(void* command_queue, std::shared_ptr<TextureHolder> source = nullptr,
               std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
               const std::string& library_path = "");
  ~FiniteSource() override;

  // The largest magnitude a value keeps.
  static constexpr float kLimit = kLargestHalf;
};

}  // namespace tessaran
