// A graphics driver loaded while the program ran stays loaded after the last close of it, so that
// what it allocated once stays reachable to the process's end; other libraries unload as usual.
#include "window/keep_graphics_drivers.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

bool Loaded(const char* path) {
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

struct LibraryCase {
  const char* name;
  const char* path;
  bool kept;
};

void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

class KeepGraphicsDrivers : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(KeepGraphicsDrivers, ThroughTheLastClose) {
  const LibraryCase& c = GetParam();
  void* handle = dlopen(c.path, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  KeepGraphicsDriversLoaded();
  ASSERT_EQ(dlclose(handle), 0);
  EXPECT_EQ(Loaded(c.path), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Libraries, KeepGraphicsDrivers,
                         ::testing::Values(LibraryCase{"ADriver", WAVELOOP_FAKE_DRIVER, true},
                                           LibraryCase{"AnotherLibrary", WAVELOOP_OTHER_LIBRARY,
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
