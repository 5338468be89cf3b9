/*
 * Draws film damage, which is patch images scattered over the frame. FilmDamageKernel runs one
 * PatchKernel per enabled kind that has a bundle, chaining them so that each kind draws over the
 * previous one. A PatchKernel copies the frame once and then splits its patch count into overlay
 * passes of at most six. Each pass is an impl::PatchNxKernel that shares the kind's
 * PatchKernelImpl (chosen images, negative counter, records, buffers and the pooled tile copy), so
 * state carries from one pass to the next. Each pass turns keyed random draws into patch records
 * and bounds their footprints to tiles. It then copies those tiles and runs the overlay kernel
 * over them only.
 */
#include "framework/FilmDamage.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <set>
#include <stdexcept>

#include "common/Fnv1a.h"
#include "common/FrameRandom.h"
#include "common/Log.h"
#include "framework/WorkingPool.h"
#include "framework/assets/PatchCache.h"
#include "framework/assets/PatchRepository.h"

namespace tessaran {

namespace {

// Each random draw below mixes one of these streams into its key, so the count, the class shares,
// the image picks and the patch shapes all come from distinct keys.
constexpr std::uint64_t kMovingStream = random_stream("film damage");
constexpr std::uint64_t kFrozenStream = random_stream("film damage frozen");
constexpr std::uint64_t kCountStream = random_stream("damage count");
constexpr std::uint64_t kShareStream = random_stream("damage class share");
constexpr std::uint64_t kImageStream = random_stream("damage image");
constexpr std::uint64_t kPatchStream = random_stream("damage patch");

// The whole-number part of a setting, as the frozen choices are told apart by it.
std::int64_t whole(float value) { return std::isfinite(value) ? static_cast<std::int64_t>(value) : 0; }

// The perspective matrix that moves the unit square's corners (0,1), (1,1), (1,0), (0,0) to the
// given points, column by column.
void perspective_warp(const float (&w)[8], float (&out)[9]) {
  const cv::Point2f from[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  // Each pair of w values nudges one corner inward from the unit square, so all-zero offsets give
  // back the same corners and the identity matrix.
  const cv::Point2f to[4] = {{w[0], 1 - w[1]}, {1 - w[2], 1 - w[3]}, {1 - w[4], w[5]}, {w[6], w[7]}};
  const cv::Mat h = cv::getPerspectiveTransform(from, to, cv::DECOMP_LU);
  bool finite = h.rows == 3 && h.cols == 3;
  for (int r = 0; finite && r < 3; ++r)
    for (int c = 0; c < 3; ++c) finite = finite && std::isfinite(h.at<double>(r, c));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[r + 3 * c] = finite ? static_cast<float>(h.at<double>(r, c)) : (r == c ? 1.f : 0.f);
}

// A single texel of zeros in the given format. It stands in for a mask or an image so that the
// kernel's slot is always bound.
std::shared_ptr<TextureHolder> zero_texture(void* queue, TextureDesc desc) {
  desc.width = 1;
  desc.height = 1;
  desc.depth = 1;
  desc.type = TextureDesc::type2D;
  desc.mem_flags = TextureDesc::kReadWrite;
  const std::vector<std::uint8_t> zeros(desc.length(), 0);
  return TextureHolder::Make(queue, desc, zeros.data());
}

// Passes hold one to six patches, so the name has one digit, for example 6 gives
// kernel_tessaran_patch06_overlay.
std::string pass_kernel_name(int patches) { return "kernel_tessaran_patch0" + std::to_string(patches) + "_overlay"; }

}  // namespace

// Frozen keys use only the seed, the kind's id and the whole parts of three settings. For example,
// a scale of 2.3 and one of 2.9 both give 2 and so draw the same patches. Moving keys add a key
// made from the frame time, so the patches change from frame to frame.
std::uint64_t damage_key(const states::PatchState& kind, const PatchKernelOptions& options) {
  const auto seed = static_cast<std::uint32_t>(options.seed);
  const std::uint64_t id = fnv1a_64(kind.id);
  if (options.freeze)
    return random_key(seed, kFrozenStream, id, whole(kind.scale.value), whole(kind.size_balance.value),
                      whole(kind.negative_balance.value));
  return random_key(seed, kMovingStream, id, frame_key(options.frame_time));
}

// The first call fixes the value for the rest of the process and later arguments are ignored. A
// first argument of zero or less keeps 3840.
float damage_reference_size(std::int64_t first_kind_reference) {
  static std::once_flag once;
  static float reference = 3840.0f;
  std::call_once(once, [&] {
    if (first_kind_reference > 0) reference = static_cast<float>(first_kind_reference);
  });
  return reference;
}

// A frozen kind ignores amount_factor. For example, an amount of 7.8 with a factor of 0.5 gives
// floor(3.9) = 3.
std::int64_t patch_count(const states::PatchState& kind, bool freeze) {
  const float m = freeze ? 1.0f : kind.amount_factor;
  const float n = std::floor(kind.amount.value * m);
  return n > 0.0f ? static_cast<std::int64_t>(n) : 0;  // also 0 for a value that is not a number
}

// Full passes of six, then the remainder. For example, 14 gives {6, 6, 2}, while zero or a
// negative n gives no passes.
std::vector<int> patch_passes(std::int64_t n) {
  std::vector<int> passes;
  for (std::int64_t i = 0; i < n / 6; ++i) passes.push_back(6);
  if (n % 6 > 0) passes.push_back(static_cast<int>(n % 6));
  return passes;
}

// The frame texels a patch can touch. The result starts from the kernel's own conservative bound,
// which is then narrowed to where the warped, turned and scaled image lands, plus a margin. An
// empty box means the patch schedules no tiles.
TexelBox patch_footprint(const patch_params_t& p, int patch_width, int patch_height, int w, int h) {
  const float sx = static_cast<float>(patch_width), sy = static_cast<float>(patch_height);
  const float s = p.viewport_scale;
  // The kernel's own bound (integer maths as the kernel does it).
  const int bx = static_cast<int>(std::ceil(sx * s * 2.0f)), by = static_cast<int>(std::ceil(sy * s * 2.0f));
  // For example, a patch 100 texels wide at scale 0.5, placed at x = 0.5 in a frame 1000 wide,
  // gives bx = 100 and cx = 475. The box then runs from x = 375 to 576.
  const int cx = static_cast<int>(p.position[0] * static_cast<float>(w) - std::ceil(sx * 0.5f * s));
  const int cy = static_cast<int>(p.position[1] * static_cast<float>(h) - std::ceil(sy * 0.5f * s));
  TexelBox box{std::max(0, cx - bx), std::max(0, cy - by), std::min(w, cx + bx + 1), std::min(h, cy + by + 1)};
  // A zero, negative or NaN scale gives an empty box. This test also rejects NaN, because every
  // comparison with it fails.
  if (!(p.scale[0] > 0.0f) || !(p.scale[1] > 0.0f)) return {};
  if (box.empty()) return box;

  // Where the patch image lands: its corners (one texel beyond, for the kernel's truncation)
  // taken back through the warp, the turn and the scale to frame texels. A warp that sends part
  // of the image to infinity has no such box; the kernel's bound then stands.
  cv::Matx33d warp;
  // The record keeps the warp column-major, as perspective_warp wrote it.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) warp(r, c) = p.warp[r + 3 * c];
  bool invertible = false;
  const cv::Matx33d back = warp.inv(cv::DECOMP_LU, &invertible);
  // A singular warp leaves only the kernel's bound.
  if (!invertible) return box;
  const double aspect = (sx * p.scale[0]) / (sy * p.scale[1]);
  const double c = std::cos(p.angle), sn = std::sin(p.angle);
  // The image's top-left corner in frame texels uses the halved patch size in integer division,
  // truncated as the kernel places it.
  const double tx = static_cast<int>(p.position[0] * static_cast<float>(w) - static_cast<float>(patch_width / 2));
  const double ty = static_cast<int>(p.position[1] * static_cast<float>(h) - static_cast<float>(patch_height / 2));
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  int sign = 0;
  for (const auto& [fx, fy] : {std::pair{-1.0, -1.0}, {sx + 1.0, -1.0}, {sx + 1.0, sy + 1.0}, {-1.0, sy + 1.0}}) {
    const cv::Vec3d x = back * cv::Vec3d(fx / sx, 1.0 - fy / sy, 1.0);
    // All four corners must lie on one side of the warp's horizon. A corner at or across it would
    // map through infinity, so the kernel's bound is kept instead.
    const int side = x[2] > 1e-12 ? 1 : x[2] < -1e-12 ? -1 : 0;
    if (side == 0 || (sign != 0 && side != sign)) return box;
    sign = side;
    // Centres the unit coordinates and removes the aspect ratio, so that the turn acts on square
    // units.
    double ux = x[0] / x[2] - 0.5, uy = (1.0 - x[1] / x[2] - 0.5) / aspect;
    // The inverse of the kernel's turn-and-shrink (1/scale, then the angle).
    const double rx = c * p.scale[0] * ux - sn * p.scale[1] * uy, ry = sn * p.scale[0] * ux + c * p.scale[1] * uy;
    ux = rx + 0.5;
    uy = ry * aspect + 0.5;
    double qx = ux * sx, qy = uy * sy;
    // Flips mirror within the patch image, sx - 1 - qx, before the image is offset into the frame.
    if (p.flip_horizontal) qx = sx - 1.0 - qx;
    if (p.flip_vertical) qy = sy - 1.0 - qy;
    x0 = std::min(x0, qx + tx), x1 = std::max(x1, qx + tx), y0 = std::min(y0, qy + ty), y1 = std::max(y1, qy + ty);
  }
  constexpr double kMargin = 2.0;
  // Extents that are huge or NaN also keep the kernel's bound.
  if (!(x1 - x0 < 1e7 && y1 - y0 < 1e7)) return box;
  // The landed box only ever shrinks the kernel's bound, with two texels of margin on each side.
  box.x0 = std::max(box.x0, static_cast<int>(std::floor(x0 - kMargin)));
  box.y0 = std::max(box.y0, static_cast<int>(std::floor(y0 - kMargin)));
  box.x1 = std::min(box.x1, static_cast<int>(std::ceil(x1 + kMargin)) + 1);
  box.y1 = std::min(box.y1, static_cast<int>(std::ceil(y1 + kMargin)) + 1);
  return box;
}

namespace impl {

PatchNxKernel::PatchNxKernel(void* command_queue, const std::string& kernel_name, std::int32_t first_slot,
                             std::int32_t count, std::shared_ptr<PatchKernelImpl> impl,
                             std::shared_ptr<TextureHolder> frame, bool wait_until_completed,
                             const std::string& library_path)
    : Kernel(command_queue, kernel_name, frame, frame, wait_until_completed, library_path),
      impl_(std::move(impl)),
      first_slot_(first_slot),
      count_(count) {
  // Runs at construction. Because every pass shares the impl, the first pass fills the images and
  // the later passes find enough already chosen.
  choose_images();
}

void PatchNxKernel::choose_images() {
  PatchKernelImpl& kind = *impl_;
  const auto n = static_cast<std::uint64_t>(patch_count(kind.state, kind.freeze));
  // Images are chosen once per kind. The choice stops when the shared list already holds n images
  // or when there is no bundle.
  if (kind.images.size() >= n || !kind.bundle) return;
  try {
    const float b = kind.state.size_balance.mapped();
    const std::vector<std::uint64_t> areas = kind.bundle->keys();
    std::vector<float> weights;
    std::uint64_t total = 0;
    for (std::size_t j = 0; j < areas.size(); ++j) {
      // Weights fall off linearly with the area index by 1 - b per step and stop at zero. For
      // example, b = 0.5 gives 1, 0.5, 0, and so on.
      weights.push_back(std::max(0.0f, 1.0f - (1.0f - b) * static_cast<float>(j)));
      total += static_cast<std::uint64_t>(std::max(0.0f, std::floor(weights[j] * static_cast<float>(n))));
    }
    if (total == 0) return;
    const bool jitter = kind.amount_jitter && !kind.freeze;
    auto& cache = patch_cache_instance();
    for (std::size_t j = 0; j < areas.size(); ++j) {
      // With jitter, each area draws its own r between n/2 and n from the kind's key. Without
      // jitter, r is n.
      const std::uint64_t r = jitter ? static_cast<std::uint64_t>(random_int(random_key(kind.key, kShareStream, j),
                                                                              static_cast<std::int64_t>(n / 2),
                                                                              static_cast<std::int64_t>(n)))
                                     : n;
      // For example, n = 4 and b = 0.5 over two areas give a total of 4 + 2 = 6. Without jitter,
      // c0 = floor(16/6) = 2 and c1 = floor(8/6) = 1, so three images are chosen.
      const auto c = static_cast<std::uint64_t>(
          std::floor(weights[j] * static_cast<float>(r * n) / static_cast<float>(total)));
      const std::uint64_t available = kind.bundle->count(areas[j]);
      // Each area gives no more draws than it has images, and the whole list stops at n.
      for (std::uint64_t draw = 0; draw < std::min(c, available); ++draw) {
        if (kind.images.size() >= n) break;
        const std::uint64_t slot = kind.images.size();
        // The image index is drawn from the slot's key, so two slots may pick the same image.
        const auto g = static_cast<std::uint64_t>(
            random_int(random_key(kind.key, kImageStream, slot), 0, static_cast<std::int64_t>(available) - 1));
        const auto image = kind.bundle->image_at(areas[j], g);
        if (!image) {
          log_error(true, "PatchNxKernel error: patch size: %i with index: %i is null", static_cast<int>(areas[j]),
                    static_cast<int>(g));
          continue;
        }
        auto texture = cache.get(get_command_queue(), image, g);
        if (!texture) {
          log_error(true, "PatchNxKernel error: patch texture size: %i with index: %i is null",
                    static_cast<int>(areas[j]), static_cast<int>(g));
          continue;
        }
        kind.images.push_back(std::move(texture));
        // chosen stays index-parallel to images.
        kind.chosen.push_back(image);
      }
    }
  } catch (const std::exception& e) {
    log_error(true, " **** PATCH cache error: %s", e.what());
  } catch (...) {
    log_error(true, " **** PATCH cache unknown error...");
  }
}

// The draws come in a fixed order from the slot's key, so reordering them changes every patch.
// u_x, u_y and w are drawn whatever the flags say, so toggling vary_scale or vary_warp leaves the
// later draws unchanged.
patch_params_t PatchNxKernel::make_record(std::uint64_t slot) {
  PatchKernelImpl& kind = *impl_;
  const states::PatchState& k = kind.state;
  RandomDraws draw(random_key(kind.key, kPatchStream, slot));
  // A counter of n gives n - 1 negative patches.
  --kind.negative_counter;
  const bool negative = kind.negative_counter > 0;

  patch_params_t p;
  p.position[0] = draw.uniform(0.0f, 1.0f);
  p.position[1] = draw.uniform(0.0f, 1.0f);
  const float u_o = draw.uniform(0.7f, 1.0f);
  const float u_x = draw.uniform(0.4f, 1.0f);
  const float u_y = draw.uniform(0.4f, 1.0f);
  float w[8];
  for (float& v : w) v = draw.normal(-0.2f, 0.2f);
  const float angle = k.vary_angle ? draw.normal(0.0f, 1.0f) : 0.0f;
  const auto flip = draw.integer(0, 3);

  const float scale = k.scale.mapped();
  p.scale[0] = k.vary_scale_x ? u_x * scale : 1.0f;
  p.scale[1] = k.vary_scale_y ? u_y * scale : 1.0f;
  // process() sets this to the frame's fit after the record is made.
  p.viewport_scale = 0.0f;
  p.angle = angle;
  if (k.vary_warp) {
    perspective_warp(w, p.warp);
  } else {
    // Identity, with the diagonal of a column-major 3×3 at indices 0, 4 and 8.
    for (int i = 0; i < 9; ++i) p.warp[i] = i % 4 == 0 ? 1.0f : 0.0f;
  }
  p.opacity = u_o * k.opacity.mapped();
  p.chromaticity = k.chromaticity.mapped();
  // flip 0 means no flip, 1 horizontal, 2 vertical and 3 both.
  p.flip_horizontal = flip == 1 || flip == 3;
  p.flip_vertical = flip == 2 || flip == 3;
  p.inverse = negative ? 1 : 0;
  if (kind.freeze) {
    // Frozen: place, shape and polarity stay (the key holds no frame); opacity and tint follow
    // the settings. Every slot has its own draws, so two slots that share an image still show
    // two patches.
    p.opacity = k.opacity.mapped();
    p.chromaticity = k.chromaticity.mapped();
  }
  return p;
}

// Made once per kind on demand and bound for slots when no image was chosen.
std::shared_ptr<TextureHolder> PatchNxKernel::placeholder() {
  if (!impl_->placeholder) {
    TextureDesc desc;
    desc.channels = 1;
    desc.pixel_format = TextureDesc::rgba8uint;
    impl_->placeholder = zero_texture(get_command_queue(), desc);
  }
  return impl_->placeholder;
}

void PatchNxKernel::process() {
  PatchKernelImpl& kind = *impl_;
  const auto frame = get_destination();
  const int w = static_cast<int>(frame->get_width()), h = static_cast<int>(frame->get_height());
  std::vector<std::shared_ptr<TextureHolder>> images;
  std::vector<std::shared_ptr<MemoryHolder>> buffers;
  std::set<std::pair<int, int>> tiles;
  try {
    const float reference = damage_reference_size(kind.state.reference_size);
    // Patches scale with the frame against the reference size. For example, a frame of 1920 by
    // 1080 against 3840 gives a fit of 0.5.
    const float fit = std::max(static_cast<float>(w) / reference, static_cast<float>(h) / reference);
    for (std::int32_t i = 0; i < count_; ++i) {
      const std::uint64_t slot = static_cast<std::uint64_t>(first_slot_ + i);
      const std::size_t chosen = kind.images.size();
      // Slots cycle through the chosen images. For example, slot 7 with three images uses image 1.
      const std::size_t index = chosen == 0 ? 0 : slot % chosen;
      const auto image = index < chosen ? kind.images[index] : placeholder();
      patch_params_t record = make_record(slot);
      record.viewport_scale = fit;
      record.scale[0] *= fit;
      record.scale[1] *= fit;
      // Each record gets its own buffer. The buffer and the record are also kept in the shared
      // impl, so they last beyond this pass object.
      buffers.push_back(MemoryHolder::Make(get_command_queue(), &record, sizeof record));
      kind.buffers.push_back(buffers.back());
      kind.records.push_back(record);
      images.push_back(image);
      const TexelBox box = patch_footprint(record, static_cast<int>(image->get_width()),
                                           static_cast<int>(image->get_height()), w, h);
      if (box.empty()) continue;
      // Every tile the footprint overlaps is recorded. The set removes tiles shared by several
      // patches of the pass.
      for (int ty = box.y0 / kTile; ty <= (box.y1 - 1) / kTile; ++ty)
        for (int tx = box.x0 / kTile; tx <= (box.x1 - 1) / kTile; ++tx) tiles.emplace(ty, tx);
    }
    // When no mask was given, a single zero texel is used, made once per kind.
    if (!kind.mask) kind.mask = zero_texture(get_command_queue(), frame->get_desc());
  } catch (const std::exception& e) {
    log_error(true, "PatchNxKernel error: %s", e.what());
    return;
  } catch (...) {
    log_error(true, "PatchNxKernel unknown error");
    return;
  }
  // No overlapping tiles means there is nothing to draw, and the frame already holds the copy.
  if (tiles.empty()) return;  // every patch of the pass lies off the frame
  std::vector<std::int32_t> origins;
  // Origins go in the set's order (row, then column) as x, y pairs, one pair per tile.
  for (const auto& [ty, tx] : tiles) {
    origins.push_back(tx * kTile);
    origins.push_back(ty * kTile);
  }
  const auto tile_buffer = MemoryHolder::Make(get_command_queue(), origins.data(), origins.size() * sizeof origins[0]);
  kind.buffers.push_back(tile_buffer);
  const auto tile_count = static_cast<std::int32_t>(tiles.size());
  TextureDesc desc = frame->get_desc();
  desc.mem_flags = TextureDesc::kDeviceOnly;
  // Lent by the shared pool: every kind of the frame copies its tiles into the same one in turn,
  // instead of faulting in a frame of fresh pages each.
  if (!kind.tiles_copy || kind.tiles_copy->get_desc() != desc)
    kind.tiles_copy = working_pool().lend(get_command_queue(), desc);
  // The grid lays the tiles side by side: tile_count times kTile wide and kTile high, with the
  // tile buffer and count bound at the given slots.
  const auto tiled = [&](CommandEncoder& encoder, std::uint32_t first) {
    encoder.bind_memory(tile_buffer, first);
    encoder.bind_value(tile_count, first + 1);
    return CommandEncoder::Size{static_cast<std::uint64_t>(tile_count) * kTile, kTile, 1};
  };
  Function copy(get_command_queue(), "kernel_tessaran_patch_tiles_copy", is_wait_completed(), get_library_path());
  // The touched tiles are copied first, so the overlay reads the texels from a texture other than
  // the frame it writes.
  copy.execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(frame, 0);
    encoder.bind_texture(kind.tiles_copy, 1);
    return tiled(encoder, 2);
  });
  execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(kind.tiles_copy, 0);
    encoder.bind_texture(frame, 1);
    // The argument layout is: the copy at 0, the frame at 1, each patch's image and record at 2i+2
    // and 2i+3, then the mask, then the tile buffer and count.
    for (std::int32_t i = 0; i < count_; ++i) {
      encoder.bind_texture(images[i], static_cast<std::uint32_t>(2 * i + 2));
      encoder.bind_memory(buffers[i], static_cast<std::uint32_t>(2 * i + 3));
    }
    encoder.bind_texture(kind.mask, static_cast<std::uint32_t>(2 * count_ + 2));
    return tiled(encoder, static_cast<std::uint32_t>(2 * count_ + 3));
  });
}

}  // namespace impl

