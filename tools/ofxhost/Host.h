#pragma once
// The test host: loads OFX bundles, drives their actions and supplies the property, parameter,
// image-effect, message, memory and multi-thread suites. Images are float RGBA; with OpenCL
// rendering on, the plug-in receives cl_mem buffers on the host's own context and queue.
#include <CL/cl.h>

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

struct Message {
  std::string type;
  std::string id;
  std::string text;
};

// The host itself: its description properties, the suites and what plug-ins told it.
class Host {
 public:
  static Host& instance();

  OfxHost* ofx_host() { return &host_; }
  PropertySet& props() { return props_; }
  // kOfxImageEffectPropOpenCLRenderSupported of the host description ("true" by default).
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
  Host();
  OfxHost host_{};
  PropertySet props_;
  mutable std::mutex mutex_;
  std::vector<Message> messages_;
  int outstanding_images_ = 0;
  bool echo_ = false;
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
  Plugin(Binary* binary, OfxPlugin* plugin) : binary_(binary), plugin_(plugin) {}
  OfxPlugin* ofx() const { return plugin_; }
  std::string identifier() const { return plugin_->pluginIdentifier ? plugin_->pluginIdentifier : ""; }
  bool is_image_effect() const;

  OfxStatus action(const char* action, const void* handle, PropertySet* in_args, PropertySet* out_args);
  // Load then describe, once; the status of the first failing action.
  OfxStatus load_and_describe();
  // Unload once when loaded.
  OfxStatus unload();
  bool loaded() const { return loaded_; }
  // The describe-phase descriptor (after load_and_describe).
  Effect* descriptor() const { return descriptor_.get(); }
  // Describe-in-context, once per context; null (with `status`) on failure.
  Effect* context_descriptor(const std::string& context, OfxStatus* status = nullptr);
  std::string render_thread_safety() const;
  std::string bundle_path() const;

 private:
  Binary* binary_;
  OfxPlugin* plugin_;
  bool loaded_ = false;
  bool described_ = false;
  OfxStatus describe_status_ = kOfxStatOK;
  std::unique_ptr<Effect> descriptor_;
  std::vector<std::pair<std::string, std::unique_ptr<Effect>>> contexts_;
  std::mutex mutex_;
};

// A loaded plug-in binary: a ".ofx.bundle" folder or the ".ofx" file itself.
class Binary {
 public:
  // Throws std::runtime_error when the file cannot be loaded or lacks the entry points.
  explicit Binary(const std::string& path);
  ~Binary();
  Binary(const Binary&) = delete;
  Binary& operator=(const Binary&) = delete;

  const std::string& bundle_path() const { return bundle_path_; }
  const std::string& binary_path() const { return binary_path_; }
  int plugin_count() const { return static_cast<int>(plugins_.size()); }
  Plugin& plugin(int index) { return *plugins_.at(static_cast<size_t>(index)); }
  // By index ("0") or by identifier; null when absent.
  Plugin* find(const std::string& which);

 private:
  std::string bundle_path_;
  std::string binary_path_;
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
};

struct RenderOptions {
  double time = 0;
  std::optional<OfxRectI> window;  // default: the whole output image
  bool opencl = true;              // cl_mem buffers and the host's queue; false: host memory
  int source_row_padding = 0;      // extra bytes at the end of each source row
  int output_row_padding = 0;      // extra bytes at the end of each output row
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
  OfxStatus render(const FloatImage* source, FloatImage& output, const RenderOptions& options = {});

 private:
  OfxStatus changed(const std::string& name, const std::string& reason, double time);

  Plugin& plugin_;
  std::unique_ptr<Effect> effect_;
  OfxStatus status_ = kOfxStatFailed;
  std::mutex render_mutex_;
};

const OfxImageEffectSuiteV1* image_effect_suite();

}  // namespace ofxhost
