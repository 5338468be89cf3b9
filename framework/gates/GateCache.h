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
#include "gpu/MemoryHolder.h"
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
  // Per row of the frame, the columns each piece draws on (kernel_tessaran_overscan_coverage).
  std::shared_ptr<MemoryHolder> coverage;
  int frame = -1;                         // frame of the style's sequence it shows
};

// The 1 x 1 clear texture (of `like`'s format) that stands for a middle piece the cut left
// empty where a kernel argument still needs an image.
std::shared_ptr<TextureHolder> overscan_empty_piece(void* queue, const TextureDesc& like);

// What the pieces of a split cover of each row of the frame (eight ints a row), worked out when
// the frame is cut: the overscan kernel skips the strips of the clear window without reading a
// piece. Null without both side pieces.
std::shared_ptr<MemoryHolder> overscan_coverage(void* queue, const OverscanSplit& split);
// The same for a perforation strip (two ints a row).
std::shared_ptr<MemoryHolder> overscan_strip_coverage(void* queue, const std::shared_ptr<TextureHolder>& strip);

// A perforation strip fitted to a gate piece's height and softened.
struct PerfSplit {
  std::shared_ptr<TextureHolder> texture;
  // Per row of the strip, the columns it draws on (kernel_tessaran_overscan_strip_coverage).
  std::shared_ptr<MemoryHolder> coverage;
  int frame = -1;
};

// What a request is for. The settings read are the gate style, defocus, static gate,
// perforation mode, flip and scale; the seed and the frame time choose the frames.
struct GateRequest {
  std::shared_ptr<const OverscanBundleDefinition> bundle;
  states::Overscan overscan;
  std::int32_t seed = 0;
  double frame_time = 0.0;
};

// The frame of a sequence of `count` frames shown at `position` of an endless run: every
// `count` positions show each frame once, in an order shuffled by (seed, stream, run), and two
// neighbouring positions never show the same frame when there are two or more. A function of
// its arguments alone, so any frame can be rendered first.
int sequence_frame(std::uint32_t seed, std::uint64_t stream, std::int64_t position, int count);

// The gate frame and the perforation frame of strip 0 (left) or 1 (right) for a request: with
// a static gate the same frames for every frame time (chosen by the seed), otherwise a new gate
// frame each frame and new strips each frame, the two strips of a frame told apart.
int gate_frame(const GateRequest& request, int count);
int perforation_frame(const GateRequest& request, int strip, int count);

namespace impl {

struct GateBinding;

class gates_cache {
 public:
  gates_cache();
  ~gates_cache();
  gates_cache(const gates_cache&) = delete;
  gates_cache& operator=(const gates_cache&) = delete;

  // The frame of the style's sequence that gate_frame names, for a frame of `target`'s size.
  // Null when there is nothing to show or the frame could not be made (logged); a
  // texture-memory failure is thrown.
  std::shared_ptr<const OverscanSplit> get(void* command_queue, const TextureDesc& target, bool fit_to_height,
                                           const GateRequest& request);
  // Perforation strip `strip` (0 left, 1 right) of the mode's set (the positive set in mode
  // OFF), the frame perforation_frame names, for a gate piece of `target`'s size. Null when
  // there is no strip to show; every failure while a strip is made is thrown.
  std::shared_ptr<const PerfSplit> get_perforation(void* command_queue, const TextureDesc& target,
                                                   bool fit_to_height, const GateRequest& request, int strip);
  // Drops every binding with its textures, and forgets which frames did not decode: a cleared
  // cache starts over, as a fresh process would.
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
