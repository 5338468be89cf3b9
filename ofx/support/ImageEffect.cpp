/*
 * Wraps the host's image effect suite for the describe phase, for instances and for the
 * clip-preferences action. Every suite call goes through suite(), which throws when the suite
 * pointer fetched at load is null, and check(), which turns any status other than kOfxStatOK into
 * an exception. fillHostDescription builds a full description from the host's property set and
 * publishes it through an atomic pointer. The descriptor and the effect each create clip objects
 * on first request and keep them in maps they own. A fetched Image belongs to the caller and hands
 * the host's image back when deleted.
 */
#include "ofx/support/ImageEffect.h"

#include <algorithm>
#include <atomic>

#include "ofx/support/Log.h"

namespace OFX {
namespace {

// Readers on other threads see either null or a fully built description; the object it points at
// is owned by the vector kept in fillHostDescription.
std::atomic<const ImageEffectHostDescription*> host_description{nullptr};

// The atomic is read once into a local, so the null check and the returned reference use the same
// value even if a load on another thread stores meanwhile.
const OfxImageEffectSuiteV1& suite() {
  const OfxImageEffectSuiteV1* suite = Private::gEffectSuite;
  if (!suite) throwHostMissingSuiteException(kOfxImageEffectSuite);
  return *suite;
}

// Any status other than kOfxStatOK throws, reply codes such as kOfxStatReplyDefault included, so
// this only suits calls whose success is exactly kOfxStatOK.
void check(OfxStatus status) {
  if (status != kOfxStatOK) throwSuiteStatusException(status);
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

// The four reads run in the order x1, y1, x2, y2 and do not throw, so a missing property still
// yields a rectangle, made of whatever propGetInt returns on failure.
OfxRectI read_rect(const PropertySet& props, const char* name) {
  OfxRectI rect{0, 0, 0, 0};
  rect.x1 = props.propGetInt(name, 0, false);
  rect.y1 = props.propGetInt(name, 1, false);
  rect.x2 = props.propGetInt(name, 2, false);
  rect.y2 = props.propGetInt(name, 3, false);
  return rect;
}

// Adds the value after those the multi-valued property holds already.
void append_string(PropertySet& props, const char* name, const std::string& value) {
  // The dimension read does not throw, but the write does. Example: a property holding "a" and "b"
  // has dimension 2, so the value is written at index 2 and becomes the third entry.
  const int count = props.propGetDimension(name, false);
  props.propSetString(name, value, count);
}

// Only opaque and unpremultiplied have their own case; every other value, out-of-range ones
// included, is written as premultiplied.
const char* premultiplication_name(PreMultiplicationEnum premultiplication) {
  switch (premultiplication) {
    case eImageOpaque: return kOfxImageOpaque;
    case eImageUnPreMultiplied: return kOfxImageUnPreMultiplied;
    default: return kOfxImagePreMultiplied;
  }
}

// Runs one property write of the clip preferences; false when the host refused it.
template <typename Write>
bool try_preference(const std::string& name, Write write) {
  // Only the two host-refusal exceptions are caught and logged; a failing suite status or
  // bad_alloc still propagates to the caller.
  try {
    write();
    return true;
  } catch (const Exception::PropertyUnknownToHost&) {
    Log::warning(true, "Clip preferences: the host does not know %s", name.c_str());
  } catch (const Exception::PropertyValueIllegalToHost&) {
    Log::warning(true, "Clip preferences: the host refuses the value of %s", name.c_str());
  }
  return false;
}

}  // namespace

// Returns the most recently published description, or null while fillHostDescription has not yet
// run to completion.
const ImageEffectHostDescription* getImageEffectHostDescription() { return host_description; }

namespace Private {
// The description is filled in a private object first, so no reader ever sees a half-filled one;
// all single-value reads here are non-throwing.
void fillHostDescription() {
  auto fresh = std::make_unique<ImageEffectHostDescription>();
  ImageEffectHostDescription& description = *fresh;
  OfxHost* ofx_host = gHost;
  PropertySet host(ofx_host ? ofx_host->host : nullptr);
  description.hostName = host.propGetString(kOfxPropName, 0, false);
  description.hostLabel = host.propGetString(kOfxPropLabel, 0, false);
  description.versionMajor = host.propGetInt(kOfxPropVersion, 0, false);
  description.versionMinor = host.propGetInt(kOfxPropVersion, 1, false);
  description.versionMicro = host.propGetInt(kOfxPropVersion, 2, false);
  description.versionLabel = host.propGetString(kOfxPropVersionLabel, 0, false);
  description.hostIsBackground = host.propGetInt(kOfxImageEffectHostPropIsBackground, 0, false) != 0;
  description.supportsOverlays = host.propGetInt(kOfxImageEffectPropSupportsOverlays, 0, false) != 0;
  description.supportsMultiResolution = host.propGetInt(kOfxImageEffectPropSupportsMultiResolution, 0, false) != 0;
  description.supportsTiles = host.propGetInt(kOfxImageEffectPropSupportsTiles, 0, false) != 0;
  description.temporalClipAccess = host.propGetInt(kOfxImageEffectPropTemporalClipAccess, 0, false) != 0;
  description.supportsMultipleClipDepths = host.propGetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0, false) != 0;
  description.supportsMultipleClipPARs = host.propGetInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0, false) != 0;
  description.supportsStrChoice = host.propGetInt(kOfxParamHostPropSupportsStrChoice, 0, false) != 0;
  // The OpenCL flag is a string property: only the exact text "true" counts, so "false", any other
  // text or a failed read gives false.
  description.supportsOpenCLRender = host.propGetString(kOfxImageEffectPropOpenCLRenderSupported, 0, false) == "true";
  description.maxParameters = host.propGetInt(kOfxParamHostPropMaxParameters, 0, false);
  description.maxPages = host.propGetInt(kOfxParamHostPropMaxPages, 0, false);
  // A dimension of zero leaves the list empty; the element reads use the throwing default, so a
  // failure partway through aborts the whole fill before anything is published.
  for (int i = 0, n = host.propGetDimension(kOfxImageEffectPropSupportedContexts, false); i < n; ++i)
    description.supportedContexts.push_back(mapContextStringToEnum(host.propGetString(kOfxImageEffectPropSupportedContexts, i)));
  for (int i = 0, n = host.propGetDimension(kOfxImageEffectPropSupportedPixelDepths, false); i < n; ++i)
    description.supportedPixelDepths.push_back(mapBitDepthStringToEnum(host.propGetString(kOfxImageEffectPropSupportedPixelDepths, i)));
  for (int i = 0, n = host.propGetDimension(kOfxImageEffectPropSupportedComponents, false); i < n; ++i)
    description.supportedComponents.push_back(mapPixelComponentStringToEnum(host.propGetString(kOfxImageEffectPropSupportedComponents, i)));

