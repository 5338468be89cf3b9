#include "ofx/Processor.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "gpu/DeviceCache.h"
#include "ofx/Interaction.h"
#include "ofx/support/Log.h"

namespace tessaran::ofx {

namespace {

// Device handles of the pool, fetched once. GPUs when there are any; otherwise the CPU and
// other devices (PoCL is a CPU device), so frames render on machines without a GPU.
// (The pool itself answers a GPU request with the other devices when there is no GPU.)
const std::vector<cl_device_id>& pool_devices() {
  static const std::vector<cl_device_id> devices = [] {
    std::vector<cl_device_id> ids;
    for (const auto& device : gpu_device_cache_instance().get_device_list(kDeviceKindGpu)) {
      ids.push_back(device_id_of(device));
    }
    return ids;
  }();
  return devices;
}

std::atomic<std::size_t> g_round_robin{0};

std::string format_text(const char* format, const char* arg) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, arg);
  return buffer;
}

// Four 32-bit floats per pixel.
constexpr std::int64_t kPixelBytes = 16;

}  // namespace

ImageRecord::ImageRecord(OFX::Image* img) : image(img) {
  if (!img) return;
  const OfxRectI b = img->getBounds();
  x1 = b.x1;
  y1 = b.y1;
  x2 = b.x2;
  y2 = b.y2;
  row_bytes = img->getRowBytes();
}

std::size_t ImageRecord::span() const {
  if (width() <= 0 || height() <= 0) return 0;
  const std::uint64_t rows = static_cast<std::uint64_t>(height() - 1);
  return static_cast<std::size_t>(rows * static_cast<std::uint64_t>(std::llabs(row_bytes)) +
                                  static_cast<std::uint64_t>(width()) * kPixelBytes);
}

Image2Texture::Image2Texture(cl_command_queue queue, const ImageRecord& image, bool device_buffer, bool half,
                             const std::string& kernel_name, bool wait, const std::string& library_path)
    : Rgba2Texture(queue, image.data(), static_cast<std::uint64_t>(image.width()),
                   static_cast<std::uint64_t>(image.height()), device_buffer, half, kernel_name, wait, library_path,
                   image.row_bytes) {}

// The length bounds the write to the image's own rows, whatever the texture holds.
ImageFromTexture::ImageFromTexture(cl_command_queue queue, const ImageRecord& image,
                                   const std::shared_ptr<TextureHolder>& texture, bool device_buffer, bool half,
                                   const std::string& kernel_name, bool wait, const std::string& library_path)
    : RgbaFromTexture(queue, image.data(), texture, device_buffer, half, kernel_name, wait, library_path,
                      image.row_bytes, image.span()) {}

Processor::Processor(Interaction& effect, const State& state, OFX::Clip* source, OFX::Clip* output,
                     const OFX::RenderArguments& args, bool pass_through)
    : OFX::ImageProcessor(effect), effect_(effect), state_(state), pass_through_(pass_through) {
  try {
    source_ = ImageRecord(source && source->isConnected() ? source->fetchImage(args.time) : nullptr);
    output_ = ImageRecord(output ? output->fetchImage(args.time) : nullptr);
    setGPURenderArgs(args);
    setRenderWindow(args.renderWindow);
    setDstImg(output_.image.get());

    if (source && output &&
        (output->getPixelDepth() != source->getPixelDepth() ||
         output->getPixelComponents() != source->getPixelComponents())) {
      OFX::Log::error(true, " *** Processor::Processor depth failed...");
      OFX::throwSuiteStatusException(kOfxStatErrValue);
    }
    check_images();

    if (args.isEnabledOpenCLRender && args.pOpenCLCmdQ) {
      queue_ = static_cast<cl_command_queue>(args.pOpenCLCmdQ);
    } else {
      const auto& devices = pool_devices();
      if (!devices.empty()) {
        const std::size_t index = g_round_robin.fetch_add(1) % devices.size();
        queue_ = gpu_device_cache_instance().get_command_queue(devices[index]);
        borrowed_ = queue_ != nullptr;
      }
    }
    if (!queue_) throw std::runtime_error(format_text("GPU processing mode should be enabled with %s", "OpenCL"));
    if (!borrowed_) {
      // The host's OpenCL buffers are addressed from their start: rows run upwards only.
      for (const ImageRecord* rec : {&source_, &output_}) {
        if (rec->row_bytes < std::int64_t{rec->width()} * kPixelBytes)
          throw std::runtime_error("OpenCL image buffers with bottom-up rows are not supported");
      }
    }
  } catch (const std::exception& e) {
    OFX::Log::error(true, "Processing error: %s", e.what());
    if (borrowed_) gpu_device_cache_instance().release_command_queue(queue_);
    // Without a queue or with unusable images nothing can be written; the render fails with
    // one host message rather than reporting a frame it never produced.
    throw;
  }
}

Processor::~Processor() {
  upload_.reset();
  destination_.reset();
  if (borrowed_ && queue_) gpu_device_cache_instance().release_command_queue(queue_);
}

