#pragma once
// The test host: loads OFX bundles, drives their actions and supplies the property, parameter,
// image-effect, message, memory and multi-thread suites. Images are float RGBA; with OpenCL
// rendering on, the plug-in receives cl_mem buffers on the host's own context and queue.
#include <CL/cl.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ofx/api/ofxCore.h"
#include "ofx/api/ofxImageEffect.h"
#include "tools/ofxhost/Params.h"
#include "tools/ofxhost/Properties.h"

namespace ofxhost {

// Float RGBA pixels, row 0 at the bottom (OFX orientation), rows packed.
struct FloatImage {
  int width = 0;
  int height = 0;
  std::vector<float> pixels;

  FloatImage() = default;
  FloatImage(int w, int h, float fill = 0.f) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, fill) {}
  float* pixel(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  const float* pixel(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// How the host treats plug-ins, chosen per loaded binary.
//   Common: as most hosts on Linux do, many of them built on the OFX host-support library: no
//     string-valued choice parameters (kOfxParamHostPropSupportsStrChoice 0; defining one fails
//     with kOfxStatErrUnsupported and an error message "Parameter NAME has unknown OFX type
//     OfxParamTypeStrChoice"), every value the plug-in sets on an instance parameter is answered
//     at once on the same thread with the instance-changed actions (reason plug-in edited), and
//     rendered frames are reused for a still input when the effect did not declare its output
//     frame-varying in its clip preferences.
//   Ofx15: the kind OFX 1.5 host: string choices, no nested actions, every render reaches the
//     plug-in.
enum class HostMode { Common, Ofx15 };

struct Message {
  std::string type;
  std::string id;
  std::string text;
};

// The host itself: its description properties, the suites and what plug-ins told it.
class Host {
 public:
  static Host& instance();

  // The mode binaries loaded from now on take (Common unless set).
  void set_mode(HostMode mode) { mode_ = mode; }
  HostMode mode() const { return mode_; }

  // Each mode has its own OfxHost and host description; without a mode, the current one's.
  OfxHost* ofx_host() { return ofx_host(mode()); }
  OfxHost* ofx_host(HostMode mode) { return &description(mode).host; }
  PropertySet& props() { return props(mode()); }
  PropertySet& props(HostMode mode) { return description(mode).props; }
  // kOfxImageEffectPropOpenCLRenderSupported of both host descriptions ("true" by default).
  void set_opencl_render_supported(bool supported);

  void record_message(const std::string& type, const std::string& id, const std::string& text);
  std::vector<Message> messages() const;
  void clear_messages();

  // Images handed out and not yet released.
  int outstanding_images() const;
  void image_fetched();
  void image_released();

  // Prints host messages to stderr as they arrive (the command-line tool turns it on).
  void set_echo_messages(bool echo) { echo_ = echo; }

 private:
  struct Description {
    OfxHost host{};
    PropertySet props;
  };
  Host();
  Description& description(HostMode mode) { return mode == HostMode::Ofx15 ? ofx15_ : common_; }
  Description common_;
  Description ofx15_;
  std::atomic<HostMode> mode_{HostMode::Common};
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  int outstanding_images_ = 0;
  std::atomic<bool> echo_{false};
};

// The host's OpenCL device: the first device of the first platform, one context, one queue.
class OpenCLDevice {
 public:
  // Null when no OpenCL device exists.
  static OpenCLDevice* get();
  cl_context context() const { return context_; }
  cl_command_queue queue() const { return queue_; }
  cl_device_id device() const { return device_; }
  const std::string& name() const { return name_; }

 private:
  cl_context context_ = nullptr;
  cl_command_queue queue_ = nullptr;
  cl_device_id device_ = nullptr;
  std::string name_;
};

class Effect;

class Clip {
 public:
  Clip(Effect* effect, std::string name) : effect_(effect), name_(std::move(name)) {}
  OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }
  static Clip* from(OfxImageClipHandle h) { return reinterpret_cast<Clip*>(h); }
  const std::string& name() const { return name_; }
  PropertySet& props() { return props_; }
  Effect* effect() const { return effect_; }

  // What clipGetImage hands out during a render.
  struct Frame {
    void* data = nullptr;  // host memory or cl_mem
    OfxRectI bounds{0, 0, 0, 0};
    int row_bytes = 0;
    bool present = false;
  };
  void set_frame(const Frame& frame);
  Frame frame() const;

 private:
  Effect* effect_;
  std::string name_;
  PropertySet props_;
  mutable std::mutex mutex_;
  Frame frame_;
};

// A descriptor or an instance: properties, parameters and clips.
class Effect {
 public:
  OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
  static Effect* from(OfxImageEffectHandle h) { return reinterpret_cast<Effect*>(h); }
  PropertySet& props() { return props_; }
  const PropertySet& props() const { return props_; }
  ParamSet& params() { return params_; }
  const std::vector<std::unique_ptr<Clip>>& clips() const { return clips_; }
  Clip* find_clip(const std::string& name) const;
  Clip* define_clip(const std::string& name);
  bool is_instance = false;

 private:
  PropertySet props_;
  ParamSet params_;
  std::vector<std::unique_ptr<Clip>> clips_;
};

class Binary;

// One plug-in of a loaded binary.
class Plugin {
 public:
  // Takes the binary's mode.
  Plugin(Binary* binary, OfxPlugin* plugin);
  Plugin(Binary* binary, OfxPlugin* plugin, HostMode mode) : binary_(binary), plugin_(plugin), mode_(mode) {}
  OfxPlugin* ofx() const { return plugin_; }
  HostMode mode() const { return mode_; }
  std::string identifier() const { return plugin_->pluginIdentifier ? plugin_->pluginIdentifier : ""; }
  bool is_image_effect() const;

  OfxStatus action(const char* action, const void* handle, PropertySet* in_args, PropertySet* out_args);
  // Load then describe, once; the status of the first failing action.
  OfxStatus load_and_describe();
  // Unload once when loaded.
  OfxStatus unload();
  bool loaded() const { return loaded_; }
  // Load, describe and describe-in-context `context` again on the calling thread with fresh
  // descriptors, as hosts do from worker threads; no host lock is held while the plug-in runs,
  // so several threads may do it at once. A plug-in not yet described gets its first load and
  // describe before, once. The fresh descriptors stay alive with the plug-in; instances keep
  // using the first ones. The status of the first failing action.
  OfxStatus describe_again(const std::string& context);
  // The describe-phase descriptor (after load_and_describe).
  Effect* descriptor() const { return descriptor_.get(); }
  // Describe-in-context, once per context; null (with `status`) on failure.
  Effect* context_descriptor(const std::string& context, OfxStatus* status = nullptr);
  std::string render_thread_safety() const;
  std::string bundle_path() const;

 private:
  // A describe-phase descriptor with the host's defaults, before the plug-in's describe.
  std::unique_ptr<Effect> new_descriptor() const;
  // A context descriptor from a describe-phase one, before the plug-in's describe-in-context.
  std::unique_ptr<Effect> new_context_descriptor(const Effect& described, const std::string& context) const;

  Binary* binary_;
  OfxPlugin* plugin_;
  HostMode mode_;
  std::atomic<bool> loaded_{false};
  bool described_ = false;
  OfxStatus describe_status_ = kOfxStatOK;
  std::unique_ptr<Effect> descriptor_;
  std::vector<std::pair<std::string, std::unique_ptr<Effect>>> contexts_;
  // Guards the first load and describe and the context descriptors (held while they run).
  mutable std::mutex mutex_;
  // Guards only the list of descriptors from describe_again.
  std::mutex again_mutex_;
  std::list<std::unique_ptr<Effect>> again_;
};

// A loaded plug-in binary: a ".ofx.bundle" folder or the ".ofx" file itself.
class Binary {
 public:
  // Throws std::runtime_error when the file cannot be loaded or lacks the entry points. The
  // binary and its plug-ins keep `mode` (by default the host's current mode). The system loads
  // one file once per process: to use one bundle in two modes at once, load two copies of it.
  explicit Binary(const std::string& path);
  Binary(const std::string& path, HostMode mode);
  ~Binary();
  Binary(const Binary&) = delete;
  Binary& operator=(const Binary&) = delete;

  const std::string& bundle_path() const { return bundle_path_; }
  const std::string& binary_path() const { return binary_path_; }
  HostMode mode() const { return mode_; }
  int plugin_count() const { return static_cast<int>(plugins_.size()); }
  Plugin& plugin(int index) { return *plugins_.at(static_cast<size_t>(index)); }
  // By index ("0") or by identifier; null when absent.
  Plugin* find(const std::string& which);

 private:
  std::string bundle_path_;
  std::string binary_path_;
  HostMode mode_;
  void* library_ = nullptr;
  std::vector<std::unique_ptr<Plugin>> plugins_;
};

struct InstanceOptions {
  // Clip properties as the host reports them; empty strings leave the property unset (some
  // hosts create instances before they know them).
  std::string source_depth = kOfxBitDepthFloat;
  std::string output_depth = kOfxBitDepthFloat;
  std::string source_components = kOfxImageComponentRGBA;
  std::string output_components = kOfxImageComponentRGBA;
  bool source_connected = true;
  // False: the input is a still or a held frame (its clip's kOfxImageEffectFrameVarying is 0),
  // so in Common mode frames of an effect whose output is not frame-varying are reused.
  bool source_frame_varying = false;
};

struct RenderOptions {
  double time = 0;
  std::optional<OfxRectI> window;  // default: the whole output image
  bool opencl = true;              // cl_mem buffers and the host's queue; false: host memory
  // Extra bytes at the end of each row. The output's are filled with a sentinel that a correct
  // plug-in leaves alone: Instance::last_output_padding_intact() tells.
  int source_row_padding = 0;
  int output_row_padding = 0;
  // Negative kOfxImagePropRowBytes, in host memory only (cl_mem buffers keep positive ones):
  // the buffer holds the top row first and kOfxImagePropData points at the bottom row (y = y1),
  // the last one in memory, so pixel (x, y) is at data + (y - y1) * rowBytes + (x - x1) * 16.
  bool source_bottom_up = false;
  bool output_bottom_up = false;
  std::optional<OfxRectI> source_bounds;  // default (0, 0, width, height)
};

class Instance {
 public:
  Instance(Plugin& plugin, const std::string& context, const InstanceOptions& options = {});
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // The create-instance action's status.
  OfxStatus status() const { return status_; }
  Effect& effect() { return *effect_; }
  Param* param(const std::string& name) const { return effect_->params().find(name); }

  // Sets the parameter from text and runs the instance-changed actions with `reason`.
  // kOfxStatErrValue when the text does not fit the parameter, kOfxStatErrUnknown when there
  // is no such parameter.
  OfxStatus set_param(const std::string& name, const std::string& value, const std::string& reason = kOfxChangeUserEdited,
                      double time = 0);
  // Runs the instance-changed actions for a parameter without changing it (a button press).
  OfxStatus press(const std::string& name, const std::string& reason = kOfxChangeUserEdited, double time = 0);

  // Renders `source` into `output` (allocated by the caller, same size unless bounds say
  // otherwise). With options.opencl the pixels travel through cl_mem buffers.
  // In Common mode, when neither the output (per the clip preferences) nor the source is
  // frame-varying and nothing but the time differs from the last render that reached the
  // plug-in (parameter values, clip preferences, source pixels and bounds, render window and
  // the other options), the plug-in is not called: the window of that render's output is copied
  // into `output` and the status is kOfxStatOK.
  OfxStatus render(const FloatImage* source, FloatImage& output, const RenderOptions& options = {});

  // kOfxImageEffectFrameVarying from the last clip-preferences action (false before any).
  bool output_frame_varying() const { return output_frame_varying_; }
  // Render actions that reached the plug-in (frames reused from the cache do not count).
  int render_actions() const { return render_actions_; }
  // False when the last render that reached the plug-in wrote into the output's row padding.
  bool last_output_padding_intact() const { return output_padding_intact_; }

 private:
  OfxStatus changed(const std::string& name, const std::string& reason, double time);
  // The listener of the parameter set in Common mode: a value the plug-in set.
  void plugin_edited(Param& param, double time);
  // kOfxImageEffectActionGetClipPreferences, prefilled as the host-support library does; the
  // answer is applied to the clips.
  OfxStatus clip_preferences();
  bool is_slave(const std::string& name) const;

  struct CachedFrame;
  Plugin& plugin_;
  std::unique_ptr<Effect> effect_;
  OfxStatus status_ = kOfxStatFailed;
  std::mutex render_mutex_;
  bool source_frame_varying_ = false;
  std::atomic<bool> creating_{false};
  std::atomic<bool> output_frame_varying_{false};
  std::atomic<std::uint64_t> clip_version_{0};
  std::atomic<int> render_actions_{0};
  std::atomic<bool> output_padding_intact_{true};
  std::mutex cache_mutex_;
  std::unique_ptr<CachedFrame> cache_;
};

const OfxImageEffectSuiteV1* image_effect_suite();

}  // namespace ofxhost
