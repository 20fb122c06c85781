#include "playback/sound_device.h"

#include <SDL.h>
#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "playback/fade_out.h"
#include "playback/stream_names.h"
#include "wave/annotated_mutex.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long the supervisor waits before it tries again to open a device that could not be opened,
// and how often it checks an open one for a loss. A server that comes back is heard within about
// the first (plus the opening itself).
constexpr auto RetryInterval = 1s;
constexpr auto WatchInterval = 100ms;
// How long an open device may stay silent (after a stop, a failed play call, or the end of a
// one-shot sound) before it is closed, so that the sound server can suspend its sink and the
// program sleeps. Long enough that a stop followed at once by a play keeps the device.
constexpr auto IdleBeforeClosing = 1s;
// How long a device just opened plays before its late callbacks count as dropouts: a stream that
// starts is set up by the server in its own time (PipeWire's first cycles come in bursts).
constexpr auto SettlingTime = 1s;
// The device's rate when the sound server does not say its own.
constexpr int FallbackRate = 48000;

// SDL's PipeWire driver reports no loss of its server: when the server goes away, the device stays
// "playing" and its callback is simply never called again. A device of that driver whose callback
// has not come for this long while a voice wants it is taken for lost (or its server for hung):
// far longer than any buffer, and short enough that sound is back within about a second of a
// server's return. (The other drivers report a loss themselves; and a freshly started PulseAudio
// null sink takes its first two seconds of sound at once, after which it may ask for none for
// longer than this.)
constexpr auto SilentDeviceLimit = 1s;

// Notices a device whose callback stopped coming, from the count of its callbacks.
class CallbackWatch {
 public:
  void Restart(std::uint64_t callbacks, Clock::time_point now) {
    seen_ = callbacks;
    since_ = now;
  }
  // True when the count has not moved for SilentDeviceLimit up to `now`.
  bool Stalled(std::uint64_t callbacks, Clock::time_point now) {
    if (callbacks != seen_) Restart(callbacks, now);
    return now - since_ >= SilentDeviceLimit;
  }

 private:
  std::uint64_t seen_ = 0;
  Clock::time_point since_;
};

// What the sound thread uses: the voice and what the callback needs to know of the open device.
// It lives as long as the process, apart from any device, so a voice outlives a lost device.
struct SoundThreadState {
  // Held by the sound thread while it renders, and by a caller only to swap the voice.
  Mutex voiceMutex;
  std::unique_ptr<Voice> voice GUARDED_BY(voiceMutex);
  // The format of the device open now, or open last: voices are made for it.
  std::optional<DeviceFormat> deviceFormat GUARDED_BY(voiceMutex);
  // The last frames of the voice replaced last, fading out.
  FadeOut fade GUARDED_BY(voiceMutex);
  // A voice for a stream of another name than the open device's (another file chosen while one
  // plays), held unplayed until the device has opened again under `heldName`, so that it starts
  // there from its beginning. The device plays silence, after the fade, meanwhile.
  std::unique_ptr<Voice> held GUARDED_BY(voiceMutex);
  std::string heldName GUARDED_BY(voiceMutex);

  // Set by the supervisor before it opens a device (and so before that device's thread exists),
  // then read by the sound thread.
  std::uint8_t silence = 0;
  std::size_t frameBytes = 1;
  SoundMeter meter;

  // Whether the last callback had a voice still sounding: the supervisor closes a device that
  // stays silent. Cleared with the voice, set again by the callback.
  std::atomic<bool> sounding{false};
};

// Real-time scheduling for the sound thread: at a raised nice level alone, a two-job build beside
// the program still made it miss its 21 ms buffer now and then. A desktop grants it to its user
// through rtkit: SDL's own sound thread (the PulseAudio, ALSA and dummy drivers) asks rtkit over
// D-Bus before its first callback (the hint set in Device::Open), and PipeWire's data thread has it
// from PipeWire; a thread that has it keeps it. Otherwise the thread asks the kernel itself, which
// root or a process with an RLIMIT_RTPRIO may, one step below a sound server's usual priority; and
// when that is refused too, for a raised nice level (from the kernel, or from rtkit where rtkit
// grants no real-time). Asked once per thread.
void AskForRealtime() {
  thread_local bool asked = false;
  if (std::exchange(asked, true)) return;
  if ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) != SCHED_OTHER) return;
  sched_param param{};
  param.sched_priority = 4;
  if (pthread_setschedparam(pthread_self(), SCHED_RR, &param) != 0)
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
}

