// The sound thread's real-time scheduling as a desktop grants it: the real rtkit-daemon, with
// polkitd to authorise it, on a private system bus, and the sound layer run as an unprivileged user
// (nobody), who may not ask the kernel for real-time scheduling itself. The sound plays on SDL's
// dummy driver, which still runs SDL's sound thread, so no sound server is needed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The priority rtkit hands out at most here: neither the 4 that the sound thread asks for itself
// nor rtkit's default (20), so a thread at it was made real-time by this rtkit.
constexpr int RtkitMaxPriority = 11;
constexpr int OwnRequestPriority = 4;  // what the sound thread asks the kernel for by itself

// A directory of this test's own that the other users (polkitd, rtkit, nobody) may read, removed
// at the end.
class Scratch {
 public:
  Scratch() {
    std::string name = (fs::temp_directory_path() / "waveloop-rtkit-XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path_ = name;
    if (!path_.empty()) chmod(path_.c_str(), 0755);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

  fs::path Write(const fs::path& relative, const std::string& text) const {
    const fs::path file = path_ / relative;
    fs::create_directories(file.parent_path());
    chmod(file.parent_path().c_str(), 0755);
    std::ofstream(file) << text;
    chmod(file.c_str(), 0644);
    return file;
  }

 private:
  fs::path path_;
};

// The environment of this process with `changes` ("NAME=value") put in.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = false;
    for (const std::string& change : changes) replaced |= change.starts_with(name);
    if (!replaced) entries.push_back(entry);
  }
  entries.insert(entries.end(), changes.begin(), changes.end());
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A started process with its standard output in a pipe; standard error goes to `errorFile`. In its
// own process group when `group`, so that it and what it starts end together.
struct Spawned {
  pid_t pid = -1;
  int output = -1;
};

Spawned Spawn(std::vector<std::string> argv, std::vector<std::string> environment,
              const fs::path& errorFile, bool group) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  Spawned spawned;
  const std::vector<char*> args = Pointers(argv);
  const std::vector<char*> env = Pointers(environment);
  if (posix_spawnp(&spawned.pid, args[0], &actions, &attributes, args.data(), env.data()) == 0) {
    spawned.output = pipeEnds[0];
  } else {
    spawned.pid = -1;
    close(pipeEnds[0]);
  }
  close(pipeEnds[1]);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return spawned;
}

// Reads `fd` until a line ends (or, with `whole`, to its end) and closes it.
std::string ReadAndClose(int fd, bool whole) {
  std::string text;
  char c;
  while (read(fd, &c, 1) == 1) {
    text += c;
    if (c == '\n' && !whole) break;
  }
  close(fd);
  return text;
}

struct Finished {
  int status = -1;  // as waitpid gives it; -1 when it could not start
  std::string output;
};

// Runs a command to its end.
Finished RunToEnd(std::vector<std::string> argv, std::vector<std::string> environment,
                  const fs::path& errorFile) {
  const Spawned spawned = Spawn(std::move(argv), std::move(environment), errorFile, false);
  if (spawned.pid < 0) return {};
  Finished finished;
  finished.output = ReadAndClose(spawned.output, true);
  waitpid(spawned.pid, &finished.status, 0);
  return finished;
}

bool Succeeded(const Finished& finished) {
  return WIFEXITED(finished.status) && WEXITSTATUS(finished.status) == 0;
}

