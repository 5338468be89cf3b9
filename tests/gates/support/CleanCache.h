#pragma once
// Tests that hand the process-wide gate cache formats of their own. Those formats and their
// frames die with the test, while the cache keeps bindings (filed by format id) that point at
// the frames: the cache is emptied before the test, so nothing an earlier test left is found,
// and after it, so nothing points at frames that are gone.
#include <gtest/gtest.h>

#include "framework/gates/GateCache.h"

namespace gates_test {

class CleanGateCache : public testing::Test {
 protected:
  void SetUp() override { tessaran::gates_cache_instance()->clear(); }
  void TearDown() override { tessaran::gates_cache_instance()->clear(); }
};

}  // namespace gates_test