// The device's callback, on SDL's sound thread: the playing voice's next frames, silence after.
void FillBuffer(void* userdata, Uint8* stream, int length) {
  AskForRealtime();
  SoundThreadState& state = *static_cast<SoundThreadState*>(userdata);
  const std::span<std::uint8_t> buffer(stream, static_cast<std::size_t>(length));
  const auto began = LateCallbacks::Clock::now();
  std::size_t filled = 0;
  bool owed = false;  // a playing voice fell short
  {
    MutexLock lock(state.voiceMutex);
    if (state.voice) {
      filled = state.voice->Render(buffer);
      owed = filled < buffer.size() && !state.voice->finished();
    }
    std::memset(buffer.data() + filled, state.silence, buffer.size() - filled);
    state.fade.MixInto(buffer);
    state.sounding.store(state.voice && !state.voice->finished(), std::memory_order_relaxed);
  }
  state.meter.Callback(began, buffer.size() / state.frameBytes, filled / state.frameBytes,
                       owed ? (buffer.size() - filled) / state.frameBytes : 0);
}

// libasound writes its own lines on standard error when SDL's ALSA fallback finds no server; the
// program says it once in its own words instead.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// One open SDL device, with the audio subsystem initialised for it. Used only by the supervisor:
// opening and closing may block for as long as the sound server is hung. The subsystem is started
// afresh for every device, so that SDL looks for a sound server again (after none was found it
// falls back to another driver for as long as it stays initialised).
class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() { Close(); }

  // Why it failed, or nullopt when it is open. Its stream is called `streamName` on the server.
  std::optional<std::string> Open(const DeviceSettings& settings, const std::string& streamName,
                                  SoundThreadState& state) {
    NameNextStream(streamName);
    // Without this hint SDL takes over SIGINT and SIGTERM, and the program no longer ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's sound thread asks rtkit for real-time scheduling (AskForRealtime).
    SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
    snd_lib_error_set_handler(IgnoreAlsaError);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::string("SDL audio: ") + SDL_GetError();
    const bool serverRate = settings.rate == 0;
    SDL_AudioSpec want{};
    want.freq = serverRate ? ServerRate() : settings.rate;
    want.format = settings.format;
    want.channels = static_cast<Uint8>(settings.channels);
    want.samples = static_cast<Uint16>(settings.bufferFrames);
    want.callback = FillBuffer;
    want.userdata = &state;
    state.silence = settings.format == AUDIO_U8 ? 0x80 : 0x00;
    state.frameBytes =
        SDL_AUDIO_BITSIZE(settings.format) / 8 * static_cast<std::size_t>(settings.channels);
    state.meter.Start(want.freq, static_cast<std::size_t>(settings.bufferFrames));
    {
      // No sound thread yet, but a caller may be replacing the voice.
      MutexLock lock(state.voiceMutex);
      const bool floats = settings.format == AUDIO_F32SYS;
      state.fade.Prepare(
          floats ? static_cast<std::size_t>(settings.fade.count() * want.freq / 1'000'000) : 0,
          static_cast<std::size_t>(settings.channels));
    }
    // Only the rate may change, and only when it follows the server: SDL converts the rest to
    // whatever the hardware takes, so the sample format and channels are the settings'.
    SDL_AudioSpec obtained{};
    id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &obtained,
                              serverRate ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
    if (id_ == 0) {
      std::string reason = std::string("no sound device: ") + SDL_GetError();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return reason;
    }
    format_ = {obtained.freq, settings.format, settings.channels};
    const char* driver = SDL_GetCurrentAudioDriver();
    const auto is = [driver](const char* name) {
      return driver != nullptr && std::strcmp(driver, name) == 0;
    };
    silentWhenLost_ = is("pipewire");
    heard_ = !is("dummy") && !is("disk");
    return std::nullopt;
  }

  // Starts the callbacks of a device just opened (SDL opens it paused).
  void Start() const { SDL_PauseAudioDevice(id_, 0); }
  const DeviceFormat& format() const { return format_; }

  bool open() const { return id_ != 0; }
  // Its driver reports no loss: only its callbacks stopping tell (SilentDeviceLimit).
  bool silentWhenLost() const { return silentWhenLost_; }
  // Its callbacks follow a sound card's or a server's clock, so a late one was a dropout (SDL's
  // dummy and disk drivers keep a clock of their own that falls behind).
  bool heard() const { return heard_; }
  // SDL stops a device whose server went away and never calls its callback again.
  bool Lost() const { return open() && SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED; }

  void Close() {
    if (id_ == 0) return;
    SDL_CloseAudioDevice(std::exchange(id_, 0));
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  // The default output's rate as the sound server gives it, or FallbackRate.
  static int ServerRate() {
    SDL_AudioSpec server{};
    return SDL_GetDefaultAudioInfo(nullptr, &server, 0) == 0 && server.freq > 0 ? server.freq
                                                                                : FallbackRate;
  }

  SDL_AudioDeviceID id_ = 0;
  DeviceFormat format_;
  bool silentWhenLost_ = false;
  bool heard_ = false;
};

