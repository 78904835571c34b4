// Paths and file patterns inside Persian text read as they are written: drawn in a right-to-left
// paragraph, the characters of a path or a pattern marked by the shared helper stand left to
// right in their written order; the file dialog's filter box shows its patterns so and still
// filters by them; the messages that name a saved file mark its path.

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGlyphRun>
#include <QTest>
#include <QTextLayout>
#include <QStyleOptionComboBox>

#include "app/common/util/file_util.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/values/font_size.h"
#include "contrast_check.h"
#include "frame_test_bed.h"
#include "platform/file_picker.h"
#include "platform/written_text.h"
#include "widget_shots.h"

#include <gtest/gtest.h>

namespace {

// Whether the characters of `part` (spaces aside), found in `text`, stand left to right in their
// written order when `text` is drawn as one right-to-left paragraph.
bool readsAsWritten(const QString& text, const QString& part) {
  const qsizetype from = text.indexOf(part);
  if (from < 0) return false;
  QTextLayout layout(text, app::appFont(app::FontSize::large));
  QTextOption option;
  option.setTextDirection(Qt::RightToLeft);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLineWidth(5000);
  layout.endLayout();
  qreal last = -1;
  for (qsizetype i = from; i < from + part.size(); ++i) {
    if (text.at(i).isSpace()) continue;
    const QList<QGlyphRun> runs = line.glyphRuns(int(i), 1);
    if (runs.isEmpty() || runs.front().positions().isEmpty()) return false;
    const qreal x = runs.front().positions().front().x();
    if (x <= last) return false;
    last = x;
  }
  return true;
}

class WrittenText : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(app::loadFonts()); }
};

TEST_F(WrittenText, PathsAndPatternsReadAsWrittenInPersianText) {
  const QString path = QStringLiteral("/root/Documents/folvan/17663102000000001.png");
  const QString patterns = QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.gif *.webp)");
  const QString filter = QStringLiteral("تصاویر ") + patterns;
  struct Case {
    const char* name;
    QString text;  // as drawn
    QString part;  // what must read as written
  };
  const std::vector<Case> cases = {
      {"a path on its own line", platform::pathAsWritten(path), path},
      {"a path after words", QStringLiteral("پوشه ") + platform::pathAsWritten(path) + QStringLiteral(" ساخته نشد"), path},
      {"a saved file's notice", app::FileUtil::savedAtText(path).section(QLatin1Char('\n'), 1), path},
      {"a filter's patterns", platform::nameFiltersAsWritten(filter), patterns},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(readsAsWritten(c.text, c.part)) << c.text.toStdString();
  }
  // Unmarked, the same texts are turned around: the check sees it.
  EXPECT_FALSE(readsAsWritten(path, path));
  EXPECT_FALSE(readsAsWritten(filter, patterns));

  EXPECT_EQ(platform::asWritten(QStringLiteral("a/b")), QStringLiteral("\u2066a/b\u2069"));
  // Each of several filters is marked once; a text without patterns stays as it is.
  const QString two = QStringLiteral("تصاویر (*.png);;سند PDF (*.pdf);;همه");
  const QString marked = platform::nameFiltersAsWritten(two);
  EXPECT_EQ(marked, QStringLiteral("تصاویر \u2066(*.png);;سند PDF \u2066(*.pdf);;همه"));
  EXPECT_EQ(platform::nameFiltersAsWritten(marked), marked);
}

// The program's file dialog shows the patterns as written and still filters by them.
class WrittenTextDialog : public ::testing::TestWithParam<bool> {};

TEST_P(WrittenTextDialog, TheFileDialogsFilterBoxShowsItsPatternsAsWrittenAndFiltersByThem) {
  ASSERT_TRUE(app::loadFonts());
  const bool night = GetParam();
  frametest::FrameBed bed({}, QSize(1000, 700), night);
  const QString filter = QStringLiteral("تصاویر (*.jpg *.jpeg *.png *.bmp *.gif *.webp)");
  QFileDialog* dialog = platform::FilePicker::openDialog(bed.window(), QStringLiteral("انتخاب تصویر"), filter, false);
  ASSERT_NE(dialog, nullptr);
  auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  ASSERT_NE(types, nullptr);
  EXPECT_TRUE(readsAsWritten(types->currentText(), QStringLiteral("(*.jpg *.jpeg *.png *.bmp *.gif *.webp)")))
      << types->currentText().toStdString();
  auto* files = dialog->findChild<QFileSystemModel*>();
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->nameFilters(), (QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png"),
                                               QStringLiteral("*.bmp"), QStringLiteral("*.gif"), QStringLiteral("*.webp")}));
  dialog->open();
  frametest::settle();
  QTest::qWait(50);
  // The accept button keeps the program's word, also in the first dialog of the process.
  auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(buttons, nullptr);
  ASSERT_FALSE(buttons->buttons().isEmpty());
  QStringList words;
  for (QAbstractButton* b : buttons->buttons()) words << b->text();
  EXPECT_TRUE(words.contains(QStringLiteral("انتخاب"))) << words.join(QLatin1Char(',')).toStdString();
  {
    // Closed, the box shows what the filter is for, not a tail of its patterns; the whole filter
    // is its tooltip and stays in the open list.
    EXPECT_EQ(types->toolTip(), types->currentText());
    QStyleOptionComboBox option;
    option.initFrom(types);
    option.editable = false;
    const QRect field = types->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, types);
    const QImage picture = types->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    const QRect box(field.topLeft() * scale, field.size() * scale);
    const contrastcheck::Measure m = contrastcheck::measure(picture, box);
    int left = box.right(), right = box.left();
    for (int y = box.top(); y <= box.bottom(); ++y)
      for (int x = box.left(); x <= box.right(); ++x)
        if (contrastcheck::ratio(QColor::fromRgb(picture.pixel(x, y)), m.ground) > 2) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    const int title = QFontMetrics(types->font()).horizontalAdvance(QStringLiteral("تصاویر"));
    EXPECT_LE((right - left) / scale, title + 8) << "the closed box shows more than the filter's title";
  }
  ASSERT_TRUE(QDir().mkpath(testshots::shotsDir()));
  EXPECT_TRUE(dialog->grab().save(QStringLiteral("%1/file_dialog_filter_%2.png")
                                      .arg(testshots::shotsDir(), night ? QStringLiteral("night") : QStringLiteral("day"))));
  dialog->reject();
  delete dialog;
  app::FColors::nightMode = false;
  app::FColors::setColors();
}

INSTANTIATE_TEST_SUITE_P(DayAndNight, WrittenTextDialog, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "night" : "day"; });

}  // namespace
