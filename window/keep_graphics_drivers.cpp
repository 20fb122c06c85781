#include "window/keep_graphics_drivers.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> LoadedGraphicsDrivers() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* module, std::size_t, void* found) {
        const std::string_view path = module->dlpi_name;
        if (path.ends_with("_dri.so"))
          static_cast<std::vector<std::string>*>(found)->emplace_back(path);
        return 0;
      },
      &drivers);
  return drivers;
}

}  // namespace

void KeepGraphicsDriversLoaded() {
  // Opened again only after dl_iterate_phdr has returned: it holds the loader's lock. RTLD_NOLOAD
  // takes a driver already in memory and loads nothing; RTLD_NODELETE keeps it through every close.
  for (const std::string& driver : LoadedGraphicsDrivers())
    dlopen(driver.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
