#pragma once

#include <QIcon>

// The window's icon: the installed icon theme's, at every size it has; without one, the built-in
// 16 x 16 true-colour rendering of the same picture.
QIcon WindowIcon();

// The built-in icon alone: the program's SVG icon rendered at 16 x 16 when it was built.
QIcon BuiltInWindowIcon();
