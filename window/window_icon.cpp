#include "window/window_icon.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QIcon WindowIcon() {
  // A wave on a dark rounded square, with a loop arrow under it.
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1f, 0x3a, 0x5f));
  painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);

  QPainterPath wave;
  wave.moveTo(2, 7);
  wave.cubicTo(4, 1, 6, 1, 8, 7);
  wave.cubicTo(10, 13, 12, 13, 14, 7);
  painter.setPen(QPen(QColor(0x7f, 0xe0, 0xff), 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(wave);

  painter.setPen(QPen(QColor(0xff, 0xc8, 0x40), 1.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(QRectF(4, 9.5, 8, 4), 180 * 16, 180 * 16);
  painter.setBrush(QColor(0xff, 0xc8, 0x40));
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(QPolygonF({QPointF(2.5, 10.5), QPointF(5.5, 10.5), QPointF(4, 12.5)}));
  painter.end();
  return QIcon(QPixmap::fromImage(image));
}
