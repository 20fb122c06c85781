// The window's icon: the icon theme's when the program is installed, else the built-in rendering
// of the same SVG, whose 16 px PNG the build also installs.
#include "window/window_icon.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <array>

namespace {

constexpr std::array kThemeSizes = {16, 24, 32, 48, 64, 128, 256};

QImage Argb(const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); }

// Points Qt's icon lookup at a hicolor theme of its own for one test, and back afterwards.
class IconTheme : public ::testing::Test {
 protected:
  void TearDown() override {
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedName);
  }

  // A hicolor theme as a desktop has it: its index in one folder, the build's icons in another.
  void UseThemeWithTheBuiltIcons() {
    ASSERT_TRUE(themeIndex.isValid());
    ASSERT_TRUE(QDir(themeIndex.path()).mkpath("hicolor"));
    QFile index(themeIndex.filePath("hicolor/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    QStringList directories;
    QString sections;
    for (int size : kThemeSizes) {
      const QString directory = QStringLiteral("%1x%1/apps").arg(size);
      directories << directory;
      sections += QStringLiteral("[%1]\nSize=%2\nType=Fixed\n").arg(directory).arg(size);
    }
    index.write(
        ("[Icon Theme]\nName=Hicolor\nDirectories=" + directories.join(',') + "\n" + sections)
            .toUtf8());
    index.close();
    QIcon::setThemeSearchPaths({themeIndex.path(), WAVELOOP_ICON_THEME_DIR});
    QIcon::setThemeName("hicolor");
  }

  void UseEmptyTheme() {
    QIcon::setThemeSearchPaths({themeIndex.path()});
    QIcon::setThemeName("hicolor");
  }

  QTemporaryDir themeIndex;
  const QStringList savedPaths = QIcon::themeSearchPaths();
  const QString savedName = QIcon::themeName();
};

TEST(BuiltInWindowIcon, IsTheSixteenPixelRenderingOfTheSvg) {
  const QIcon icon = BuiltInWindowIcon();
  ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
  const QImage builtIn = icon.pixmap(16, 16).toImage();
  EXPECT_GE(builtIn.depth(), 24);
  const QImage rendered(WAVELOOP_ICON_THEME_DIR "/hicolor/16x16/apps/" WAVELOOP_APP_ID ".png");
  ASSERT_FALSE(rendered.isNull());
  EXPECT_EQ(Argb(builtIn), Argb(rendered));
}

TEST(BuiltInWindowIcon, ShowsTheWaveOnADarkSquare) {
  const QImage icon = Argb(BuiltInWindowIcon().pixmap(16, 16).toImage());
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "rounded corners leave the corner pixel clear";
  const QRgb background = icon.pixel(4, 8);  // between the wave and the loop
  EXPECT_EQ(qAlpha(background), 255);
  EXPECT_LT(qRed(background) + qGreen(background), 128) << "a dark square";
  const QRgb wave = icon.pixel(5, 2);  // the wave's first crest
  EXPECT_GT(qBlue(wave), 200);
  EXPECT_GT(qGreen(wave), qRed(wave));
  const QRgb arrowHead = icon.pixel(4, 11);
  EXPECT_GT(qRed(arrowHead), 200);
  EXPECT_LT(qBlue(arrowHead), 128) << "the loop arrow is yellow";
}

TEST_F(IconTheme, WindowTakesTheInstalledThemesIcon) {
  UseThemeWithTheBuiltIcons();
  const QIcon icon = WindowIcon();
  EXPECT_EQ(icon.name(), WAVELOOP_APP_ID);
  for (int size : kThemeSizes) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
  }
  EXPECT_EQ(icon.pixmap(256, 256).size(), QSize(256, 256));
}

TEST_F(IconTheme, WithoutTheThemesIconTheWindowHasTheBuiltInOne) {
  UseEmptyTheme();
  const QIcon icon = WindowIcon();
  ASSERT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
  EXPECT_EQ(Argb(icon.pixmap(16, 16).toImage()),
            Argb(BuiltInWindowIcon().pixmap(16, 16).toImage()));
}

}  // namespace
