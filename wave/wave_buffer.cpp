/*
 * Defines WaveBuffer, starting as an empty zero-byte image, never null.
 */
#include "wave/wave_buffer.h"

std::shared_ptr<SharedBytes> WaveBuffer = std::make_shared<SharedBytes>(0);
