#pragma once
// The description of a plug-in as JSON: plug-in record, descriptor properties, and per context
// its clips, pages and parameters (kind, labels, hint, default, range, options, page).
#include <nlohmann/json.hpp>

#include "tools/ofxhost/Host.h"

namespace ofxhost {

using Json = nlohmann::ordered_json;

// Every property of the set, each as an array of its values (pointers as null/true).
Json properties_json(const PropertySet& props);

// `contexts` empty: every context the plug-in supports.
Json describe_plugin(Plugin& plugin, const std::vector<std::string>& contexts = {});

}  // namespace ofxhost
