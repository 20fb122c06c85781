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
  wave.moveTo(2, 6);
  wave.cubicTo(4, 0.5, 6, 0.5, 8, 6);
  wave.cubicTo(10, 11.5, 12, 11.5, 14, 6);
  painter.setPen(QPen(QColor(0x7f, 0xe0, 0xff), 1.6, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(wave);

  painter.setPen(QPen(QColor(0xff, 0xc8, 0x40), 1.2, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(QRectF(4.5, 10.5, 8, 3.5), 180 * 16, 180 * 16);
  painter.setBrush(QColor(0xff, 0xc8, 0x40));
  painter.setPen(Qt::NoPen);
  painter.drawPolygon(QPolygonF({QPointF(3, 11), QPointF(6, 11), QPointF(4.5, 13)}));
  painter.end();
  return QIcon(QPixmap::fromImage(image));
}
