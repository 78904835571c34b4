#include "platform/file_picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTranslator>

namespace platform {

namespace {

// The parts of the dialog that show paths and file names: a name like "نقشه (2).png" or
// "my plan.pdf" must not be turned around by the dialog's right-to-left frame.
const char* const kPathViews[] = {"listView", "treeView", "sidebar", "fileNameEdit", "lookInCombo"};

QFileDialog* persianDialog(QWidget* parent, const QString& title, const QString& folder, const QString& filter,
                           bool saving) {
  FilePicker::installTranslations();
  auto* dialog = new QFileDialog(parent, title, folder, filter);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setLayoutDirection(Qt::RightToLeft);
  dialog->setLabelText(QFileDialog::LookIn, QStringLiteral("پوشه:"));
  dialog->setLabelText(QFileDialog::FileName, QStringLiteral("نام فایل:"));
  dialog->setLabelText(QFileDialog::FileType, QStringLiteral("نوع فایل:"));
  dialog->setLabelText(QFileDialog::Accept, saving ? QStringLiteral("ذخیره") : QStringLiteral("انتخاب"));
  dialog->setLabelText(QFileDialog::Reject, QStringLiteral("انصراف"));
  for (const char* name : kPathViews)
    if (auto* view = dialog->findChild<QWidget*>(QLatin1String(name))) view->setLayoutDirection(Qt::LeftToRight);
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
    return QCoreApplication::installTranslator(translator);
  }();
  return installed;
}

}  // namespace platform
