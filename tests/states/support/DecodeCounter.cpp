// Stands in for OpenCV's image decoders in this test program, so a test can prove that code it
// runs decodes no image: calls from our library bind to these definitions, not to OpenCV's.
#include "DecodeCounter.h"

#include <opencv2/imgcodecs.hpp>

namespace tessaran_test {
std::atomic<int> decode_calls{0};
}

namespace cv {

Mat imdecode(InputArray, int) {
  ++tessaran_test::decode_calls;
  return Mat();
}

Mat imdecode(InputArray, int, Mat*) {
  ++tessaran_test::decode_calls;
  return Mat();
}

Mat imread(const String&, int) {
  ++tessaran_test::decode_calls;
  return Mat();
}

}  // namespace cv
