#pragma once

#include <QPushButton>

// A push button whose caption wraps onto several lines when one line is too wide for it, as
// QPushButton's own text never does. text() stays the caption.
class WrappingButton : public QPushButton {
  Q_OBJECT

 public:
  explicit WrappingButton(const QString& caption, QWidget* parent = nullptr);

  // Where the caption is drawn, inside the button's bevel.
  QRect CaptionArea() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
