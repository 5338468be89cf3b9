#include "gpu/ImageDecode.h"

#include <cstring>
#include <exception>
#include <optional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace tessaran {

namespace {

// Scale from the decoded component depth to the target type. The 8-bit factors are powers of
// two (1/256, 256), not 1/255 and 257: white of an 8-bit image is 255/256 as a float.
bool depth_scale(int depth, TextureDesc::PixelFormat format, double& scale) {
  const int column = format == TextureDesc::rgba8uint ? 0 : format == TextureDesc::rgba16uint ? 1 : 2;
  static constexpr double k8[] = {1.0, 256.0, 1.0 / 256.0};
  static constexpr double k16[] = {1.0 / 256.0, 1.0, 1.0 / 65536.0};
  static constexpr double k32s[] = {1.0 / 65536.0, 1.0 / 256.0, 1.0 / 16777216.0};
  static constexpr double kFloat[] = {256.0, 65536.0, 1.0};
  switch (depth) {
    case CV_8U:
    case CV_8S: scale = k8[column]; return true;
    case CV_16U: scale = k16[column]; return true;
    case CV_32S: scale = k32s[column]; return true;
    case CV_32F:
    case CV_64F:
    case CV_16F: scale = kFloat[column]; return true;
    default: return false;  // CV_16S
  }
}

int target_depth(TextureDesc::PixelFormat format) {
  switch (format) {
    case TextureDesc::rgba8uint: return CV_8U;
    case TextureDesc::rgba16uint: return CV_16U;
    default: return CV_32F;
  }
}

// The most pixels an image may declare: 8192 x 8192, 1 GiB as float RGBA. The largest image the
// module itself uses is a 4096 x 4096 LUT image.
constexpr std::uint64_t kMaxPixels = std::uint64_t{1} << 26;

std::uint32_t read_u32(const std::uint8_t* p, bool big_endian) {
  return big_endian ? std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3]
                    : std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

std::uint32_t read_u16(const std::uint8_t* p, bool big_endian) {
  return big_endian ? std::uint32_t{p[0]} << 8 | p[1] : std::uint32_t{p[1]} << 8 | p[0];
}

struct Declared {
  bool known = false;  // a format whose size is read here
  std::uint64_t width = 0, height = 0;
};

// The size the file's header declares, read before any decoder sees the file: decoders allocate
// the whole image from the header, so 160 bytes of PNG declaring 30000 x 30000 pixels made the
// decoder ask for 3.6 GB (and the float conversion for four times that). Only PNG (every image
// of the module and of LUT files) and TIFF (float and 32-bit integer images) are read.
Declared declared_size(const std::vector<std::uint8_t>& image) {
  Declared d;
  const std::size_t n = image.size();
  const std::uint8_t* p = image.data();
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (n >= 8 && std::memcmp(p, kPng, 8) == 0) {
    d.known = true;
    if (n >= 24 && std::memcmp(p + 12, "IHDR", 4) == 0) {
      d.width = read_u32(p + 16, true);
      d.height = read_u32(p + 20, true);
    }
    return d;
  }
  const bool little = n >= 4 && p[0] == 'I' && p[1] == 'I';
  const bool big = n >= 4 && p[0] == 'M' && p[1] == 'M';
  if ((little || big) && read_u16(p + 2, big) == 42 && n >= 8) {
    d.known = true;
    // The first directory's width (256) and length (257), SHORT or LONG values.
    const std::uint64_t at = read_u32(p + 4, big);
    if (at > n || n - at < 2) return d;
    const std::uint64_t count = read_u16(p + at, big);
    for (std::uint64_t i = 0; i < count && at + 2 + (i + 1) * 12 <= n; ++i) {
      const std::uint8_t* entry = p + at + 2 + i * 12;
      const std::uint32_t tag = read_u16(entry, big), type = read_u16(entry + 2, big);
      const std::uint64_t value = type == 3 ? read_u16(entry + 8, big) : type == 4 ? read_u32(entry + 8, big) : 0;
      if (tag == 256) d.width = value;
      if (tag == 257) d.height = value;
    }
  }
  return d;
}

}  // namespace

ImageExtent declared_image_extent(const std::vector<std::uint8_t>& image) {
  const Declared declared = declared_size(image);
  return declared.known ? ImageExtent{declared.width, declared.height} : ImageExtent{};
}

namespace impl {
struct DecodedImage {
  // The decoded image in RGBA order at its own depth (float for depths the colour conversion
  // does not take).
  cv::Mat rgba;
  TextureDesc::PixelFormat pixel_format = TextureDesc::rgba32float;
  double scale = 1.0;
  // Set when the alpha the colour conversion added has to be set to the target's full scale.
  bool opaque_alpha = false;
  int source_depth = CV_32F;
};
}  // namespace impl

RgbaRows::RgbaRows() = default;
RgbaRows::~RgbaRows() = default;

std::size_t RgbaRows::width() const { return image_ ? static_cast<std::size_t>(image_->rgba.cols) : 0; }
std::size_t RgbaRows::height() const { return image_ ? static_cast<std::size_t>(image_->rgba.rows) : 0; }

std::size_t RgbaRows::row_bytes() const {
  if (!image_) return 0;
  const std::size_t component = image_->pixel_format == TextureDesc::rgba8uint ? 1
                                : image_->pixel_format == TextureDesc::rgba32float ? 4 : 2;
  return width() * 4 * component;
}

Error RgbaRows::open(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat pixel_format) {
  image_.reset();
  if (pixel_format == TextureDesc::rgba32uint) {
    // Converted pixels are 8-bit, 16-bit or float; none of them fills a 32-bit integer image.
    return Error(error_code::kUnsupported, make_error_message("Image pixel format is not supported"));
  }
  const Declared declared = declared_size(image);
  if (!declared.known) return Error(error_code::kFailed, "Image could not be decoded");
  if (declared.width == 0 || declared.height == 0) return Error(error_code::kFailed, "Image could not be decoded");
  if (declared.width > kMaxPixels || declared.height > kMaxPixels || declared.width * declared.height > kMaxPixels) {
    return Error(error_code::kUnsupported,
                 make_error_message("Image of %llu x %llu pixels is larger than %llu pixels",
                                    static_cast<unsigned long long>(declared.width),
                                    static_cast<unsigned long long>(declared.height),
                                    static_cast<unsigned long long>(kMaxPixels)));
  }
  try {
    auto decoded_image = std::make_unique<impl::DecodedImage>();
    decoded_image->pixel_format = pixel_format;
    {
      cv::Mat decoded = cv::imdecode(cv::Mat(1, static_cast<int>(image.size()), CV_8U,
                                             const_cast<std::uint8_t*>(image.data())),
                                     cv::IMREAD_UNCHANGED);
      if (decoded.empty()) return Error(error_code::kFailed, "Image could not be decoded");
      if (!depth_scale(decoded.depth(), pixel_format, decoded_image->scale)) {
        return Error(error_code::kUnsupported, make_error_message("Image pixel depth is not supported"));
      }
      int code = -1;
      switch (decoded.channels()) {
        case 1: code = cv::COLOR_GRAY2RGBA; break;
        case 3: code = cv::COLOR_BGR2RGBA; break;
        case 4: code = cv::COLOR_BGRA2RGBA; break;
        default:
          return Error(error_code::kUnsupported, make_error_message("Image channels depth is not supported"));
      }
      // The colour conversion works on 8-bit, 16-bit and float data; other depths go to float
      // first. Their added alpha (1.0) would then be scaled like a 32-bit integer, so it is set
      // to the target's full scale instead: an image without alpha stays opaque.
      const int depth = decoded.depth();
      decoded_image->source_depth = depth;
      const bool native = depth == CV_8U || depth == CV_16U || depth == CV_32F;
      if (!native) decoded.convertTo(decoded, CV_32F);
      decoded_image->opaque_alpha = !native && decoded.channels() != 4;
      // The decoded image goes when this scope ends: only the RGBA copy stays.
      cv::cvtColor(decoded, decoded_image->rgba, code);
    }
    image_ = std::move(decoded_image);
    return ok();
  } catch (const cv::Exception& e) {
    return Error(error_code::kFailed, e.what());
  } catch (const std::exception& e) {
    return Error(error_code::kFailed, e.what());
  }
}

TextureDesc::PixelFormat RgbaRows::pixel_format() const {
  return image_ ? image_->pixel_format : TextureDesc::rgba32float;
}

bool RgbaRows::hold_as_half() {
  if (!image_ || image_->pixel_format != TextureDesc::rgba32float || image_->source_depth != CV_8U) return false;
  image_->pixel_format = TextureDesc::rgba16float;
  return true;
}

Error RgbaRows::convert(std::size_t first, std::size_t count, void* out) const {
  if (!image_ || !out || first > height() || count > height() - first) {
    return Error(error_code::kFailed, "Image rows out of range");
  }
  if (count == 0) return ok();
  try {
    const auto format = image_->pixel_format;
    const cv::Mat band = image_->rgba.rowRange(static_cast<int>(first), static_cast<int>(first + count));
    const int rows = static_cast<int>(count), cols = band.cols;
    // Every step is per texel, so a band comes out as the same rows of the whole image would.
    cv::Mat converted;
    if (format == TextureDesc::rgba16float) {
      converted.create(rows, cols, CV_32FC4);
    } else {
      converted = cv::Mat(rows, cols, CV_MAKETYPE(target_depth(format), 4), out);
    }
    band.convertTo(converted, CV_MAKETYPE(target_depth(format), 4), image_->scale, 0.0);
    if (image_->opaque_alpha) {
      const double opaque = format == TextureDesc::rgba8uint    ? 255.0
                            : format == TextureDesc::rgba16uint ? 65535.0
                                                                 : 1.0;
      cv::Mat alpha(converted.size(), CV_MAKETYPE(converted.depth(), 1), cv::Scalar(opaque));
      const int from_to[] = {0, 3};
      cv::mixChannels(&alpha, 1, &converted, 1, from_to, 1);
    }
    if (format == TextureDesc::rgba16float) {
      cv::Mat half(rows, cols, CV_16FC4, out);
      converted.convertTo(half, CV_16FC4);
    }
    return ok();
  } catch (const cv::Exception& e) {
    return Error(error_code::kFailed, e.what());
  } catch (const std::exception& e) {
    return Error(error_code::kFailed, e.what());
  }
}

Error decode_to_rgba(const std::vector<std::uint8_t>& image, TextureDesc::PixelFormat pixel_format,
                     std::vector<std::uint8_t>& pixels, std::size_t& width, std::size_t& height) {
  width = height = 0;
  RgbaRows rows;
  if (Error error = rows.open(image, pixel_format)) return error;
  pixels.resize(rows.height() * rows.row_bytes());
  if (Error error = rows.convert(0, rows.height(), pixels.data())) return error;
  width = rows.width();
  height = rows.height();
  return ok();
}

}  // namespace tessaran
