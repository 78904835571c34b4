#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace platform {

// The program's file dialogs. Qt's own dialog rather than the desktop's, so that it speaks
// Persian like the rest of the program: Persian title, labels and buttons inside a right-to-left
// frame, while the folder, the file names and the name field read left to right as the disk
// writes them, as do the patterns of the filter box (nameFiltersAsWritten). A dialog opens in the
// user's pictures or documents folder, never in the folder the program happened to be started from.
class FilePicker {
 public:
  enum class Folder { documents, pictures };

  // The folder a dialog starts in; the home folder where the desktop names none.
  static QString folder(Folder which);

  // A dialog for one or several existing files, not yet shown: the caller connects to its
  // fileSelected/filesSelected and opens it. `filter` is a Qt name filter ("تصاویر (*.png *.jpg)").
  static QFileDialog* openDialog(QWidget* parent, const QString& title, const QString& filter, bool several,
                                 Folder start = Folder::pictures);

  // A dialog that asks where to save, offering `proposedName` in `start`; not yet shown.
  static QFileDialog* saveDialog(QWidget* parent, const QString& title, const QString& proposedName,
                                 const QString& filter, Folder start = Folder::documents);

  // Modal forms of the two: the chosen path, or empty when the user cancelled.
  static QString getOpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                 Folder start = Folder::pictures);
  static QString getSaveFileName(QWidget* parent, const QString& title, const QString& proposedName,
                                 const QString& filter, Folder start = Folder::documents);

  // Loads Qt's own Persian texts (the dialog's tool tips, column titles, context menu and
  // questions) once per process; false when the system has no Persian catalogue for Qt.
  static bool installTranslations();
};

}  // namespace platform