// The supervisor's thread and what the callers tell it.
class Output {
 public:
  ~Output() { Stop(std::nullopt); }

  void Choose(const DeviceSettings& settings) {
    Stop(std::nullopt);
    {
      MutexLock lock(state_.voiceMutex);
      state_.deviceFormat.reset();
    }
    MutexLock lock(control_);
    settings_ = settings;
    grown_ = false;
  }

  void NameStream(std::string name) {
    MutexLock lock(control_);
    streamName_ = std::move(name);
  }

  DeviceFormat Planned() {
    DeviceSettings settings;
    {
      MutexLock lock(control_);
      settings = settings_;
    }
    MutexLock lock(state_.voiceMutex);
    if (state_.deviceFormat) return *state_.deviceFormat;
    return {settings.rate != 0 ? settings.rate : FallbackRate, settings.format, settings.channels};
  }

  std::unique_ptr<Voice> Exchange(std::unique_ptr<Voice> voice) {
    const bool sound = voice != nullptr;
    std::string name;
    bool renamed = false;  // the device's stream is named after another file
    {
      MutexLock lock(control_);
      name = streamName_;
      renamed = sound && deviceName_ && *deviceName_ != name;
    }
    {
      MutexLock lock(state_.voiceMutex);
      // Made for a device that has since opened again at another rate: rare, and made again here.
      if (voice && state_.deviceFormat && voice->device() != *state_.deviceFormat)
        voice = voice->For(*state_.deviceFormat);
      std::unique_ptr<Voice> unplayed = std::move(state_.held);
      if (renamed) {
        state_.held = std::move(voice);
        state_.heldName = name;
      }
      state_.voice.swap(voice);
      if (voice && !voice->finished()) state_.fade.Begin(*voice);
      if (!voice) voice = std::move(unplayed);  // a held voice never plays with a voice beside it
      state_.sounding.store(sound, std::memory_order_relaxed);
    }
    MutexLock lock(control_);
    wanted_ = sound;
    if (sound) {
      poked_ = true;  // a play call is a reason to try a missing device again at once
      if (!supervisor_.joinable()) {
        stopping_ = false;
        finished_ = false;
        supervisor_ = std::thread([this] { Supervise(); });
      }
      wake_.notify_all();
    }
    return voice;
  }

  // Ends the supervisor, which closes the device. Waits at most `bound` when given one; false when
  // the supervisor did not end in time (it is then left to the process's end).
  bool Stop(std::optional<std::chrono::milliseconds> bound) {
    MutexLock lock(control_);
    if (!supervisor_.joinable()) return true;
    stopping_ = true;
    wake_.notify_all();
    const Clock::time_point deadline = bound ? Clock::now() + *bound : Clock::time_point::max();
    while (!finished_) {
      if (wake_.wait_until(lock, deadline) == std::cv_status::timeout && !finished_) return false;
    }
    lock.Unlock();
    supervisor_.join();
    MutexLock voiceLock(state_.voiceMutex);  // no device, so no sound thread, is left
    state_.voice.reset();
    state_.held.reset();
    state_.meter.Reset();
    return true;
  }

  bool DeviceOpen() const { return deviceOpen_.load(); }

  SoundCounters Counters() const { return state_.meter.Read(); }