  // Other threads may hold the description they were given: one is published whole and kept
  // to the end of the process (never destroyed, as hosts unload late). A load that finds the
  // same host publishes nothing.
  static std::mutex& mutex = *new std::mutex;
  // Both statics are initialised once, even when loads race, and are never deleted; the vector
  // keeps owning every earlier description after a newer one is published, so pointers already
  // handed out stay valid.
  static auto& published = *new std::vector<std::unique_ptr<const ImageEffectHostDescription>>;
  // The lock makes the compare and the publish one step: two loads of the same host in parallel
  // publish once, and the second finds the first's result equal.
  std::lock_guard lock(mutex);
  const ImageEffectHostDescription* current = host_description;
  // The defaulted operator== compares every field, the three lists included; on a match only the
  // unpublished copy is destroyed when fresh goes out of scope.
  if (current && *current == description) return;
  published.push_back(std::move(fresh));
  // The store happens after the vector owns the object, so a reader that loads the pointer always
  // finds it alive.
  host_description = published.back().get();
}
}  // namespace Private

// ---------------------------------------------------------------- clip descriptor

ClipDescriptor::ClipDescriptor(const std::string& name, OfxPropertySetHandle props) : name_(name), props_(props) {}

// Each call adds one more entry to the clip's supported components; calling twice with the same
// value lists it twice.
void ClipDescriptor::addSupportedComponent(PixelComponentEnum components) {
  append_string(props_, kOfxImageEffectPropSupportedComponents, mapPixelComponentEnumToString(components));
}
// Booleans are written as 1 or 0, and these writes throw if the host refuses them.
void ClipDescriptor::setTemporalClipAccess(bool access) { props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, access ? 1 : 0); }
void ClipDescriptor::setSupportsTiles(bool tiles) { props_.propSetInt(kOfxImageEffectPropSupportsTiles, tiles ? 1 : 0); }
void ClipDescriptor::setIsMask(bool mask) { props_.propSetInt(kOfxImageClipPropIsMask, mask ? 1 : 0); }
void ClipDescriptor::setOptional(bool optional) { props_.propSetInt(kOfxImageClipPropOptional, optional ? 1 : 0); }

