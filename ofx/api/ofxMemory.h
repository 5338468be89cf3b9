/*
 * Declares the host memory suite, version 1: memoryAlloc returns nBytes through allocatedData, and
 * memoryFree later releases that same pointer.
 */
#ifndef TESSARAN_OFX_API_MEMORY_H
#define TESSARAN_OFX_API_MEMORY_H
/* OpenFX 1.5 memory suite: host-managed allocations. */
#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

typedef struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif
