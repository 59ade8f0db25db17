#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "child_run.h"
#include "sandbox.h"

namespace {

// The cases that passed only because wine was asked once more to start a program it had not started:
// shown at the end, and added to the file E2E_SECOND_RUNS names, so that the test command lists them.
class SecondStarts : public testing::EmptyTestEventListener {
  public:
    std::string cases;

  private:
    int before_ = 0;
    void OnTestStart(const testing::TestInfo&) override { before_ = e2e::secondStarts(); }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (info.result()->Failed() || e2e::secondStarts() == before_) { return; }
        cases += std::string(info.test_suite_name()) + "." + info.name() +
                 " (programs started once more under wine: " + std::to_string(e2e::secondStarts() - before_) +
                 ")\n";
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    auto* second = new SecondStarts;  // the listener list owns it
    testing::UnitTest::GetInstance()->listeners().Append(second);
    e2e::prepareTarget();
    int status = RUN_ALL_TESTS();
    if (!second->cases.empty()) {
        std::printf("\n== passed only on a second start:\n%s", second->cases.c_str());
        if (const char* file = std::getenv("E2E_SECOND_RUNS")) {
            if (std::FILE* log = std::fopen(file, "a")) {
                std::fputs(second->cases.c_str(), log);
                std::fclose(log);
            }
        }
    }
    return status;
}
