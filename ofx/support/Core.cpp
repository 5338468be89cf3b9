/*
 * Holds the C++ support layer's shared core: it maps OFX status, context, bit-depth,
 * pixel-component and message strings to and from enums, keeps the host suite pointers in
 * process-wide atomics, and wraps the property suite in PropertySet. fetchSuites must run once
 * gHost is set and before any PropertySet call, because each property method reads gPropSuite and
 * throws HostInadequate if it is still null. Failing suite calls become exceptions through check
 * and throwSuiteStatusException, unless a caller passes throwOnFailure as false, in which case
 * getters return a zero value.
 */
#include "ofx/support/Core.h"

#include <new>

#include "ofx/support/Log.h"

namespace OFX {

// Returns a string literal, so the pointer stays valid. Aliases such as kOfxStatGLOutOfMemory
// share a value with their GPU name and print the GPU name, and a value with no case gives
// "unknown OFX status".
const char* mapStatusToString(OfxStatus status) {
  switch (status) {
    case kOfxStatOK: return "kOfxStatOK";
    case kOfxStatFailed: return "kOfxStatFailed";
    case kOfxStatErrFatal: return "kOfxStatErrFatal";
    case kOfxStatErrUnknown: return "kOfxStatErrUnknown";
    case kOfxStatErrMissingHostFeature: return "kOfxStatErrMissingHostFeature";
    case kOfxStatErrUnsupported: return "kOfxStatErrUnsupported";
    case kOfxStatErrExists: return "kOfxStatErrExists";
    case kOfxStatErrFormat: return "kOfxStatErrFormat";
    case kOfxStatErrMemory: return "kOfxStatErrMemory";
    case kOfxStatErrBadHandle: return "kOfxStatErrBadHandle";
    case kOfxStatErrBadIndex: return "kOfxStatErrBadIndex";
    case kOfxStatErrValue: return "kOfxStatErrValue";
    case kOfxStatReplyYes: return "kOfxStatReplyYes";
    case kOfxStatReplyNo: return "kOfxStatReplyNo";
    case kOfxStatReplyDefault: return "kOfxStatReplyDefault";
    case kOfxStatErrImageFormat: return "kOfxStatErrImageFormat";
    case kOfxStatGPUOutOfMemory: return "kOfxStatGPUOutOfMemory";
    case kOfxStatGPURenderFailed: return "kOfxStatGPURenderFailed";
    default: return "unknown OFX status";
  }
}

// Never returns: a memory status becomes std::bad_alloc so ordinary allocation handlers catch it,
// and any other status becomes Exception::Suite.
void throwSuiteStatusException(OfxStatus status) {
  if (status == kOfxStatErrMemory) throw std::bad_alloc();
  throw Exception::Suite(status);
}

// Logs the missing suite before throwing, so the name is recorded even if the exception is caught
// silently.
void throwHostMissingSuiteException(const std::string& name) {
  Log::error(true, "Host is missing the suite %s", name.c_str());
  throw Exception::HostInadequate(name);
}

namespace {
struct ContextName {
  ContextEnum value;
  const char* name;
};
// Both context mappings scan this table from the start and stop at the first match, so each enum
// and each string must appear only once.
constexpr ContextName kContexts[] = {
    {eContextGenerator, kOfxImageEffectContextGenerator},
    {eContextFilter, kOfxImageEffectContextFilter},
    {eContextTransition, kOfxImageEffectContextTransition},
    {eContextPaint, kOfxImageEffectContextPaint},
    {eContextGeneral, kOfxImageEffectContextGeneral},
    {eContextRetimer, kOfxImageEffectContextRetimer},
    {eContextReader, kOfxImageEffectContextReader},
    {eContextWriter, kOfxImageEffectContextWriter},
};
}  // namespace

// Matching is exact and case-sensitive; an empty or unknown string gives eContextNone.
ContextEnum mapContextStringToEnum(const std::string& context) {
  for (const auto& c : kContexts)
    if (context == c.name) return c.value;
  return eContextNone;
}

// Returns an empty string for eContextNone or any value not in the table, never null.
const char* mapContextEnumToString(ContextEnum context) {
  for (const auto& c : kContexts)
    if (context == c.value) return c.name;
  return "";
}

// Worked cases: "OfxBitDepthHalf" gives eBitDepthHalf, "" gives eBitDepthNone, and "OfxBitDepthX"
// gives eBitDepthCustom.
BitDepthEnum mapBitDepthStringToEnum(const std::string& depth) {
  if (depth == kOfxBitDepthByte) return eBitDepthUByte;
  if (depth == kOfxBitDepthShort) return eBitDepthUShort;
  if (depth == kOfxBitDepthHalf) return eBitDepthHalf;
  if (depth == kOfxBitDepthFloat) return eBitDepthFloat;
  if (depth.empty() || depth == kOfxBitDepthNone) return eBitDepthNone;
  return eBitDepthCustom;
}

// eBitDepthCustom and eBitDepthNone both give kOfxBitDepthNone, so a custom depth does not survive
// a round trip.
const char* mapBitDepthEnumToString(BitDepthEnum depth) {
  switch (depth) {
    case eBitDepthUByte: return kOfxBitDepthByte;
    case eBitDepthUShort: return kOfxBitDepthShort;
    case eBitDepthHalf: return kOfxBitDepthHalf;
    case eBitDepthFloat: return kOfxBitDepthFloat;
    default: return kOfxBitDepthNone;
  }
}

// An empty string counts as None, and any unmatched string, including kOfxImageComponentYUVA,
// becomes ePixelComponentCustom.
PixelComponentEnum mapPixelComponentStringToEnum(const std::string& components) {
  if (components == kOfxImageComponentRGBA) return ePixelComponentRGBA;
  if (components == kOfxImageComponentRGB) return ePixelComponentRGB;
  if (components == kOfxImageComponentAlpha) return ePixelComponentAlpha;
  if (components.empty() || components == kOfxImageComponentNone) return ePixelComponentNone;
  return ePixelComponentCustom;
}

const char* mapPixelComponentEnumToString(PixelComponentEnum components) {
  switch (components) {
    case ePixelComponentRGBA: return kOfxImageComponentRGBA;
    case ePixelComponentRGB: return kOfxImageComponentRGB;
    case ePixelComponentAlpha: return kOfxImageComponentAlpha;
    default: return kOfxImageComponentNone;
  }
}

// The switch names each enumerator and has no default; the return after it handles values outside
// the enum.
const char* mapMessageTypeEnumToString(Message::MessageType type) {
  switch (type) {
    case Message::eMessageFatal: return kOfxMessageFatal;
    case Message::eMessageError: return kOfxMessageError;
    case Message::eMessageMessage: return kOfxMessageMessage;
    case Message::eMessageLog: return kOfxMessageLog;
    case Message::eMessageQuestion: return kOfxMessageQuestion;
    case Message::eMessageWarning: return kOfxMessageWarning;
  }
  return kOfxMessageMessage;
}

namespace Private {
// Atomic, so the suites set by one thread are read by render threads without a data race; readers
// take a single load into a local.
std::atomic<OfxHost*> gHost{nullptr};
std::atomic<const OfxPropertySuiteV1*> gPropSuite{nullptr};
std::atomic<const OfxImageEffectSuiteV1*> gEffectSuite{nullptr};
std::atomic<const OfxParameterSuiteV1*> gParamSuite{nullptr};
std::atomic<const OfxMemorySuiteV1*> gMemorySuite{nullptr};
std::atomic<const OfxMessageSuiteV1*> gMessageSuite{nullptr};
std::atomic<const OfxMessageSuiteV2*> gMessageSuiteV2{nullptr};
std::atomic<const OfxMultiThreadSuiteV1*> gThreadSuite{nullptr};

// Requires gHost to be set. Every suite is fetched first, and then only the property, effect and
// parameter suites are required, so the memory, message and thread pointers may remain null.
void fetchSuites() {
  // Loads gHost once, so every fetch below uses the same host even if another thread replaces it.
  OfxHost* host = gHost;
  if (!host || !host->fetchSuite) throwHostMissingSuiteException("OfxHost");
  auto fetch = [host](const char* name, int version) { return host->fetchSuite(host->host, name, version); };
  gPropSuite = static_cast<const OfxPropertySuiteV1*>(fetch(kOfxPropertySuite, 1));
  gEffectSuite = static_cast<const OfxImageEffectSuiteV1*>(fetch(kOfxImageEffectSuite, 1));
  gParamSuite = static_cast<const OfxParameterSuiteV1*>(fetch(kOfxParameterSuite, 1));
  gMemorySuite = static_cast<const OfxMemorySuiteV1*>(fetch(kOfxMemorySuite, 1));
  gMessageSuite = static_cast<const OfxMessageSuiteV1*>(fetch(kOfxMessageSuite, 1));
  // Version 2 is requested separately and can be null while version 1 is present.
  gMessageSuiteV2 = static_cast<const OfxMessageSuiteV2*>(fetch(kOfxMessageSuite, 2));
  gThreadSuite = static_cast<const OfxMultiThreadSuiteV1*>(fetch(kOfxMultiThreadSuite, 1));
  // The checks come after all fetches, so optional suites are stored even when a required one
  // throws.
  if (!gPropSuite) throwHostMissingSuiteException(kOfxPropertySuite);
  if (!gEffectSuite) throwHostMissingSuiteException(kOfxImageEffectSuite);
  if (!gParamSuite) throwHostMissingSuiteException(kOfxParameterSuite);
}
}  // namespace Private

namespace {
// Turns a failing property call into the matching exception.
void check(OfxStatus status, const char* name, bool throwOnFailure) {
  // With throwOnFailure false any status is ignored here, and each getter falls back to its zero
  // value.
  if (status == kOfxStatOK || !throwOnFailure) return;
  if (status == kOfxStatErrUnknown) throw Exception::PropertyUnknownToHost(name);
  if (status == kOfxStatErrValue) throw Exception::PropertyValueIllegalToHost(name);
  throwSuiteStatusException(status);
}

// Re-reads the atomic on every call, so a PropertySet used before fetchSuites throws instead of
// dereferencing null.
const OfxPropertySuiteV1& suite() {
  const OfxPropertySuiteV1* suite = Private::gPropSuite;
  if (!suite) throwHostMissingSuiteException(kOfxPropertySuite);
  return *suite;
}
}  // namespace

void PropertySet::propSetPointer(const char* name, void* value, int index, bool throwOnFailure) {
  check(suite().propSetPointer(handle_, name, index, value), name, throwOnFailure);
}
void PropertySet::propSetString(const char* name, const std::string& value, int index, bool throwOnFailure) {
  check(suite().propSetString(handle_, name, index, value.c_str()), name, throwOnFailure);
}
void PropertySet::propSetDouble(const char* name, double value, int index, bool throwOnFailure) {
  check(suite().propSetDouble(handle_, name, index, value), name, throwOnFailure);
}
void PropertySet::propSetInt(const char* name, int value, int index, bool throwOnFailure) {
  check(suite().propSetInt(handle_, name, index, value), name, throwOnFailure);
}

void* PropertySet::propGetPointer(const char* name, int index, bool throwOnFailure) const {
  void* value = nullptr;
  OfxStatus status = suite().propGetPointer(handle_, name, index, &value);
  check(status, name, throwOnFailure);
  // On failure returns nullptr rather than anything the host may have written into value.
  return status == kOfxStatOK ? value : nullptr;
}
std::string PropertySet::propGetString(const char* name, int index, bool throwOnFailure) const {
  char* value = nullptr;
  OfxStatus status = suite().propGetString(handle_, name, index, &value);
  check(status, name, throwOnFailure);
  // A null string from the host on success still yields an empty std::string, and the text is
  // copied, so the result does not depend on the host's buffer.
  return status == kOfxStatOK && value ? std::string(value) : std::string();
}
double PropertySet::propGetDouble(const char* name, int index, bool throwOnFailure) const {
  double value = 0.0;
  OfxStatus status = suite().propGetDouble(handle_, name, index, &value);
  check(status, name, throwOnFailure);
  return status == kOfxStatOK ? value : 0.0;
}
int PropertySet::propGetInt(const char* name, int index, bool throwOnFailure) const {
  int value = 0;
  OfxStatus status = suite().propGetInt(handle_, name, index, &value);
  check(status, name, throwOnFailure);
  return status == kOfxStatOK ? value : 0;
}
// Returns 0 on an ignored failure, which is the same result as a property with no values.
int PropertySet::propGetDimension(const char* name, bool throwOnFailure) const {
  int count = 0;
  OfxStatus status = suite().propGetDimension(handle_, name, &count);
  check(status, name, throwOnFailure);
  return status == kOfxStatOK ? count : 0;
}
// Unlike the other methods it has no throwOnFailure flag, so it always throws on failure.
void PropertySet::propReset(const char* name) { check(suite().propReset(handle_, name), name, true); }

}  // namespace OFX
