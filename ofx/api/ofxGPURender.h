#ifndef TESSARAN_OFX_API_GPU_RENDER_H
#define TESSARAN_OFX_API_GPU_RENDER_H
/* OpenFX 1.5 GPU rendering: OpenCL, CUDA and Metal render properties.
   OpenCL buffer rendering: when the render action's kOfxImageEffectPropOpenCLEnabled is 1,
   kOfxImagePropData of every image is a cl_mem buffer on the host's context, and the queue
   to use is kOfxImageEffectPropOpenCLCommandQueue (a cl_command_queue). */
#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxStatGPUOutOfMemory ((int)1001)
#define kOfxStatGLOutOfMemory kOfxStatGPUOutOfMemory
#define kOfxStatGPURenderFailed ((int)1002)
#define kOfxStatGLRenderFailed kOfxStatGPURenderFailed

#define kOfxImageEffectPropOpenGLRenderSupported "OfxImageEffectPropOpenGLRenderSupported"
#define kOfxImageEffectPropOpenGLEnabled "OfxImageEffectPropOpenGLEnabled"

/* string "false", "true" or (plug-ins only) "needed" */
#define kOfxImageEffectPropOpenCLRenderSupported "OfxImageEffectPropOpenCLRenderSupported"
/* string "false" or "true": OpenCL images rather than buffers */
#define kOfxImageEffectPropOpenCLSupported "OfxImageEffectPropOpenCLSupported"
/* int, render action argument */
#define kOfxImageEffectPropOpenCLEnabled "OfxImageEffectPropOpenCLEnabled"
/* pointer (cl_command_queue), render action argument */
#define kOfxImageEffectPropOpenCLCommandQueue "OfxImageEffectPropOpenCLCommandQueue"
/* pointer (cl_mem image), on images when OpenCL images are used */
#define kOfxImageEffectPropOpenCLImage "OfxImageEffectPropOpenCLImage"

#define kOfxImageEffectPropCudaRenderSupported "OfxImageEffectPropCudaRenderSupported"
#define kOfxImageEffectPropCudaEnabled "OfxImageEffectPropCudaEnabled"
#define kOfxImageEffectPropCudaStreamSupported "OfxImageEffectPropCudaStreamSupported"
#define kOfxImageEffectPropCudaStream "OfxImageEffectPropCudaStream"

#define kOfxImageEffectPropMetalRenderSupported "OfxImageEffectPropMetalRenderSupported"
#define kOfxImageEffectPropMetalEnabled "OfxImageEffectPropMetalEnabled"
#define kOfxImageEffectPropMetalCommandQueue "OfxImageEffectPropMetalCommandQueue"

#define kOfxOpenCLProgramSuite "OfxOpenCLProgramSuite"

typedef struct OfxOpenCLProgramSuiteV1 {
  OfxStatus (*compileProgram)(const char* pszProgramSource, int fOptional, void* pResult);
} OfxOpenCLProgramSuiteV1;

#ifdef __cplusplus
}
#endif

#endif