std::string ReadFile(const fs::path& file) {
  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

// What rtkit there is, and what polkit lets it grant.
enum class Rtkit {
  Absent,
  GrantsRealtime,  // real-time and nice levels, as to the user of a desktop's active session
  GrantsNiceOnly,  // its nice levels only: real-time is refused
};

// A private system bus (dbus-daemon) in `scratch`, which starts polkitd and, when there is one,
// rtkit-daemon on it as a real system bus starts them: on their first call. The bus and the
// daemons it started end with this object.
class PrivateSystemBus {
 public:
  PrivateSystemBus(const Scratch& scratch, Rtkit rtkit)
      : address_("unix:path=" + (scratch.path() / "system_bus_socket").string()),
        log_(scratch.path() / "bus.log") {
    const fs::path dir = scratch.path();
    scratch.Write("bus.conf", R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>)" + address_ + R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)" + (dir / "services").string() +
                                  R"(</servicedir>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)");
    // polkitd takes its rules only from fixed directories: it runs in a mount namespace of its own
    // where this test's rule stands in for the system's. The rule grants what a desktop grants the
    // user of its active session (rtkit's actions: allow_active), which this machine has no
    // session manager to tell; or only the nice levels.
    const std::string granted = rtkit == Rtkit::GrantsNiceOnly
                                    ? "org.freedesktop.RealtimeKit1.acquire-high-priority"
                                    : "org.freedesktop.RealtimeKit1.";
    scratch.Write("rules/50-rtkit.rules", R"(polkit.addRule(function(action, subject) {
  if (action.id.indexOf(")" + granted + R"(") == 0) return polkit.Result.YES;
});
)");
    scratch.Write("services/org.freedesktop.PolicyKit1.service",
                  "[D-BUS Service]\nName=org.freedesktop.PolicyKit1\n"
                  "Exec=/usr/bin/unshare --mount /bin/sh -c \"mount --bind " +
                      (dir / "rules").string() +
                      " /etc/polkit-1/rules.d && exec /usr/lib/polkit-1/polkitd --no-debug\"\n");
    // rtkit logs to standard error, the bus's log file: with its own limits on itself (a file size
    // of 0 among them) its first line into that file would end it.
    if (rtkit != Rtkit::Absent)
      scratch.Write("services/org.freedesktop.RealtimeKit1.service",
                    "[D-BUS Service]\nName=org.freedesktop.RealtimeKit1\n"
                    "Exec=/usr/libexec/rtkit-daemon --stderr --no-limit-resources "
                    "--max-realtime-priority=" +
                        std::to_string(RtkitMaxPriority) + "\n");
    const Spawned bus = Spawn({"dbus-daemon", "--nofork", "--nopidfile", "--print-address=1",
                               "--config-file=" + (dir / "bus.conf").string()},
                              EnvironmentWith({"DBUS_SYSTEM_BUS_ADDRESS=" + address_}), log_, true);
    pid_ = bus.pid;
    // It says its address once it listens.
    if (pid_ > 0) ready_ = !ReadAndClose(bus.output, false).empty();
  }
  PrivateSystemBus(const PrivateSystemBus&) = delete;
  PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;
  ~PrivateSystemBus() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }

  bool ready() const { return ready_; }
  const std::string& address() const { return address_; }
  // What the bus and the daemons it started wrote on standard error.
  std::string Log() const { return ReadFile(log_); }

  // Starts the daemon for `name` and waits until it is on the bus.
  bool Start(const std::string& name) const {
    return Succeeded(
        RunToEnd({"dbus-send", "--system", "--print-reply", "--reply-timeout=60000",
                  "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                  "org.freedesktop.DBus.StartServiceByName", "string:" + name, "uint32:0"},
                 EnvironmentWith({"DBUS_SYSTEM_BUS_ADDRESS=" + address_}), log_));
  }

 private:
  std::string address_;
  fs::path log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct SoundThread {
  int tid = 0;
  int policy = -1;
  int priority = -1;
  int nice = 0;
  unsigned long long callbacks = 0;
};

struct Case {
  const char* name;
  Rtkit rtkit;
  bool unprivileged;  // the sound runs as nobody
  int policy;         // the sound thread's scheduling then
  int priority;
  int nice;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class SoundThreadScheduling : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "runs the sound as another user, which only root can";
    ASSERT_FALSE(scratch_.path().empty());
    // polkitd runs in a mount namespace of its own (PrivateSystemBus).
    if (!Succeeded(RunToEnd({"unshare", "--mount", "true"}, EnvironmentWith({}), "/dev/null")))
      GTEST_SKIP() << "this machine gives no mount namespace (unshare --mount), in which polkitd "
                      "would take this test's rule";
  }

  // Plays through the sound layer (sound_thread_policy) with both D-Bus buses at `bus`: SDL wants
  // a session bus before it asks anything on the system bus.
  std::optional<SoundThread> Play(const PrivateSystemBus& bus, bool unprivileged) {
    // A copy where nobody may run it and read what it needs.
    const fs::path program = scratch_.path() / "sound_thread_policy";
    fs::copy_file(SOUND_THREAD_POLICY, program, fs::copy_options::overwrite_existing);
    chmod(program.c_str(), 0755);
    std::vector<std::string> changes = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address(),
                                        "DBUS_SESSION_BUS_ADDRESS=" + bus.address(),
                                        "SDL_AUDIODRIVER=dummy"};
#ifdef WAVELOOP_LSAN_SUPPRESSIONS
    const fs::path suppressions = scratch_.Write("lsan.supp", ReadFile(WAVELOOP_LSAN_SUPPRESSIONS));
    changes.push_back("LSAN_OPTIONS=suppressions=" + suppressions.string());
#endif
    // No real-time limit of this process's own carries over: only rtkit may grant it.
    std::vector<std::string> argv = {"prlimit", "--rtprio=0"};
    if (unprivileged) {
      for (const char* a : {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"})
        argv.push_back(a);
    }
    argv.push_back(program.string());
    const Finished run = RunToEnd(argv, EnvironmentWith(changes), scratch_.path() / "sound.log");
    SoundThread thread;
    if (!Succeeded(run) ||
        std::sscanf(run.output.c_str(), "thread %d policy %d priority %d nice %d callbacks %llu",
                    &thread.tid, &thread.policy, &thread.priority, &thread.nice,
                    &thread.callbacks) != 5)
      return std::nullopt;
    return thread;
  }

  std::string Logs() const {
    return "sound: " + ReadFile(scratch_.path() / "sound.log") +
           "\nbus: " + ReadFile(scratch_.path() / "bus.log");
  }

  Scratch scratch_;
};

TEST_P(SoundThreadScheduling, IsWhatTheDesktopGrants) {
  const Case& c = GetParam();
  PrivateSystemBus bus(scratch_, c.rtkit);
  ASSERT_TRUE(bus.ready()) << Logs();
  // Both on the bus before the sound asks, as on a desktop: SDL's calls wait only 300 ms.
  ASSERT_TRUE(bus.Start("org.freedesktop.PolicyKit1")) << Logs();
  if (c.rtkit != Rtkit::Absent) {
    ASSERT_TRUE(bus.Start("org.freedesktop.RealtimeKit1")) << Logs();
  }

  const std::optional<SoundThread> thread = Play(bus, c.unprivileged);
  ASSERT_TRUE(thread) << Logs();
  EXPECT_GE(thread->callbacks, 3u);  // it played
  EXPECT_EQ(thread->policy, c.policy) << Logs();
  EXPECT_EQ(thread->priority, c.priority) << Logs();
  EXPECT_EQ(thread->nice, c.nice) << Logs();
  if (c.rtkit != Rtkit::Absent) {
    // rtkit's own word that it raised this thread (to real-time, or to the nice level).
    const std::string said = "Successfully made thread " + std::to_string(thread->tid) + " of";
    EXPECT_NE(bus.Log().find(said), std::string::npos) << Logs();
  }
}

// SDL's raised nice level for a sound thread without real-time.
constexpr int HighNice = -10;

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundThreadScheduling,
    ::testing::Values(
        // rtkit grants the user its highest priority: the sound thread keeps it.
        Case{"RtkitGrantsAnUnprivilegedUser", Rtkit::GrantsRealtime, true, SCHED_RR,
             RtkitMaxPriority, 0},
        // Root too, who could ask the kernel: the sound thread keeps what rtkit gave.
        Case{"RtkitGrantsRootAndTheThreadKeepsIt", Rtkit::GrantsRealtime, false, SCHED_RR,
             RtkitMaxPriority, 0},
        // rtkit refuses real-time: a raised nice level from rtkit.
        Case{"RtkitGrantsOnlyANiceLevel", Rtkit::GrantsNiceOnly, true, SCHED_OTHER, 0, HighNice},
        // No rtkit: the user's own requests are refused, and the sound plays at normal priority.
        Case{"WithoutRtkitAnUnprivilegedUserPlaysAtNormalPriority", Rtkit::Absent, true,
             SCHED_OTHER, 0, 0},
        // No rtkit, but root: the sound thread's own request.
        Case{"WithoutRtkitRootAsksTheKernelItself", Rtkit::Absent, false, SCHED_RR,
             OwnRequestPriority, 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