PatchKernel::PatchKernel(void* command_queue, const states::PatchState& state,
                         std::shared_ptr<const PatchBundle> bundle, const PatchKernelOptions& options,
                         std::shared_ptr<TextureHolder> source, std::shared_ptr<TextureHolder> destination,
                         bool wait_until_completed,
                         const std::string& library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path),
      impl_(std::make_shared<impl::PatchKernelImpl>()) {
  impl_->state = state;
  impl_->bundle = std::move(bundle);
  impl_->amount_jitter = options.amount_jitter;
  impl_->freeze = options.freeze;
  impl_->mask = options.mask;
  impl_->key = damage_key(state, options);
  const std::int64_t n = count();
  // Truncated. For example, a balance mapped to 0.5 with 10 patches gives a counter of 5, and so
  // four negative patches.
  impl_->negative_counter = static_cast<std::int32_t>(state.negative_balance.mapped() * static_cast<float>(n));
}

std::int64_t PatchKernel::count() const { return patch_count(impl_->state, impl_->freeze); }

void PatchKernel::process() {
  std::int64_t n = count();
  if (impl_->amount_jitter && !impl_->freeze && n > 0)
    n = random_int(random_key(impl_->key, kCountStream), std::max<std::int64_t>(0, n - 10), n);
  // With no patches or no images to draw from, the run is a plain copy of source to destination.
  if (n == 0 || !impl_->bundle || impl_->bundle->keys().empty() || count() == 0) {
    PassKernel::process();
    return;
  }
  // The frame is copied once (an image copy, far cheaper than a kernel over every texel);
  // the passes then draw over it where their patches lie.
  PassKernel::process();
  const auto frame = get_destination();
  std::int32_t slot = 0;
  // Slot numbers run on across passes, so each slot keeps its own draws and its cyclic image
  // index.
  for (const int patches : patch_passes(n)) {
    const std::string name = pass_kernel_name(patches);
    try {
      impl::PatchNxKernel pass(get_command_queue(), name, slot, patches, impl_, frame, is_wait_completed(),
                               get_library_path());
      pass.set_extra_texture(get_extra_texture());
      pass.process();
      impl_->passes.push_back(name);
    } catch (const std::exception& e) {
      // A failed pass is logged and the next one still runs. The slot still advances, so later
      // patches keep their draws.
      if (patches == 6) {
        log_error(true, "PatchKernel one_stage_kernel_name: %s, error: %s", name.c_str(), e.what());
      } else {
        log_error(true, "PatchKernel kernel_name: %s kernel_number = %i error: %s", name.c_str(), patches, e.what());
      }
    } catch (...) {
      log_error(true, "PatchNxKernel unknown error on: %s", name.c_str());
    }
    slot += patches;
  }
  // Drops the lent tile copy once all passes of the kind are done.
  impl_->tiles_copy.reset();
}

