#pragma once
// Image effects of the OFX support library: the describe-phase descriptor, the instance with
// its clips and images, the action arguments and the host's description.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ofx/support/Core.h"
#include "ofx/support/Params.h"

namespace OFX {

// What the host said about itself at load.
struct ImageEffectHostDescription {
  std::string hostName;
  std::string hostLabel;
  int versionMajor = 0;
  int versionMinor = 0;
  int versionMicro = 0;
  std::string versionLabel;
  bool hostIsBackground = false;
  bool supportsOverlays = false;
  bool supportsMultiResolution = false;
  bool supportsTiles = false;
  bool temporalClipAccess = false;
  bool supportsMultipleClipDepths = false;
  bool supportsMultipleClipPARs = false;
  bool supportsStrChoice = false;
  bool supportsOpenCLRender = false;
  int maxParameters = -1;
  int maxPages = 0;
  std::vector<ContextEnum> supportedContexts;
  std::vector<BitDepthEnum> supportedPixelDepths;
  std::vector<PixelComponentEnum> supportedComponents;

  bool operator==(const ImageEffectHostDescription&) const = default;
};

// Null before the load action. A description is never changed or freed once handed out: a load
// action that finds the host changed publishes a new one.
const ImageEffectHostDescription* getImageEffectHostDescription();

struct RenderArguments {
  double time = 0;
  OfxPointD renderScale{0, 0};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
  bool sequentialRenderStatus = false;
  bool interactiveRenderStatus = false;
  bool renderQualityDraft = false;
  bool isEnabledOpenGLRender = false;
  bool isEnabledCudaRender = false;
  void* pCudaStream = nullptr;
  bool isEnabledMetalRender = false;
  void* pMetalCmdQ = nullptr;
  bool isEnabledOpenCLRender = false;
  void* pOpenCLCmdQ = nullptr;
};

struct InstanceChangedArgs {
  InstanceChangeReason reason = eChangeUserEdit;
  double time = 0;
  OfxPointD renderScale{1, 1};
};

struct IsIdentityArguments {
  double time = 0;
  OfxPointD renderScale{1, 1};
  OfxRectI renderWindow{0, 0, 0, 0};
  FieldEnum fieldToRender = eFieldNone;
};

struct BeginSequenceRenderArguments {
  OfxRangeD frameRange{0, 0};
  double frameStep = 1;
  OfxPointD renderScale{1, 1};
  bool isInteractive = false;
};

struct EndSequenceRenderArguments {
  OfxPointD renderScale{1, 1};
  bool isInteractive = false;
};

class ClipDescriptor {
 public:
  ClipDescriptor(const std::string& name, OfxPropertySetHandle props);
  const std::string& getName() const { return name_; }
  PropertySet& getPropertySet() { return props_; }

  void addSupportedComponent(PixelComponentEnum components);
  void setTemporalClipAccess(bool access);
  void setSupportsTiles(bool tiles);
  void setIsMask(bool mask);
  void setOptional(bool optional);

 private:
  std::string name_;
  PropertySet props_;
};

// One image fetched from a clip; the host's image is released when this is deleted.
class Image {
 public:
  explicit Image(OfxPropertySetHandle props);
  ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  PropertySet& getPropertySet() { return props_; }
  // Host memory, or a cl_mem buffer when the host renders through OpenCL.
  void* getPixelData() const { return data_; }
  OfxRectI getBounds() const { return bounds_; }
  OfxRectI getRegionOfDefinition() const { return rod_; }
  int getRowBytes() const { return rowBytes_; }
  BitDepthEnum getPixelDepth() const { return depth_; }
  PixelComponentEnum getPixelComponents() const { return components_; }
  int getPixelComponentCount() const;
  OfxPointD getRenderScale() const { return renderScale_; }
  double getPixelAspectRatio() const { return pixelAspectRatio_; }
  std::string getUniqueIdentifier() const;
  // Address of pixel (x, y) of host memory; null outside the bounds.
  void* getPixelAddress(int x, int y) const;

 private:
  PropertySet props_;
  void* data_ = nullptr;
  OfxRectI bounds_{0, 0, 0, 0};
  OfxRectI rod_{0, 0, 0, 0};
  int rowBytes_ = 0;
  BitDepthEnum depth_ = eBitDepthNone;
  PixelComponentEnum components_ = ePixelComponentNone;
  OfxPointD renderScale_{1, 1};
  double pixelAspectRatio_ = 1;
};

class ImageEffect;

class Clip {
 public:
  Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props);
  const std::string& name() const { return name_; }
  OfxImageClipHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }

  // Properties a host may not have set yet read as "none" instead of throwing.
  BitDepthEnum getPixelDepth() const;
  PixelComponentEnum getPixelComponents() const;
  BitDepthEnum getUnmappedPixelDepth() const;
  PixelComponentEnum getUnmappedPixelComponents() const;
  bool isConnected() const;
  OfxRectD getRegionOfDefinition(double time) const;

  // The image at `time`; null when the host has none (kOfxStatFailed). Caller deletes it.
  Image* fetchImage(double time) const;
  Image* fetchImage(double time, const OfxRectD& region) const;

 private:
  ImageEffect* effect_;
  std::string name_;
  OfxImageClipHandle handle_;
  PropertySet props_;
};

