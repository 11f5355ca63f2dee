/*
 * Starts one TestServer before the first test and destroys it after the last, through a googletest
 * environment registered during static initialisation. server() hands out a reference to it and
 * throws std::runtime_error outside that span.
 */
#include "server_environment.h"

namespace mill::test {
namespace {

std::unique_ptr<TestServer>& instance() {
    static std::unique_ptr<TestServer> running;
    return running;
}

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        try {
            instance() = std::make_unique<TestServer>();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
    }
    void TearDown() override { instance().reset(); }
};

// googletest owns the registered environment and deletes it, so nothing here does.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

const TestServer& server() {
    if (!instance()) throw std::runtime_error("the test server is not running");
    return *instance();
}

}  // namespace mill::test
