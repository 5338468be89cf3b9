// ofxhost: a command-line OFX host for tests and for trying a plug-in by hand.
//
//   ofxhost list BUNDLE [--ofx15]
//   ofxhost describe BUNDLE [--ofx15] [--plugin N|ID] [--context filter|general|NAME]...
//   ofxhost render BUNDLE --input IN --output OUT [--ofx15] [--plugin N|ID] [--context filter|general]
//           [--set NAME=VALUE]... [--host-memory] [--bottom-up] [--row-padding N] [--varying-source]
//           [--time T] [--window X1,Y1,X2,Y2] [--instances N] [--threads N] [--frames N|A-B]
//           [--shuffle] [--instance-per-frame]
//
// By default the host behaves as most Linux hosts do (no string-valued choices, the plug-in's
// parameter edits answered at once with instance-changed actions, frames of a still input
// reused unless the effect declares its output frame-varying); --ofx15 makes it the kind OFX 1.5
// host. describe prints JSON; render prints a JSON summary (status, messages, timings). The exit
// status is 0 when every action succeeded.
//
// A frame range renders the frames A..B (or T..T+N-1) on the worker threads; --shuffle hands
// them out in a shuffled order, as hosts that render several frames at once finish them, and
// --instance-per-frame makes a new instance for every frame (with the same --set values), as
// hosts that run an effect per frame on worker threads do. An output name holding a printf
// number ("out_%03d.tif") writes every frame under its frame number; otherwise the output is the
// range's first frame.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ofx/api/ofxImageEffect.h"
#include "tools/ofxhost/Describe.h"
#include "tools/ofxhost/Host.h"
#include "tools/ofxhost/ImageFile.h"

using namespace ofxhost;

