#pragma once
// The image processor of one rendered frame: takes a command queue (the host's, or one lent
// by the device pool), uploads the source image into a texture, runs the film chain for the
// frame's State and writes the result (or the untouched source) into the output image.
#include <CL/cl.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "framework/states/State.h"
#include "gpu/TextureHolder.h"
#include "gpu/TextureTransfer.h"
#include "ofx/HostImage.h"
#include "ofx/MemoryWarning.h"
#include "ofx/support/Support.h"

namespace tessaran::ofx {

class Interaction;

// One fetched host image with its bounds. The support-library image is deleted with the last
// holder.
struct ImageRecord {
  std::shared_ptr<OFX::Image> image;
  std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // Distance in bytes from one row to the next: padded rows are longer than the pixels, and
  // hosts that keep images top-down hand over the bottom row with a negative distance.
  std::int64_t row_bytes = 0;

  ImageRecord() = default;
  explicit ImageRecord(OFX::Image* img);
  std::int32_t width() const { return x2 - x1; }
  std::int32_t height() const { return y2 - y1; }
  void* data() const { return image ? image->getPixelData() : nullptr; }
  // What the host said of the image, for the checks of HostImage.h.
  HostImageDesc desc() const;
  // Bytes from the lowest to the highest byte of the pixels (rows may run either way).
  std::size_t span() const;
};

class Image2Texture : public Rgba2Texture {
 public:
  Image2Texture(cl_command_queue queue, const ImageRecord& image, bool device_buffer, bool half,
                const std::string& kernel_name, bool wait, const std::string& library_path);
  std::shared_ptr<TextureHolder> texture() const { return get_texture(); }
};

class ImageFromTexture : public RgbaFromTexture {
 public:
  ImageFromTexture(cl_command_queue queue, const ImageRecord& image, const std::shared_ptr<TextureHolder>& texture,
                   bool device_buffer, bool half, const std::string& kernel_name, bool wait,
                   const std::string& library_path);
};

class Processor : public OFX::ImageProcessor {
 public:
  // `pass_through` writes the source into the output without running the chain (used for the
  // render windows that are not processed).
  Processor(Interaction& effect, const State& state, OFX::Clip* source, OFX::Clip* output,
            const OFX::RenderArguments& args, bool pass_through = false);
  ~Processor() override;

  void process() override;
  void preProcess() override;
  void processImagesOpenCL() override;
  void postProcess() override;

  bool has_queue() const { return queue_ != nullptr; }
  bool borrowed_queue() const { return borrowed_; }
  bool processed() const { return processed_; }
  // True when the chain ran into an error: the output holds the source and the host has been
  // told once, but the frame is not the effect's.
  bool chain_failed() const { return chain_failed_; }

 private:
  // Throws the reason when the images cannot be used (HostImage.h).
  void check_images(bool device_buffers) const;

  Interaction& effect_;
  bool wait_completed_ = false;
  State state_;
  ImageRecord source_;
  ImageRecord output_;
  std::shared_ptr<Rgba2Texture> upload_;
  std::shared_ptr<TextureHolder> destination_;
  cl_command_queue queue_ = nullptr;
  bool borrowed_ = false;
  bool processed_ = false;
  bool chain_failed_ = false;
  bool wrote_output_ = false;  // the chain wrote the output image itself: no download
  bool pass_through_ = false;
  std::string upload_kernel_ = "kernel_buffer_to_texture";
  std::string download_kernel_ = "kernel_texture_to_buffer";
};

}  // namespace tessaran::ofx