 private:
  // Keeps a device open while a voice wants one: opens it, watches it for a loss, opens it again,
  // and retries a device that cannot be opened every RetryInterval and at every play call. Says
  // once when sound is lost and once when it is back.
  void Supervise() {
    // SDL keeps its error text per thread and frees it only for threads it started itself.
    struct SdlThreadData {
      ~SdlThreadData() { SDL_TLSCleanup(); }
    } sdlThreadData;
    Device device;
    CallbackWatch callbacks;
    bool watching = false;  // the device is open, silent when lost, and a voice wants it
    bool silent = false;    // a line said that there is no sound
    Clock::time_point nextTry = Clock::now();
    constexpr Clock::time_point NotQuiet = Clock::time_point::max();
    Clock::time_point quietSince = NotQuiet;  // since when the open device plays only silence
    Clock::time_point openedAt;
    constexpr std::uint64_t NotSettled = UINT64_MAX;
    std::uint64_t settledLate = NotSettled;  // late callbacks once the open device had settled
    std::string openName;                    // the open device's stream's
    MutexLock lock(control_);
    const auto close = [&] {
      CloseDevice(device);
      watching = false;
    };
    while (!stopping_) {
      const bool poked = std::exchange(poked_, false);
      bool wanted = wanted_;
      DeviceSettings settings = settings_;
      if (grown_) settings.bufferFrames = settings.bufferAfterDropout;
      const bool mayGrow = !grown_ && settings.bufferAfterDropout > settings.bufferFrames;
      lock.Unlock();

      // Watched from when the device is open and wanted (the callbacks of an idle device may have
      // stopped for good reason).
      const bool watch = device.open() && device.silentWhenLost() && wanted;
      const std::uint64_t callbackCount = state_.meter.Read().callbacks;
      if (watch && !watching) callbacks.Restart(callbackCount, Clock::now());
      watching = watch;
      if (device.Lost() || (watch && callbacks.Stalled(callbackCount, Clock::now()))) {
        std::fprintf(stderr,
                     "waveloop: sound lost (the sound server went away or stopped answering); "
                     "trying again\n");
        close();
        silent = true;
        nextTry = Clock::now();
      }
      if (device.open() && settledLate == NotSettled && Clock::now() - openedAt >= SettlingTime)
        settledLate = state_.meter.Read().lateCallbacks;
      if (wanted && mayGrow && device.heard() && settledLate != NotSettled &&
          state_.meter.Read().lateCallbacks > settledLate) {
        GrowBuffer(settings.bufferAfterDropout, device.format().rate);
        settings.bufferFrames = settings.bufferAfterDropout;
        close();
        nextTry = Clock::now();
      }
      // Another file chosen while one plays: the stream ends, once the fade of the replaced sound
      // has been sent to it, and opens again under the file's name (SDL cannot rename an open
      // stream). Its closing plays out what it was sent.
      if (device.open() && HoldsVoiceFor(openName)) {
        AwaitFade();
        close();
        nextTry = Clock::now();
      }
      if (device.open()) {
        const bool quiet = !wanted || !state_.sounding.load(std::memory_order_relaxed);
        if (!quiet || poked) {
          quietSince = NotQuiet;
        } else if (quietSince == NotQuiet) {
          quietSince = Clock::now();
        } else if (Clock::now() - quietSince >= IdleBeforeClosing) {
          close();
          quietSince = NotQuiet;
          // A finished one-shot voice wants nothing more: only the next play call opens again.
          wanted = false;
          lock.Lock();
          if (!poked_) wanted_ = false;
          lock.Unlock();
        }
      }
      if (!device.open() && wanted && (poked || Clock::now() >= nextTry)) {
        lock.Lock();
        openName = streamName_;
        deviceName_ = openName;
        lock.Unlock();
        if (const std::optional<std::string> failure = device.Open(settings, openName, state_)) {
          close();
          if (!silent)
            std::fprintf(stderr, "waveloop: no sound (%s); trying again\n", failure->c_str());
          silent = true;
          nextTry = Clock::now() + RetryInterval;
        } else {
          MakeVoiceFor(device.format(), openName);
          device.Start();
          openedAt = Clock::now();
          settledLate = NotSettled;
          if (silent) std::fprintf(stderr, "waveloop: sound is back\n");
          silent = false;
          deviceOpen_ = true;
        }
      }

      lock.Lock();
      if (device.open()) {
        WaitForPoke(lock, Clock::now() + WatchInterval);
      } else if (wanted_) {
        WaitForPoke(lock, nextTry);
      } else {
        WaitForPoke(lock, Clock::time_point::max());
      }
    }
    lock.Unlock();
    close();
    lock.Lock();
    finished_ = true;
    wake_.notify_all();
  }