// ---------------------------------------------------------------- image

Image::Image(OfxPropertySetHandle props) : props_(props) {
  // All reads are non-throwing, and the values are cached here: later changes to the image's
  // properties are not seen, except by getUniqueIdentifier, which reads live.
  data_ = props_.propGetPointer(kOfxImagePropData, 0, false);
  bounds_ = read_rect(props_, kOfxImagePropBounds);
  rod_ = read_rect(props_, kOfxImagePropRegionOfDefinition);
  rowBytes_ = props_.propGetInt(kOfxImagePropRowBytes, 0, false);
  depth_ = mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth, 0, false));
  components_ = mapPixelComponentStringToEnum(props_.propGetString(kOfxImageEffectPropComponents, 0, false));
  renderScale_.x = props_.propGetDouble(kOfxImageEffectPropRenderScale, 0, false);
  renderScale_.y = props_.propGetDouble(kOfxImageEffectPropRenderScale, 1, false);
  pixelAspectRatio_ = props_.propGetDouble(kOfxImagePropPixelAspectRatio, 0, false);
}

// The host's image is released only when both the suite and the handle exist; the returned status
// is ignored, so the destructor never throws from it.
Image::~Image() {
  const OfxImageEffectSuiteV1* effects = Private::gEffectSuite;
  if (effects && props_.propSetHandle()) effects->clipReleaseImage(props_.propSetHandle());
}

// None and Custom give 0 components.
int Image::getPixelComponentCount() const {
  switch (components_) {
    case ePixelComponentRGBA: return 4;
    case ePixelComponentRGB: return 3;
    case ePixelComponentAlpha: return 1;
    default: return 0;
  }
}

std::string Image::getUniqueIdentifier() const { return props_.propGetString(kOfxImagePropUniqueIdentifier, 0, false); }

// Bounds are half-open: x2 and y2 lie outside. Example: bounds starting at (10, 20), rowBytes
// 4096, RGBA float, pixel (12, 21) gives 1 * 4096 + 2 * 4 * 4 = 4128 bytes from data_. The
// products are done in ptrdiff_t, so large images do not overflow int.
void* Image::getPixelAddress(int x, int y) const {
  if (!data_ || x < bounds_.x1 || x >= bounds_.x2 || y < bounds_.y1 || y >= bounds_.y2) return nullptr;
  // UByte is 1 byte, UShort and Half are 2, and every other depth, Float, None and Custom
  // included, is taken as 4.
  int bytes_per_component = depth_ == eBitDepthUByte ? 1 : depth_ == eBitDepthUShort || depth_ == eBitDepthHalf ? 2 : 4;
  auto* base = static_cast<char*>(data_);
  return base + static_cast<ptrdiff_t>(y - bounds_.y1) * rowBytes_ +
         static_cast<ptrdiff_t>(x - bounds_.x1) * getPixelComponentCount() * bytes_per_component;
}

// ---------------------------------------------------------------- clip

Clip::Clip(ImageEffect* effect, const std::string& name, OfxImageClipHandle handle, OfxPropertySetHandle props)
    : effect_(effect), name_(name), handle_(handle), props_(props) {}

// These getters read the clip's properties on every call, without throwing, so they reflect the
// host's current values.
BitDepthEnum Clip::getPixelDepth() const {
  return mapBitDepthStringToEnum(props_.propGetString(kOfxImageEffectPropPixelDepth, 0, false));
}
PixelComponentEnum Clip::getPixelComponents() const {
  return mapPixelComponentStringToEnum(props_.propGetString(kOfxImageEffectPropComponents, 0, false));
}
BitDepthEnum Clip::getUnmappedPixelDepth() const {
  return mapBitDepthStringToEnum(props_.propGetString(kOfxImageClipPropUnmappedPixelDepth, 0, false));
}
PixelComponentEnum Clip::getUnmappedPixelComponents() const {
  return mapPixelComponentStringToEnum(props_.propGetString(kOfxImageClipPropUnmappedComponents, 0, false));
}
bool Clip::isConnected() const { return props_.propGetInt(kOfxImageClipPropConnected, 0, false) != 0; }

