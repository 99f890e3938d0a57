// The --render command as a person runs it, a whole process each time: a 16,777,216-item
// two-part screen grown, fitted and painted to 1920 by 1080, with --threads 1 and
// with all the hardware's threads, wall time per run (compare the two medians for the speed-up).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Runs the program with the arguments; false when it cannot be started or fails.
bool run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Argument: threads, 0 for the hardware's.
void RenderCommand(benchmark::State& state) {
    const std::string out = "/tmp/orn-bench-render-" + std::to_string(getpid()) + ".png";
    std::vector<std::string> args{std::string(ORN_BIN_DIR) + "/ornalis2"};
    if (state.range(0) > 0) {
        args.push_back("--threads");
        args.push_back(std::to_string(state.range(0)));
    }
    for (const char* a : {"--render", "511170004,428600007,154380003,11610005,16777216,0.000000", "--size", "1920",
                          "1080", "--out"}) {
        args.push_back(a);
    }
    args.push_back(out);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!run(args)) {
            state.SkipWithError("the render command failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    unlink(out.c_str());
}
BENCHMARK(RenderCommand)->Arg(1)->Arg(0)->ArgName("threads")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
