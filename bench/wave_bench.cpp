// Speed of the load and the effects at 1 MiB and 256 MiB, each against a reference of the same size
// timed in the same run, alternately with it: the counter x_memcpy (the effects) or x_read (the
// load) is the median time of the work over that of its reference, in CPU time of the calling
// thread, which holds on a busy machine where absolute times do not; wall_x_memcpy is the same in
// wall time, which counts the helper thread's share of a split effect too (its CPU time does not
// show in the calling thread's) but also every wait for a core another program holds.
// Goals at 256 MiB, as the program runs them (best kernels, two threads for large images):
// ChangeVolume 0.65 for a whole percent and 1.0 for any other, AddNoise 1.6 (3.2 on one thread,
// BM_NoisePlan/.../threads:1), AddEcho 0.6, LoadWave 1.0. The Plan benchmarks force a kernel level
// (0 the x86-64 baseline, 1 AVX2, 2 AVX-512) and a thread count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "wave/effects.h"
#include "wave/effects_with_plan.h"
#include "wave/load_wave.h"
#include "wave/wave_buffer.h"

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

// CPU time of this thread, user and system: unlike wall time it does not grow while other programs
// have the cores, which on a busy 2-core machine is most of the noise.
double ClockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Seconds {
  double thread = 0, wall = 0;
};

template <class Work>
Seconds Time(Work&& work) {
  const double thread = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
  const double wall = ClockSeconds(CLOCK_MONOTONIC);
  work();
  return {ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - thread, ClockSeconds(CLOCK_MONOTONIC) - wall};
}

// Bytes of no particular pattern (the work does not depend on the values).
std::vector<std::uint8_t> SomeBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 2463534242;
  for (std::size_t i = 0; i < size; i += sizeof x) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    std::memcpy(bytes.data() + i, &x, std::min(sizeof x, size - i));
  }
  return bytes;
}

double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Times `work` in the benchmark's loop and, untimed between its iterations, `reference` once each.
// `counter` is the ratio of their median times.
template <class Work, class Reference>
void TimeAgainst(benchmark::State& state, const char* counter, Work&& work, Reference&& reference) {
  // Once each untimed first: in a virtual machine the first touch of memory the guest has not used
  // yet is many times slower than any later one.
  work();
  reference();
  std::vector<double> workThread, workWall, referenceThread, referenceWall;
  for (auto _ : state) {
    const Seconds w = Time(work);
    workThread.push_back(w.thread);
    workWall.push_back(w.wall);
    state.PauseTiming();
    const Seconds r = Time(reference);
    referenceThread.push_back(r.thread);
    referenceWall.push_back(r.wall);
    state.ResumeTiming();
  }
  state.counters[counter] = Median(workThread) / Median(referenceThread);
  state.counters[std::string("wall_") + counter] = Median(workWall) / Median(referenceWall);
  state.counters["median_ms"] = Median(workThread) * 1e3;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * state.range(0) * MiB));
}

// memcpy between two buffers that exist already: the cost of touching every byte once.
class MemcpyReference {
 public:
  explicit MemcpyReference(std::size_t size) : from_(SomeBytes(size)), to_(size) {}
  void operator()() {
    std::memcpy(to_.data(), from_.data(), to_.size());
    benchmark::ClobberMemory();
  }

 private:
  std::vector<std::uint8_t> from_, to_;
};

void LoadImage(std::size_t size) {
  const std::vector<std::uint8_t> bytes = SomeBytes(size);
  auto image = std::make_shared<SharedBytes>(size);
  std::memcpy(image->unshared_bytes().data(), bytes.data(), size);
  WaveBuffer = std::move(image);
}

template <class Work>
void TimeEffect(benchmark::State& state, Work effect) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) * MiB;
  LoadImage(size);
  MemcpyReference memcpyReference(size);
  TimeAgainst(state, "x_memcpy", effect, memcpyReference);
  LoadImage(0);
}

void BM_ChangeVolume50(benchmark::State& state) {
  TimeEffect(state, [] { ChangeVolume(50.0f); });
}
void BM_ChangeVolume93_3(benchmark::State& state) {
  TimeEffect(state, [] { ChangeVolume(93.3f); });
}
void BM_AddNoise(benchmark::State& state) {
  TimeEffect(state, [] { AddNoise(); });
}
void BM_AddEcho(benchmark::State& state) {
  TimeEffect(state, [] { AddEcho(); });
}

// Times effect(plan) for the plan the arguments level and threads give, on the image it runs on;
// skipped when this processor lacks the level.
template <class Work>
void TimePlannedEffect(benchmark::State& state, Work effect) {
  const auto level = static_cast<VectorLevel>(state.range(1));
  if (level > BestVectorLevel()) return state.SkipWithError("the processor lacks this level");
  const std::size_t size = static_cast<std::size_t>(state.range(0)) * MiB;
  LoadImage(size);
  EffectPlan plan = DefaultPlan(FirstSampleIndex, size);
  plan.level = level;
  if (state.range(2) == 1) plan.splitAt = size;
  MemcpyReference memcpyReference(size);
  TimeAgainst(
      state, "x_memcpy", [&] { effect(plan); }, memcpyReference);
  state.SetLabel(VectorLevelName(level));
  LoadImage(0);
}