namespace {

const char* status_name(OfxStatus s) {
  switch (s) {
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
    default: return "unknown";
  }
}

std::string context_name(const std::string& text) {
  if (text == "filter") return kOfxImageEffectContextFilter;
  if (text == "general") return kOfxImageEffectContextGeneral;
  return text;
}

int usage() {
  std::cerr << "usage:\n"
               "  ofxhost list BUNDLE [--ofx15]\n"
               "  ofxhost describe BUNDLE [--ofx15] [--plugin N|ID] [--context filter|general|NAME]...\n"
               "  ofxhost render BUNDLE --input IN --output OUT [--ofx15] [--plugin N|ID] [--context filter|general]\n"
               "          [--set NAME=VALUE]... [--host-memory] [--bottom-up] [--row-padding N] [--varying-source]\n"
               "          [--time T] [--window X1,Y1,X2,Y2] [--instances N] [--threads N] [--frames N|A-B]\n"
               "          [--shuffle] [--instance-per-frame]\n"
               "\n"
               "  By default the host acts as most Linux hosts do: no string-valued choice parameters, the\n"
               "  plug-in's parameter edits answered at once with instance-changed actions, and frames of a\n"
               "  still input reused unless the effect declares its output frame-varying.\n"
               "  --ofx15           the kind OFX 1.5 host: string choices, no nested actions, no reused frames\n"
               "  --host-memory     images in host memory instead of the host's OpenCL buffers\n"
               "  --bottom-up       host-memory rows with negative row bytes (top row first in memory)\n"
               "  --row-padding N   N extra bytes at the end of every source and output row\n"
               "  --varying-source  the input changes from frame to frame (no reused frames)\n"
               "  --frames A-B      render frames A to B (N: N frames from --time); with OUT holding a printf\n"
               "                    number (out_%03d.tif) every frame is written under its number\n"
               "  --shuffle         hand the frames to the threads in a shuffled order\n"
               "  --instance-per-frame  a new instance (with the --set values) for every frame\n";
  return 2;
}

Json messages_json() {
  Json list = Json::array();
  for (const auto& m : Host::instance().messages()) list.push_back({{"type", m.type}, {"id", m.id}, {"text", m.text}});
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1];
  std::string bundle = argv[2];
  std::string which = "0", input, output;
  std::vector<std::string> contexts;
  std::vector<std::pair<std::string, std::string>> sets;
  RenderOptions options;
  InstanceOptions instance_options;
  HostMode mode = HostMode::Common;
  int instances = 1, threads = 1, frames = 1;
  std::optional<std::pair<long, long>> range;
  bool shuffle = false, instance_per_frame = false;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::cerr << "missing value after " << arg << "\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--plugin") which = next();
    else if (arg == "--context") contexts.push_back(context_name(next()));
    else if (arg == "--input") input = next();
    else if (arg == "--output") output = next();
    else if (arg == "--host-memory") options.opencl = false;
    else if (arg == "--ofx15") mode = HostMode::Ofx15;
    else if (arg == "--bottom-up") options.source_bottom_up = options.output_bottom_up = true;
    else if (arg == "--varying-source") instance_options.source_frame_varying = true;
    else if (arg == "--row-padding") {
      int padding = std::atoi(next().c_str());
      if (padding < 0) return usage();
      options.source_row_padding = options.output_row_padding = padding;
    }
    else if (arg == "--time") options.time = std::atof(next().c_str());
    else if (arg == "--instances") instances = std::max(1, std::atoi(next().c_str()));
    else if (arg == "--threads") threads = std::max(1, std::atoi(next().c_str()));
    else if (arg == "--frames") {
      const std::string text = next();
      long first = 0, last = 0;
      char dash = 0;
      if (std::sscanf(text.c_str(), "%ld%c%ld", &first, &dash, &last) == 3 && dash == '-') {
        if (last < first) return usage();
        range = std::pair{first, last};
        frames = static_cast<int>(last - first + 1);
      } else {
        frames = std::max(1, std::atoi(text.c_str()));
      }
    }
    else if (arg == "--shuffle") shuffle = true;
    else if (arg == "--instance-per-frame") instance_per_frame = true;
    else if (arg == "--window") {
      OfxRectI w{};
      if (std::sscanf(next().c_str(), "%d,%d,%d,%d", &w.x1, &w.y1, &w.x2, &w.y2) != 4) return usage();
      options.window = w;
    } else if (arg == "--set") {
      std::string kv = next();
      auto eq = kv.find('=');
      if (eq == std::string::npos) return usage();
      sets.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else {
      std::cerr << "unknown option " << arg << "\n";
      return usage();
    }
  }

  Host::instance().set_echo_messages(true);
  Host::instance().set_mode(mode);
  if (!options.opencl) Host::instance().set_opencl_render_supported(false);
  try {
    Binary binary(bundle);
    if (command == "list") {
      Json j;
      j["bundle"] = binary.bundle_path();
      j["binary"] = binary.binary_path();
      j["count"] = binary.plugin_count();
      Json list = Json::array();
      for (int i = 0; i < binary.plugin_count(); ++i) {
        OfxPlugin* p = binary.plugin(i).ofx();
        list.push_back({{"api", p->pluginApi ? p->pluginApi : ""},
                        {"api_version", p->apiVersion},
                        {"identifier", binary.plugin(i).identifier()},
                        {"version_major", p->pluginVersionMajor},
                        {"version_minor", p->pluginVersionMinor}});
      }
      j["plugins"] = list;
      std::cout << j.dump(2) << std::endl;
      return 0;
    }
    Plugin* plugin = binary.find(which);
    if (!plugin) {
      std::cerr << "no plug-in " << which << " in " << bundle << "\n";
      return 1;
    }
    if (command == "describe") {
      Json j = describe_plugin(*plugin, contexts);
      j["messages"] = messages_json();
      std::cout << j.dump(2) << std::endl;
      bool ok = j["describe_status"] == kOfxStatOK;
      if (j.contains("contexts"))
        for (const auto& [name, c] : j["contexts"].items()) ok = ok && c["status"] == kOfxStatOK;
      return ok ? 0 : 1;
    }
    if (command != "render") return usage();
    if (input.empty() || output.empty()) return usage();
    FloatImage source = read_image(input);
    std::string context = contexts.empty() ? std::string(kOfxImageEffectContextFilter) : contexts.front();

    std::vector<std::unique_ptr<Instance>> list;
    Json summary;
    OfxStatus worst = kOfxStatOK;
    // A new instance with the --set values; null (with the summary filled in) on failure.
    auto make_instance = [&]() -> std::unique_ptr<Instance> {
      auto instance = std::make_unique<Instance>(*plugin, context, instance_options);
      if (instance->status() != kOfxStatOK) {
        summary["status"] = status_name(instance->status());
        summary["error"] = "create instance failed";
        return nullptr;
      }
      for (const auto& [name, value] : sets) {
        OfxStatus s = instance->set_param(name, value);
        if (s != kOfxStatOK) {
          summary["status"] = status_name(s);
          summary["error"] = "cannot set " + name + "=" + value;
          return nullptr;
        }
      }
      return instance;
    };
    const int persistent = instance_per_frame ? 0 : instances;
    for (int i = 0; i < persistent; ++i) {
      list.push_back(make_instance());
      if (!list.back()) {
        summary["messages"] = messages_json();
        std::cout << summary.dump(2) << std::endl;
        return 1;
      }
    }

    // The frame times of the range, in the order they are handed out.
    const double first_time = range ? static_cast<double>(range->first) : options.time;
    std::vector<double> times;
    for (int f = 0; f < frames; ++f) times.push_back(first_time + f);
    if (shuffle) std::shuffle(times.begin(), times.end(), std::mt19937(20261215));
    const bool per_frame_files = output.find('%') != std::string::npos;
    auto frame_path = [&](double time) {
      std::vector<char> name(output.size() + 64);
      std::snprintf(name.data(), name.size(), output.c_str(), static_cast<int>(std::lround(time)));
      return std::string(name.data());
    };

    // Every instance renders the range on `threads` threads, each thread taking the next time
    // not yet taken; the first instance's frames are the output.
    FloatImage result(source.width, source.height);
    std::mutex status_mutex;
    bool padding_intact = true;
    int render_actions = 0;
    Json completed = Json::array();
    std::string failure;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    const int owners = instance_per_frame ? instances : persistent;
    for (int i = 0; i < owners; ++i) {
      auto next_frame = std::make_shared<std::atomic<int>>(0);
      for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, i, next_frame] {
          // Each thread renders into one output frame of its own, as hosts keep a pool of frame
          // buffers: a fresh 1080p float frame every frame costs a page fault and the zeroing of
          // every 4 KiB page, which would be counted as the plug-in's. It starts zero as a new one
          // would whenever the plug-in may not write all of it (a render window, a failed
          // render); the frame kept as the result leaves with its pixels.
          FloatImage out;
          bool out_whole = false;
          for (int f = (*next_frame)++; f < frames; f = (*next_frame)++) {
            const double time = times[static_cast<size_t>(f)];
            std::unique_ptr<Instance> own;
            Instance* instance = nullptr;
            if (instance_per_frame) {
              std::unique_ptr<Instance> made;
              {
                // Instances are made one at a time, as the host's own parameter edits run.
                std::lock_guard lock(status_mutex);
                made = make_instance();
                if (!made) {
                  worst = kOfxStatFailed;
                  failure = summary.value("error", std::string("create instance failed"));
                  continue;
                }
              }
              own = std::move(made);
              instance = own.get();
            } else {
              instance = list[static_cast<size_t>(i)].get();
            }
            if (out.width != source.width || out.height != source.height || out.pixels.empty()) {
              out = FloatImage(source.width, source.height);
            } else if (!out_whole) {
              std::fill(out.pixels.begin(), out.pixels.end(), 0.0f);
            }
            RenderOptions o = options;
            o.time = time;
            OfxStatus s = instance->render(&source, out, o);
            out_whole = s == kOfxStatOK && !options.window;
            const bool intact = instance->last_output_padding_intact();
            const int actions = own ? own->render_actions() : 0;
            own.reset();
            std::lock_guard lock(status_mutex);
            if (s != kOfxStatOK) worst = s;
            if (!intact) padding_intact = false;
            render_actions += actions;
            if (i != 0) continue;
            completed.push_back(time);
            if (per_frame_files) write_image(frame_path(time), out);
            if (time == first_time) {
              result = std::move(out);
              out = FloatImage();
            }
          }
        });
      }
    }
    for (auto& w : workers) w.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!per_frame_files) write_image(output, result);
    for (const auto& instance : list) render_actions += instance->render_actions();
    list.clear();
    summary["status"] = status_name(worst);
    summary["output"] = output;
    summary["width"] = source.width;
    summary["height"] = source.height;
    summary["frames"] = frames * instances;
    // The frame times in the order the first instance's frames were completed.
    summary["completed"] = completed;
    if (!failure.empty()) summary["error"] = failure;
    // Renders that reached the plug-in: fewer than frames when frames of a still input were reused.
    summary["render_actions"] = render_actions;
    summary["mode"] = mode == HostMode::Ofx15 ? "ofx15" : "common";
    if (options.output_row_padding > 0) summary["output_padding_intact"] = padding_intact;
    summary["seconds"] = seconds;
    summary["opencl"] = options.opencl;
    if (options.opencl && OpenCLDevice::get()) summary["device"] = OpenCLDevice::get()->name();
    summary["messages"] = messages_json();
    std::cout << summary.dump(2) << std::endl;
    return worst == kOfxStatOK ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "ofxhost: " << e.what() << "\n";
    return 1;
  }
}
