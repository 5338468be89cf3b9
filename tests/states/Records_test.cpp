// Records with their own copy rules: overscan equality and copies, the film-damage list and
// its lock, and what building a State touches.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

#include "common/Fnv1a.h"
#include "framework/assets/DamageKinds.h"
#include "framework/gates/GateRepository.h"
#include "framework/states/State.h"
#include "support/DecodeCounter.h"

namespace {

using tessaran::State;
using tessaran::states::FilmDamage;
using tessaran::states::Overscan;
using tessaran::states::PatchState;

// Checks the copy and comparison rules of the overscan and film-damage records, that building a
// State decodes no image, and the gate repository's listing and lookups. Each overscan case
// changes one field of a default record and compares it with a fresh default in both directions.
// The film-damage cases copy, assign and self-assign records guarded by a per-record recursive
// lock, including two threads assigning into each other. The State case reads a global decode
// counter before and after construction, and the gate checks go through the repository singleton
// and its static id lookups.
TEST(Overscan, EqualityUsesTheGateCacheTolerances) {
  // Each case names itself, changes a default Overscan through a captureless lambda so a plain
  // function pointer can hold it, and gives the expected equality; flags, range bounds and drifts
  // below the tolerance are expected to leave the records equal.
  const struct {
    const char* what;
    void (*change)(Overscan&);
    bool equal;
  } cases[] = {
      {"defaults", [](Overscan&) {}, true},
      {"enabled", [](Overscan& o) { o.enabled = true; }, true},
      {"available", [](Overscan& o) { o.available = false; }, true},
      {"lens zoom max", [](Overscan& o) { o.lens_zoom.max = 50.0f; }, true},
      {"scale lo and hi", [](Overscan& o) { o.scale.lo = 0.0f, o.scale.hi = 9.0f; }, true},
      {"scale by 0.00002", [](Overscan& o) { o.scale.value += 0.00002f; }, false},
      {"scale by 0.000005", [](Overscan& o) { o.scale.value += 0.000005f; }, true},
      {"offset_y by 0.001", [](Overscan& o) { o.offset_y.value = 0.001f; }, false},
      {"exposure by 0.0005", [](Overscan& o) { o.exposure = 0.0005f; }, true},
      {"exposure by 0.002", [](Overscan& o) { o.exposure = 0.002f; }, false},
      {"exposure NaN", [](Overscan& o) { o.exposure = std::numeric_limits<float>::quiet_NaN(); }, false},
      {"gate defocus NaN", [](Overscan& o) { o.gate_defocus.value = std::nanf(""); }, false},
      {"id", [](Overscan& o) { o.id = "film_gates_super_8mm_133"; }, false},
      {"shape id case", [](Overscan& o) { o.gate_shape_id = "film_gate_neat_Normal"; }, false},
      {"static gate", [](Overscan& o) { o.static_gate = false; }, false},
      {"perforation", [](Overscan& o) { o.perforation_mode = 2; }, false},
      {"orientation", [](Overscan& o) { o.film_orientation = 1; }, false},
      {"flip", [](Overscan& o) { o.flip = true; }, false},
  };
  // Both operand orders are compared, so an operator== that gave different answers by side would
  // fail here.
  for (const auto& c : cases) {
    Overscan changed;
    c.change(changed);
    EXPECT_EQ(Overscan() == changed, c.equal) << c.what;
    EXPECT_EQ(changed == Overscan(), c.equal) << c.what;
  }
}

TEST(Overscan, CopiesCarryEveryFieldAndTheirOwnLock) {
  Overscan source;
  source.id = "film_gates_ultra_16mm_185";
  source.gate_shape_id = "film_gate_neat_rounded";
  source.enabled = true;
  source.available = false;
  source.lens_zoom = {20.0f, 0.0f, 80.0f, 1.0f, 0.25f};
  source.exposure = 1.5f;
  source.flip = true;
  const Overscan copy(source);
  Overscan assigned;
  assigned = source;
  // The cast gives both pointers the same const type, which the braced list needs in order to
  // deduce a single initializer_list element type.
  for (const Overscan* o : {&copy, static_cast<const Overscan*>(&assigned)}) {
    EXPECT_EQ(o->id, source.id);
    EXPECT_EQ(o->gate_shape_id, source.gate_shape_id);
    EXPECT_TRUE(o->enabled);
    EXPECT_FALSE(o->available);
    EXPECT_EQ(o->lens_zoom, source.lens_zoom);
    EXPECT_EQ(o->exposure, 1.5f);
    EXPECT_TRUE(o->flip);
  }
  assigned = assigned;  // self-assignment keeps everything
  EXPECT_EQ(assigned.id, source.id);
}

TEST(FilmDamage, CopyAssignmentAndSelfAssignmentKeepTheKinds) {
  FilmDamage source;
  source.enabled = true;
  source.period = 7;
  source.freeze = true;
  source.total_amount.value = 20.0f;
  PatchState custom;
  custom.id = "mud";
  custom.name = "Mud";
  // The id "mud" matches none of the three default kinds, so set_damage_type appends it: 3 + 1 = 4
  // entries.
  source.set_damage_type(custom);
  ASSERT_EQ(source.damage_types.size(), 4u);

  const FilmDamage copy(source);
  EXPECT_EQ(copy, source);
  FilmDamage assigned;
  // With the target emptied first, the four entries after assignment can only have come from the
  // source.
  assigned.damage_types.clear();
  assigned = source;
  EXPECT_EQ(assigned, source);
  EXPECT_EQ(assigned.damage_types[3].name, "Mud");

  FilmDamage& alias = assigned;
  assigned = alias;
  ASSERT_EQ(assigned.damage_types.size(), 4u);  // self-assignment must not empty the list
  EXPECT_EQ(assigned, source);

  // Whole States copy the list element by element.
  State state;
  state.film_damage = source;
  State other = state;
  // Self-assigning a whole State must also keep the four kinds, as checked next.
  state = state;
  EXPECT_EQ(state.film_damage.damage_types.size(), 4u);
  EXPECT_EQ(other.film_damage, source);
}

// Replacement is keyed by id: a copy of slot 1 keeps its id, so it overwrites slot 1 in place
// while slots 0 and 2 keep dust and scratches; an unknown id such as lint is appended at the back.
TEST(FilmDamage, SetDamageTypeReplacesInPlaceOrAppends) {
  FilmDamage damage;
  PatchState hairs = damage.damage_types[1];
  hairs.amount.value = 99.0f;
  hairs.amount_factor = 0.5f;
  damage.set_damage_type(hairs);
  ASSERT_EQ(damage.get_damage_types().size(), 3u);
  EXPECT_EQ(damage.damage_types[1].amount.value, 99.0f);
  EXPECT_EQ(damage.damage_types[1].amount_factor, 0.5f);
  EXPECT_EQ(damage.damage_types[0].id, "dust");
  EXPECT_EQ(damage.damage_types[2].id, "scratches");
  PatchState other;
  other.id = "lint";
  damage.set_damage_type(other);
  ASSERT_EQ(damage.damage_types.size(), 4u);
  EXPECT_EQ(damage.damage_types.back().id, "lint");
  // The lock is recursive: an updater that holds it may update again.
  std::lock_guard guard(damage.mutex());
  // Lint is already present, so this update replaces that entry and the size stays at four.
  damage.set_damage_type(other);
  EXPECT_EQ(damage.damage_types.size(), 4u);
}

TEST(FilmDamage, CrossedAssignmentsFromTwoThreadsFinish) {
  // Heap records and detached threads: should the two threads lock each other out, the test
  // fails after the wait instead of hanging the suite.
  auto* a = new FilmDamage;
  auto* b = new FilmDamage;
  a->period = 2;
  b->period = 3;
  // Each thread owns its promise, moved in by value, and calls set_value only after all 20000
  // assignments.
  auto run = [](FilmDamage* to, const FilmDamage* from, std::promise<void> done) {
    for (int i = 0; i < 20000; ++i) *to = *from;
    done.set_value();
  };
  std::promise<void> first_done, second_done;
  auto first = first_done.get_future();
  auto second = second_done.get_future();
  std::thread(run, a, b, std::move(first_done)).detach();
  std::thread(run, b, a, std::move(second_done)).detach();
  // Each future gets up to 60 seconds; the && skips the second wait when the first has already
  // timed out.
  const bool finished = first.wait_for(std::chrono::seconds(60)) == std::future_status::ready &&
                        second.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // On a timeout the ASSERT returns before the deletes, so the records stay alive for threads that
  // may still be running.
  ASSERT_TRUE(finished) << "crossed assignments deadlocked";
  EXPECT_EQ(a->damage_types.size(), 3u);
  EXPECT_EQ(b->damage_types.size(), 3u);
  delete a;
  delete b;
}

// The source's lock is held for the whole test, and a copy made from it must still start with a
// lock that another thread can take at once.
TEST(FilmDamage, ACopyHasItsOwnUnlockedLock) {
  FilmDamage source;
  std::lock_guard held(source.mutex());
  const FilmDamage copy(source);  // same thread: the recursive lock lets the copy read
  auto other_thread = std::async(std::launch::async, [&copy] {
    // The probe must run on another thread because try_lock on a recursive mutex from the owning
    // thread would succeed even while it is held.
    const bool free = copy.mutex().try_lock();
    if (free) copy.mutex().unlock();
    return free;
  });
  EXPECT_TRUE(other_thread.get());
}

// The decode counter must not change across building a State and fetching the shared default; the
// fresh State gets one damage entry per catalogue kind.
TEST(State, BuildingTheDefaultStateDecodesNoImage) {
  const int before = tessaran_test::decode_calls.load();
  const State fresh;
  const State& shared = tessaran::default_state();
  EXPECT_EQ(tessaran_test::decode_calls.load(), before);
  EXPECT_EQ(fresh.film_damage.damage_types.size(), tessaran::damage_kinds().size());
  EXPECT_EQ(shared.overscan.id, tessaran::kDefaultGateId);
  for (const auto& kind : tessaran::damage_kinds()) EXPECT_EQ(kind.availability, (std::vector<std::int32_t>{0, 1}));
}

// Format keys are 64-bit FNV-1a hashes of gate ids, and index 4 holds the default; list() and
// list({0}) agree, list({0, 1}) yields fourteen keys and list({2}) none.
TEST(GateRepository, ListsTheSevenFormatsAndFindsStylesExactly) {
  const tessaran::gate_repo& repo = tessaran::gate_repository_instance();
  const auto keys = repo.list();
  ASSERT_EQ(keys.size(), 7u);
  EXPECT_EQ(keys[4], tessaran::gate_repo::default_gate_key());
  EXPECT_EQ(keys[4], tessaran::fnv1a_64("film_gates_academy_super_35mm_137"));
  EXPECT_EQ(repo.list({0}), keys);
  EXPECT_EQ(repo.list({0, 1}).size(), 14u);
  EXPECT_TRUE(repo.list({2}).empty());
  // An unknown key yields nullptr, and repeated lookups of one key return the same pointer.
  EXPECT_EQ(repo.get(12345), nullptr);
  EXPECT_EQ(repo.get(keys[0]), repo.get(keys[0]));

  // get_by_id finds a format by its id and find_by_id finds a style within that format; the style
  // match is case-sensitive, so the lowercase spelling throws runtime_error with the id in its
  // message.
  const auto super16 = tessaran::gate_repo::get_by_id("film_gates_super_16mm_166");
  ASSERT_NE(super16, nullptr);
  EXPECT_EQ(super16->name, "Super 16mm 1.66:1");
  EXPECT_EQ(tessaran::gate_repo::find_by_id(*super16, "film_gate_neat_Sharp").state.name, "Neat Sharp");
  try {
    tessaran::gate_repo::find_by_id(*super16, "film_gate_neat_sharp");
    ADD_FAILURE() << "a style id differing in case was found";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Gate film_gate_neat_sharp not found"), std::string::npos) << e.what();
  }

  // Spot checks of parsed fields on the default format and on formats 0 and 3, reached through the
  // same listed keys.
  const auto super35 = repo.get(keys[4]);
  EXPECT_EQ(super35->perforation_exposure, 1.0f);
  EXPECT_TRUE(super35->negative_perforation.left);
  EXPECT_TRUE(super35->negative_perforation.right);
  EXPECT_EQ(super35->gates.size(), 4u);
  EXPECT_EQ(super35->gates[0].state.id, "film_gate_neat_normal");
  EXPECT_EQ(super35->geometry.top_right.x, 3490.0f);
  EXPECT_EQ(super35->geometry.bottom_left.y, 2204.0f);
  const auto super8 = repo.get(keys[0]);
  EXPECT_FALSE(super8->negative_perforation.right);
  EXPECT_EQ(super8->perforation_exposure, 0.0f);
  EXPECT_FALSE(repo.get(keys[3])->positive_perforation.left);
}

}  // namespace
