// The environment of the tests that need neither an X server nor Allegro
// started: a scratch directory as the current directory, and the tests'
// clock as the clock source. DISPLAY is taken away, so a test that reached
// for an X server fails here instead of using whatever display the shell had.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "shared/fixture.h"

class LogicEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        unsetenv("DISPLAY");
        scratch_dir = enter_scratch_directory("vornquist-logic-");
        ASSERT_FALSE(scratch_dir.empty()) << "cannot make the scratch directory";
        set_clock_source(test_clock);
    }

    void TearDown() override
    {
        remove_scratch_directory(scratch_dir);
    }

private:
    std::string scratch_dir;
};

static ::testing::Environment *const logic_environment =
    ::testing::AddGlobalTestEnvironment(new LogicEnvironment);
