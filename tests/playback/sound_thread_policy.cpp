// Plays a short loop through the sound layer and says how the sound thread (SDL's audio thread,
// which calls the device's callback) is scheduled, on standard output:
//   thread <id> policy <SCHED_* number> priority <real-time priority> nice <nice level>
//   callbacks <count>
// Exits 1 when the sound did not play or there was not exactly one such thread. Started by
// rtkit_test as another user, on SDL's dummy driver.
#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playback/playback_control.h"
#include "sound_test_support.h"

namespace {

// The threads whose name says SDL made them to play sound ("SDLAudioP" and the device's number).
std::vector<pid_t> SoundThreads() {
  std::vector<pid_t> threads;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with("SDLAudioP")) threads.push_back(std::stoi(task.path().filename()));
  }
  return threads;
}

}  // namespace

int main() {
  SetWaveBuffer(MakeWaveImage({1, 1, 8000, 8}, NoiseBytes(800, 0x80)));
  PlayWave();
  // A few callbacks: the thread asked for its priority before the first.
  if (!WaitForMoreCallbacks(3)) {
    std::fprintf(stderr, "sound_thread_policy: the sound did not play\n");
    return 1;
  }
  const std::vector<pid_t> threads = SoundThreads();
  if (threads.size() != 1) {
    std::fprintf(stderr, "sound_thread_policy: %zu sound threads\n", threads.size());
    return 1;
  }
  const int policy = sched_getscheduler(threads[0]);
  sched_param param{};
  sched_getparam(threads[0], &param);
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threads[0]));
  if (errno != 0) return 1;
  std::printf("thread %d policy %d priority %d nice %d callbacks %llu\n", threads[0],
              policy & ~SCHED_RESET_ON_FORK, param.sched_priority, nice,
              static_cast<unsigned long long>(ReadSoundCounters().callbacks));
  return ShutDownSound(std::chrono::seconds(10)) ? 0 : 1;
}