  // After the device ran dry: says so, once, and opens every device from now on with the longer
  // buffer. The voice carries on from where it was in the device opened again.
  void GrowBuffer(int frames, int rate) {
    std::fprintf(stderr,
                 "waveloop: the sound dropped out; playing with a longer buffer (%d ms) from now "
                 "on\n",
                 (frames * 1000 + rate / 2) / rate);
    MutexLock lock(control_);
    grown_ = true;
  }

  // Sleeps until a play call or a stop, or until `until`.
  void WaitForPoke(MutexLock& lock, Clock::time_point until) REQUIRES(control_) {
    while (!stopping_ && !poked_ && wake_.wait_until(lock, until) != std::cv_status::timeout) {
    }
  }

  void CloseDevice(Device& device) EXCLUDES(control_) {
    device.Close();
    deviceOpen_ = false;
    MutexLock lock(control_);
    deviceName_.reset();
  }

  // Before a device just opened under `name` starts: the voice waiting for it (the one held for
  // that name, if any), made again if it was made for another format (from its start: only a
  // server that came back at another rate loses the voice's place), and the format that voices
  // are made for from now on.
  void MakeVoiceFor(const DeviceFormat& format, const std::string& name) {
    MutexLock lock(state_.voiceMutex);
    state_.deviceFormat = format;
    if (state_.held && state_.heldName == name) state_.voice = std::move(state_.held);
    if (state_.voice && state_.voice->device() != format) state_.voice = state_.voice->For(format);
  }

  // Whether a voice is held for a stream of another name than `name`.
  bool HoldsVoiceFor(const std::string& name) {
    MutexLock lock(state_.voiceMutex);
    return state_.held && state_.heldName != name;
  }

  // Waits until the callbacks have mixed in the whole fade of the sound replaced last, so that
  // closing the device does not cut it: a buffer or two, checked every few milliseconds while a
  // file is switched, and never longer than the bound (a device that stopped calling back).
  void AwaitFade() {
    const Clock::time_point deadline = Clock::now() + 200ms;
    while (Clock::now() < deadline) {
      {
        MutexLock lock(state_.voiceMutex);
        if (state_.fade.done()) return;
      }
      std::this_thread::sleep_for(2ms);
    }
  }

  SoundThreadState state_;
  std::atomic<bool> deviceOpen_{false};

  Mutex control_;
  std::condition_variable_any wake_;
  DeviceSettings settings_ GUARDED_BY(control_);
  std::string streamName_ GUARDED_BY(control_);
  // The stream name of the device that is open or being opened; nullopt while none is.
  std::optional<std::string> deviceName_ GUARDED_BY(control_);
  bool wanted_ GUARDED_BY(control_) = false;  // a voice is waiting for the device
  bool poked_ GUARDED_BY(control_) = false;   // a play call since the supervisor last looked
  bool stopping_ GUARDED_BY(control_) = false;
  bool finished_ GUARDED_BY(control_) = false;  // the supervisor has closed the device and ends
  bool grown_ GUARDED_BY(control_) = false;     // the buffer grew after a dropout
  std::thread supervisor_;
};

Output& TheOutput() {
  static Output output;
  return output;
}

}  // namespace

void ChooseDeviceSettings(const DeviceSettings& settings) { TheOutput().Choose(settings); }

DeviceFormat PlannedDeviceFormat() { return TheOutput().Planned(); }

std::unique_ptr<Voice> ExchangeVoice(std::unique_ptr<Voice> voice) {
  return TheOutput().Exchange(std::move(voice));
}

void SetStreamName(std::string name) { TheOutput().NameStream(std::move(name)); }

void CloseSoundDevice() { TheOutput().Stop(std::nullopt); }

bool ShutDownSound(std::chrono::milliseconds bound) {
  Output& output = TheOutput();
  output.Exchange(nullptr);
  return output.Stop(bound);
}

bool SoundDeviceOpen() { return TheOutput().DeviceOpen(); }

SoundCounters ReadSoundCounters() { return TheOutput().Counters(); }