FilmDamageKernel::FilmDamageKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                   std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                   const std::string& library_path)
    : PassKernel(command_queue, std::move(source), std::move(destination), wait_until_completed, library_path),
      state_(state) {}

void FilmDamageKernel::process() {
  // last_run_ is rebuilt on each run, with one entry per kind that ran.
  last_run_.clear();
  const states::FilmDamage& damage = state_.film_damage;
  const auto& kinds = damage.get_damage_types();
  if (!damage.enabled || kinds.empty()) {
    PassKernel::process();
    return;
  }
  const auto source = get_source();
  const auto destination = get_destination();
  const patch_repo& repository = patch_repo_instance();
  // The overscan mask when one is set, otherwise a single zero texel.
  const auto mask = overscan_mask_ ? overscan_mask_ : zero_texture(get_command_queue(), source->get_desc());
  auto from = source;
  for (const states::PatchState& kind : kinds) {
    if (!kind.enabled) continue;
    auto bundle = repository.get(patch_repo::kind_key(kind));
    if (!bundle) continue;
    // A copy of the kind, with the stage-wide opacity, chromaticity and total amount folded into
    // its own settings.
    states::PatchState scaled = kind;
    scaled.opacity.value *= damage.opacity.mapped();
    scaled.chromaticity.value *= damage.chromaticity.mapped();
    scaled.amount.value *= damage.total_amount.mapped();
    const PatchKernelOptions options{damage.amount_jitter, damage.freeze, mask, state_.seed, state_.frame_time};
    PatchKernel patches(get_command_queue(), scaled, std::move(bundle), options, from, destination,
                        is_wait_completed(), get_library_path());
    patches.set_extra_texture(get_extra_texture());
    patches.process();
    last_run_.push_back(patches.drawn());
    // The first kind reads the source. Every later kind reads and writes the destination in place.
    from = destination;  // the next kind draws over this one
  }
  // When no kind ran, the plain copy still fills the destination.
  if (last_run_.empty()) PassKernel::process();
}

}  // namespace tessaran
