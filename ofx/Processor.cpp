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

HostImageDesc ImageRecord::desc() const {
  HostImageDesc d;
  d.x1 = x1;
  d.y1 = y1;
  d.x2 = x2;
  d.y2 = y2;
  d.row_bytes = static_cast<std::int32_t>(row_bytes);
  d.float_rgba = image && image->getPixelDepth() == OFX::eBitDepthFloat &&
                 image->getPixelComponents() == OFX::ePixelComponentRGBA;
  d.has_pixels = data() != nullptr;
  return d;
}

std::size_t ImageRecord::span() const { return host_image_span(desc()); }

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
    // The host's OpenCL buffers are addressed from their start: rows run upwards only.
    const bool host_queue = args.isEnabledOpenCLRender && args.pOpenCLCmdQ;
    check_images(host_queue);

    if (host_queue) {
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

void Processor::check_images(bool device_buffers) const {
  if (!source_.image) throw std::runtime_error("no source image: the Source clip is not connected or gave no image");
  if (!output_.image) throw std::runtime_error("no output image from the Output clip");
  const std::string problem = host_images_problem(source_.desc(), output_.desc(), device_buffers);
  if (!problem.empty()) throw std::runtime_error(problem);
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
  const bool half = state_.input.precision_half;
  // Kept only on the pool's queues, which live as long as the process; a host's queue may be
  // gone by the next render.
  Interaction::FrameTextures unkept;
  auto& reuse = borrowed_ ? effect_.frame_textures() : unkept;
  if (reuse.upload && reuse.queue == queue_ && reuse.half == half) {
    reuse.upload->set(source_.data(), static_cast<std::uint64_t>(source_.width()),
                      static_cast<std::uint64_t>(source_.height()), device_buffer, source_.row_bytes);
    upload_ = reuse.upload;
  } else {
    upload_ = std::make_shared<Image2Texture>(queue_, source_, device_buffer, half, upload_kernel_, wait_completed_,
                                              std::string());
    reuse = {queue_, half, upload_, nullptr};
  }
  // Non-finite source values are made finite where the film chain starts (framework/
  // FiniteSource.h); say so once per frame, since they come from a fault upstream. The upload
  // counts them in host memory.
  if (const std::uint64_t bad = upload_->get_non_finite_count()) {
    OFX::Log::error(true, " *** Processor::preProcess: source holds %llu non-finite values",
                    static_cast<unsigned long long>(bad));
  }
  const TextureDesc desc = upload_->get_texture()->get_desc();
  // Only a destination nobody else kept is written again.
  if (reuse.destination && reuse.destination.use_count() == 1 && reuse.destination->get_desc() == desc) {
    destination_ = reuse.destination;
  } else {
    destination_ = TextureHolder::Make(queue_, desc);
    reuse.destination = destination_;
  }
}

void Processor::processImagesOpenCL() {
  if (!queue_) {
    OFX::Log::error(true, "Processing error: %s", "command queue could not be created");
    return;
  }
  if (pass_through_ || !state_.enabled) return;
  try {
    // The chain's last pass may write the output image itself (the output blend as it
    // downloads), which saves a frame-sized image written and read back. Rows it cannot
    // address leave the frame to the download.
    std::unique_ptr<OutputRows> rows;
    if (download_kernel_ == "kernel_texture_to_buffer") {
      const auto texture = upload_->get_texture();
      rows = borrowed_ ? OutputRows::wrap(queue_, output_.data(), texture->get_width(), texture->get_height(),
                                          output_.row_bytes, output_.span())
                       : OutputRows::wrap_buffer(queue_, output_.data(), texture->get_width(),
                                                 texture->get_height(), output_.row_bytes);
    }
    wrote_output_ = effect_.process_frame(queue_, state_, upload_->get_texture(), destination_,
                                          upload_->is_finite(), rows.get());
    if (wrote_output_) {
      if (Error error = rows->finish()) throw std::runtime_error(error.message());
    }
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
  if (processed_ && wrote_output_) {
    upload_.reset();
    destination_.reset();
    return;
  }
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
