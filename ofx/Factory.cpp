/*
 * Registers and runs the plugin factory that the host calls. add_plugin_factory builds a Factory,
 * adds it to the host's list and deliberately never frees it, logging any exception instead of
 * passing it on. The constructor creates the per-identifier User storage and one owner-less
 * context for each section present in the feature mask. load points the OpenCL program cache into
 * that storage and stores the engine settings. describe and describeInContext then define the
 * plugin's properties, clips, section pages and common Options page. Every entry point takes
 * factory_mutex, so these steps never overlap.
 */
#include "ofx/SeedParam.h"
#include "ofx/Factory.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <system_error>

#include "common/Environment.h"
#include "common/Log.h"
#include "framework/GrainTextures.h"
#include "gpu/opencl/BinaryCache.h"
#include "framework/catalogue/User.h"

#include "framework/EngineSettings.h"

namespace tessaran::ofx {
namespace {

// The process-wide engine settings the film chain reads: input mode 4, no camera entry,
// false-colour variant 1000, no extended input spaces.
void store_engine_settings() {
  // These are process-wide values, not per-instance ones, so every instance of every factory
  // renders with the same four settings.
  processor::set_stream_input_mode(4);
  processor::set_camera_input_enabled(false);
  processor::set_false_color_type(1000);
  processor::set_extended_input_spaces(false);
}

}  // namespace

// A function-local static is built on first use, and C++ makes that thread-safe, so the mutex
// exists before any factory locks it.
std::mutex& factory_mutex() {
  static std::mutex mutex;
  return mutex;
}

void add_plugin_factory(OFX::PluginFactoryArray& ids, const std::function<std::unique_ptr<Factory>()>& make) {
  try {
    std::unique_ptr<Factory> factory = make();
    log_info(" **** OFX::Plugin::getPluginIDs = %s", factory->identifier().c_str());
    log_info(" **** OFX::Plugin lib path = %s", get_lib_path().c_str());
    // The pointer is added before ownership is given up: if push_back throws, the unique_ptr still
    // deletes the factory.
    ids.push_back(factory.get());
    // The factory lives until the process ends; the support library never deletes it.
    factory.release();
  } catch (const std::system_error& e) {
    log_error(true, " **** OFX::Plugin::getPluginIDs system error: %s", e.what());
  } catch (const std::bad_alloc& e) {
    log_error(true, " **** OFX::Plugin::getPluginIDs alloc error: %s", e.what());
  } catch (const std::runtime_error& e) {
    log_error(true, " **** OFX::Plugin::getPluginIDs runtime error: %s", e.what());
  } catch (const std::exception& e) {
    log_error(true, " **** OFX::Plugin::getPluginIDs exception: %s", e.what());
  } catch (...) {
    log_error(true, " **** OFX::Plugin::getPluginIDs unknown error");
  }
}

}  // namespace tessaran::ofx

namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7 {

Factory::Factory(const std::string& identifier, const std::string& label, const std::string& description,
                 std::uint32_t feature_mask, std::uint32_t default_enable_mask)
    : OFX::PluginFactoryHelper<Factory>(identifier, kVersionMajor, kVersionMinor),
      identifier_(identifier),
      label_(label),
      description_(description),
      feature_mask_(feature_mask),
      default_enable_mask_(default_enable_mask) {
  std::lock_guard lock(factory_mutex());
  log_info("\n\n");
  log_info("Factory: %s, id: %s", label_.c_str(), identifier_.c_str());
  user_ = std::make_shared<platform::User>(identifier_, kStoreFlags);
  ContextArgs args{feature_mask_, default_enable_mask_, user_, nullptr};
  for (Section section : kCreationOrder) {
    // The contexts array is indexed by the section's enum value. Sections absent from the feature
    // mask keep a null entry, and describeInContext skips those.
    if (section_present(section, feature_mask_)) contexts_[static_cast<std::size_t>(section)] = make_context(section, args);
  }
  log_info("Factory: created");
}

void Factory::load() {
  std::lock_guard lock(factory_mutex());
  log_info("Factory::load loading ... ");
  if (user_ && user_->stores_enabled()) {
    std::string folder = user_->container_path() + "/opencl_cache";
    if (check_file_access(folder, 6)) make_directories(folder);
    // The cache folder is set even when the directory was not created here.
    opencl::set_program_cache_folder(folder);
  } else {
    // No container, no disk cache: compiled programs are never written to a shared folder.
    opencl::set_program_cache_folder(std::string());
  }
  log_info("Factory::load getImageEffectHostDescription... ");
  const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
  // Without a host description the name is empty. The lowered name is only logged.
  std::string host_name = host ? host->hostName : std::string();
  std::transform(host_name.begin(), host_name.end(), host_name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  log_info("Factory::load host: %s", host_name.c_str());
  store_engine_settings();
  log_info("Factory::load loaded ");
}

void Factory::unload() {
  std::lock_guard lock(factory_mutex());
  log_info("Factory::unload %s unloading...", identifier_.c_str());
  // Grain texture work is stopped before the wait for pending cache writes.
  tessaran::grain_texture_pool().stop();
  // Program binaries still waiting for an idle device are written now: after the unload the
  // host may end the process, and a compiler cannot be run while a process ends.
  opencl::wait_for_binary_cache_writes();
  log_info("Factory::unload %s unloaded.", identifier_.c_str());
}

void Factory::describe(OFX::ImageEffectDescriptor& desc) {
  std::lock_guard lock(factory_mutex());
  log_info("Factory::describe: version: %d / db version: %d, version label: %s", static_cast<int>(kVersionMajor),
           static_cast<int>(kVersionBuild), identifier_.c_str());
  desc.setVersion(kVersionMajor, kVersionMinor, kVersionMicro, kVersionBuild, identifier_);
  std::string title = display_label(label_);
  log_info("Factory::describe: plugin name: %s, title: %s", title.c_str(), title.c_str());
  desc.setLabels(title, title, title);
  desc.setPluginGrouping(kPluginGrouping);
  desc.setPluginDescription(description_);

  desc.addSupportedContext(OFX::eContextFilter);
  desc.addSupportedContext(OFX::eContextGeneral);
  desc.addSupportedBitDepth(OFX::eBitDepthFloat);
  desc.setSingleInstance(false);
  desc.setHostFrameThreading(true);
  desc.setTemporalClipAccess(false);
  desc.setRenderTwiceAlways(false);
  desc.setSupportsMultipleClipPARs(false);
  desc.setSupportsMultiResolution(false);
  desc.setSupportsTiles(false);
  // Declares that several render calls may run at once on different instances, but not on the same
  // one.
  desc.setRenderThreadSafety(OFX::eRenderInstanceSafe);
  desc.setSupportsOpenCLRender(true);
  desc.setNoSpatialAwareness(false);
  log_info("Factory::describe: done");
}

void Factory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) {
  std::lock_guard lock(factory_mutex());
  log_info("Factory::describeInContext... ");
  // The source and output clips are set up alike: RGBA only, whole images, no tiles and no
  // temporal access.
  for (const char* name : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
    OFX::ClipDescriptor* clip = desc.defineClip(name);
    clip->addSupportedComponent(OFX::ePixelComponentRGBA);
    clip->setTemporalClipAccess(false);
    clip->setSupportsTiles(false);
    clip->setIsMask(false);
  }

  // The pages are described in describe order, which need not match creation order; sections
  // without a context add no page.
  for (Section section : kDescribeOrder) {
    if (const auto& ctx = contexts_[static_cast<std::size_t>(section)]) ctx->describe(desc, context);
  }
  describe_seed(desc, feature_mask_);

  OFX::PageParamDescriptor* page = desc.definePageParam("propertiesGroup");
  page->setHint("Options");
  page->setLabels("Options", "Options", "Tessaran Common Options");

  auto* precision = define_str_choice_param(desc, "precisionComputation", "Quality", "Choose Precision Computation", page);
  precision->appendOption("half", "Normal - fast");
  precision->appendOption("normal", "High - slow");
  // The default is "half" only when an Input context exists and the default State asks for half
  // precision; otherwise "normal" is used.
  bool half = contexts_[static_cast<std::size_t>(Section::Input)] != nullptr && default_state().input.precision_half;
  precision->setDefault(half ? "half" : "normal");

  OFX::PushButtonParamDescriptor* disable_all = desc.definePushButtonParam("allDisableButton");
  disable_all->setLabels("Disable All Tools", "Disable All Tools", "Disable All Tools");
  page->addChild(*disable_all);

  // Hosts ask again whether the output changes from frame to frame only when one of these
  // changes: the switches of the sections that animate or draw new grain every frame.
  for (const char* id : {"grainEnabled", "filmBreathEnabled", "gateWeaveEnabled", "filmDamageEnabled",
                         "overscanEnabled", "overscanGateChangingOn"}) {
    // A switch whose section was not described has no descriptor here, so it is skipped rather
    // than added as a slave.
    if (OFX::ParamDescriptor* param = desc.getParamDescriptor(id)) desc.addClipPreferencesSlaveParam(*param);
  }

  OFX::Log::print("Factory::describeInContext... done");
}

}  // namespace tessaran::ofx::TessaranQuillmarshGrainOpenCL_x86_64::v7
