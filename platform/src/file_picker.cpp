#include "platform/file_picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStandardPaths>
#include <QTranslator>
#include <QTreeView>

#include "platform/written_text.h"

namespace platform {

namespace {

// The parts of the dialog that show paths and file names: a name like "نقشه (2).png" or
// "my plan.pdf" must not be turned around by the dialog's right-to-left frame.
const char* const kPathViews[] = {"listView", "treeView", "sidebar", "fileNameEdit", "lookInCombo"};

// Qt's styles draw a label (the folder box's path, a column title) with the painter's direction,
// which is the application's right to left, whatever the widget's own: inside the path views a
// label is laid out left to right, so that "/home/agent/Documents" keeps its slashes in place.
class PickerLeftToRightStyle : public QProxyStyle {
 public:
  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                    const QString& text, QPalette::ColorRole role) const override {
    painter->save();
    painter->setLayoutDirection(Qt::LeftToRight);
    QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
    painter->restore();
  }
};

// The closed filter box shows what a filter is for ("تصاویر"), not its patterns: a long list of
// them left only its last ones in view. The open list and the tooltip keep the whole filter.
class PickerFilterTitle : public QObject {
 public:
  using QObject::QObject;

  // "تصاویر (*.png *.jpg)" without its patterns; a filter of patterns alone stays whole.
  static QString filterTitle(const QString& filter) {
    const qsizetype open = filter.indexOf(QLatin1Char('('));
    QString title = open > 0 ? filter.left(open) : QString();
    // The marks that keep the patterns as written stand between the title and its bracket.
    while (!title.isEmpty() && (title.back().isSpace() || title.back().category() == QChar::Other_Format)) title.chop(1);
    return title.isEmpty() ? filter : title;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QComboBox*>(watched);
    if (!box || event->type() != QEvent::Paint || box->isEditable()) return false;
    QStylePainter painter(box);
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = false;
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    option.currentText = filterTitle(box->currentText());
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    return true;
  }
};

// The type column in Persian, from Qt's own catalogue: "پوشه" for a folder, "پروندهٔ PDF" for a
// file, instead of the desktop's English descriptions.
class PickerTypeNames : public QFileIconProvider {
 public:
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QCoreApplication::translate("QFileDialog", "Drive");
    if (info.isDir()) return QCoreApplication::translate("QFileDialog", "Folder");
    const QString suffix = info.suffix().toUpper();
    if (suffix.isEmpty()) return QCoreApplication::translate("QFileDialog", "File");
    return QCoreApplication::translate("QFileDialog", "%1 File").arg(suffix);
  }
};

PickerTypeNames& pickerTypeNames() {
  static PickerTypeNames names;
  return names;
}

// Columns wide enough for what they hold: a size, a type and a date are read whole.
void widenColumns(QFileDialog* dialog) {
  auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
  if (!tree) return;
  const QFontMetrics fm(tree->font());
  const int margin = 2 * tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 24;
  const QLocale locale = QLocale::system();
  const QString samples[] = {
      QString(),
      locale.formattedDataSize(999'900'000'000),
      pickerTypeNames().type(QFileInfo(QStringLiteral("a.xlsx"))),
      locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat),
  };
  QHeaderView* header = tree->header();
  for (int column = 1; column < header->count() && column < 4; ++column)
    header->resizeSection(column, qMax(header->sectionSize(column), fm.horizontalAdvance(samples[column]) + margin));
  // The name column leaves the others in view; a longer name can be read by widening it.
  header->resizeSection(0, fm.horizontalAdvance(QLatin1Char('m')) * 14);
}

// The places at the side show their names whole ("home", "رایانه").
void widenSidebar(QFileDialog* dialog) {
  auto* sidebar = dialog->findChild<QAbstractItemView*>(QStringLiteral("sidebar"));
  if (!sidebar || !sidebar->model()) return;
  const QFontMetrics fm(sidebar->font());
  int widest = fm.horizontalAdvance(QCoreApplication::translate("QFileSystemModel", "Computer"));
  for (int row = 0; row < sidebar->model()->rowCount(); ++row)
    widest = qMax(widest, fm.horizontalAdvance(sidebar->model()->index(row, 0).data().toString()));
  const int icon = sidebar->iconSize().isValid() ? sidebar->iconSize().width() : 16;
  const int scroll = sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sidebar);
  sidebar->setMinimumWidth(widest + icon + scroll + 4 * sidebar->frameWidth() + 24);
}