// Any failing status throws; on success the host has filled rod.
OfxRectD Clip::getRegionOfDefinition(double time) const {
  OfxRectD rod{0, 0, 0, 0};
  check(suite().clipGetRegionOfDefinition(handle_, time, &rod));
  return rod;
}

// No region is passed. kOfxStatFailed, or success with no image, returns null; any other failing
// status throws through check.
Image* Clip::fetchImage(double time) const {
  OfxPropertySetHandle image = nullptr;
  OfxStatus status = suite().clipGetImage(handle_, time, nullptr, &image);
  if (status == kOfxStatFailed || (status == kOfxStatOK && !image)) return nullptr;
  check(status);
  return new Image(image);
}

// Same outcome rules as the overload above; the region is passed to the host by address.
Image* Clip::fetchImage(double time, const OfxRectD& region) const {
  OfxPropertySetHandle image = nullptr;
  OfxStatus status = suite().clipGetImage(handle_, time, &region, &image);
  if (status == kOfxStatFailed || (status == kOfxStatOK && !image)) return nullptr;
  check(status);
  return new Image(image);
}

// ---------------------------------------------------------------- descriptor

ImageEffectDescriptor::ImageEffectDescriptor(OfxImageEffectHandle handle) : handle_(handle) {
  // A failure of either call throws out of the constructor; the property set is stored before the
  // parameter set is fetched.
  OfxPropertySetHandle props = nullptr;
  check(suite().getPropertySet(handle, &props));
  props_.propSetHandle(props);
  OfxParamSetHandle params = nullptr;
  check(suite().getParamSet(handle, &params));
  setParamSetHandle(params);
}

// The one text is used for the label, short label and long label.
void ImageEffectDescriptor::setLabel(const std::string& label) { setLabels(label, label, label); }
// Only the main label throws when refused; the short and long labels are optional writes.
void ImageEffectDescriptor::setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel) {
  props_.propSetString(kOfxPropLabel, label);
  props_.propSetString(kOfxPropShortLabel, shortLabel, 0, false);
  props_.propSetString(kOfxPropLongLabel, longLabel, 0, false);
}
void ImageEffectDescriptor::setPluginGrouping(const std::string& grouping) { props_.propSetString(kOfxImageEffectPluginPropGrouping, grouping); }
void ImageEffectDescriptor::setPluginDescription(const std::string& description) {
  props_.propSetString(kOfxPropPluginDescription, description, 0, false);
}
// The version fills indices 0 to 3 of one property; none of these writes throw.
void ImageEffectDescriptor::setVersion(int major, int minor, int micro, int build, const std::string& versionLabel) {
  props_.propSetInt(kOfxPropVersion, major, 0, false);
  props_.propSetInt(kOfxPropVersion, minor, 1, false);
  props_.propSetInt(kOfxPropVersion, micro, 2, false);
  props_.propSetInt(kOfxPropVersion, build, 3, false);
  props_.propSetString(kOfxPropVersionLabel, versionLabel, 0, false);
}
// Each call appends one context; duplicates are not filtered here.
void ImageEffectDescriptor::addSupportedContext(ContextEnum context) {
  append_string(props_, kOfxImageEffectPropSupportedContexts, mapContextEnumToString(context));
}
void ImageEffectDescriptor::addSupportedBitDepth(BitDepthEnum depth) {
  append_string(props_, kOfxImageEffectPropSupportedPixelDepths, mapBitDepthEnumToString(depth));
}
void ImageEffectDescriptor::setSingleInstance(bool v) { props_.propSetInt(kOfxImageEffectPluginPropSingleInstance, v ? 1 : 0); }
void ImageEffectDescriptor::setHostFrameThreading(bool v) { props_.propSetInt(kOfxImageEffectPluginPropHostFrameThreading, v ? 1 : 0); }
void ImageEffectDescriptor::setSupportsMultiResolution(bool v) { props_.propSetInt(kOfxImageEffectPropSupportsMultiResolution, v ? 1 : 0); }
void ImageEffectDescriptor::setSupportsTiles(bool v) { props_.propSetInt(kOfxImageEffectPropSupportsTiles, v ? 1 : 0); }
void ImageEffectDescriptor::setTemporalClipAccess(bool v) { props_.propSetInt(kOfxImageEffectPropTemporalClipAccess, v ? 1 : 0); }
void ImageEffectDescriptor::setRenderTwiceAlways(bool v) { props_.propSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, v ? 1 : 0); }
void ImageEffectDescriptor::setSupportsMultipleClipPARs(bool v) { props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, v ? 1 : 0); }
void ImageEffectDescriptor::setSupportsMultipleClipDepths(bool v) { props_.propSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, v ? 1 : 0); }
// Any value other than the two safe ones, out-of-range values included, is written as unsafe.
void ImageEffectDescriptor::setRenderThreadSafety(RenderSafetyEnum safety) {
  const char* value = safety == eRenderFullySafe     ? kOfxImageEffectRenderFullySafe
                      : safety == eRenderInstanceSafe ? kOfxImageEffectRenderInstanceSafe
                                                      : kOfxImageEffectRenderUnsafe;
  props_.propSetString(kOfxImageEffectPluginRenderThreadSafety, value);
}
void ImageEffectDescriptor::setSupportsOpenCLRender(bool v) {
  // Older hosts do not know the property; they then simply never hand over OpenCL buffers.
  props_.propSetString(kOfxImageEffectPropOpenCLRenderSupported, bool_text(v), 0, false);
}
// Written as the strings "true" or "false", without throwing when the host does not know the
// property.
void ImageEffectDescriptor::setNoSpatialAwareness(bool v) {
  props_.propSetString(kOfxImageEffectPropNoSpatialAwareness, bool_text(v), 0, false);
}

