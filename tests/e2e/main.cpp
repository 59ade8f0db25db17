#include <gtest/gtest.h>

#include "sandbox.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    e2e::prepareTarget();
    return RUN_ALL_TESTS();
}
