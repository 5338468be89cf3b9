#pragma once
// The process-wide cache of gate and perforation textures for the overscan stage. A request
// names the gate format and the overscan settings of the frame being rendered; the cache picks
// a frame of the style's animated sequence, decodes it, fits it to the frame, flips and
// defocuses it as the settings say and, for a gate, cuts it into the four edge pieces the
// overscan kernel composes around the picture.
//
// Frame choice and textures are held per binding (one format with one set of settings), so
// instances with different settings rendering at the same time never see each other's gates
// and do not empty each other's textures. A few bindings are kept, the least recently used
// going first. Textures are filed by OpenCL context and device (never by the raw queue handle,
// which a host may free and reuse), frame and target size, with exact keys.
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "framework/gates/GateCatalogue.h"
#include "framework/states/Overscan.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

// A gate frame ready for the overscan kernel: the fitted frame's description and its four edge
// pieces (a piece that cropping left empty is null).
struct OverscanSplit {
  TextureDesc desc;
  std::shared_ptr<TextureHolder> left;    // left quarter of the columns, all rows
  std::shared_ptr<TextureHolder> right;   // right quarter of the columns, all rows
  std::shared_ptr<TextureHolder> top;     // middle half of the columns, first quarter of the rows
  std::shared_ptr<TextureHolder> bottom;  // middle half of the columns, last quarter of the rows
  int frame = -1;                         // frame of the style's sequence it shows
};

// A perforation strip fitted to a gate piece's height and softened.
struct PerfSplit {
  std::shared_ptr<TextureHolder> texture;
  int frame = -1;
};

// What a request is for. The settings read are the gate style, defocus, static gate,
// perforation mode, flip and scale.
struct GateRequest {
  std::shared_ptr<const OverscanBundleDefinition> bundle;
  states::Overscan overscan;
};

namespace impl {

struct GateBinding;

class gates_cache {
 public:
  gates_cache();
  ~gates_cache();
  gates_cache(const gates_cache&) = delete;
  gates_cache& operator=(const gates_cache&) = delete;

  // One frame of the style's sequence for a frame of `target`'s size: the same frame for every
  // request of a binding with a static gate, otherwise a new frame each time (never the one
  // before). Null when there is nothing to show or the frame could not be made (logged); a
  // texture-memory failure is thrown.
  std::shared_ptr<const OverscanSplit> get(void* command_queue, const TextureDesc& target, bool fit_to_height,
                                           const GateRequest& request);
  // A perforation strip of the mode's set (the positive set in mode OFF), a new frame each
  // time, for a gate piece of `target`'s size. Null when there is no strip to show; every
  // failure while a strip is made is thrown.
  std::shared_ptr<const PerfSplit> get_perforation(void* command_queue, const TextureDesc& target,
                                                   bool fit_to_height, const GateRequest& request);
  // Drops every binding with its textures.
  void clear();

  // Bindings held (at most kMaxBindings).
  std::size_t binding_count() const;
  static constexpr std::size_t kMaxBindings = 4;

 private:
  std::shared_ptr<GateBinding> bind(const GateRequest& request);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<GateBinding>> bindings_;  // least recently used first
  // Frames whose PNG does not decode: embedded bytes never change, so they are reported once
  // and not decoded again.
  std::set<const std::uint8_t*> undecodable_;
};

}  // namespace impl

// The process-wide cache, made on first use; lives until the process ends.
std::shared_ptr<impl::gates_cache> gates_cache_instance();

}  // namespace tessaran