void Processor::check_images() const {
  if (!source_.image) throw std::runtime_error("no source image: the Source clip is not connected or gave no image");
  if (!output_.image) throw std::runtime_error("no output image from the Output clip");
  for (const ImageRecord* rec : {&source_, &output_}) {
    OFX::Image& img = *rec->image;
    if (img.getPixelDepth() != OFX::eBitDepthFloat || img.getPixelComponents() != OFX::ePixelComponentRGBA)
      throw std::runtime_error("images must be 32-bit float RGBA");
    if (rec->width() <= 0 || rec->height() <= 0) throw std::runtime_error("image has no pixels");
    if (!img.getPixelData()) throw std::runtime_error("image has no pixel data");
    // Rows may be padded, and host memory may run bottom-up (negative row bytes); rows
    // shorter than their pixels would overlap.
    const std::int64_t packed = std::int64_t{rec->width()} * kPixelBytes;
    if (std::llabs(img.getRowBytes()) < packed) {
      char text[160];
      std::snprintf(text, sizeof text, "image rows of %d bytes are shorter than their %lld bytes of pixels",
                    img.getRowBytes(), static_cast<long long>(packed));
      throw std::runtime_error(text);
    }
  }
  if (source_.x1 != output_.x1 || source_.y1 != output_.y1 || source_.x2 != output_.x2 || source_.y2 != output_.y2) {
    char text[200];
    std::snprintf(text, sizeof text, "source bounds (%d,%d)-(%d,%d) differ from output bounds (%d,%d)-(%d,%d)",
                  source_.x1, source_.y1, source_.x2, source_.y2, output_.x1, output_.y1, output_.x2, output_.y2);
    throw std::runtime_error(text);
  }
}

void Processor::process() {
  try {
    preProcess();
    processImagesOpenCL();
    postProcess();
  } catch (const texture::memory_exception& e) {
    OFX::Log::error(true, "Processing [process] error: TEXTURE MEMORY ERROR %s", e.what());
    if (claim_memory_warning(std::time(nullptr))) {
      effect_.sendMessage(OFX::Message::eMessageWarning, e.what(), e.what());
    }
    // The output was not written: the host must hear so, whether or not the warning was shown.
    OFX::throwSuiteStatusException(kOfxStatErrMemory);
  }
}

void Processor::preProcess() {
  if (!queue_) return;
  const bool device_buffer = !borrowed_;
  if (!device_buffer) {
    // Non-finite source values go through the chain as they are; say so once per frame, since
    // they usually come from an upstream node and show up as black or white specks.
    const auto* base = static_cast<const unsigned char*>(source_.data());
    const std::size_t n = std::size_t(source_.width()) * 4;
    std::size_t bad = 0;
    for (std::int32_t y = 0; y < source_.height(); ++y) {
      // Row bytes need not be a multiple of 4, so a row may start anywhere: each value is
      // copied out rather than read through a float pointer.
      const unsigned char* row = base + std::int64_t{y} * source_.row_bytes;
      for (std::size_t i = 0; i < n; ++i) {
        float value;
        std::memcpy(&value, row + i * sizeof value, sizeof value);
        bad += !std::isfinite(value);
      }
    }
    if (bad) OFX::Log::error(true, " *** Processor::preProcess: source holds %zu non-finite values", bad);
  }
  upload_ = std::make_shared<Image2Texture>(queue_, source_, device_buffer, state_.input.precision_half,
                                            upload_kernel_, wait_completed_, std::string());
  destination_ = TextureHolder::Make(queue_, upload_->get_texture()->get_desc());
}

void Processor::processImagesOpenCL() {
  if (!queue_) {
    OFX::Log::error(true, "Processing error: %s", "command queue could not be created");
    return;
  }
  if (pass_through_ || !state_.enabled) return;
  try {
    effect_.process_frame(queue_, state_, upload_->get_texture(), destination_);
    processed_ = true;
  } catch (const texture::memory_exception& e) {
    OFX::Log::error(true, "Processing [processImagesCUDA] error: TEXTURE MEMORY ERROR %s", e.what());
    if (claim_memory_warning(std::time(nullptr))) {
      effect_.sendMessage(OFX::Message::eMessageWarning, e.what(), e.what());
    }
    OFX::throwSuiteStatusException(kOfxStatErrMemory);
  } catch (const std::exception& e) {
    OFX::Log::error(true, "Processing error: %s", e.what());
    effect_.sendMessage(OFX::Message::eMessageError, e.what(), e.what());
    chain_failed_ = true;
  } catch (...) {
    OFX::Log::error(true, "Processing error: %s", "unknown...");
    effect_.sendMessage(OFX::Message::eMessageError, "Processing error: unknown", "Processing error: unknown");
    chain_failed_ = true;
  }
}

void Processor::postProcess() {
  if (!queue_ || !upload_) return;
  const auto texture = processed_ && destination_ ? destination_ : upload_->get_texture();
  ImageFromTexture download(queue_, output_, texture, !borrowed_, state_.input.precision_half, download_kernel_,
                            wait_completed_, std::string());
  upload_.reset();
  destination_.reset();
  if (download.get_error()) {
    throw std::runtime_error("the frame could not be written to the output image: " + download.get_error().message());
  }
}

}  // namespace tessaran::ofx
