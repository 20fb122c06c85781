/*
 * Paints the button in two passes: the style draws the button with its caption emptied, then the
 * whole caption is drawn word-wrapped and centred in the style's contents rectangle, which
 * CaptionArea takes from the same style options.
 */
#include "window/wrapping_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

WrappingButton::WrappingButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

QRect WrappingButton::CaptionArea() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

void WrappingButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text
      .clear();  // the style draws bevel and focus frame; the caption is drawn below, wrapped
  painter.drawControl(QStyle::CE_PushButton, option);
  // Passing isEnabled draws a disabled button's caption in the palette's disabled colours.
  painter.drawItemText(CaptionArea(), Qt::AlignCenter | Qt::TextWordWrap, palette(), isEnabled(),
                       text(), QPalette::ButtonText);
}