// Collects the parameter's name and, for a string choice that has a value descriptor, that
// descriptor's name too, then appends each name only if absent. Example: with "a" listed, adding
// "a" whose value parameter is "a_str" appends only "a_str"; a second call appends nothing.
void ImageEffectDescriptor::addClipPreferencesSlaveParam(ParamDescriptor& param) {
  std::vector<std::string> names{param.getName()};
  if (auto* choice = dynamic_cast<StrChoiceParamDescriptor*>(&param); choice && choice->getValueParamDescriptor())
    names.push_back(choice->getValueParamDescriptor()->getName());
  for (const std::string& name : names) {
    bool listed = false;
    // A linear scan that stops at the first match.
    for (int i = 0, n = props_.propGetDimension(kOfxImageEffectPropClipPreferencesSlaveParam, false); i < n && !listed; ++i)
      listed = props_.propGetString(kOfxImageEffectPropClipPreferencesSlaveParam, i) == name;
    if (!listed) append_string(props_, kOfxImageEffectPropClipPreferencesSlaveParam, name);
  }
}

// A repeated name returns the cached descriptor without asking the host again; if clipDefine
// fails, it throws and nothing is cached.
ClipDescriptor* ImageEffectDescriptor::defineClip(const std::string& name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second.get();
  OfxPropertySetHandle props = nullptr;
  check(suite().clipDefine(handle_, name.c_str(), &props));
  auto clip = std::make_unique<ClipDescriptor>(name, props);
  ClipDescriptor* result = clip.get();
  clips_.emplace(name, std::move(clip));
  return result;
}

// ---------------------------------------------------------------- effect instance

ImageEffect::ImageEffect(OfxImageEffectHandle handle) : handle_(handle) {
  // The context read does not throw, so a host that does not give one still yields an effect.
  OfxPropertySetHandle props = nullptr;
  check(suite().getPropertySet(handle, &props));
  props_.propSetHandle(props);
  OfxParamSetHandle params = nullptr;
  check(suite().getParamSet(handle, &params));
  setParamSetHandle(params);
  context_ = mapContextStringToEnum(props_.propGetString(kOfxImageEffectPropContext, 0, false));
}

ImageEffect::~ImageEffect() = default;

// Any failing status, or success with a null handle, counts as absent; only a missing suite makes
// this throw.
bool ImageEffect::clipExists(const std::string& name) const {
  OfxImageClipHandle clip = nullptr;
  OfxPropertySetHandle props = nullptr;
  return suite().clipGetHandle(handle_, name.c_str(), &clip, &props) == kOfxStatOK && clip;
}