// What the clip-preferences action answers, written into the action's out-args. A preference
// the host does not know is left out (with a log line). Hosts cache rendered frames unless the
// output is said to be frame-varying.
class ClipPreferencesSetter {
 public:
  explicit ClipPreferencesSetter(PropertySet outArgs) : outArgs_(outArgs) {}

  // kOfxImageEffectFrameVarying.
  void setOutputFrameVarying(bool varying);
  // kOfxImageClipPropContinuousSamples.
  void setOutputHasContinuousSamples(bool continuous);
  // "OfxImageClipPropComponents_<clip name>".
  void setClipComponents(Clip& clip, PixelComponentEnum components);
  // "OfxImageClipPropDepth_<clip name>".
  void setClipBitDepth(Clip& clip, BitDepthEnum depth);
  // kOfxImageEffectPropPreMultiplication.
  void setOutputPremultiplication(PreMultiplicationEnum premultiplication);
  // "OfxImageClipPropPAR_<clip name>".
  void setPixelAspectRatio(Clip& clip, double par);

  // True once a preference reached the host: the action then answers kOfxStatOK, else
  // kOfxStatReplyDefault.
  bool anythingSet() const { return set_; }

 private:
  PropertySet outArgs_;
  bool set_ = false;
};

class ImageEffectDescriptor : public ParamSetDescriptor {
 public:
  explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
  OfxImageEffectHandle getImageEffectHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }

  void setLabel(const std::string& label);
  void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
  void setPluginGrouping(const std::string& grouping);
  void setPluginDescription(const std::string& description);
  // kOfxPropVersion (major, minor, micro, build) and kOfxPropVersionLabel.
  void setVersion(int major, int minor, int micro, int build, const std::string& versionLabel);
  void addSupportedContext(ContextEnum context);
  void addSupportedBitDepth(BitDepthEnum depth);
  void setSingleInstance(bool single);
  void setHostFrameThreading(bool threading);
  void setSupportsMultiResolution(bool multiRes);
  void setSupportsTiles(bool tiles);
  void setTemporalClipAccess(bool access);
  void setRenderTwiceAlways(bool twice);
  void setSupportsMultipleClipPARs(bool multiple);
  void setSupportsMultipleClipDepths(bool multiple);
  void setRenderThreadSafety(RenderSafetyEnum safety);
  // kOfxImageEffectPropOpenCLRenderSupported "true"/"false" (OpenCL buffers).
  void setSupportsOpenCLRender(bool supported);
  void setNoSpatialAwareness(bool noSpatialAwareness);
  // Appends the parameter to kOfxImageEffectPropClipPreferencesSlaveParam: the host runs the
  // clip-preferences action again when it changes. A string choice on a host without string
  // choices adds its Choice and its hidden String.
  void addClipPreferencesSlaveParam(ParamDescriptor& param);

  ClipDescriptor* defineClip(const std::string& name);

 private:
  OfxImageEffectHandle handle_;
  PropertySet props_;
  std::map<std::string, std::unique_ptr<ClipDescriptor>> clips_;
};

class ImageEffect : public ParamSet {
 public:
  explicit ImageEffect(OfxImageEffectHandle handle);
  ~ImageEffect() override;

  OfxImageEffectHandle getHandle() const { return handle_; }
  PropertySet& getPropertySet() { return props_; }
  ContextEnum getContext() const { return context_; }

  bool clipExists(const std::string& name) const;
  // Owned by the effect; throws when the host has no such clip.
  Clip* fetchClip(const std::string& name);

  // Sends through the host's message suite with identifier `id`; returns the host's status.
  OfxStatus sendMessage(Message::MessageType type, const std::string& id, const std::string& message);
  bool abort() const;

  // Actions. Defaults do nothing (or report "not an identity").
  virtual void render(const RenderArguments& args);
  virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
  virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName);
  virtual void changedClip(const InstanceChangedArgs& args, const std::string& clipName);
  virtual void beginChanged(InstanceChangeReason reason);
  virtual void endChanged(InstanceChangeReason reason);
  virtual void beginSequenceRender(const BeginSequenceRenderArguments& args);
  virtual void endSequenceRender(const EndSequenceRenderArguments& args);
  virtual void purgeCaches();
  virtual void syncPrivateData();
  virtual void getClipPreferences(ClipPreferencesSetter& preferences);

 private:
  OfxImageEffectHandle handle_;
  PropertySet props_;
  ContextEnum context_ = eContextNone;
  std::mutex clipsMutex_;
  std::map<std::string, std::unique_ptr<Clip>> clips_;
};

namespace Private {
// Reads the host description from the host's property set (load action). Safe to run again,
// from several threads at once.
void fillHostDescription();
}  // namespace Private

}  // namespace OFX
