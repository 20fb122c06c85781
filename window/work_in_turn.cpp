#include "window/work_in_turn.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <iostream>
#include <system_error>
#include <utility>

#include "playback/playback_control.h"
#include "wave/load_wave.h"
#include "wave/wave_buffer.h"

namespace {

// A tenth of a normal thread's share of a busy core, and the lowest disk priority of the ordinary
// class: a sound server or player at normal priority keeps its time, while the work still moves on
// a machine kept busy by others (the idle classes would stop it there altogether).
void LowerThisThreadsPriority() {
  constexpr int Nice = 10;
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), Nice);
  constexpr int WhoThread = 1, BestEffortClass = 2, ClassShift = 13, LowestLevel = 7;
  syscall(SYS_ioprio_set, WhoThread, 0, (BestEffortClass << ClassShift) | LowestLevel);
}

// Runs `work` on a new thread of low priority and waits for it. Threads that the work starts (the
// program's helper thread, started by the first large load or effect) take its priority with them.
// When no thread can be started (memory is short), runs it here.
template <class Work>
auto InLowPriority(Work&& work) -> decltype(work()) {
  using Result = decltype(work());
  try {
    if constexpr (std::is_void_v<Result>) {
      std::thread([&] {
        LowerThisThreadsPriority();
        work();
      }).join();
    } else {
      std::optional<Result> result;
      std::thread([&] {
        LowerThisThreadsPriority();
        result.emplace(work());
      }).join();
      return std::move(*result);
    }
  } catch (const std::system_error&) {
    return work();
  }
}

}  // namespace

WorkInTurn::WorkInTurn(Reports reports)
    : reports_(std::move(reports)),
      receiver_(std::make_unique<QObject>()),
      thread_([this] { Serve(); }) {}

WorkInTurn::~WorkInTurn() {
  {
    MutexLock lock(mutex_);
    closing_ = true;
    waiting_.clear();
    abandon_.request_stop();
  }
  changed_.notify_all();
  thread_.join();
}

void WorkInTurn::Select(std::string fileName) {
  {
    MutexLock lock(mutex_);
    if (closing_) return;
    // All that waits would act on the image this load replaces.
    asked_ -= waiting_.size();
    waiting_.clear();
    abandon_.request_stop();
  }
  Ask({Selection{std::move(fileName)}, 0});
}

void WorkInTurn::Edit(std::function<void()> edit) { Ask({EditStep{std::move(edit)}, 0}); }

void WorkInTurn::ChangeSpeed() { Ask({SpeedStep{SpeedBarPosition()}, 0}); }

void WorkInTurn::Stop() {
  {
    MutexLock lock(mutex_);
    ++stops_;
    StopWave();
    ReleaseHeardLater();
  }
  changed_.notify_all();
}

void WorkInTurn::Close() {
  {
    MutexLock lock(mutex_);
    ++stops_;
    StopWave();
    ReleaseHeardLater();
    closing_ = true;
    waiting_.clear();
    abandon_.request_stop();
  }
  changed_.notify_all();
}

bool WorkInTurn::WaitUntilDone(std::optional<std::chrono::milliseconds> bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound.value_or(std::chrono::hours(1));
  bool done = true;
  {
    MutexLock lock(mutex_);
    while (running_ || !waiting_.empty()) {
      if (!bound) {
        changed_.wait(mutex_);
      } else if (changed_.wait_until(mutex_, deadline) == std::cv_status::timeout) {
        done = !running_ && waiting_.empty();
        break;
      }
    }
  }
  QCoreApplication::sendPostedEvents(receiver_.get(), QEvent::MetaCall);
  return done;
}

void WorkInTurn::Ask(Job job) {
  {
    MutexLock lock(mutex_);
    if (closing_) return;
    if (!running_ && waiting_.empty()) Report([busy = reports_.busy] { busy(true); });
    job.stopsBefore = stops_;
    ++asked_;
    waiting_.push_back(std::move(job));
  }
  changed_.notify_all();
}

void WorkInTurn::Serve() {
  for (;;) {
    Job job;
    std::shared_ptr<const SharedBytes> release;  // let go of here, outside the lock
    {
      MutexLock lock(mutex_);
      while (waiting_.empty() && !closing_ && !release_) changed_.wait(mutex_);
      release = std::move(release_);
      if (closing_) return;
      if (waiting_.empty()) continue;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      running_ = true;
      abandon_ = std::stop_source();
    }
    Run(job);
    {
      MutexLock lock(mutex_);
      running_ = false;
      ++done_;
      if (waiting_.empty()) {
        asked_ = done_ = 0;
        if (!closing_) Report([busy = reports_.busy] { busy(false); });
      } else {
        Report([progress = reports_.progress, share = static_cast<double>(done_) / asked_] {
          progress(share);
        });
      }
    }
    changed_.notify_all();
  }
}

void WorkInTurn::Run(const Job& job) {
  if (const auto* selection = std::get_if<Selection>(&job.what)) {
    RunSelection(*selection, job.stopsBefore);
  } else if (const auto* step = std::get_if<EditStep>(&job.what)) {
    InLowPriority(step->edit);
  } else if (const auto* speed = std::get_if<SpeedStep>(&job.what)) {
    std::shared_ptr<const SharedBytes> previous;  // let go of after the lock
    MutexLock lock(mutex_);
    const bool restart = !Silenced(job.stopsBefore);
    ChangeSpeedTo(speed->position, restart);
    if (restart) previous = std::exchange(heard_, WaveBuffer);
  }
}

void WorkInTurn::RunSelection(const Selection& selection, std::uint64_t stopsBefore) {
  LoadWatch watch;
  {
    MutexLock lock(mutex_);
    watch.abandon = abandon_.get_token();
  }
  watch.progress = [this](double share) { ReportProgress(share); };
  const auto load = [&] { return LoadWave(selection.fileName, watch); };
  auto failure = InLowPriority(load);
  // The playing sound keeps the old image alive: when that leaves no room for the new one, end the
  // sound, which frees the old image, and try once more.
  if (failure && failure->outOfMemory) {
    std::shared_ptr<const SharedBytes> heard, release;
    {
      MutexLock lock(mutex_);
      StopWave();
      heard = std::move(heard_);
      release = std::move(release_);
    }
    heard.reset();
    release.reset();
    failure = InLowPriority(load);
  }
  if (failure && failure->abandoned) return;  // another selection or the close follows
  // A file that cannot be loaded leaves the buffer empty, so the play call ends the loop in
  // progress.
  if (failure) std::cerr << failure->reason << '\n';
  std::shared_ptr<const SharedBytes> previous;  // let go of after the lock
  {
    MutexLock lock(mutex_);
    if (!Silenced(stopsBefore)) {
      PlayWave();
      previous = std::exchange(heard_, WaveBuffer);
    }
  }
  Report(reports_.selectionDone);
}

// One image waits for release at a time; should another be there already, the one heard stays held
// until the next play call lets go of it.
void WorkInTurn::ReleaseHeardLater() {
  if (heard_ && !release_) release_ = std::move(heard_);
}

void WorkInTurn::Report(std::function<void()> report) {
  QMetaObject::invokeMethod(receiver_.get(), std::move(report), Qt::QueuedConnection);
}

void WorkInTurn::ReportProgress(double currentShare) {
  MutexLock lock(mutex_);
  if (asked_ == 0) return;
  Report(
      [progress = reports_.progress, share = (done_ + currentShare) / asked_] { progress(share); });
}
