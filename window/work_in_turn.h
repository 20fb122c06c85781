#pragma once

#include <QObject>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

#include "wave/annotated_mutex.h"
#include "wave/shared_bytes.h"

// The user's actions on the wave, carried out in the order asked on a thread of their own, so
// that the window stays alive through a load or an effect of any size. It lives in the window
// because ordering the user's actions is the window's part: it makes the calls its handlers made
// before, one after another, exactly as if each action had waited for the one before.
//
// Three actions do not wait their turn: Stop silences the sound at once and keeps every play call
// asked before it from sounding; another selection abandons the load in progress and whatever was
// asked before it (the new load replaces all of that); a close abandons everything.
//
// Loads and effects run at low priority (CPU and disk), so that a sound already playing keeps its
// time; the play calls run on the turn's own thread at normal priority, since the sound layer's
// threads start from the first play call and take its priority.
class WorkInTurn {
 public:
  // What the window hears, on its own thread (through its event queue).
  struct Reports {
    // A selection's file has been loaded (or has failed to) and its play call made (or silenced).
    std::function<void()> selectionDone;
    // Work has begun (true), or everything asked has been done (false).
    std::function<void(bool)> busy;
    // The share of the work asked since it began that is done, 0 to 1.
    std::function<void(double)> progress;
  };

  explicit WorkInTurn(Reports reports);
  ~WorkInTurn();  // abandons a load, drops what waits and waits for an effect in progress
  WorkInTurn(const WorkInTurn&) = delete;
  WorkInTurn& operator=(const WorkInTurn&) = delete;

  // Window thread. Loads the named file and plays it, after abandoning the load in progress and
  // dropping everything still waiting.
  void Select(std::string fileName) EXCLUDES(mutex_);
  // Window thread. An edit of the buffer that makes no play call (an effect, a Volume step).
  void Edit(std::function<void()> edit) EXCLUDES(mutex_);
  // Window thread. A Speed step: the bar's position is read now and written in turn.
  void ChangeSpeed() EXCLUDES(mutex_);
  // Window thread. Ends the sound now; no play call asked so far will sound.
  void Stop() EXCLUDES(mutex_);
  // Window thread. Stop, and abandon all work: the load in progress, what waits, and anything
  // asked later.
  void Close() EXCLUDES(mutex_);

  // Waits until everything asked has been carried out, up to `bound` when given one; false when
  // work was still running at the bound. Then delivers the reports that were on their way.
  bool WaitUntilDone(std::optional<std::chrono::milliseconds> bound = std::nullopt)
      EXCLUDES(mutex_);

 private:
  struct Selection {
    std::string fileName;
  };
  struct EditStep {
    std::function<void()> edit;
  };
  struct SpeedStep {
    std::optional<std::int16_t> position;
  };
  struct Job {
    std::variant<Selection, EditStep, SpeedStep> what;
    std::uint64_t stopsBefore;  // how many Stops had been asked when this was
  };

  void Ask(Job job) EXCLUDES(mutex_);
  void Serve() EXCLUDES(mutex_);
  void Run(const Job& job) EXCLUDES(mutex_);
  void RunSelection(const Selection& selection, std::uint64_t stopsBefore) EXCLUDES(mutex_);
  bool Silenced(std::uint64_t stopsBefore) const REQUIRES(mutex_) { return stops_ != stopsBefore; }
  void ReleaseHeardLater() REQUIRES(mutex_);
  void Report(std::function<void()> report);
  void ReportProgress(double currentShare) EXCLUDES(mutex_);

  const Reports reports_;
  // Lives on the window thread: the reports are delivered through its event queue, and the ones
  // still on their way are dropped with it.
  const std::unique_ptr<QObject> receiver_;

  Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Job> waiting_ GUARDED_BY(mutex_);
  bool running_ GUARDED_BY(mutex_) = false;
  bool closing_ GUARDED_BY(mutex_) = false;
  std::uint64_t stops_ GUARDED_BY(mutex_) = 0;
  std::stop_source abandon_ GUARDED_BY(mutex_);  // of the job in progress
  // The image last handed to the sound, held so that ending the sound on the window thread never
  // frees an image there (unmapping gigabytes can take a few hundred milliseconds); once the sound
  // is stopped, it waits in release_ for the work thread to let go of it.
  std::shared_ptr<const SharedBytes> heard_ GUARDED_BY(mutex_);
  std::shared_ptr<const SharedBytes> release_ GUARDED_BY(mutex_);
  // Jobs asked and done since the work began, for the progress shown.
  std::uint64_t asked_ GUARDED_BY(mutex_) = 0;
  std::uint64_t done_ GUARDED_BY(mutex_) = 0;
  std::thread thread_;  // last: starts once the members above exist
};
