#pragma once
// The one entry to the JSON archives of the State model. cereal's JSON archive brings rapidjson
// in with its own assertion and number settings, so it must come before any rapidjson header;
// no other file of the plug-in includes rapidjson (nlohmann-json serves all other JSON work).
//
// Parsing is iterative: a preset file nested thousands of levels deep must fail, not exhaust
// the host's stack.
//
// Numbers take rapidjson's normal-precision path. Its full-precision path (1.1.0, as Debian
// ships it) counts the leading zeros of a zero significand, which is undefined: "0e222" came
// out as 4.5e220. Every number of the model is a float or an integer, and a double within a
// few units in the last place of the written value still narrows to the same float.
#ifndef RAPIDJSON_PARSE_DEFAULT_FLAGS
#define RAPIDJSON_PARSE_DEFAULT_FLAGS kParseNanAndInfFlag | kParseIterativeFlag
#endif

#include <cereal/archives/json.hpp>
#include <cereal/cereal.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/vector.hpp>
