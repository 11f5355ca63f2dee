// One test server per test process, started before the first test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "test_server.h"

namespace mill::test {

// The running server; valid inside tests.
const TestServer& server();

}  // namespace mill::test
