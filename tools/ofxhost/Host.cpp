/*
 * Hosts OFX image-effect plug-ins: loads their shared libraries, runs their load and describe
 * actions, answers the image-effect suite they call back into, and drives instances that render
 * float RGBA frames. A Binary owns its Plugins; a Plugin keeps its descriptor and one descriptor
 * per context, both built on first request. An Instance copies a context descriptor, creates the
 * plug-in instance, and sends change and render actions. A render publishes its source and output
 * frames on the clips through set_frame, where clip_get_image reads them, and clears them
 * afterwards. When the inputs match the previous render, a per-instance cache answers without
 * calling the plug-in.
 */
#include "tools/ofxhost/Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "ofx/api/ofxGPURender.h"
#include "ofx/api/ofxMessage.h"

namespace ofxhost {

// ---------------------------------------------------------------- clips and effects

void Clip::set_frame(const Frame& frame) {
  // The frame is copied in and out under the clip's mutex, so a reader never sees a half-written
  // Frame.
  std::lock_guard lock(mutex_);
  frame_ = frame;
}

Clip::Frame Clip::frame() const {
  std::lock_guard lock(mutex_);
  return frame_;
}

// Linear search by name; null when no clip has it.
Clip* Effect::find_clip(const std::string& name) const {
  for (const auto& clip : clips_)
    if (clip->name() == name) return clip.get();
  return nullptr;
}

Clip* Effect::define_clip(const std::string& name) {
  // A second define of the same name returns the existing clip without resetting its properties.
  if (Clip* clip = find_clip(name)) return clip;
  clips_.push_back(std::make_unique<Clip>(this, name));
  Clip* clip = clips_.back().get();
  PropertySet& p = clip->props();
  p.set_string(kOfxPropType, kOfxTypeClip);
  p.set_string(kOfxPropName, name);
  p.set_string(kOfxPropLabel, name);
  p.set_string(kOfxPropShortLabel, name);
  p.set_string(kOfxPropLongLabel, name);
  // Defaults the plug-in may overwrite while describing: no supported components, not optional,
  // not a mask, tiles supported.
  p.set_strings(kOfxImageEffectPropSupportedComponents, {});
  p.set_int(kOfxImageEffectPropTemporalClipAccess, 0);
  p.set_int(kOfxImageClipPropOptional, 0);
  p.set_string(kOfxImageClipPropFieldExtraction, kOfxImageFieldDoubled);
  p.set_int(kOfxImageClipPropIsMask, 0);
  p.set_int(kOfxImageEffectPropSupportsTiles, 1);
  return clip;
}

// ---------------------------------------------------------------- image-effect suite

namespace {

// Atomic so that concurrent fetches still get distinct identifiers of the form "<clip>.<n>".
std::atomic<long> g_image_counter{0};

OfxStatus get_property_set(OfxImageEffectHandle effect, OfxPropertySetHandle* props) {
  // Every suite entry answers a null handle or a null out pointer with kOfxStatErrBadHandle.
  if (!effect || !props) return kOfxStatErrBadHandle;
  *props = Effect::from(effect)->props().handle();
  return kOfxStatOK;
}

OfxStatus get_param_set(OfxImageEffectHandle effect, OfxParamSetHandle* params) {
  if (!effect || !params) return kOfxStatErrBadHandle;
  *params = Effect::from(effect)->params().handle();
  return kOfxStatOK;
}

OfxStatus clip_define(OfxImageEffectHandle effect, const char* name, OfxPropertySetHandle* props) {
  if (!effect || !name) return kOfxStatErrBadHandle;
  Effect* e = Effect::from(effect);
  // Clips may only be defined on descriptors; an instance effect refuses.
  if (e->is_instance) return kOfxStatErrBadHandle;
  Clip* clip = e->define_clip(name);
  if (props) *props = clip->props().handle();
  return kOfxStatOK;
}

OfxStatus clip_get_handle(OfxImageEffectHandle effect, const char* name, OfxImageClipHandle* clip,
                          OfxPropertySetHandle* props) {
  if (!effect || !name) return kOfxStatErrBadHandle;
  Clip* c = Effect::from(effect)->find_clip(name);
  // An unknown clip name gives kOfxStatErrUnknown; either out pointer may be null and is then not
  // written.
  if (!c) return kOfxStatErrUnknown;
  if (clip) *clip = c->handle();
  if (props) *props = c->props().handle();
  return kOfxStatOK;
}

OfxStatus clip_get_property_set(OfxImageClipHandle clip, OfxPropertySetHandle* props) {
  if (!clip || !props) return kOfxStatErrBadHandle;
  *props = Clip::from(clip)->props().handle();
  return kOfxStatOK;
}

// Time and region are ignored: the image is whatever frame the clip holds. Outside a render the
// frame is not present and the call fails.
OfxStatus clip_get_image(OfxImageClipHandle clip, OfxTime, const OfxRectD*, OfxPropertySetHandle* image) {
  if (!clip || !image) return kOfxStatErrBadHandle;
  Clip* c = Clip::from(clip);
  Clip::Frame frame = c->frame();
  if (!frame.present) return kOfxStatFailed;
  // A new property set per fetch; it lives until the plug-in hands it to clip_release_image, which
  // deletes it.
  auto* props = new PropertySet;
  props->set_string(kOfxPropType, kOfxTypeImage);
  // Depth and components come from the clip, falling back to float and RGBA when the clip has
  // none.
  props->set_string(kOfxImageEffectPropPixelDepth, c->props().get_string(kOfxImageEffectPropPixelDepth, 0, kOfxBitDepthFloat));
  props->set_string(kOfxImageEffectPropComponents,
                    c->props().get_string(kOfxImageEffectPropComponents, 0, kOfxImageComponentRGBA));
  props->set_string(kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
  props->set_doubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  props->set_double(kOfxImagePropPixelAspectRatio, 1.0);
  // With OpenCL the frame's data is the cl_mem buffer, not host memory.
  props->set_pointer(kOfxImagePropData, frame.data);
  props->set_ints(kOfxImagePropBounds, {frame.bounds.x1, frame.bounds.y1, frame.bounds.x2, frame.bounds.y2});
  props->set_ints(kOfxImagePropRegionOfDefinition, {frame.bounds.x1, frame.bounds.y1, frame.bounds.x2, frame.bounds.y2});
  props->set_int(kOfxImagePropRowBytes, frame.row_bytes);
  props->set_string(kOfxImagePropField, kOfxImageFieldNone);
  props->set_string(kOfxImagePropUniqueIdentifier, c->name() + "." + std::to_string(++g_image_counter));
  // Paired with image_released in clip_release_image, once per fetched image.
  Host::instance().image_fetched();
  *image = props->handle();
  return kOfxStatOK;
}

OfxStatus clip_release_image(OfxPropertySetHandle image) {
  if (!image) return kOfxStatErrBadHandle;
  // The handle must come from clip_get_image, because it is deleted as a heap PropertySet.
  delete PropertySet::from(image);
  Host::instance().image_released();
  return kOfxStatOK;
}

OfxStatus clip_get_rod(OfxImageClipHandle clip, OfxTime, OfxRectD* bounds) {
  if (!clip || !bounds) return kOfxStatErrBadHandle;
  // The region of definition is the bounds of the frame the clip holds, converted to doubles.
  Clip::Frame frame = Clip::from(clip)->frame();
  *bounds = OfxRectD{static_cast<double>(frame.bounds.x1), static_cast<double>(frame.bounds.y1),
                     static_cast<double>(frame.bounds.x2), static_cast<double>(frame.bounds.y2)};
  return kOfxStatOK;
}

// Always 0: a render is never asked to stop.
int abort_render(OfxImageEffectHandle) { return 0; }

// A heap block handed to the plug-in, plus how many locks are outstanding.
struct ImageMemory {
  void* data = nullptr;
  int locks = 0;
};

OfxStatus image_memory_alloc(OfxImageEffectHandle, size_t bytes, OfxImageMemoryHandle* memory) {
  if (!memory) return kOfxStatErrBadHandle;
  auto* m = new ImageMemory;
  // A zero-byte request still gets one byte, so a null result only ever means the allocation
  // failed.
  m->data = std::malloc(bytes ? bytes : 1);
  if (!m->data) {
    delete m;
    return kOfxStatErrMemory;
  }
  *memory = reinterpret_cast<OfxImageMemoryHandle>(m);
  return kOfxStatOK;
}
OfxStatus image_memory_free(OfxImageMemoryHandle memory) {
  if (!memory) return kOfxStatErrBadHandle;
  auto* m = reinterpret_cast<ImageMemory*>(memory);
  std::free(m->data);
  delete m;
  return kOfxStatOK;
}
// Locking only counts; the block never moves, so every lock returns the same pointer.
OfxStatus image_memory_lock(OfxImageMemoryHandle memory, void** ptr) {
  if (!memory || !ptr) return kOfxStatErrBadHandle;
  auto* m = reinterpret_cast<ImageMemory*>(memory);
  ++m->locks;
  *ptr = m->data;
  return kOfxStatOK;
}
OfxStatus image_memory_unlock(OfxImageMemoryHandle memory) {
  if (!memory) return kOfxStatErrBadHandle;
  auto* m = reinterpret_cast<ImageMemory*>(memory);
  // The count never drops below zero; image_memory_free releases the block whatever the count.
  if (m->locks > 0) --m->locks;
  return kOfxStatOK;
}

// Positional initialisation: the entries must stay in the field order of OfxImageEffectSuiteV1.
const OfxImageEffectSuiteV1 kEffectSuite = {get_property_set,  get_param_set,      clip_define,        clip_get_handle,
                                            clip_get_property_set, clip_get_image, clip_release_image, clip_get_rod,
                                            abort_render,      image_memory_alloc, image_memory_free,  image_memory_lock,
                                            image_memory_unlock};

}  // namespace

const OfxImageEffectSuiteV1* image_effect_suite() { return &kEffectSuite; }

// ---------------------------------------------------------------- plug-ins

bool Plugin::is_image_effect() const {
  // Usable only when the API string and API number both match the image-effect API and a main
  // entry exists.
  return plugin_ && plugin_->pluginApi && std::strcmp(plugin_->pluginApi, kOfxImageEffectPluginApi) == 0 &&
         plugin_->apiVersion == kOfxImageEffectPluginApiVersion && plugin_->mainEntry;
}

std::string Plugin::bundle_path() const { return binary_->bundle_path(); }

OfxStatus Plugin::action(const char* action, const void* handle, PropertySet* in_args, PropertySet* out_args) {
  if (!plugin_ || !plugin_->mainEntry) return kOfxStatErrBadHandle;
  // A null PropertySet pointer is passed on as a null handle.
  return plugin_->mainEntry(action, handle, in_args ? in_args->handle() : nullptr,
                            out_args ? out_args->handle() : nullptr);
}

Plugin::Plugin(Binary* binary, OfxPlugin* plugin)
    : Plugin(binary, plugin, binary ? binary->mode() : Host::instance().mode()) {}

std::unique_ptr<Effect> Plugin::new_descriptor() const {
  // String choices are accepted only in the Ofx15 mode.
  auto descriptor = std::make_unique<Effect>();
  descriptor->params().set_supports_str_choice(mode_ == HostMode::Ofx15);
  PropertySet& p = descriptor->props();
  // Host defaults the describe action may overwrite: instance-safe rendering, tiles and
  // multi-resolution supported, no contexts or pixel depths yet.
  p.set_string(kOfxPropType, kOfxTypeImageEffect);
  p.set_string(kOfxPluginPropFilePath, binary_->bundle_path());
  p.set_string(kOfxPropLabel, "");
  p.set_strings(kOfxImageEffectPropSupportedContexts, {});
  p.set_strings(kOfxImageEffectPropSupportedPixelDepths, {});
  p.set_string(kOfxImageEffectPluginPropGrouping, "");
  p.set_int(kOfxImageEffectPluginPropSingleInstance, 0);
  p.set_string(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderInstanceSafe);
  p.set_int(kOfxImageEffectPluginPropHostFrameThreading, 1);
  p.set_int(kOfxImageEffectPropSupportsMultiResolution, 1);
  p.set_int(kOfxImageEffectPropSupportsTiles, 1);
  p.set_int(kOfxImageEffectPropTemporalClipAccess, 0);
  p.set_int(kOfxImageEffectPluginPropFieldRenderTwiceAlways, 1);
  p.set_int(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
  p.set_int(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
  p.set_strings(kOfxImageEffectPropClipPreferencesSlaveParam, {});
  return descriptor;
}

std::unique_ptr<Effect> Plugin::new_context_descriptor(const Effect& described, const std::string& context) const {
  auto effect = std::make_unique<Effect>();
  effect->params().set_supports_str_choice(mode_ == HostMode::Ofx15);
  // Only the described properties are copied; the new descriptor starts with its own empty clips
  // and parameters, plus the context property.
  effect->props() = described.props();
  effect->props().set_string(kOfxImageEffectPropContext, context);
  return effect;
}

OfxStatus Plugin::load_and_describe() {
  std::lock_guard lock(mutex_);
  // Runs once: the status is kept even on failure, so later calls return it without retrying.
  if (described_) return describe_status_;
  described_ = true;
  if (!is_image_effect()) return describe_status_ = kOfxStatErrUnsupported;
  // The host is handed over before the load action, so the plug-in can fetch suites while loading.
  if (plugin_->setHost) plugin_->setHost(Host::instance().ofx_host(mode_));
  OfxStatus status = action(kOfxActionLoad, nullptr, nullptr, nullptr);
  // kOfxStatReplyDefault counts as success here and in every action check below.
  if (status != kOfxStatOK && status != kOfxStatReplyDefault) return describe_status_ = status;
  // Set as soon as load succeeds, so unload still sends the unload action when describe fails.
  loaded_ = true;
  descriptor_ = new_descriptor();
  status = action(kOfxActionDescribe, descriptor_->handle(), nullptr, nullptr);
  if (status != kOfxStatOK && status != kOfxStatReplyDefault) return describe_status_ = status;
  return describe_status_ = kOfxStatOK;
}

OfxStatus Plugin::describe_again(const std::string& context) {
  // Needs a successful first describe. The fresh descriptors below replace neither descriptor_ nor
  // the cached contexts.
  if (OfxStatus s = load_and_describe(); s != kOfxStatOK) return s;
  auto failed = [](OfxStatus s) { return s != kOfxStatOK && s != kOfxStatReplyDefault; };
  OfxStatus s = action(kOfxActionLoad, nullptr, nullptr, nullptr);
  if (failed(s)) return s;
  std::unique_ptr<Effect> described = new_descriptor();
  s = action(kOfxActionDescribe, described->handle(), nullptr, nullptr);
  std::unique_ptr<Effect> in_context;
  if (!failed(s)) {
    in_context = new_context_descriptor(*described, context);
    PropertySet in_args;
    in_args.set_string(kOfxImageEffectPropContext, context);
    // Sent only when describe succeeded; the returned status is the last action that ran.
    s = action(kOfxImageEffectActionDescribeInContext, in_context->handle(), &in_args, nullptr);
  }
  // The plug-in may keep the handles it was given: the descriptors live as long as it does.
  {
    // A separate mutex, since mutex_ is not held here.
    std::lock_guard lock(again_mutex_);
    again_.push_back(std::move(described));
    if (in_context) again_.push_back(std::move(in_context));
  }
  return failed(s) ? s : kOfxStatOK;
}

OfxStatus Plugin::unload() {
  std::lock_guard lock(mutex_);
  // The flag is cleared before the action, so repeated calls send the unload action once.
  if (!loaded_) return kOfxStatOK;
  loaded_ = false;
  return action(kOfxActionUnload, nullptr, nullptr, nullptr);
}

Effect* Plugin::context_descriptor(const std::string& context, OfxStatus* status) {
  // load_and_describe takes mutex_ itself, so it runs before the lock below is taken.
  if (OfxStatus s = load_and_describe(); s != kOfxStatOK) {
    if (status) *status = s;
    return nullptr;
  }
  std::lock_guard lock(mutex_);
  // Each context is described once and its descriptor reused.
  for (auto& [name, effect] : contexts_) {
    if (name == context) {
      if (status) *status = kOfxStatOK;
      return effect.get();
    }
  }
  std::vector<std::string> supported = descriptor_->props().get_strings(kOfxImageEffectPropSupportedContexts);
  // A context the plug-in did not list is refused without asking the plug-in.
  if (std::find(supported.begin(), supported.end(), context) == supported.end()) {
    if (status) *status = kOfxStatErrUnsupported;
    return nullptr;
  }
  std::unique_ptr<Effect> effect = new_context_descriptor(*descriptor_, context);
  PropertySet in_args;
  in_args.set_string(kOfxImageEffectPropContext, context);
  OfxStatus s = action(kOfxImageEffectActionDescribeInContext, effect->handle(), &in_args, nullptr);
  // kOfxStatReplyDefault is reported as OK. A failure is not cached, so a later call asks the
  // plug-in again.
  if (status) *status = s == kOfxStatReplyDefault ? kOfxStatOK : s;
  if (s != kOfxStatOK && s != kOfxStatReplyDefault) return nullptr;
  contexts_.emplace_back(context, std::move(effect));
  return contexts_.back().second.get();
}

std::string Plugin::render_thread_safety() const {
  std::lock_guard lock(mutex_);
  // With no descriptor, or no value set, rendering is taken as unsafe, which serialises every
  // render of the process.
  return descriptor_ ? descriptor_->props().get_string(kOfxImageEffectPluginRenderThreadSafety, 0,
                                                       kOfxImageEffectRenderUnsafe)
                     : std::string(kOfxImageEffectRenderUnsafe);
}

Binary::Binary(const std::string& path) : Binary(path, Host::instance().mode()) {}

Binary::Binary(const std::string& path, HostMode mode) : mode_(mode) {
  namespace fs = std::filesystem;
  fs::path p(path);
  std::string name = p.filename().string();
  // A path ending in a slash has an empty file name, so the directory's own name is used.
  if (name.empty()) name = p.parent_path().filename().string();
  const std::string suffix = ".ofx.bundle";
  if (fs::is_directory(p)) {
    // A bundle directory must be named "<stem>.ofx.bundle" with a non-empty stem. For
    // "/p/Foo.ofx.bundle/" the library is "/p/Foo.ofx.bundle/Contents/Linux-x86-64/Foo.ofx".
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      throw std::runtime_error("not an OFX bundle: " + path);
    std::string stem = name.substr(0, name.size() - suffix.size());
    bundle_path_ = fs::absolute(p).lexically_normal().string();
    if (!bundle_path_.empty() && bundle_path_.back() == '/') bundle_path_.pop_back();
    binary_path_ = bundle_path_ + "/Contents/Linux-x86-64/" + stem + ".ofx";
  } else {
    binary_path_ = fs::absolute(p).string();
    // Given the library itself, the bundle is three levels up: from
    // X.ofx.bundle/Contents/Linux-x86-64/X.ofx back to X.ofx.bundle.
    bundle_path_ = fs::absolute(p).parent_path().parent_path().parent_path().string();
  }
  // RTLD_NOW resolves every symbol now, so unresolved symbols fail here; RTLD_LOCAL keeps the
  // plug-in's symbols out of later lookups by other libraries.
  library_ = dlopen(binary_path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) throw std::runtime_error(std::string("cannot load ") + binary_path_ + ": " + dlerror());
  auto count_fn = reinterpret_cast<OfxGetNumberOfPluginsFunc>(dlsym(library_, "OfxGetNumberOfPlugins"));
  auto get_fn = reinterpret_cast<OfxGetPluginFunc>(dlsym(library_, "OfxGetPlugin"));
  if (!count_fn || !get_fn) {
    dlclose(library_);
    library_ = nullptr;
    throw std::runtime_error("no OFX entry points in " + binary_path_);
  }
  int count = count_fn();
  for (int i = 0; i < count; ++i) {
    // Null entries are skipped, so an index into plugins_ can differ from the plug-in's own index
    // when some entries are null.
    if (OfxPlugin* plugin = get_fn(i)) plugins_.push_back(std::make_unique<Plugin>(this, plugin, mode_));
  }
}

Binary::~Binary() {
  // Each plug-in gets its unload action before the Plugin objects go.
  for (auto& plugin : plugins_) plugin->unload();
  plugins_.clear();
  // The module stays mapped: plug-ins may have left thread-local or static destructors that
  // run at process exit.
}

Plugin* Binary::find(const std::string& which) {
  // A string of digits only is an index ("2" is the third plug-in, null when out of range);
  // anything else is matched against identifiers, so an all-digit identifier is never found by
  // name.
  if (!which.empty() && std::all_of(which.begin(), which.end(), ::isdigit)) {
    int index = std::atoi(which.c_str());
    return index < plugin_count() ? plugins_[static_cast<size_t>(index)].get() : nullptr;
  }
  for (auto& plugin : plugins_)
    if (plugin->identifier() == which) return plugin.get();
  return nullptr;
}

// ---------------------------------------------------------------- instances

namespace {

// Deeper chains of plug-in edits answering each other are cut off (a loop would never end).
constexpr int kMaxNestedChanges = 16;

// Per-clip argument names of the clip-preferences action: ("OfxImageClipPropDepth", "Source")
// gives "OfxImageClipPropDepth_Source".
std::string clip_key(const char* prefix, const std::string& clip) { return std::string(prefix) + "_" + clip; }

}  // namespace

// The last render that reached the plug-in: what it depended on, and its output.
struct Instance::CachedFrame {
  // Parameter and clip counters at render start; either one changing makes the cached frame stale.
  std::uint64_t params = 0;
  std::uint64_t clips = 0;
  bool has_source = false;
  std::size_t source_hash = 0;
  int source_width = 0;
  int source_height = 0;
  OfxRectI source_bounds{0, 0, 0, 0};
  OfxRectI window{0, 0, 0, 0};
  int output_width = 0;
  int output_height = 0;
  bool opencl = false;
  int source_row_padding = 0;
  int output_row_padding = 0;
  bool source_bottom_up = false;
  bool output_bottom_up = false;
  FloatImage output;

  // Everything but the output is compared; the render time is not among the inputs, which is why
  // only frames that do not vary with time are cached.
  bool same_inputs(const CachedFrame& o) const {
    auto same_rect = [](const OfxRectI& a, const OfxRectI& b) {
      return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
    };
    return params == o.params && clips == o.clips && has_source == o.has_source && source_hash == o.source_hash &&
           source_width == o.source_width && source_height == o.source_height &&
           same_rect(source_bounds, o.source_bounds) && same_rect(window, o.window) &&
           output_width == o.output_width && output_height == o.output_height && opencl == o.opencl &&
           source_row_padding == o.source_row_padding && output_row_padding == o.output_row_padding &&
           source_bottom_up == o.source_bottom_up && output_bottom_up == o.output_bottom_up;
  }
};

Instance::Instance(Plugin& plugin, const std::string& context, const InstanceOptions& options) : plugin_(plugin) {
  OfxStatus status = kOfxStatOK;
  Effect* descriptor = plugin.context_descriptor(context, &status);
  // Without a descriptor effect_ stays null and status_ holds the error; the status checks of the
  // other methods and the destructor's null test rely on this.
  if (!descriptor) {
    status_ = status;
    return;
  }
  source_frame_varying_ = options.source_frame_varying;
  effect_ = std::make_unique<Effect>();
  effect_->is_instance = true;
  // Starts from the context descriptor's properties, then sets the instance-only ones: a 1920 x
  // 1080 project at 25 fps, 100 frames long.
  effect_->props() = descriptor->props();
  PropertySet& p = effect_->props();
  p.set_string(kOfxPropType, kOfxTypeImageEffectInstance);
  p.set_string(kOfxImageEffectPropContext, context);
  p.set_int(kOfxPropIsInteractive, 0);
  p.set_pointer(kOfxPropInstanceData, nullptr);
  p.set_doubles(kOfxImageEffectPropProjectSize, {1920, 1080});
  p.set_doubles(kOfxImageEffectPropProjectOffset, {0, 0});
  p.set_doubles(kOfxImageEffectPropProjectExtent, {1920, 1080});
  p.set_double(kOfxImageEffectPropProjectPixelAspectRatio, 1.0);
  p.set_double(kOfxImageEffectInstancePropEffectDuration, 100);
  p.set_int(kOfxImageEffectInstancePropSequentialRender, 0);
  p.set_double(kOfxImageEffectPropFrameRate, 25);
  p.set_pointer(kOfxImageEffectPropPluginHandle, nullptr);
  effect_->params().set_supports_str_choice(plugin_.mode() == HostMode::Ofx15);
  // The instance's parameters are instantiated from the descriptor's parameter definitions.
  effect_->params().instantiate_from(descriptor->params());
  for (const auto& d : descriptor->clips()) {
    Clip* clip = effect_->define_clip(d->name());
    clip->props() = d->props();
    PropertySet& c = clip->props();
    // Every clip but Output counts as a source. An empty depth or components option keeps the
    // descriptor's value.
    bool source = d->name() != kOfxImageEffectOutputClipName;
    const std::string& depth = source ? options.source_depth : options.output_depth;
    const std::string& components = source ? options.source_components : options.output_components;
    if (!depth.empty()) {
      c.set_string(kOfxImageEffectPropPixelDepth, depth);
      c.set_string(kOfxImageClipPropUnmappedPixelDepth, depth);
    }
    if (!components.empty()) {
      c.set_string(kOfxImageEffectPropComponents, components);
      c.set_string(kOfxImageClipPropUnmappedComponents, components);
    }
    c.set_string(kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
    c.set_double(kOfxImagePropPixelAspectRatio, 1.0);
    c.set_double(kOfxImageEffectPropFrameRate, 25);
    c.set_doubles(kOfxImageEffectPropFrameRange, {0, 99});
    c.set_string(kOfxImageClipPropFieldOrder, kOfxImageFieldNone);
    // The output clip is always connected; sources follow the option.
    c.set_int(kOfxImageClipPropConnected, source ? (options.source_connected ? 1 : 0) : 1);
    c.set_int(kOfxImageClipPropContinuousSamples, 0);
    c.set_int(kOfxImageEffectFrameVarying, source && options.source_frame_varying ? 1 : 0);
    c.set_doubles(kOfxImageEffectPropUnmappedFrameRange, {0, 99});
    c.set_double(kOfxImageEffectPropUnmappedFrameRate, 25);
  }
  // Hosts on the host-support library answer the plug-in's edits even while it is being
  // created, before its instance data is set.
  if (plugin_.mode() == HostMode::Common)
    effect_->params().set_listener([this](Param& param, double time) { plugin_edited(param, time); });
  // While set, changed() leaves clip preferences alone, since they are asked once creation
  // succeeds.
  creating_ = true;
  status_ = plugin_.action(kOfxActionCreateInstance, effect_->handle(), nullptr, nullptr);
  creating_ = false;
  // kOfxStatReplyDefault counts as success. On failure the listener goes, so no edit can call into
  // a half-built instance, and the destructor sends no destroy action.
  if (status_ == kOfxStatReplyDefault) status_ = kOfxStatOK;
  if (status_ == kOfxStatOK) clip_preferences();
  else effect_->params().set_listener(nullptr);
}

Instance::~Instance() {
  if (!effect_) return;
  effect_->params().set_listener(nullptr);
  // Only an instance whose creation succeeded is destroyed.
  if (status_ == kOfxStatOK) plugin_.action(kOfxActionDestroyInstance, effect_->handle(), nullptr, nullptr);
}

bool Instance::is_slave(const std::string& name) const {
  // Whether the parameter is listed among those whose change calls for new clip preferences.
  const std::vector<std::string> slaves = effect_->props().get_strings(kOfxImageEffectPropClipPreferencesSlaveParam);
  return std::find(slaves.begin(), slaves.end(), name) != slaves.end();
}

OfxStatus Instance::clip_preferences() {
  Clip* source = effect_->find_clip(kOfxImageEffectSimpleSourceClipName);
  Clip* output = effect_->find_clip(kOfxImageEffectOutputClipName);
  // Prefilled with the host's current values, including per-clip components, depth and pixel
  // aspect ratio, so the plug-in only overwrites what it cares about.
  PropertySet out;
  out.set_int(kOfxImageEffectFrameVarying, 0);
  out.set_int(kOfxImageClipPropContinuousSamples, 0);
  out.set_string(kOfxImageEffectPropPreMultiplication,
                 source ? source->props().get_string(kOfxImageEffectPropPreMultiplication, 0, kOfxImagePreMultiplied)
                        : std::string(kOfxImagePreMultiplied));
  out.set_string(kOfxImageClipPropFieldOrder, kOfxImageFieldNone);
  out.set_double(kOfxImageEffectPropFrameRate, effect_->props().get_double(kOfxImageEffectPropFrameRate, 0, 25));
  for (const auto& clip : effect_->clips()) {
    const PropertySet& c = clip->props();
    out.set_string(clip_key("OfxImageClipPropComponents", clip->name()),
                   c.get_string(kOfxImageEffectPropComponents, 0, kOfxImageComponentNone));
    out.set_string(clip_key("OfxImageClipPropDepth", clip->name()),
                   c.get_string(kOfxImageEffectPropPixelDepth, 0, kOfxBitDepthNone));
    out.set_double(clip_key("OfxImageClipPropPAR", clip->name()), c.get_double(kOfxImagePropPixelAspectRatio, 0, 1.0));
  }
  OfxStatus s = plugin_.action(kOfxImageEffectActionGetClipPreferences, effect_->handle(), nullptr, &out);
  // Anything but an answer keeps what the host prefilled.
  if (s != kOfxStatOK) {
    // kOfxStatReplyDefault counts as success, but both flags go back to 0 for any reply other than
    // OK.
    if (s == kOfxStatReplyDefault) s = kOfxStatOK;
    out.set_int(kOfxImageEffectFrameVarying, 0);
    out.set_int(kOfxImageClipPropContinuousSamples, 0);
  }
  bool changed = false;
  const bool varying = out.get_int(kOfxImageEffectFrameVarying, 0, 0) != 0;
  // exchange returns the previous flag; e.g. going from not varying to varying marks a change, so
  // the cache misses next time.
  if (output_frame_varying_.exchange(varying) != varying) changed = true;
  if (output) {
    output->props().set_int(kOfxImageEffectFrameVarying, varying ? 1 : 0);
    output->props().set_int(kOfxImageClipPropContinuousSamples, out.get_int(kOfxImageClipPropContinuousSamples, 0, 0));
  }
  // Per-clip answers are read only when the action succeeded.
  if (s == kOfxStatOK) {
    // Only formats the host can deliver are taken: float RGBA.
    for (const auto& clip : effect_->clips()) {
      PropertySet& c = clip->props();
      const std::string components = out.get_string(clip_key("OfxImageClipPropComponents", clip->name()));
      const std::string depth = out.get_string(clip_key("OfxImageClipPropDepth", clip->name()));
      // Only RGBA and float are taken; a request for anything else leaves the clip's current
      // value.
      if (components == kOfxImageComponentRGBA && c.get_string(kOfxImageEffectPropComponents) != components) {
        c.set_string(kOfxImageEffectPropComponents, components);
        changed = true;
      }
      if (depth == kOfxBitDepthFloat && c.get_string(kOfxImageEffectPropPixelDepth) != depth) {
        c.set_string(kOfxImageEffectPropPixelDepth, depth);
        changed = true;
      }
    }
  }
  // clip_version_ goes into CachedFrame.clips, so a changed preference makes the next render miss
  // the cache.
  if (changed) ++clip_version_;
  return s;
}

OfxStatus Instance::changed(const std::string& name, const std::string& reason, double time) {
  PropertySet begin;
  begin.set_string(kOfxPropChangeReason, reason);
  OfxStatus s = plugin_.action(kOfxActionBeginInstanceChanged, effect_->handle(), &begin, nullptr);
  // A failed begin stops here; once begin succeeds, end is always sent, even when the change
  // itself fails.
  if (s != kOfxStatOK && s != kOfxStatReplyDefault) return s;
  PropertySet args;
  args.set_string(kOfxPropType, kOfxTypeParameter);
  args.set_string(kOfxPropName, name);
  args.set_string(kOfxPropChangeReason, reason);
  args.set_double(kOfxPropTime, time);
  args.set_doubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  OfxStatus changed = plugin_.action(kOfxActionInstanceChanged, effect_->handle(), &args, nullptr);
  s = plugin_.action(kOfxActionEndInstanceChanged, effect_->handle(), &begin, nullptr);
  // The instance's own clip preferences follow its creation.
  if (!creating_ && is_slave(name)) clip_preferences();
  // The change action's error comes first, then the end action's; kOfxStatReplyDefault counts as
  // success.
  if (changed != kOfxStatOK && changed != kOfxStatReplyDefault) return changed;
  return s == kOfxStatReplyDefault ? kOfxStatOK : s;
}

void Instance::plugin_edited(Param& param, double time) {
  // Counts nested edits on this thread: an edit answered by another edit recurses through
  // changed(). At 16 the edit is dropped and an error is recorded.
  thread_local int depth = 0;
  if (depth >= kMaxNestedChanges) {
    Host::instance().record_message(kOfxMessageError, "instanceChanged",
                                    "edits of " + param.name() + " answer each other without end");
    return;
  }
  ++depth;
  changed(param.name(), kOfxChangePluginEdited, time);
  --depth;
}

OfxStatus Instance::set_param(const std::string& name, const std::string& value, const std::string& reason, double time) {
  // Refused on an instance that failed to be created.
  if (status_ != kOfxStatOK) return status_;
  Param* p = param(name);
  if (!p) return kOfxStatErrUnknown;
  // Text the parameter cannot parse gives kOfxStatErrValue, and the plug-in is not told.
  if (!p->set_from_text(value)) return kOfxStatErrValue;
  return changed(name, reason, time);
}

OfxStatus Instance::press(const std::string& name, const std::string& reason, double time) {
  if (status_ != kOfxStatOK) return status_;
  // No value is set; the plug-in is only told that the parameter changed.
  if (!param(name)) return kOfxStatErrUnknown;
  return changed(name, reason, time);
}

namespace {

// Releases the buffer on any exit from render, early returns included.
struct ClBuffer {
  cl_mem mem = nullptr;
  ~ClBuffer() {
    if (mem) clReleaseMemObject(mem);
  }
};

// Four floats of RGBA per pixel.
constexpr int kPixelBytes = 16;
// Fills row padding: a plug-in that writes past a row's pixels changes it.
constexpr unsigned char kPaddingSentinel = 0xA5;

// An image's rows as the plug-in receives them: each row `stride` bytes (pixels, then padding
// holding the sentinel). With `negative` rows the top row comes first in memory and the data
// pointer is the bottom row's, the last one.
struct Rows {
  // Pixel size of the image the rows hold.
  int width = 0;
  int height = 0;
  // Bytes from one row to the next, pixels plus padding.
  int stride = 0;
  bool negative = false;
  // A layout of the image's own (packed, bottom row first) hands over the image's pixels
  // themselves, as a host does with its frame buffers; any other layout is a copy.
  std::vector<unsigned char> bytes;
  unsigned char* base = nullptr;
  size_t size = 0;

  // Width 4 with 8 bytes of padding gives a stride of 4 * 16 + 8 = 72, so 3 rows take 216 bytes.
  Rows(const FloatImage& image, int padding, bool negative_rows)
      : width(image.width), height(image.height), stride(image.width * kPixelBytes + padding), negative(negative_rows) {
    size = static_cast<size_t>(stride) * height;
    if (padding == 0 && !negative) {
      // Packed and not negative: base points into the image itself, so plug-in writes land in it
      // directly.
      base = reinterpret_cast<unsigned char*>(const_cast<float*>(image.pixels.data()));
      return;
    }
    // Otherwise the whole block starts as sentinel and each row's pixels are copied over, leaving
    // only the padding with the sentinel.
    bytes.assign(size, kPaddingSentinel);
    base = bytes.data();
    for (int y = 0; y < height; ++y) std::memcpy(row(y), image.pixel(0, y), row_pixel_bytes());
  }
  size_t row_pixel_bytes() const { return static_cast<size_t>(width) * kPixelBytes; }
  // With negative rows, row y sits at height - 1 - y strides: with 3 rows, row 0 (bottom) is the
  // last in memory.
  unsigned char* row(int y) { return base + static_cast<size_t>(negative ? height - 1 - y : y) * stride; }
  const unsigned char* row(int y) const { return const_cast<Rows*>(this)->row(y); }
  // Negative rows give a negative row stride, so stepping from row 0 by row_bytes moves backwards
  // in memory.
  int row_bytes() const { return negative ? -stride : stride; }
  // kOfxImagePropData: the start of the bottom row.
  void* data() { return height > 0 ? static_cast<void*>(row(0)) : static_cast<void*>(base); }
  void copy_to(FloatImage& image) const {
    // Nothing to copy when the rows alias this very image.
    if (base == reinterpret_cast<const unsigned char*>(image.pixels.data())) return;
    for (int y = 0; y < height; ++y) std::memcpy(image.pixel(0, y), row(y), row_pixel_bytes());
  }
  // Only bytes past each row's pixels are checked; with no padding the answer is always true.
  bool padding_intact() const {
    for (int y = 0; y < height; ++y) {
      const unsigned char* r = row(y);
      for (size_t i = row_pixel_bytes(); i < static_cast<size_t>(stride); ++i)
        if (r[i] != kPaddingSentinel) return false;
    }
    return true;
  }
};

// Hashes the float data as raw bytes; the result stands for the source's pixels in CachedFrame.
std::size_t pixel_hash(const FloatImage& image) {
  return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(image.pixels.data()),
                                                        image.pixels.size() * sizeof(float)));
}

// Pulls the rectangle into [0, width] x [0, height] with x2 >= x1 and y2 >= y1: {-5, 10, 5000, 20}
// at 3840 wide becomes {0, 10, 3840, 20}, and x1 = 100, x2 = 50 becomes an empty 100..100.
OfxRectI clamp_rect(OfxRectI r, int width, int height) {
  r.x1 = std::clamp(r.x1, 0, width);
  r.x2 = std::clamp(r.x2, r.x1, width);
  r.y1 = std::clamp(r.y1, 0, height);
  r.y2 = std::clamp(r.y2, r.y1, height);
  return r;
}

}  // namespace

OfxStatus Instance::render(const FloatImage* source, FloatImage& output, const RenderOptions& options) {
  if (status_ != kOfxStatOK) return status_;
  Clip* source_clip = effect_->find_clip(kOfxImageEffectSimpleSourceClipName);
  Clip* output_clip = effect_->find_clip(kOfxImageEffectOutputClipName);
  if (!output_clip) return kOfxStatErrBadHandle;
  // A source is used only when given, when the clip exists and when it is connected (taken as
  // connected when unset).
  const bool with_source = source && source_clip && source_clip->props().get_int(kOfxImageClipPropConnected, 0, 1);
  // Without a window the whole output is rendered.
  const OfxRectI window = options.window.value_or(OfxRectI{0, 0, output.width, output.height});

  // What the frame depends on besides the time, read before the plug-in runs so that an edit
  // made meanwhile makes the next render miss.
  CachedFrame inputs;
  inputs.params = effect_->params().version();
  inputs.clips = clip_version_;
  inputs.has_source = with_source;
  // Reuse only in Common mode and when neither output nor source varies with time, since the time
  // is not an input.
  const bool reusable = plugin_.mode() == HostMode::Common && !output_frame_varying_ && !source_frame_varying_;
  if (with_source) {
    // Only a frame that may be reused is compared: hashing every source costs a serial pass over
    // the frame (tens of milliseconds at 2160p) that would be counted as the plug-in's.
    if (reusable) inputs.source_hash = pixel_hash(*source);
    // Sizes and bounds are compared even when the hash is not taken.
    inputs.source_width = source->width;
    inputs.source_height = source->height;
    inputs.source_bounds = options.source_bounds.value_or(OfxRectI{0, 0, source->width, source->height});
  }
  inputs.window = window;
  inputs.output_width = output.width;
  inputs.output_height = output.height;
  inputs.opencl = options.opencl;
  inputs.source_row_padding = options.source_row_padding;
  inputs.output_row_padding = options.output_row_padding;
  inputs.source_bottom_up = options.source_bottom_up;
  inputs.output_bottom_up = options.output_bottom_up;
  // A hit copies only the rows and columns of the window, clamped to the output; pixels outside it
  // are left untouched.
  if (reusable) {
    std::lock_guard lock(cache_mutex_);
    if (cache_ && cache_->same_inputs(inputs)) {
      const OfxRectI w = clamp_rect(window, output.width, output.height);
      for (int y = w.y1; y < w.y2; ++y)
        std::memcpy(output.pixel(w.x1, y), cache_->output.pixel(w.x1, y), static_cast<size_t>(w.x2 - w.x1) * kPixelBytes);
      return kOfxStatOK;
    }
  }

  // The plug-in's declared thread safety decides what may run at once.
  static std::mutex unsafe_mutex;
  // Unsafe plug-ins share one process-wide lock, instance-safe ones lock per instance, and any
  // other answer renders without a lock.
  std::string safety = plugin_.render_thread_safety();
  std::unique_lock<std::mutex> lock;
  if (safety == kOfxImageEffectRenderUnsafe) lock = std::unique_lock(unsafe_mutex);
  else if (safety == kOfxImageEffectRenderInstanceSafe) lock = std::unique_lock(render_mutex_);

  // OpenCL asked for but no device available: the render fails before the plug-in sees it.
  OpenCLDevice* device = options.opencl ? OpenCLDevice::get() : nullptr;
  if (options.opencl && !device) return kOfxStatErrMissingHostFeature;

  // OpenCL buffers keep their rows in bottom-to-top order with positive row bytes.
  std::optional<Rows> source_rows;
  Clip::Frame source_frame;
  ClBuffer source_buffer, output_buffer;
  if (with_source) {
    // With OpenCL the rows are never negative, as buffers keep positive row bytes.
    source_rows.emplace(*source, options.source_row_padding, !device && options.source_bottom_up);
    source_frame.bounds = inputs.source_bounds;
    source_frame.row_bytes = source_rows->row_bytes();
    source_frame.present = true;
    if (device) {
      cl_int err = CL_SUCCESS;
      source_buffer.mem = clCreateBuffer(device->context(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                         source_rows->size ? source_rows->size : 16,
                                         source_rows->size ? source_rows->base : nullptr, &err);
      if (err != CL_SUCCESS) return kOfxStatErrMemory;
      // The cl_mem handle is what clip_get_image hands over as the image data.
      source_frame.data = source_buffer.mem;
    } else {
      source_frame.data = source_rows->data();
    }
  }
  // The caller's image is packed; the plug-in writes into a copy laid out as asked.
  Rows output_rows(output, options.output_row_padding, !device && options.output_bottom_up);
  // The output frame always covers the whole output image, whatever the window.
  Clip::Frame output_frame;
  output_frame.bounds = OfxRectI{0, 0, output.width, output.height};
  output_frame.row_bytes = output_rows.row_bytes();
  output_frame.present = true;
  const size_t output_bytes = output_rows.size;
  if (device) {
    cl_int err = CL_SUCCESS;
    // An empty output gets a plain 16-byte buffer with nothing copied in, since a buffer of size 0
    // cannot be created; the read back below is then skipped.
    output_buffer.mem = clCreateBuffer(device->context(), output_bytes ? CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR : CL_MEM_READ_WRITE,
                                       output_bytes ? output_bytes : 16, output_bytes ? output_rows.base : nullptr, &err);
    if (err != CL_SUCCESS) return kOfxStatErrMemory;
    output_frame.data = output_buffer.mem;
  } else {
    output_frame.data = output_rows.data();
  }
  // Frames are published before any action so clip_get_image can serve them during the render, and
  // cleared afterwards.
  if (source_clip) source_clip->set_frame(source_frame);
  output_clip->set_frame(output_frame);

  PropertySet sequence;
  // Each render is a one-frame sequence at options.time.
  sequence.set_doubles(kOfxImageEffectPropFrameRange, {options.time, options.time});
  sequence.set_double(kOfxImageEffectPropFrameStep, 1.0);
  sequence.set_int(kOfxPropIsInteractive, 0);
  sequence.set_doubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  OfxStatus status = plugin_.action(kOfxImageEffectActionBeginSequenceRender, effect_->handle(), &sequence, nullptr);
  // Render runs only after begin succeeds, and end always follows it; end's error is reported only
  // when render itself succeeded.
  if (status == kOfxStatOK || status == kOfxStatReplyDefault) {
    PropertySet args;
    args.set_double(kOfxPropTime, options.time);
    args.set_string(kOfxImageEffectPropFieldToRender, kOfxImageFieldNone);
    args.set_ints(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
    args.set_doubles(kOfxImageEffectPropRenderScale, {1.0, 1.0});
    args.set_int(kOfxImageEffectPropSequentialRenderStatus, 0);
    args.set_int(kOfxImageEffectPropInteractiveRenderStatus, 0);
    args.set_int(kOfxImageEffectPropRenderQualityDraft, 0);
    args.set_int(kOfxImageEffectPropOpenCLEnabled, device ? 1 : 0);
    if (device) args.set_pointer(kOfxImageEffectPropOpenCLCommandQueue, device->queue());
    // Counts calls that reached the plug-in; cache hits are not counted.
    ++render_actions_;
    status = plugin_.action(kOfxImageEffectActionRender, effect_->handle(), &args, nullptr);
    OfxStatus end = plugin_.action(kOfxImageEffectActionEndSequenceRender, effect_->handle(), &sequence, nullptr);
    if (status == kOfxStatOK && end != kOfxStatOK && end != kOfxStatReplyDefault) status = end;
  }
  if (status == kOfxStatReplyDefault) status = kOfxStatOK;

  if (device) {
    // Waits for the plug-in's queued work before the blocking read back into the host rows; a
    // failed read turns success into kOfxStatFailed.
    clFinish(device->queue());
    if (output_bytes && clEnqueueReadBuffer(device->queue(), output_buffer.mem, CL_TRUE, 0, output_bytes,
                                            output_rows.base, 0, nullptr, nullptr) != CL_SUCCESS &&
        status == kOfxStatOK)
      status = kOfxStatFailed;
  }
  // Checked before copying back: false when the plug-in wrote past a row's pixels into its
  // padding.
  output_padding_intact_ = output_rows.padding_intact();
  output_rows.copy_to(output);
  // Frames are cleared, so later fetches outside a render fail.
  if (source_clip) source_clip->set_frame({});
  output_clip->set_frame({});

  // Only successful renders are cached, keyed by the inputs read before the plug-in ran; the whole
  // output is kept, not just the window.
  if (reusable && status == kOfxStatOK) {
    auto frame = std::make_unique<CachedFrame>(inputs);
    frame->output = output;
    std::lock_guard cache_lock(cache_mutex_);
    cache_ = std::move(frame);
  }
  return status;
}

}  // namespace ofxhost