QFileDialog* persianDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                           bool saving) {
  FilePicker::installTranslations();
  // The filter box is right to left like the rest of the frame: the patterns read as written.
  auto* dialog = new QFileDialog(parent, title, folder, nameFiltersAsWritten(filter));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("پوشه:"));
  dialog->setLabelText(QFileDialog::FileName, QStringLiteral("نام فایل:"));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("نوع فایل:"));
  dialog->setLabelText(QFileDialog::Accept, saving ? QStringLiteral("ذخیره") : QStringLiteral("انتخاب"));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("انصراف"));
  dialog->setIconProvider(&pickerTypeNames());
  auto* leftToRight = new PickerLeftToRightStyle;
  leftToRight->setParent(dialog);
  for (const char* name : kPathViews) {
    auto* view = dialog->findChild<QWidget*>(QLatin1String(name));
    if (!view) continue;
    view->setLayoutDirection(Qt::LeftToRight);
    view->setStyle(leftToRight);
    for (QWidget* part : view->findChildren<QWidget*>()) part->setStyle(leftToRight);
  }
  if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    types->installEventFilter(new PickerFilterTitle(types));
    const auto tip = [types] { types->setToolTip(types->currentText()); };
    QObject::connect(types, &QComboBox::currentTextChanged, types, tip);
    tip();
  }
  widenColumns(dialog);
  widenSidebar(dialog);
  // Room for the name, size, type and date columns side by side.
  dialog->resize(dialog->size().expandedTo(QSize(780, 480)));
  return dialog;
}

// Runs the dialog to its end; the parent may close meanwhile and take the dialog along.
QString chosenPath(QFileDialog* dialog) {
  QPointer<QFileDialog> guard(dialog);
  const bool accepted = dialog->exec() == QDialog::Accepted;
  if (!guard) return {};
  const QStringList files = dialog->selectedFiles();
  delete dialog;
  return accepted && !files.isEmpty() ? files.constFirst() : QString();
}

}  // namespace

QString FilePicker::folder(Folder which) {
  const QString dir = QStandardPaths::writableLocation(which == Folder::pictures ? QStandardPaths::PicturesLocation
                                                                                  : QStandardPaths::DocumentsLocation);
  // The desktop may name a folder it has not made yet; the home folder is there.
  return dir.isEmpty() || !QDir(dir).exists() ? QDir::homePath() : dir;
}

QFileDialog* FilePicker::openDialog(QWidget* parent, const QString& title, const QString& filter, bool several,
                                    Folder start) {
  QFileDialog* dialog = persianDialog(parent, title, folder(start), filter, false);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  return dialog;
}

QFileDialog* FilePicker::saveDialog(QWidget* parent, const QString& title, const QString& proposedName,
                                    const QString& filter, Folder start) {
  QFileDialog* dialog = persianDialog(parent, title, folder(start), filter, true);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->selectFile(proposedName);
  return dialog;
}

QString FilePicker::getOpenFileName(QWidget* parent, const QString& title, const QString& filter, Folder start) {
  return chosenPath(openDialog(parent, title, filter, false, start));
}

QString FilePicker::getSaveFileName(QWidget* parent, const QString& title, const QString& proposedName,
                                    const QString& filter, Folder start) {
  return chosenPath(saveDialog(parent, title, proposedName, filter, start));
}

bool FilePicker::installTranslations() {
  static const bool installed = [] {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      delete translator;
      return false;
    }
    const bool done = QCoreApplication::installTranslator(translator);
    // The change of language reaches the open windows as posted events: delivered now, before a
    // dialog is made under one of them, it cannot turn that dialog's own words back into Qt's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    return done;
  }();
  return installed;
}

}  // namespace platform
