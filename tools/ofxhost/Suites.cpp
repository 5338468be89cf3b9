// The host description and the message, memory and multi-thread suites.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "ofx/api/ofxGPURender.h"
#include "ofx/api/ofxMemory.h"
#include "ofx/api/ofxMessage.h"
#include "ofx/api/ofxMultiThread.h"
#include "tools/ofxhost/Host.h"

namespace ofxhost {
namespace {

// Formats in two passes: vsnprintf with a null buffer returns the length without the terminator,
// then a buffer one larger receives the text. For "%d" with 42 the first pass gives 2 and the
// buffer holds 3 chars. A null format or a negative length, which signals an encoding error,
// yields an empty string.
std::string format_text(const char* format, va_list args) {
  if (!format) return {};
  va_list copy;
  // The measuring pass consumes a va_list, so it works on a copy and leaves args unread for the
  // writing pass.
  va_copy(copy, args);
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (size < 0) return {};
  std::vector<char> text(static_cast<size_t>(size) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return text.data();
}

// A null type or id is recorded as an empty string; a question message is answered
// kOfxStatReplyYes, so the host never waits for a reply.
OfxStatus message(void*, const char* type, const char* id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  Host::instance().record_message(type ? type : "", id ? id : "", text);
  if (type && std::strcmp(type, kOfxMessageQuestion) == 0) return kOfxStatReplyYes;
  return kOfxStatOK;
}

// Recorded like message(), but every type, questions included, gets kOfxStatOK.
OfxStatus persistent_message(void*, const char* type, const char* id, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = format_text(format, args);
  va_end(args);
  Host::instance().record_message(type ? type : "", id ? id : "", text);
  return kOfxStatOK;
}

OfxStatus clear_persistent_message(void*) { return kOfxStatOK; }

// Initializers follow the suite structs' member order; V2 adds the persistent-message calls after
// message.
const OfxMessageSuiteV1 kMessageV1 = {message};
const OfxMessageSuiteV2 kMessageV2 = {message, persistent_message, clear_persistent_message};

OfxStatus memory_alloc(void*, size_t bytes, void** data) {
  if (!data) return kOfxStatErrBadHandle;
  *data = std::malloc(bytes ? bytes : 1);
  return *data ? kOfxStatOK : kOfxStatErrMemory;
}
OfxStatus memory_free(void* data) {
  std::free(data);
  return kOfxStatOK;
}
const OfxMemorySuiteV1 kMemory = {memory_alloc, memory_free};

// Per-thread values: the main thread, and any thread calling multi_thread with a count of one or
// less, keep index 0 and not-spawned.
thread_local unsigned int t_thread_index = 0;
thread_local bool t_spawned = false;

OfxStatus multi_thread(OfxThreadFunctionV1 func, unsigned int count, void* arg) {
  if (!func) return kOfxStatErrBadHandle;
  // A count of zero or one runs func once on the caller's thread as (0, 1, arg), without marking
  // that thread spawned.
  if (count <= 1) {
    func(0, 1, arg);
    return kOfxStatOK;
  }
  std::vector<std::thread> threads;
  // With count 4, four threads run func with indices 0 to 3 and count 4; each lambda captures i,
  // count, func and arg by value, and the call returns only after all are joined.
  for (unsigned int i = 0; i < count; ++i) {
    threads.emplace_back([=] {
      t_thread_index = i;
      t_spawned = true;
      func(i, count, arg);
    });
  }
  for (auto& t : threads) t.join();
  return kOfxStatOK;
}
OfxStatus num_cpus(unsigned int* n) {
  if (!n) return kOfxStatErrBadHandle;
  *n = std::max(1u, std::thread::hardware_concurrency());
  return kOfxStatOK;
}
OfxStatus thread_index(unsigned int* index) {
  if (!index) return kOfxStatErrBadHandle;
  *index = t_thread_index;
  return kOfxStatOK;
}
int is_spawned() { return t_spawned ? 1 : 0; }
OfxStatus mutex_create(OfxMutexHandle* mutex, int lock_count) {
  if (!mutex) return kOfxStatErrBadHandle;
  auto* m = new std::recursive_mutex;
  // The new mutex starts held lock_count times by the creating thread, which must unlock it as
  // many times; being recursive, it lets that thread lock it again without deadlock.
  for (int i = 0; i < lock_count; ++i) m->lock();
  *mutex = reinterpret_cast<OfxMutexHandle>(m);
  return kOfxStatOK;
}
OfxStatus mutex_destroy(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  delete reinterpret_cast<std::recursive_mutex*>(mutex);
  return kOfxStatOK;
}
OfxStatus mutex_lock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  reinterpret_cast<std::recursive_mutex*>(mutex)->lock();
  return kOfxStatOK;
}
OfxStatus mutex_unlock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  reinterpret_cast<std::recursive_mutex*>(mutex)->unlock();
  return kOfxStatOK;
}
OfxStatus mutex_try_lock(const OfxMutexHandle mutex) {
  if (!mutex) return kOfxStatErrBadHandle;
  // kOfxStatFailed means another thread holds the mutex; the owning thread still succeeds because
  // it is recursive.
  return reinterpret_cast<std::recursive_mutex*>(mutex)->try_lock() ? kOfxStatOK : kOfxStatFailed;
}
const OfxMultiThreadSuiteV1 kThreads = {multi_thread, num_cpus,      thread_index, is_spawned,    mutex_create,
                                        mutex_destroy, mutex_lock,   mutex_unlock, mutex_try_lock};

// Matches name and version exactly: message versions 1 and 2 return different tables, and any
// other name or version returns nullptr. The property set handle is not used.
const void* fetch_suite(OfxPropertySetHandle, const char* name, int version) {
  if (!name) return nullptr;
  std::string suite = name;
  if (suite == kOfxPropertySuite && version == 1) return property_suite();
  if (suite == kOfxParameterSuite && version == 1) return parameter_suite();
  if (suite == kOfxImageEffectSuite && version == 1) return image_effect_suite();
  if (suite == kOfxMessageSuite && version == 1) return &kMessageV1;
  if (suite == kOfxMessageSuite && version == 2) return &kMessageV2;
  if (suite == kOfxMemorySuite && version == 1) return &kMemory;
  if (suite == kOfxMultiThreadSuite && version == 1) return &kThreads;
  return nullptr;
}

}  // namespace

