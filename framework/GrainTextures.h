#pragma once
// The large textures and buffers the grain stages borrow for one frame (the grain canvas, the
// softened frame, the float planes of the softening blur), kept idle for the next frame of the same
// size and released when they stop being used.
#include <chrono>
#include <cstddef>
#include <memory>

#include "framework/IdleDeviceObjects.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"

namespace tessaran {

// What a texture or buffer is used for: a new size of one role retires the idle ones of that
// role only, so the canvas, the softened frame, the blur's planes and the frame's luminance (its
// plane and its canvas columns, two sizes) never push each other out.
enum class GrainTextureRole { canvas, frame, intermediate, planes, luma, luma_columns };

// On a CPU device a new image's memory is mapped when a kernel first touches it, which costs
// more than generating the grain (about 0.5 s for a 5511 x 3100 canvas), so frames of one size
// reuse one texture. A texture is lent to one stage at a time and only to stages on its own
// in-order queue, so a frame never sees another frame's texture half-written. An idle texture
// holds a reference to its queue, so a host queue released meanwhile cannot be mistaken for a
// new one made at the same address.
//
// Idle textures are released when they have been idle for idle_time (a background thread
// wakes for that), when a texture of another size is asked for in their role (the canvas or
// the frame size changed), and beyond kMaxIdle per role.
class GrainTexturePool {
 public:
  static constexpr std::size_t kMaxIdle = 2;
  static constexpr std::chrono::milliseconds kDefaultIdleTime{5000};

  GrainTexturePool() = default;
  GrainTexturePool(const GrainTexturePool&) = delete;
  GrainTexturePool& operator=(const GrainTexturePool&) = delete;

  // An idle texture of this queue and description, or a new one.
  std::shared_ptr<TextureHolder> take(void* queue, const TextureDesc& desc, GrainTextureRole role);
  // Keeps the texture idle for the next take; call only after every pass using it was enqueued.
  void give_back(std::shared_ptr<TextureHolder> texture, GrainTextureRole role);

  // take(), with the texture given back when the last copy of the returned pointer is dropped.
  std::shared_ptr<TextureHolder> lend(void* queue, const TextureDesc& desc, GrainTextureRole role);

  // The same for device buffers of a length: an idle buffer of this queue, length and role, or
  // a new one (device only). A buffer does not tell its queue: give it back with the queue it
  // was taken for, after every pass using it was enqueued.
  std::shared_ptr<MemoryHolder> take_buffer(void* queue, std::size_t length, GrainTextureRole role);
  void give_back(void* queue, std::shared_ptr<MemoryHolder> buffer, GrainTextureRole role);
  // take_buffer(), with the buffer given back when the last copy of the returned pointer is
  // dropped (the softening blur's planes).
  std::shared_ptr<MemoryHolder> lend_buffer(void* queue, std::size_t length,
                                            GrainTextureRole role = GrainTextureRole::planes);

  void set_idle_time(std::chrono::milliseconds idle_time) { idle_.set_idle_time(idle_time); }
  std::size_t idle_count() const { return idle_.idle_count(); }
  std::size_t idle_bytes() const { return idle_.idle_bytes(); }
  // Releases every idle texture now.
  void clear() { idle_.clear(); }
  // Ends the releasing thread and releases every idle texture: the module may be unmapped after
  // an unload, and a thread of ours must not outlive its code. The next give_back starts it again.
  void stop() { idle_.stop(); }

 private:
  IdleDeviceObjects idle_{kDefaultIdleTime};
};

// The texture a grain stage softens the frame into: the destination's size and format, on the
// device only.
TextureDesc softened_frame_desc(const TextureDesc& destination);

// The pool the film grain and the scan grain share. Never destroyed: hosts may drop instances
// (and the textures they borrowed) after this module's static objects are gone; the plug-in's
// unload calls stop().
GrainTexturePool& grain_texture_pool();

}  // namespace tessaran
