#include "gpu/CLutTransform.h"

#include <cstring>
#include <vector>

#include "common/Log.h"

namespace tessaran {

CLutHaldTo3DTransform::CLutHaldTo3DTransform(void* command_queue, const std::shared_ptr<CLut>& source) {
  if (!source || !source->get_texture()) return;
  size_ = source->get_size();
  if (size_ == 0) return;
  const auto& from = source->get_texture();
  std::vector<std::uint8_t> bytes;
  if (from->get_contents(bytes)) bytes.clear();
  // The table needs size^3 float RGBA entries; a short or unreadable image is padded with
  // zeros rather than read past its end.
  const std::size_t length = static_cast<std::size_t>(size_) * size_ * size_ * 4 * sizeof(float);
  if (from->get_pixel_format() != TextureDesc::rgba32float) bytes.clear();
  bytes.resize(length, 0);
  TextureDesc desc;
  desc.width = desc.height = desc.depth = size_;
  desc.channels = 4;
  desc.pixel_format = TextureDesc::rgba32float;
  desc.type = TextureDesc::type3D;
  desc.mem_flags = TextureDesc::kReadWrite;
  texture_ = TextureHolder::Make(command_queue, desc, bytes.data());
}

CLutTransformFunction::CLutTransformFunction(void* command_queue, const std::string& kernel_name,
                                             const std::shared_ptr<TextureHolder>& source,
                                             const std::shared_ptr<TextureHolder>& identity,
                                             const std::shared_ptr<TextureHolder>& output, bool wait_until_completed,
                                             const std::string& library_path)
    : Function(command_queue, kernel_name, wait_until_completed, library_path) {
  execute([&](CommandEncoder& encoder) {
    encoder.bind_texture(identity, 0);
    encoder.bind_texture(output, 1);
    encoder.bind_texture(source, 2);
    return CommandEncoder::Size{identity->get_width(), identity->get_height(), identity->get_depth()};
  });
}

namespace {

const char* conversion_kernel(int source_type, int target_type) {
  static const char* const kNames[3][3] = {
      {"kernel_resample1DLut_to_1DLut", "kernel_convert1DLut_to_2DLut", "kernel_convert1DLut_to_3DLut"},
      {"kernel_convert2DLut_to_1DLut", "kernel_resample2DLut_to_2DLut", "kernel_convert2DLut_to_3DLut"},
      {"kernel_convert3DLut_to_1DLut", "kernel_convert3DLut_to_2DLut", "kernel_resample3DLut_to_3DLut"},
  };
  return kNames[source_type][target_type];
}

}  // namespace

CLutTransform::CLutTransform(void* command_queue, const std::shared_ptr<CLut>& source, int target_type,
                             std::uint64_t target_size, const std::string& library_path)
    : type_(target_type) {
  if (!source) return;
  size_ = target_size == 0 ? source->get_size() : target_size;
  int source_type = source->get_lut_type();
  std::shared_ptr<TextureHolder> from = source->get_texture();
  if (source_type == lut_hald) {
    if (target_type < 0 || target_type > 2) return;
    from = CLutHaldTo3DTransform(command_queue, source).get_texture();
    source_type = lut_3d;
  }
  if (source_type < 0 || source_type > 2 || !from || size_ == 0) {
    log_error(true, "CLutTransform: no conversion from table type %d to %d", source->get_lut_type(), target_type);
    return;
  }
  // An out-of-range target resamples within the source's own layout.
  const int target = (target_type < 0 || target_type > 2) ? source_type : target_type;
  kernel_name_ = conversion_kernel(source_type, target);
  switch (target) {
    case lut_1d: identity_ = std::make_shared<CLut1DIdentity>(command_queue, size_); break;
    case lut_2d: identity_ = std::make_shared<CLut2DIdentity>(command_queue, size_); break;
    default: identity_ = std::make_shared<CLut3DIdentity>(command_queue, size_); break;
  }
  // The converted values go to a texture of their own: one image is never bound as a
  // read-only and a write-only argument of the same dispatch.
  const auto& identity = identity_->get_texture();
  auto output = TextureHolder::Make(command_queue, identity->get_desc(), nullptr);
  CLutTransformFunction(command_queue, kernel_name_, from, identity, output, true, library_path);
  texture_ = std::move(output);
  // The identity is only the conversion's input (which has finished): kept, it would double
  // what every table holds on the device.
  identity_.reset();
}

}  // namespace tessaran