// The lock covers both the lookup and the insertion, so two threads asking for one name get the
// same Clip. Map nodes stay put, so the pointer lives as long as the effect. A failing
// clipGetHandle throws and caches nothing.
Clip* ImageEffect::fetchClip(const std::string& name) {
  std::lock_guard lock(clipsMutex_);
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second.get();
  OfxImageClipHandle handle = nullptr;
  OfxPropertySetHandle props = nullptr;
  check(suite().clipGetHandle(handle_, name.c_str(), &handle, &props));
  auto clip = std::make_unique<Clip>(this, name, handle, props);
  Clip* result = clip.get();
  clips_.emplace(name, std::move(clip));
  return result;
}

// The text is passed as an argument to a "%s" format, so percent signs in it are not read as
// format directives by the host. Without the suite the text goes to the log and the call reports
// kOfxStatErrMissingHostFeature.
OfxStatus ImageEffect::sendMessage(Message::MessageType type, const std::string& id, const std::string& message) {
  const OfxMessageSuiteV1* messages = Private::gMessageSuite;
  if (!messages || !messages->message) {
    Log::error(true, "Host message (no message suite): %s", message.c_str());
    return kOfxStatErrMissingHostFeature;
  }
  return messages->message(handle_, mapMessageTypeEnumToString(type), id.c_str(), "%s", message.c_str());
}

// With no suite this reports false, as if rendering were never aborted.
bool ImageEffect::abort() const {
  const OfxImageEffectSuiteV1* effects = Private::gEffectSuite;
  return effects && effects->abort(handle_) != 0;
}

// The defaults do nothing, and isIdentity leaves its out-parameters untouched and returns false.
void ImageEffect::render(const RenderArguments&) {}
bool ImageEffect::isIdentity(const IsIdentityArguments&, Clip*&, double&) { return false; }
void ImageEffect::changedParam(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::changedClip(const InstanceChangedArgs&, const std::string&) {}
void ImageEffect::beginChanged(InstanceChangeReason) {}
void ImageEffect::endChanged(InstanceChangeReason) {}
void ImageEffect::beginSequenceRender(const BeginSequenceRenderArguments&) {}
void ImageEffect::endSequenceRender(const EndSequenceRenderArguments&) {}
void ImageEffect::purgeCaches() {}
void ImageEffect::syncPrivateData() {}
void ImageEffect::getClipPreferences(ClipPreferencesSetter&) {}

// ---------------------------------------------------------------- clip preferences

void ClipPreferencesSetter::setOutputFrameVarying(bool varying) {
  // Because of |=, set_ stays true once any preference succeeds; a later refused one does not
  // clear it.
  set_ |= try_preference(kOfxImageEffectFrameVarying,
                         [&] { outArgs_.propSetInt(kOfxImageEffectFrameVarying, varying ? 1 : 0); });
}
void ClipPreferencesSetter::setOutputHasContinuousSamples(bool continuous) {
  set_ |= try_preference(kOfxImageClipPropContinuousSamples,
                         [&] { outArgs_.propSetInt(kOfxImageClipPropContinuousSamples, continuous ? 1 : 0); });
}
void ClipPreferencesSetter::setClipComponents(Clip& clip, PixelComponentEnum components) {
  // The property name carries the clip name, e.g. clip "Source" gives
  // "OfxImageClipPropComponents_Source".
  const std::string name = "OfxImageClipPropComponents_" + clip.name();
  set_ |= try_preference(name, [&] { outArgs_.propSetString(name.c_str(), mapPixelComponentEnumToString(components)); });
}
void ClipPreferencesSetter::setClipBitDepth(Clip& clip, BitDepthEnum depth) {
  const std::string name = "OfxImageClipPropDepth_" + clip.name();
  set_ |= try_preference(name, [&] { outArgs_.propSetString(name.c_str(), mapBitDepthEnumToString(depth)); });
}
// Enumerations map to OFX strings through premultiplication_name, so an unknown value is sent as
// premultiplied.
void ClipPreferencesSetter::setOutputPremultiplication(PreMultiplicationEnum premultiplication) {
  set_ |= try_preference(kOfxImageEffectPropPreMultiplication, [&] {
    outArgs_.propSetString(kOfxImageEffectPropPreMultiplication, premultiplication_name(premultiplication));
  });
}
// The ratio is written as a double under the clip's own property, e.g.
// "OfxImageClipPropPAR_Source".
void ClipPreferencesSetter::setPixelAspectRatio(Clip& clip, double par) {
  const std::string name = "OfxImageClipPropPAR_" + clip.name();
  set_ |= try_preference(name, [&] { outArgs_.propSetDouble(name.c_str(), par); });
}

}  // namespace OFX
