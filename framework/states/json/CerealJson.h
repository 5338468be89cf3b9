#pragma once
// The one entry to the JSON archives of the State model. cereal's JSON archive brings rapidjson
// in with its own assertion and number settings, so it must come before any rapidjson header;
// no other file of the plug-in includes rapidjson (nlohmann-json serves all other JSON work).
//
// Parsing is iterative: a preset file nested thousands of levels deep must fail, not exhaust
// the host's stack.
#ifndef RAPIDJSON_PARSE_DEFAULT_FLAGS
#define RAPIDJSON_PARSE_DEFAULT_FLAGS kParseFullPrecisionFlag | kParseNanAndInfFlag | kParseIterativeFlag
#endif

#include <cereal/archives/json.hpp>
#include <cereal/cereal.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
