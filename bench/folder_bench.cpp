// The file list of a large folder: listing it (as at the start or after a drop) against bringing
// it in step after one file or a burst of a thousand was added, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "window/followed_folder.h"
#include "window/wave_file_list.h"

namespace {

constexpr int Entries = 20000;

// A folder of `entries` wave-named files (empty: the list reads names only), made once.
std::filesystem::path LargeFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() / "waveloop-folder-bench";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    for (int i = 0; i < Entries; ++i)
      std::ofstream(path / QString("sound %1.wav").arg(i).toStdString());
    return path;
  }();
  return folder;
}

void AddFiles(const std::filesystem::path& folder, int count) {
  for (int i = 0; i < count; ++i)
    std::ofstream(folder / QString("added %1.wav").arg(i).toStdString());
}

void RemoveFiles(const std::filesystem::path& folder, int count) {
  for (int i = 0; i < count; ++i)
    std::filesystem::remove(folder / QString("added %1.wav").arg(i).toStdString());
}

// The folder's reading and sorting alone, without the list.
void BM_ListWaveFiles(benchmark::State& state) {
  const auto folder = LargeFolder();
  for (auto _ : state) benchmark::DoNotOptimize(ListWaveFiles(folder).size());
  state.counters["entries"] = Entries;
}
BENCHMARK(BM_ListWaveFiles)->Unit(benchmark::kMillisecond);

void BM_ListFolder(benchmark::State& state) {
  const auto folder = LargeFolder();
  for (auto _ : state) {
    QListWidget list;
    FollowedFolder followed(list);
    if (followed.ListFolder(folder)) state.SkipWithError("the folder cannot be listed");
    benchmark::DoNotOptimize(list.count());
  }
  state.counters["entries"] = Entries;
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

// Asks for a re-reading and runs the event loop until the list shows `count` rows.
void RefreshTo(FollowedFolder& followed, const QListWidget& list, int count) {
  followed.Refresh();
  while (list.count() != count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// One re-reading after `added` files came (1: a file saved or copied in; 1000: a burst). Its real
// time is the reading on its own thread and the list's change; its CPU time, the window thread's
// share.
void BM_RefreshAfterAdding(benchmark::State& state) {
  const auto folder = LargeFolder();
  const int added = static_cast<int>(state.range(0));
  QListWidget list;
  FollowedFolder followed(list);
  if (followed.ListFolder(folder)) state.SkipWithError("the folder cannot be listed");
  list.setCurrentRow(Entries / 2);
  for (auto _ : state) {
    state.PauseTiming();
    AddFiles(folder, added);
    state.ResumeTiming();
    RefreshTo(followed, list, Entries + added);
    state.PauseTiming();
    RemoveFiles(folder, added);
    RefreshTo(followed, list, Entries);
    state.ResumeTiming();
  }
  state.counters["entries"] = Entries;
}
BENCHMARK(BM_RefreshAfterAdding)->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(LargeFolder());
  return EXIT_SUCCESS;
}