Host& Host::instance() {
  // Built on first call; a function-local static is initialized once even when threads reach it
  // together.
  static Host host;
  return host;
}

namespace {

// Sets the host properties in a fixed order, which the property set keeps as their first-set
// order. The two modes differ only in the API version (1.4 or 1.5) and in string-choice support.
void describe_host(PropertySet& props, HostMode mode) {
  const bool ofx15 = mode == HostMode::Ofx15;
  props.set_string(kOfxPropType, kOfxTypeImageEffectHost);
  props.set_string(kOfxPropName, "org.tessaran.ofxhost");
  props.set_string(kOfxPropLabel, "Tessaran OFX Test Host");
  props.set_ints(kOfxPropVersion, {1, 0, 0});
  props.set_string(kOfxPropVersionLabel, "1.0");
  // Hosts on the host-support library announce the API before string choices.
  props.set_ints(kOfxPropAPIVersion, {1, ofx15 ? 5 : 4});
  props.set_int(kOfxImageEffectHostPropIsBackground, 0);
  props.set_int(kOfxImageEffectPropSupportsOverlays, 0);
  props.set_int(kOfxImageEffectPropSupportsMultiResolution, 1);
  props.set_int(kOfxImageEffectPropSupportsTiles, 1);
  props.set_int(kOfxImageEffectPropTemporalClipAccess, 1);
  props.set_strings(kOfxImageEffectPropSupportedComponents, {kOfxImageComponentRGBA, kOfxImageComponentAlpha});
  props.set_strings(kOfxImageEffectPropSupportedContexts, {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral});
  props.set_strings(kOfxImageEffectPropSupportedPixelDepths, {kOfxBitDepthFloat});
  props.set_int(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  props.set_int(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
  props.set_int(kOfxImageEffectPropSetableFrameRate, 0);
  props.set_int(kOfxImageEffectPropSetableFielding, 0);
  props.set_int(kOfxParamHostPropSupportsCustomInteract, 0);
  props.set_int(kOfxParamHostPropSupportsStringAnimation, 1);
  props.set_int(kOfxParamHostPropSupportsChoiceAnimation, 1);
  props.set_int(kOfxParamHostPropSupportsBooleanAnimation, 1);
  props.set_int(kOfxParamHostPropSupportsCustomAnimation, 0);
  props.set_int(kOfxParamHostPropSupportsStrChoice, ofx15 ? 1 : 0);
  props.set_int(kOfxParamHostPropSupportsStrChoiceAnimation, 0);
  props.set_int(kOfxParamHostPropSupportsParametricAnimation, 0);
  props.set_int(kOfxParamHostPropMaxParameters, -1);
  props.set_int(kOfxParamHostPropMaxPages, 0);
  props.set_ints(kOfxParamHostPropPageRowColumnCount, {0, 0});
  props.set_string(kOfxImageEffectPropOpenCLRenderSupported, "true");
  props.set_int(kOfxImageEffectPropRenderQualityDraft, 0);
}

}  // namespace

Host::Host() {
  // Both descriptions are built up front; host.host is the address of that description's props, so
  // the handle stays valid only while each Description stays where it is.
  for (HostMode mode : {HostMode::Common, HostMode::Ofx15}) {
    Description& d = description(mode);
    describe_host(d.props, mode);
    d.host.host = d.props.handle();
    d.host.fetchSuite = &fetch_suite;
  }
}

void Host::set_opencl_render_supported(bool supported) {
  for (HostMode mode : {HostMode::Common, HostMode::Ofx15})
    props(mode).set_string(kOfxImageEffectPropOpenCLRenderSupported, supported ? "true" : "false");
}

void Host::record_message(const std::string& type, const std::string& id, const std::string& text) {
  // Locked because multi_thread workers may record at the same time; echoing inside the lock keeps
  // each stderr line whole.
  std::lock_guard lock(mutex_);
  messages_.push_back({type, id, text});
  if (echo_) std::cerr << "[ofxhost] " << type << " (" << id << "): " << text << std::endl;
}

std::vector<Message> Host::messages() const {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can read it while other threads keep recording.
  return messages_;
}

void Host::clear_messages() {
  std::lock_guard lock(mutex_);
  messages_.clear();
}

int Host::outstanding_images() const {
  std::lock_guard lock(mutex_);
  return outstanding_images_;
}
void Host::image_fetched() {
  std::lock_guard lock(mutex_);
  ++outstanding_images_;
}
void Host::image_released() {
  std::lock_guard lock(mutex_);
  --outstanding_images_;
}

OpenCLDevice* OpenCLDevice::get() {
  // Runs once, and its result is cached even when it is nullptr, so a machine without OpenCL is
  // not probed again. It takes the first device of the first platform whose context and command
  // queue can both be created, moving on to the next platform after either fails.
  static OpenCLDevice* device = []() -> OpenCLDevice* {
    cl_uint platform_count = 0;
    if (clGetPlatformIDs(0, nullptr, &platform_count) != CL_SUCCESS || platform_count == 0) return nullptr;
    std::vector<cl_platform_id> platforms(platform_count);
    clGetPlatformIDs(platform_count, platforms.data(), nullptr);
    for (cl_platform_id platform : platforms) {
      cl_uint count = 0;
      if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &count) != CL_SUCCESS || count == 0) continue;
      std::vector<cl_device_id> devices(count);
      clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, count, devices.data(), nullptr);
      auto* d = new OpenCLDevice;
      d->device_ = devices[0];
      cl_int err = CL_SUCCESS;
      cl_context_properties props[] = {CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform), 0};
      d->context_ = clCreateContext(props, 1, &d->device_, nullptr, nullptr, &err);
      if (err != CL_SUCCESS) {
        delete d;
        continue;
      }
      d->queue_ = clCreateCommandQueueWithProperties(d->context_, d->device_, nullptr, &err);
      if (err != CL_SUCCESS) {
        clReleaseContext(d->context_);
        delete d;
        continue;
      }
      char name[256] = {};
      // The buffer starts zeroed and at most 255 bytes are written into it, so the name stays
      // terminated.
      clGetDeviceInfo(d->device_, CL_DEVICE_NAME, sizeof(name) - 1, name, nullptr);
      d->name_ = name;
      return d;
    }
    return nullptr;
  }();
  return device;
}

}  // namespace ofxhost
