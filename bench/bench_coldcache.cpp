// What the machine makes a lone message cost before any program's own work: memory read
// right away and after a sleep, a sleep and wake-up through poll(), and a small write with
// its fdatasync. No Qt, no bot: the figures docs/performance.md and the README give for
// "cold caches after every sleep" come from here.
//
//   bench_coldcache [--rounds 200] [--dir DIR]
//
// - a chain of 2,000 cache lines spread at random over 8 and 64 MB, each read waiting for
//   the one before: ns a line warm (right after the same walk) and after a sleep of 1, 10
//   and 50 ms;
// - 400 pages touched one byte each: ns a page warm and after a sleep of 50 ms;
// - poll() on a pipe with nothing in it for 1 ms: the thread's CPU a wake-up;
// - a 64-byte append and its fdatasync in DIR (default /tmp): wall and CPU time each.
// Medians over the rounds.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t Line = 64;
constexpr size_t Page = 4096;

double nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

double threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A random cycle through `lines` cache lines of a buffer of `bytes`: each line holds the
// offset of the next.
struct Chain
{
    std::vector<std::uint8_t> memory;
    size_t start = 0;
    size_t lines = 0;

    Chain(size_t bytes, size_t count, std::mt19937_64 &random)
        : memory(bytes)
        , lines(count)
    {
        std::vector<size_t> slots(bytes / Line);
        std::iota(slots.begin(), slots.end(), size_t(0));
        std::shuffle(slots.begin(), slots.end(), random);
        slots.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const size_t next = slots[(i + 1) % count] * Line;
            std::memcpy(&memory[slots[i] * Line], &next, sizeof next);
        }
        start = slots[0] * Line;
    }

    // ns a line for one walk.
    double walk() const
    {
        const double begin = nowNs();
        size_t at = start;
        for (size_t i = 0; i < lines; ++i)
            std::memcpy(&at, &memory[at], sizeof at);
        const double ns = nowNs() - begin;
        // The walk's end is used, so the compiler keeps it.
        if (at == size_t(-1))
            std::puts("");
        return ns / double(lines);
    }
};

double touchPages(std::vector<std::uint8_t> &memory, size_t pages)
{
    const double begin = nowNs();
    for (size_t i = 0; i < pages; ++i)
        memory[i * Page] = std::uint8_t(memory[i * Page] + 1);
    return (nowNs() - begin) / double(pages);
}

} // namespace

int main(int argc, char **argv)
{
    int rounds = 200;
    std::string dir = "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--dir") == 0)
            dir = argv[i + 1];
    }
    std::mt19937_64 random(42);

    for (const size_t mib : {size_t(8), size_t(64)}) {
        const Chain chain(mib << 20, 2000, random);
        std::printf("a chain of 2,000 lines over %zu MB, ns a line:", mib);
        chain.walk();
        std::vector<double> warm;
        for (int r = 0; r < rounds; ++r)
            warm.push_back(chain.walk());
        std::printf(" warm %.0f", median(warm));
        for (const int ms : {1, 10, 50}) {
            std::vector<double> cold;
            for (int r = 0; r < std::max(1, rounds / (ms >= 50 ? 10 : 2)); ++r) {
                sleepMs(ms);
                cold.push_back(chain.walk());
            }
            std::printf(", after %d ms %.0f", ms, median(cold));
        }
        std::printf("\n");
    }

    {
        constexpr size_t Pages = 400;
        std::vector<std::uint8_t> memory(Pages * Page, 1);
        touchPages(memory, Pages);
        std::vector<double> warm;
        std::vector<double> cold;
        for (int r = 0; r < std::max(1, rounds / 10); ++r) {
            warm.push_back(touchPages(memory, Pages));
            sleepMs(50);
            cold.push_back(touchPages(memory, Pages));
        }
        std::printf("400 pages, one byte each, ns a page: warm %.1f, after 50 ms %.1f\n", median(warm),
                    median(cold));
    }

    {
        int fds[2];
        if (pipe(fds) != 0) {
            std::perror("pipe");
            return 1;
        }
        std::vector<double> cpu;
        for (int r = 0; r < rounds; ++r) {
            pollfd p{fds[0], POLLIN, 0};
            const double before = threadCpuNs();
            (void)poll(&p, 1, 1);
            cpu.push_back(threadCpuNs() - before);
        }
        std::printf("a sleep of 1 ms in poll() and its wake-up: %.1f us of the thread's CPU\n",
                    median(cpu) / 1e3);
        close(fds[0]);
        close(fds[1]);
    }

    {
        const std::string path = dir + "/bench_coldcache.tmp";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        const std::string line(63, 'x');
        std::vector<double> wall;
        std::vector<double> cpu;
        for (int r = 0; r < std::max(1, rounds / 4); ++r) {
            const double begin = nowNs();
            const double cpuBegin = threadCpuNs();
            if (write(fd, (line + "\n").data(), line.size() + 1) < 0 || fdatasync(fd) != 0) {
                std::perror("write");
                break;
            }
            cpu.push_back(threadCpuNs() - cpuBegin);
            wall.push_back(nowNs() - begin);
        }
        close(fd);
        unlink(path.c_str());
        std::printf("a 64-byte append and its fdatasync in %s: %.0f us wall, %.0f us CPU\n", dir.c_str(),
                    median(wall) / 1e3, median(cpu) / 1e3);
    }
    return 0;
}
