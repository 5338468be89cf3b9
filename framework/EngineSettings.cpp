/*
 * Keeps process-wide engine settings as separate atomics behind setter and getter pairs, so the
 * plug-in layer can store them while render code reads them without a lock. Stores are relaxed and
 * each value stands alone: nothing orders one setting against another or against other memory.
 */
#include "framework/EngineSettings.h"

#include <atomic>

namespace tessaran::processor {

namespace {
// These hold until the plug-in layer stores otherwise: mode 0, camera input on, extended spaces
// off, false-colour type 0.
std::atomic<std::int32_t> g_stream_input_mode{0};
std::atomic<bool> g_camera_input_enabled{true};
std::atomic<bool> g_extended_input_spaces{false};
std::atomic<std::int32_t> g_false_color_type{0};

const std::string g_default_film_profile_id = "kodak-vision3-250d";

// The false-colour display reads exactly 16 entries by index when it flattens this palette into
// its colour map, so the count must stay in step with its level count.
const std::vector<math::float3> g_false_color_palette = {
    {0.28f, 0.16f, 0.31f}, {0.16f, 0.36f, 0.53f}, {0.22f, 0.48f, 0.61f}, {0.30f, 0.59f, 0.65f},
    {0.42f, 0.60f, 0.63f}, {0.51f, 0.55f, 0.48f}, {0.48f, 0.70f, 0.35f}, {0.59f, 0.64f, 0.59f},
    {0.84f, 0.53f, 0.50f}, {0.87f, 0.66f, 0.64f}, {0.85f, 0.86f, 0.78f}, {0.95f, 0.93f, 0.52f},
    {1.00f, 0.97f, 0.33f}, {0.95f, 0.65f, 0.23f}, {0.93f, 0.27f, 0.18f}, {0.80f, 0.10f, 0.05f},
};
}  // namespace

void set_stream_input_mode(std::int32_t mode) { g_stream_input_mode.store(mode, std::memory_order_relaxed); }
std::int32_t stream_input_mode() { return g_stream_input_mode.load(); }
void set_camera_input_enabled(bool enabled) { g_camera_input_enabled.store(enabled, std::memory_order_relaxed); }
bool camera_input_enabled() { return g_camera_input_enabled.load(); }
void set_extended_input_spaces(bool enabled) { g_extended_input_spaces.store(enabled, std::memory_order_relaxed); }
bool extended_input_spaces() { return g_extended_input_spaces.load(); }
void set_false_color_type(std::int32_t type) { g_false_color_type.store(type, std::memory_order_relaxed); }
std::int32_t false_color_type() { return g_false_color_type.load(std::memory_order_relaxed); }

const std::string& default_film_profile_id() { return g_default_film_profile_id; }
const std::vector<math::float3>& false_color_palette() { return g_false_color_palette; }

}  // namespace tessaran::processor
