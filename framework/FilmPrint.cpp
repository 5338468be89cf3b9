/*
 * Builds print curves, keeps them in a shared cache and applies them per frame. print_table_key
 * gathers the settings a curve depends on. FilmPrintTableCache maps a (queue, key) pair to a curve
 * buffer, builds one through impl::FilmPrintCurve on a miss, and evicts the least recently used
 * entry beyond kCapacity. FilmPrintKernel goes to the process-wide cache only when its key
 * changes. It then binds the curve together with colour density and opacity, which stay per-frame
 * arguments.
 */
#include "framework/FilmPrint.h"

#include <CL/cl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>

namespace tessaran {

PrintTableKey print_table_key(const states::Print& print) {
  return PrintTableKey{print.exposure, print.print_film_emulation, print.tonal_contrast.mapped(), print.print_density,
                       print.print_model};
}

float print_opacity(const states::Print& print) {
  if (print.print_film_emulation) return 1.0f;
  // Exposure enters at a third of its size. Example: exposure 0.003 with neutral contrast and
  // density gives sum 0.001, so opacity is log(1.5) ≈ 0.405.
  const float sum =
      std::fabs(print.exposure / 3.0f) + std::fabs(print.tonal_contrast.mapped()) + std::fabs(print.color_density.mapped());
  return std::min(std::log(sum * 500.0f + 1.0f), 1.0f);
}

namespace impl {

FilmPrintCurve::FilmPrintCurve(void* command_queue, const State& state, bool wait_until_completed,
                               const std::string& library_path)
    : tessaran::Function(command_queue, "kernel_film_print_curve", wait_until_completed, library_path),
      curve_(MemoryHolder::Make(command_queue, nullptr, kCurveSize * sizeof(float))) {
  const PrintTableKey key = print_table_key(state.print_options);
  // One dispatch of kCurveSize (65) work items fills the buffer from the key's five values.
  execute([&](CommandEncoder& encoder) {
    encoder.bind_memory(curve_, 0);
    encoder.bind_value(key.exposure, 1);
    encoder.bind_value(key.print_film_emulation ? 1u : 0u, 2);
    encoder.bind_value(key.contrast, 3);
    encoder.bind_value(key.print_density, 4);
    encoder.bind_value(key.model, 5);
    return CommandEncoder::Size{kCurveSize, 1, 1};
  });
}

}  // namespace impl

// ---- table cache ---------------------------------------------------------------------------

struct FilmPrintTableCache::Impl {
  struct Entry {
    void* queue;  // retained while the entry lives: a released queue's handle could come back
    PrintTableKey key;
    std::shared_ptr<MemoryHolder> table;
  };

  // Used by eviction and by clear. Each entry holds the one retain on its queue that get took, and
  // this release balances it.
  void drop(std::list<Entry>::iterator it) {
    void* queue = it->queue;
    entries.erase(it);  // the table goes first, then the queue is let go
    clReleaseCommandQueue(static_cast<cl_command_queue>(queue));
  }

  mutable std::mutex mutex;
  std::list<Entry> entries;  // most recently used first
  std::atomic<std::uint64_t> builds{0};
};

FilmPrintTableCache::FilmPrintTableCache() : impl_(std::make_unique<Impl>()) {}
FilmPrintTableCache::~FilmPrintTableCache() { clear(); }

std::shared_ptr<MemoryHolder> FilmPrintTableCache::get(void* command_queue, const State& state,
                                                        bool wait_until_completed, const std::string& library_path) {
  const PrintTableKey key = print_table_key(state.print_options);
  std::lock_guard lock(impl_->mutex);
  auto& entries = impl_->entries;
  // A linear search over at most kCapacity entries. A hit needs both the same queue and an equal
  // key, so the same settings on two queues give two curves.
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const Impl::Entry& e) { return e.queue == command_queue && e.key == key; });
  if (found != entries.end()) {
    // Moving the hit to the front keeps the list ordered most recent first, so the tail is always
    // the entry to evict.
    entries.splice(entries.begin(), entries, found);
    return entries.front().table;
  }
  // Built on the queue that will read it: the queue runs in order, so the frame's print pass
  // sees the finished curve without a wait here.
  const impl::FilmPrintCurve curve(command_queue, state, wait_until_completed, library_path);
  // The build runs under the mutex, so a second caller asking for the same missing key waits and
  // then gets a hit instead of building it again.
  impl_->builds.fetch_add(1, std::memory_order_relaxed);
  // Taken before the entry is stored; drop releases it.
  clRetainCommandQueue(static_cast<cl_command_queue>(command_queue));
  entries.push_front(Impl::Entry{command_queue, key, curve.curve()});
  // With kCapacity 8, a ninth push drops the tail. Its buffer stays alive for any caller still
  // holding its shared_ptr.
  if (entries.size() > kCapacity) impl_->drop(std::prev(entries.end()));
  return entries.front().table;
}

// A relaxed load without the mutex: a counter for reporting, not ordered with the list.
std::uint64_t FilmPrintTableCache::builds() const { return impl_->builds.load(std::memory_order_relaxed); }

std::size_t FilmPrintTableCache::size() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->entries.size();
}

void FilmPrintTableCache::clear() {
  std::lock_guard lock(impl_->mutex);
  while (!impl_->entries.empty()) impl_->drop(impl_->entries.begin());
  // The build count starts over from the clear.
  impl_->builds.store(0, std::memory_order_relaxed);
}

FilmPrintTableCache& film_print_table_cache() {
  // Allocated once and never deleted, so its destructor, and the queue releases in clear, do not
  // run at exit.
  static FilmPrintTableCache* cache = new FilmPrintTableCache();  // never destroyed, like every process-wide cache
  return *cache;
}

// ---- stage ---------------------------------------------------------------------------------

FilmPrintKernel::FilmPrintKernel(void* command_queue, const State& state, std::shared_ptr<TextureHolder> source,
                                 std::shared_ptr<TextureHolder> destination, bool wait_until_completed,
                                 const std::string& library_path)
    : StripKernel(command_queue, "kernel_film_print", std::move(source), std::move(destination), wait_until_completed,
             library_path),
      state_(state) {}

FilmPrintKernel::~FilmPrintKernel() = default;

void FilmPrintKernel::update(const State& state) { state_ = state; }

const std::shared_ptr<MemoryHolder>& FilmPrintKernel::prepare_curve() {
  const PrintTableKey key = print_table_key(state_.print_options);
  // Only a change in the baked settings goes back to the cache. A change in colour density or
  // opacity alone keeps the held table.
  if (!table_ || table_key_ != key) {
    table_ = film_print_table_cache().get(get_command_queue(), state_, is_wait_completed(), get_library_path());
    table_key_ = key;
  }
  return table_;
}

void FilmPrintKernel::process() {
  prepare_curve();
  StripKernel::process();
}

void FilmPrintKernel::bind_arguments(CommandEncoder& encoder) {
  // Slot 2 is the curve that process prepared. Slots 3 and 4 carry the per-frame values that are
  // not baked into it.
  encoder.bind_memory(table_, 2);
  encoder.bind_value(color_density(), 3);
  encoder.bind_value(opacity(), 4);
}

}  // namespace tessaran
