// The other side of a drag and drop with the program under test, as a file manager is: a window
// that starts a drag when the left button is pressed and moved in it, or a window that takes any
// drop of addresses. It tells what happens on standard output, one line each, so that a test can
// wait for it.
//
//   drag_helper source X Y TITLE ITEM...   drags ITEMs as addresses (text/uri-list), or as plain
//                                          text when the one ITEM starts with "text:"
//   drag_helper target X Y TITLE           takes a drop of addresses
//
// Lines: "dragging" when a drag starts, "accepted" and "refused" when the drag's target changes
// its answer, "result copy|link|move|ignore" at its end; "enter FORMATS" and "dropped URL" on the
// target.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

void Say(const QString& line) {
  std::printf("%s\n", line.toUtf8().constData());
  std::fflush(stdout);
}

QString ActionName(Qt::DropAction action) {
  switch (action) {
    case Qt::CopyAction:
      return "copy";
    case Qt::LinkAction:
      return "link";
    case Qt::MoveAction:
      return "move";
    default:
      return "ignore";
  }
}

class Source : public QWidget {
 public:
  explicit Source(QStringList items) : items_(std::move(items)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override { pressed_ = event->position().toPoint(); }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!(event->buttons() & Qt::LeftButton) ||
        (event->position().toPoint() - pressed_).manhattanLength() <
            QApplication::startDragDistance())
      return;
    auto* data = new QMimeData;  // owned by the drag
    if (items_.size() == 1 && items_.front().startsWith("text:")) {
      data->setText(items_.front().mid(5));
    } else {
      QList<QUrl> urls;
      for (const QString& item : items_) urls.append(QUrl(item));
      data->setUrls(urls);
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
      Say(action == Qt::IgnoreAction ? "refused" : "accepted");
    });
    Say("dragging");
    // A file manager offers a file to copy, move or link.
    const Qt::DropAction result =
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    Say("result " + ActionName(result));
  }

 private:
  QStringList items_;
  QPoint pressed_;
};

class Target : public QWidget {
 public:
  Target() { setAcceptDrops(true); }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    Say("enter " + event->mimeData()->formats().join(' '));
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    for (const QUrl& url : event->mimeData()->urls()) Say("dropped " + url.toString());
    event->acceptProposedAction();
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() < 5) return 2;
  std::unique_ptr<QWidget> window;
  if (arguments[1] == "source")
    window = std::make_unique<Source>(arguments.mid(5));
  else if (arguments[1] == "target")
    window = std::make_unique<Target>();
  else
    return 2;
  window->setWindowTitle(arguments[4]);
  window->setGeometry(arguments[2].toInt(), arguments[3].toInt(), 120, 120);
  window->show();
  return QApplication::exec();
}
