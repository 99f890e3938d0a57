// The --threads option: taken out of the arguments wherever it stands, refused unless whole and
// in range, and the cap it sets is what workerThreads reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/workers.h"

namespace {

struct ThreadsCase {
    const char* name;
    std::vector<std::string> args;  // after the program name
    bool accepted;
    std::vector<std::string> left;  // arguments left for the tool
    int threads;                    // cap afterwards (accepted cases)
};

void PrintTo(const ThreadsCase& c, std::ostream* out) { *out << c.name; }

class ThreadsOption : public ::testing::TestWithParam<ThreadsCase> {};

TEST_P(ThreadsOption, IsTakenOutAndApplied) {
    const ThreadsCase& c = GetParam();
    std::vector<std::string> storage{"ornalis2"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    FILE* sink = tmpfile();
    ASSERT_NE(sink, nullptr);
    ASSERT_EQ(orn::takeThreadsOption(argc, argv.data(), sink), c.accepted);
    if (!c.accepted) {
        EXPECT_GT(ftell(sink), 0) << "a refusal says why";
    } else {
        std::vector<std::string> left;
        for (int i = 1; i < argc; ++i) left.emplace_back(argv[i]);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(argv[argc], nullptr);
        EXPECT_EQ(orn::workerThreads(), c.threads);
    }
    fclose(sink);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThreadsOption,
    ::testing::Values(ThreadsCase{"First", {"--threads", "3", "--render", "L"}, true, {"--render", "L"}, 3},
                      ThreadsCase{"Last", {"--render", "L", "--threads", "1"}, true, {"--render", "L"}, 1},
                      ThreadsCase{"TwiceTheLastHolds", {"--threads", "2", "--threads", "5"}, true, {}, 5},
                      ThreadsCase{"Missing", {"--threads"}, false, {}, 0},
                      ThreadsCase{"Zero", {"--threads", "0"}, false, {}, 0},
                      ThreadsCase{"NotWhole", {"--threads", "4x"}, false, {}, 0},
                      ThreadsCase{"TooMany", {"--threads", "2000"}, false, {}, 0},
                      ThreadsCase{"Negative", {"--threads", "-2"}, false, {}, 0}),
    [](const ::testing::TestParamInfo<ThreadsCase>& info) { return std::string(info.param.name); });

}  // namespace
