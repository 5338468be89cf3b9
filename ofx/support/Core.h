#pragma once
// Core of the OFX support library: enumerations, status exceptions, the host's suites and a
// typed wrapper of OFX property sets.
#include <atomic>
#include <stdexcept>
#include <string>

#include "ofx/api/ofxCore.h"
#include "ofx/api/ofxGPURender.h"
#include "ofx/api/ofxImageEffect.h"
#include "ofx/api/ofxMemory.h"
#include "ofx/api/ofxMessage.h"
#include "ofx/api/ofxMultiThread.h"
#include "ofx/api/ofxParam.h"
#include "ofx/api/ofxProperty.h"

namespace OFX {

enum ContextEnum {
  eContextNone,
  eContextGenerator,
  eContextFilter,
  eContextTransition,
  eContextPaint,
  eContextGeneral,
  eContextRetimer,
  eContextReader,
  eContextWriter,
};

// Numbering kept as hosts' logs and our messages expect it: float is 4, RGBA is 1.
enum BitDepthEnum { eBitDepthNone = 0, eBitDepthUByte, eBitDepthUShort, eBitDepthHalf, eBitDepthFloat, eBitDepthCustom };
enum PixelComponentEnum { ePixelComponentNone = 0, ePixelComponentRGBA, ePixelComponentRGB, ePixelComponentAlpha, ePixelComponentCustom };
enum PreMultiplicationEnum { eImageOpaque = 0, eImagePreMultiplied, eImageUnPreMultiplied };
enum FieldEnum { eFieldNone, eFieldBoth, eFieldLower, eFieldUpper, eFieldSingle, eFieldDoubled };
enum RenderSafetyEnum { eRenderUnsafe, eRenderInstanceSafe, eRenderFullySafe };
enum InstanceChangeReason { eChangeUserEdit = 0, eChangePluginEdit, eChangeTime };

namespace Message {
enum MessageType { eMessageFatal, eMessageError, eMessageMessage, eMessageLog, eMessageQuestion, eMessageWarning };
enum MessageReplyEnum { eMessageReplyOK, eMessageReplyYes, eMessageReplyNo, eMessageReplyFailed };
}  // namespace Message

// "kOfxStatErrUnsupported" for kOfxStatErrUnsupported, and so on; "unknown OFX status" else.
const char* mapStatusToString(OfxStatus status);

namespace Exception {

// A failing OFX status raised as an exception; its text is the status name.
class Suite : public std::exception {
 public:
  explicit Suite(OfxStatus status) : status_(status) {}
  OfxStatus status() const noexcept { return status_; }
  const char* what() const noexcept override { return mapStatusToString(status_); }

 private:
  OfxStatus status_;
};

// The host lacks a suite or feature the plug-in cannot do without.
class HostInadequate : public std::runtime_error {
 public:
  explicit HostInadequate(const std::string& what) : std::runtime_error(what) {}
};

class PropertyUnknownToHost : public std::runtime_error {
 public:
  explicit PropertyUnknownToHost(const std::string& what) : std::runtime_error(what) {}
};

class PropertyValueIllegalToHost : public std::runtime_error {
 public:
  explicit PropertyValueIllegalToHost(const std::string& what) : std::runtime_error(what) {}
};

// A parameter or clip was asked for as a kind it is not.
class TypeRequest : public std::runtime_error {
 public:
  explicit TypeRequest(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace Exception

// kOfxStatErrMemory becomes std::bad_alloc, every other status Exception::Suite.
[[noreturn]] void throwSuiteStatusException(OfxStatus status);
[[noreturn]] void throwHostMissingSuiteException(const std::string& name);

// Context and enumeration names as the OFX strings.
ContextEnum mapContextStringToEnum(const std::string& context);
const char* mapContextEnumToString(ContextEnum context);
BitDepthEnum mapBitDepthStringToEnum(const std::string& depth);
const char* mapBitDepthEnumToString(BitDepthEnum depth);
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& components);
const char* mapPixelComponentEnumToString(PixelComponentEnum components);
const char* mapMessageTypeEnumToString(Message::MessageType type);

// The host's suites, fetched at the load action. Hosts may set the host and run the load action
// again, from several threads at once, while other threads use the suites: each pointer is
// atomic, and a repeated fetch stores the same values.
namespace Private {
extern std::atomic<OfxHost*> gHost;
extern std::atomic<const OfxPropertySuiteV1*> gPropSuite;
extern std::atomic<const OfxImageEffectSuiteV1*> gEffectSuite;
extern std::atomic<const OfxParameterSuiteV1*> gParamSuite;
extern std::atomic<const OfxMemorySuiteV1*> gMemorySuite;
extern std::atomic<const OfxMessageSuiteV1*> gMessageSuite;
extern std::atomic<const OfxMessageSuiteV2*> gMessageSuiteV2;
extern std::atomic<const OfxMultiThreadSuiteV1*> gThreadSuite;

// Fetches every suite; throws HostInadequate when a required one is missing.
void fetchSuites();
}  // namespace Private

// A typed view of an OFX property set. Failing calls throw (see throwOnFailure); a missing
// property raises PropertyUnknownToHost, an illegal value PropertyValueIllegalToHost.
class PropertySet {
 public:
  PropertySet(OfxPropertySetHandle handle = nullptr) : handle_(handle) {}
  OfxPropertySetHandle propSetHandle() const { return handle_; }
  void propSetHandle(OfxPropertySetHandle handle) { handle_ = handle; }

  void propSetPointer(const char* name, void* value, int index = 0, bool throwOnFailure = true);
  void propSetString(const char* name, const std::string& value, int index = 0, bool throwOnFailure = true);
  void propSetDouble(const char* name, double value, int index = 0, bool throwOnFailure = true);
  void propSetInt(const char* name, int value, int index = 0, bool throwOnFailure = true);

  void* propGetPointer(const char* name, int index = 0, bool throwOnFailure = true) const;
  std::string propGetString(const char* name, int index = 0, bool throwOnFailure = true) const;
  double propGetDouble(const char* name, int index = 0, bool throwOnFailure = true) const;
  int propGetInt(const char* name, int index = 0, bool throwOnFailure = true) const;

  int propGetDimension(const char* name, bool throwOnFailure = true) const;
  void propReset(const char* name);

 private:
  OfxPropertySetHandle handle_;
};

}  // namespace OFX