void BM_VolumePlan(benchmark::State& state, float percent) {
  TimePlannedEffect(state, [percent](const EffectPlan& plan) {
    ChangeVolumeWithPlan(*WaveBuffer, percent, plan);
  });
}

void BM_NoisePlan(benchmark::State& state) {
  std::uint64_t next = 0;
  TimePlannedEffect(state,
                    [&next](const EffectPlan& plan) { AddNoiseWithPlan(*WaveBuffer, next, plan); });
}

// The echo on one thread and on two. On a constant odd level its chains never settle, so the helper
// gives up and the calling thread does everything: the echo's worst case.
void BM_EchoPlan(benchmark::State& state, std::optional<std::uint8_t> level) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) * MiB;
  LoadImage(size);
  if (level) std::memset(WaveBuffer->unshared_bytes().data(), *level, size);
  EffectPlan plan = DefaultPlan(FirstSampleIndex + EchoDelay, size);
  if (state.range(1) == 1) plan.splitAt = size;
  MemcpyReference memcpyReference(size);
  TimeAgainst(
      state, "x_memcpy", [&] { AddEchoWithPlan(*WaveBuffer, plan); }, memcpyReference);
  LoadImage(0);
}

// A wave file under /tmp, read once so that it sits in the page cache; removed when done.
class CachedFile {
 public:
  explicit CachedFile(std::size_t size)
      : path_("/tmp/waveloop_bench_" + std::to_string(getpid()) + ".wav") {
    const std::vector<std::uint8_t> bytes = SomeBytes(size);
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
  }
  ~CachedFile() { unlink(path_.c_str()); }
  CachedFile(const CachedFile&) = delete;
  CachedFile& operator=(const CachedFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Peak resident memory of the process in bytes since the last reset of the peak.
std::int64_t PeakResidentBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

// Sets the peak back to what is resident now (Linux: "5" to clear_refs).
bool ResetPeakResident() {
  return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5");
}

void BM_LoadWave(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0)) * MiB;
  const CachedFile file(size);
  std::vector<std::uint8_t> into(size, 1);
  const int fd = open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  // A plain read of the whole file into a buffer that exists already.
  auto readReference = [&] {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t got = pread(fd, into.data() + done, size - done, static_cast<off_t>(done));
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    benchmark::ClobberMemory();
    if (done != size) state.SkipWithError("the plain read failed");
  };
  bool loaded = true;
  TimeAgainst(
      state, "x_read", [&] { loaded = !LoadWave(file.path()).has_value() && loaded; },
      readReference);
  close(fd);
  if (!loaded) state.SkipWithError("LoadWave failed");

  // Peak memory of one load, beyond what was resident before it, over the file's size.
  LoadImage(0);
  if (ResetPeakResident()) {
    const std::int64_t before = PeakResidentBytes();
    (void)LoadWave(file.path());
    const std::int64_t peak = PeakResidentBytes() - before;
    state.counters["peak_MiB"] = static_cast<double>(peak) / MiB;
    state.counters["peak_per_byte"] = static_cast<double>(peak) / static_cast<double>(size);
  }
  LoadImage(0);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->ArgName("MiB")->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
}

// 256 MiB on every level and on one and two threads.
void Plans(benchmark::internal::Benchmark* b) {
  b->ArgNames({"MiB", "level", "threads"})
      ->ArgsProduct({{256}, {0, 1, 2}, {1, 2}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(0.5);
}

// 256 MiB on one and two threads.
void EchoPlans(benchmark::internal::Benchmark* b) {
  b->ArgNames({"MiB", "threads"})
      ->ArgsProduct({{256}, {1, 2}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(0.5);
}

}  // namespace

BENCHMARK(BM_LoadWave)->Apply(Sizes);
BENCHMARK(BM_ChangeVolume50)->Apply(Sizes);
BENCHMARK(BM_ChangeVolume93_3)->Apply(Sizes);
BENCHMARK(BM_AddNoise)->Apply(Sizes);
BENCHMARK(BM_AddEcho)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_VolumePlan, 50, 50.0f)->Apply(Plans);
BENCHMARK_CAPTURE(BM_VolumePlan, 93_3, 93.3f)->Apply(Plans);
BENCHMARK(BM_NoisePlan)->Apply(Plans);
BENCHMARK_CAPTURE(BM_EchoPlan, random, std::nullopt)->Apply(EchoPlans);
BENCHMARK_CAPTURE(BM_EchoPlan, level77, std::uint8_t{77})->Apply(EchoPlans);
