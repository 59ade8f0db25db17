#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sandbox.h"

namespace {

// Collects the full names of the cases that failed.
class FailedCases : public testing::EmptyTestEventListener {
  public:
    std::string filter;

  private:
    void OnTestEnd(const testing::TestInfo& info) override {
        if (!info.result()->Failed()) { return; }
        if (!filter.empty()) { filter += ':'; }
        filter += std::string(info.test_suite_name()) + "." + info.name();
    }
};

}  // namespace

// wine now and then fails to start a program or loses its output, and tmux its server, more often on a
// loaded machine: the cases that failed run once more, in a fresh process, and what fails twice fails.
// The first run's failures stay in the output.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto* failed = new FailedCases;  // the listener list owns it
    testing::UnitTest::GetInstance()->listeners().Append(failed);
    e2e::prepareTarget();
    int status = RUN_ALL_TESTS();
    if (status == 0 || failed->filter.empty() || std::getenv("E2E_ONCE_MORE")) { return status; }
    std::printf("\n== the failed cases once more: %s\n", failed->filter.c_str());
    std::fflush(stdout);
    setenv("E2E_ONCE_MORE", "1", 1);
    std::string filterFlag = "--gtest_filter=" + failed->filter;
    char* again[] = {argv[0], filterFlag.data(), nullptr};
    execv("/proc/self/exe", again);
    return status;
}
