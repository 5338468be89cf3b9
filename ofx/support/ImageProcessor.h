#pragma once
// Image processing base of the OFX support library: the host's threads and the processor that
// a render action runs, with the GPU render arguments the host gave.
#include "ofx/support/ImageEffect.h"

namespace OFX {

namespace MultiThread {

// Runs multiThreadFunction on the host's threads (multi-thread suite), or inline on hosts
// without one.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) = 0;
  // nCPUs 0: as many threads as the host offers.
  virtual void multiThread(unsigned int nCPUs = 0);
};

unsigned int getNumCPUs();
unsigned int getThreadIndex();
bool isSpawnedThread();

}  // namespace MultiThread

class ImageProcessor : public MultiThread::Processor {
 public:
  explicit ImageProcessor(ImageEffect& effect);
  ~ImageProcessor() override = default;

  void setDstImg(Image* image) { _dstImg = image; }
  void setRenderWindow(OfxRectI window) { _renderWindow = window; }
  // Copies the OpenCL, CUDA and Metal switches and queues of the render arguments.
  void setGPURenderArgs(const RenderArguments& args);

  virtual void preProcess() {}
  // The GPU paths and the CPU path are "not implemented" unless a subclass provides them.
  virtual void processImagesOpenCL();
  virtual void processImagesCUDA();
  virtual void processImagesMetal();
  virtual void multiThreadProcessImages(OfxRectI window);
  virtual void postProcess() {}

  // Splits the render window into horizontal bands, one per thread.
  void multiThreadFunction(unsigned int threadIndex, unsigned int threadMax) override;

  // preProcess, then the enabled GPU path (else the CPU threads), then postProcess.
  virtual void process();

 protected:
  ImageEffect& _effect;
  Image* _dstImg = nullptr;
  OfxRectI _renderWindow{0, 0, 0, 0};
  bool _isEnabledOpenCLRender = false;
  bool _isEnabledCudaRender = false;
  bool _isEnabledMetalRender = false;
  void* _pOpenCLCmdQ = nullptr;
  void* _pCudaStream = nullptr;
  void* _pMetalCmdQ = nullptr;
};

}  // namespace OFX
