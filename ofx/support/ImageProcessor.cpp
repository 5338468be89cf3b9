/*
 * Runs an image processor's work either on the host's multi-thread suite or inline on the calling
 * thread, and sends a render to one GPU path or to CPU row bands. process() does nothing without a
 * destination image; otherwise it calls preProcess, then the first enabled path in the order
 * OpenCL, CUDA, Metal, else splits the render window's rows over up to getNumCPUs threads, then
 * postProcess. Each thread's multiThreadFunction works out its own band from _renderWindow, so the
 * window must be set before process. The GPU and CPU paths throw kOfxStatErrUnsupported unless a
 * subclass overrides them.
 */
#include "ofx/support/ImageProcessor.h"

#include <algorithm>

#include "ofx/support/Log.h"

namespace OFX {
namespace MultiThread {
namespace {
// The suite calls a plain function with a void pointer; that pointer is the Processor passed as
// `this` in multiThread, so the call goes back to its virtual multiThreadFunction.
void thread_entry(unsigned int threadIndex, unsigned int threadMax, void* arg) {
  static_cast<Processor*>(arg)->multiThreadFunction(threadIndex, threadMax);
}
}  // namespace

void Processor::multiThread(unsigned int nCPUs) {
  if (nCPUs == 0) nCPUs = getNumCPUs();
  const OfxMultiThreadSuiteV1* threads = Private::gThreadSuite;
  // Without a suite, or with one thread, the work runs on the caller's thread as band 0 of 1.
  if (nCPUs <= 1 || !threads) {
    multiThreadFunction(0, 1);
    return;
  }
  OfxStatus status = threads->multiThread(thread_entry, nCPUs, this);
  if (status != kOfxStatOK) throwSuiteStatusException(status);
}

unsigned int getNumCPUs() {
  unsigned int n = 1;
  const OfxMultiThreadSuiteV1* threads = Private::gThreadSuite;
  // A failed query falls back to 1, and max keeps a host answer of 0 from reaching callers.
  if (threads && threads->multiThreadNumCPUs(&n) != kOfxStatOK) n = 1;
  return std::max(1u, n);
}

unsigned int getThreadIndex() {
  unsigned int index = 0;
  if (const OfxMultiThreadSuiteV1* threads = Private::gThreadSuite) threads->multiThreadIndex(&index);
  return index;
}

bool isSpawnedThread() {
  const OfxMultiThreadSuiteV1* threads = Private::gThreadSuite;
  return threads && threads->multiThreadIsSpawnedThread();
}

}  // namespace MultiThread

ImageProcessor::ImageProcessor(ImageEffect& effect) : _effect(effect) {}

void ImageProcessor::setGPURenderArgs(const RenderArguments& args) {
  _isEnabledOpenCLRender = args.isEnabledOpenCLRender;
  _isEnabledCudaRender = args.isEnabledCudaRender;
  _isEnabledMetalRender = args.isEnabledMetalRender;
  _pOpenCLCmdQ = args.isEnabledOpenCLRender ? args.pOpenCLCmdQ : nullptr;
  _pCudaStream = args.isEnabledCudaRender ? args.pCudaStream : nullptr;
  _pMetalCmdQ = args.isEnabledMetalRender ? args.pMetalCmdQ : nullptr;
}

void ImageProcessor::processImagesOpenCL() {
  Log::print("processImagesOpenCL not implemented");
  throwSuiteStatusException(kOfxStatErrUnsupported);
}

void ImageProcessor::processImagesCUDA() {
  Log::print("processImagesCUDA not implemented");
  throwSuiteStatusException(kOfxStatErrUnsupported);
}

void ImageProcessor::processImagesMetal() {
  Log::print("processImagesMetal not implemented");
  throwSuiteStatusException(kOfxStatErrUnsupported);
}

void ImageProcessor::multiThreadProcessImages(OfxRectI) {
  Log::print("multiThreadProcessImages not implemented");
  throwSuiteStatusException(kOfxStatErrUnsupported);
}

void ImageProcessor::multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) {
  int height = _renderWindow.y2 - _renderWindow.y1;
  if (height <= 0 || threadMax == 0) return;
  // Ceiling division so the bands cover every row: height 10 on 4 threads gives step 3 and bands
  // of 3, 3, 3 and 1 rows.
  int step = (height + static_cast<int>(threadMax) - 1) / static_cast<int>(threadMax);
  OfxRectI band = _renderWindow;
  band.y1 = _renderWindow.y1 + static_cast<int>(threadIndex) * step;
  // The last band is clipped to the window; with height 5 on 4 threads (step 2), thread 3 gets y1
  // 6 and y2 5, and the test below skips it.
  band.y2 = std::min(band.y1 + step, _renderWindow.y2);
  if (band.y1 < band.y2) multiThreadProcessImages(band);
}

void ImageProcessor::process() {
  if (!_dstImg) return;
  preProcess();
  if (_isEnabledOpenCLRender) {
    processImagesOpenCL();
  } else if (_isEnabledCudaRender) {
    processImagesCUDA();
  } else if (_isEnabledMetalRender) {
    processImagesMetal();
  } else {
    int height = _renderWindow.y2 - _renderWindow.y1;
    // Threads are capped at the row count: 3 rows on 8 CPUs use 3 threads, and an empty window
    // uses 1, which then returns at once.
    unsigned int threads = std::min<unsigned int>(MultiThread::getNumCPUs(), std::max(1, height));
    multiThread(threads);
  }
  postProcess();
}

}  // namespace OFX
