#include "window/window_icon.h"

#include <QPixmap>

QIcon BuiltInWindowIcon() {
  // Loaded as a pixmap, so that the icon knows its one size without reading the file again.
  return QIcon(QPixmap(QStringLiteral(":/waveloop/window-icon.png")));
}

QIcon WindowIcon() {
  return QIcon::fromTheme(QStringLiteral(WAVELOOP_APP_ID), BuiltInWindowIcon());
}
