#pragma once
// The overscan stage: the picture shown as if the whole film frame had been scanned. It is
// scaled and moved into the picture window of the chosen gate format, the gate's edges and the
// perforation strips are drawn around it, and the mask of the perforation holes is published to
// the mask-aware stages (OverscanMask).
#include <functional>
#include <memory>
#include <string>

#include "framework/OverscanAssembler.h"
#include "framework/OverscanMask.h"
#include "framework/Vignette.h"
#include "framework/states/State.h"
#include "gpu/PassKernel.h"

namespace tessaran {

// "kernel_tessaran_overscan": the whole framing of a frame in one pass. The gate layer (edge
// pieces and strips) is drawn centred on the destination over the placed picture (and the
// vignette on it, when given); rows beyond the layer repeat layer and picture by whole layer
// heights, as the neighbouring frames of a film strip. Writes the framed picture and the
// perforation mask. The source is the picture, read from a plane copied first: source and
// destination may be the same texture.
class OverscanFrameKernel : public Kernel {
 public:
  struct Placement {
    float shift_x = 0.0f, shift_y = 0.0f;  // where the picture's centre moves, in fractions of the frame
    float zoom = 1.0f;
  };

  OverscanFrameKernel(void* command_queue, std::shared_ptr<TextureHolder> picture,
                      std::shared_ptr<TextureHolder> destination, std::shared_ptr<TextureHolder> mask,
                      std::shared_ptr<const OverscanAssembler::GateLayer> layer, Placement placement,
                      bool wait_until_completed = false, const std::string& library_path = "");

  // The vignette drawn on the placed picture, in the frame's coordinates (none: no vignette).
  void set_vignette(const VignetteArguments& vignette);

  using Kernel::process;
  void process() override;

 private:
  std::shared_ptr<TextureHolder> mask_;
  std::shared_ptr<const OverscanAssembler::GateLayer> layer_;
  Placement placement_;
  bool vignette_on_ = false;
  VignetteArguments vignette_;
};

// The factors and shift with which the picture is placed in a format's window, for a picture of
// width x height (turned pictures pass their turned size).
struct OverscanPlacement {
  float fit = 1.0f;     // zoom at which the window covers the picture
  float fill = 1.0f;    // gate scale of the settings (1 .. fit)
  float zoom = 1.0f;    // lens zoom of the settings (min(fit', 1/fit') .. 1)
  float offset_x = 0.0f, offset_y = 0.0f;  // mapped offsets (swapped for a turned picture)
  float shift_x = 0.0f, shift_y = 0.0f;    // tx, ty: where the window centre moves the picture
};
OverscanPlacement overscan_placement(const OverscanBundleDefinition& format, const states::Overscan& overscan,
                                     std::uint64_t width, std::uint64_t height);

class OverscanKernel : public PassKernel, public OverscanMask {
 public:
  // Runs the vignette of a State from a source into a destination (they may be the same).
  using VignetteStage = std::function<void(const State&, const std::shared_ptr<TextureHolder>& source,
                                           const std::shared_ptr<TextureHolder>& destination)>;

  OverscanKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source = nullptr,
                 std::shared_ptr<TextureHolder> destination = nullptr, bool wait_until_completed = false,
                 const std::string& library_path = "");
  ~OverscanKernel() override;

  void update(const State& state);
  // While the overscan is on, the chain's own vignette is off and this stage draws it, so that
  // it follows the moved picture: in its own framing pass when it frames the picture, through
  // the chain's vignette stage when it leaves the frame unframed. Without a vignette stage no
  // vignette is drawn.
  void set_vignette(VignetteStage stage);

  using Kernel::process;
  void process() override;

 private:
  void unframed(const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination);

  State state_;
  VignetteStage vignette_;
};

}  // namespace tessaran
