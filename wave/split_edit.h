#pragma once

#include <cstddef>

#include "wave/helper_thread.h"
#include "wave/shared_bytes.h"

// SharedBytes::EditRange over [begin, end), the bytes from splitAt on edited by the helper thread
// while the calling thread edits those before it. Each thread takes the chunk locks of its own
// parts, so the sound thread still waits for one chunk at most. edit must be safe to call from both
// threads at once on different bytes.
template <class Edit>
void EditSplit(SharedBytes& image, std::size_t begin, std::size_t end, std::size_t splitAt,
               const Edit& edit) {
  if (splitAt <= begin || splitAt >= end) {
    image.EditRange(begin, end, edit);
    return;
  }
  RunOnBothCores([&] { image.EditRange(begin, splitAt, edit); },
                 [&] { image.EditRange(splitAt, end, edit); });
}
