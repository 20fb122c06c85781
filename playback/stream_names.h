#pragma once

#include <string>
#include <string_view>

// How the program's sound shows in a desktop's volume mixer, through either of SDL's drivers that
// reach a desktop's sound server (PulseAudio's client library, also for PipeWire's PulseAudio
// service, or PipeWire's own): the application's name, id and icon, the stream's role, and the
// stream's name, which is the file that plays.

// The application's id and icon and the stream's role, for which SDL has no setting: the two client
// libraries read them from the environment. Call at the program's start, before any thread runs,
// since it changes the environment. A value the user has put there already is kept.
void NameProgramSound();

// The application's name and the stream's (`fileName`; the application's name when empty) for the
// devices SDL opens from now on. On the thread that opens them, before SDL's audio starts there.
void NameNextStream(std::string_view fileName);

// `name` as UTF-8 that a sound server accepts (it refuses other text): every well-formed sequence
// kept, every byte that starts none replaced by U+FFFD.
std::string ValidUtf8(std::string_view name);
