#pragma once

#include <QIcon>

// The window's icon: 16 x 16 pixels in true colour, drawn in code so that it is part of the program.
QIcon WindowIcon();
