/*
 * Declares the message suite a plug-in uses to show text through the host, with one of the six
 * type strings below as messageType. Version 2 adds messages that persist until
 * clearPersistentMessage is called. Core.cpp fetches versions 1 and 2 separately, so either may be
 * absent.
 */
#ifndef TESSARAN_OFX_API_MESSAGE_H
#define TESSARAN_OFX_API_MESSAGE_H
/* OpenFX 1.5 message suite: messages a plug-in shows through the host. */
#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMessageSuite "OfxMessageSuite"

#define kOfxMessageFatal "OfxMessageFatal"
#define kOfxMessageError "OfxMessageError"
#define kOfxMessageWarning "OfxMessageWarning"
#define kOfxMessageMessage "OfxMessageMessage"
#define kOfxMessageLog "OfxMessageLog"
#define kOfxMessageQuestion "OfxMessageQuestion"

typedef struct OfxMessageSuiteV1 {
  /* The format string is followed by its variadic arguments, as in printf. */
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
} OfxMessageSuiteV1;

typedef struct OfxMessageSuiteV2 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
  OfxStatus (*setPersistentMessage)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
  OfxStatus (*clearPersistentMessage)(void* handle);
} OfxMessageSuiteV2;

#ifdef __cplusplus
}
#endif

#endif
