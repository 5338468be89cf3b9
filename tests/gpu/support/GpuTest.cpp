/*
 * Test support for GPU tests. It builds a probe program by appending the probe kernel file to the
 * embedded library source and publishing it through exported symbols. It also provides a context
 * and queue separate from the pool, a reader for log growth, a bitwise half-precision rounding, a
 * runner for sixteen-lane probe kernels, and a measure of error in units in the last place.
 */
#include "gpu/support/GpuTest.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <limits>
#include <stdexcept>

#include "common/Log.h"
#include "gpu/Command.h"
#include "gpu/KernelSource.h"
#include "gpu/MemoryHolder.h"

// The probe program's text, looked up by name like any library-path source.
extern "C" {
// Fixed 8 MiB store; the program text must be strictly shorter than this, or the path lookup
// throws.
__attribute__((visibility("default"))) char gpu_probe_cl[8 << 20];
__attribute__((visibility("default"))) std::uint32_t gpu_probe_cl_len = 0;
}

namespace tessaran::test {

const std::string& probe_library_path() {
  // The static lambda runs once, so the symbols are filled on the first call and every later call
  // returns the same path.
  static const std::string path = [] {
    std::string text;
    get_kernel_source(text);
    std::ifstream file(std::string(TESSARAN_TEST_DATA_DIR) + "/probe_kernels.cl");
    std::stringstream probe;
    probe << file.rdbuf();
    // The #line directive makes compiler messages for probe code point at the probe file's own
    // line numbers.
    text += "\n#line 1 \"tests/gpu/data/probe_kernels.cl\"\n" + probe.str();
    if (text.size() >= sizeof(gpu_probe_cl)) throw std::runtime_error("probe program too large");
    std::memcpy(gpu_probe_cl, text.data(), text.size());
    gpu_probe_cl_len = static_cast<std::uint32_t>(text.size());
    return std::string("gpu/probe.cl");
  }();
  return path;
}

OwnQueue::OwnQueue() {
  cl_device_id device = nullptr;
  clGetCommandQueueInfo(gpu_queue(), CL_QUEUE_DEVICE, sizeof(device), &device, nullptr);
  cl_int status = CL_SUCCESS;
  context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &status);
  if (status != CL_SUCCESS) throw std::runtime_error("clCreateContext failed");
  queue = clCreateCommandQueueWithProperties(context, device, nullptr, &status);
  if (status != CL_SUCCESS) throw std::runtime_error("clCreateCommandQueue failed");
}

OwnQueue::~OwnQueue() {
  if (queue) clReleaseCommandQueue(queue);
  if (context) clReleaseContext(context);
}

static std::string read_log() {
  std::ifstream file(log_path(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

LogWatch::LogWatch() { start_ = read_log().size(); }

std::string LogWatch::added() const {
  std::string text = read_log();
  // If the log is now shorter than the mark, the whole text is returned.
  return start_ <= text.size() ? text.substr(start_) : text;
}

float round_to_half(float value) {
  // Through the bits: keep 10 mantissa bits with ties to even (normal range only, which is
  // what the tests feed).
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  // Adding 0xFFF plus the kept LSB, then masking 13 bits, gives ties to even: low bits 0x1000 with
  // LSB 0 sum to 0x1FFF and round down, while with LSB 1 they carry into the kept bits.
  const std::uint32_t lsb = (bits >> 13) & 1u;
  bits += 0x0FFFu + lsb;
  bits &= ~0x1FFFu;
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

std::vector<std::vector<float>> run_strip_probe(const char* kernel, const std::vector<float>& in,
                                                std::size_t outputs) {
  const std::size_t n = in.size();
  // Each work item handles one strip of 16 floats, so n/16 items cover the input exactly.
  if (n % 16 != 0) throw std::invalid_argument("probe input not a whole number of strips");
  auto input = MemoryHolder::Make(gpu_queue(), in.data(), n * sizeof(float));
  auto output = MemoryHolder::Make(gpu_queue(), nullptr, outputs * n * sizeof(float));
  Function probe(gpu_queue(), kernel, true, probe_library_path());
  probe.execute([&](CommandEncoder& e) {
    e.bind_memory(input, 0);
    e.bind_memory(output, 1);
    e.bind_value(static_cast<std::int32_t>(n), 2);
    return CommandEncoder::Size{n / 16, 1, 1};
  });
  std::vector<float> all(outputs * n);
  // A non-empty error from get_contents means the read failed.
  if (output->get_contents(all.data(), all.size() * sizeof(float))) throw std::runtime_error("probe results unread");
  std::vector<std::vector<float>> results;
  for (std::size_t k = 0; k < outputs; ++k)
    results.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(k * n),
                         all.begin() + static_cast<std::ptrdiff_t>((k + 1) * n));
  return results;
}

double ulp_error(float value, double exact) {
  const float e = static_cast<float>(std::fabs(exact));
  // The denorm_min floor keeps an exact value of zero from giving a zero divisor.
  const double ulp = std::max(static_cast<double>(std::nextafter(e, std::numeric_limits<float>::infinity()) - e),
                              static_cast<double>(std::numeric_limits<float>::denorm_min()));
  return std::fabs(static_cast<double>(value) - exact) / ulp;
}

}  // namespace tessaran::test
