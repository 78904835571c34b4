#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/models/user_model.h"

namespace localdb {
struct Contact;
}
namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

namespace exportutil {
// "<prefix>1403-02-05_9_5<extension>": the Jalali date, then the hour and minute without zeros.
FOLVAN_APP_EXPORT QString fileName(const QString& prefix, const QDateTime& at, const QString& extension);
// The path for `name` in `folder`; a name already taken gets " (2)", " (3)", ... before the extension.
FOLVAN_APP_EXPORT QString freePath(const QString& folder, const QString& name);
// Moves the finished file `written` (in `folder`) to the first free name of freePath's row. A name
// is taken only where nothing stands, at the moment of the move, so that an export of another
// program in the same minute is never replaced. The path it got, or nothing.
FOLVAN_APP_EXPORT std::optional<QString> placeNew(const QString& written, const QString& folder, const QString& name);
// Writes `bytes` as a new file under placeNew's rule.
FOLVAN_APP_EXPORT std::optional<QString> writeNew(const QByteArray& bytes, const QString& folder, const QString& name);
// A sheet name Excel accepts: []:*?/\ and control characters as blanks, no apostrophe at either
// end, at most 31 UTF-16 units cut between whole characters, "-" for an empty title, and " (2)",
// " (3)", ... when `taken` already holds it (any case) or it is "History".
FOLVAN_APP_EXPORT QString sheetName(const QString& title, const QStringList& taken);
// The text cut to at most `limit` UTF-16 units, never inside a character (a surrogate pair, a
// letter and its marks, an emoji sequence).
FOLVAN_APP_EXPORT QString cutWhole(const QString& text, qsizetype limit);
// A cell's text as the writer takes it so that a reader gets the text back: NULs dropped, a text
// that looks like an escape escaped, and past 32767 characters cut with an ellipsis.
FOLVAN_APP_EXPORT QString cellText(const QString& value);
// floor(handled / expected × 100) and " %"; 0 when nothing is expected.
FOLVAN_APP_EXPORT double fraction(std::int64_t handled, std::int64_t expected);
FOLVAN_APP_EXPORT QString progressText(std::int64_t handled, std::int64_t expected);
// The vCard dialog's form: the percentage with at most two decimals, no trailing zeros ("66.67 %").
FOLVAN_APP_EXPORT QString prettyProgressText(std::int64_t handled, std::int64_t expected);
}  // namespace exportutil

// A sheet of plain text cells; row 0 is the header.
struct ExportSheet {
  QString name;
  std::vector<QStringList> rows;  // a cell left empty writes nothing
};

// Writes the sheets as an XLSX workbook named `name` in `folder` (created when missing), each sheet
// right to left, every cell a string. The workbook is written under a temporary name of its own and
// moved once complete to a free name (see placeNew); on failure nothing stays. The path written,
// or nothing.
FOLVAN_APP_EXPORT std::optional<QString> writeWorkbook(const std::vector<ExportSheet>& sheets, const QString& folder,
                                                       const QString& name);

// The bar of an export's progress: the filled part as long as the fraction, its text over it.
class FOLVAN_APP_EXPORT ExportProgressBar : public QWidget {
  Q_OBJECT
 public:
  ExportProgressBar(QColor fill, QString text, double fraction, QWidget* parent = nullptr);
  QString text() const { return _text; }
  QSize sizeHint() const override { return QSize(300, 25); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _fill;
  QString _text;
  double _fraction;
};

// What both export dialogs share: the step, the progress, the result and the closing.
class FOLVAN_APP_EXPORT ExportJob {
 public:
  enum Step { ready = 0, working = 1, done = 2 };
  virtual ~ExportJob() = default;

  int step() const { return _step; }
  std::int64_t handled() const { return _handled; }
  std::int64_t expected() const { return _expected; }
  const QString& path() const { return _path; }
  const std::optional<QString>& error() const { return _error; }
  bool cancelled() const { return _cancelled; }
  // The dialog went away: the running export stops at its next item and writes nothing.
  void cancel();

  // The documents folder (the platform's unless a test sets another) and the clock.
  QString documents;
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

  static const QString& failedText();  // "ذخیره فایل انجام نشد"
  // Where no program opens the finished file: the sheet's title, its button that shows the
  // folder, and the notice when nothing shows a folder either (its path is then copied).
  static const QString& noProgramTitle();
  static const QString& openFolderText();
  static const QString& folderCopiedText();
  // The notice that names where a finished export was written.
  static QString savedText(const QString& path);

 protected:
  void setStep(int step);
  // Counts one item and, at the first and every 25th, lets the dialog repaint.
  QCoro::Task<> count();
  void changed() const;
  // Shows the dialog over the context; the route's builder keeps the job alive, and the dialog
  // closed or destroyed cancels it.
  static QPointer<ModalRoute> openDialog(QWidget* context, const std::shared_ptr<ExportJob>& self,
                                         const QString& title, const QString& icon,
                                         std::function<QWidget*(QWidget*)> build);

  int _step = ready;
  std::int64_t _handled = 0;
  std::int64_t _expected = 0;
  QString _path;
  std::optional<QString> _error;
  bool _cancelled = false;
  std::function<void()> _rebuild;
};

// The spreadsheet export of the user's files (a sheet per property type) and of the phone book
// (six role sheets).
class FOLVAN_APP_EXPORT ExcelDialog : public ExportJob, public std::enable_shared_from_this<ExcelDialog> {
 public:
  explicit ExcelDialog(repository::ApplicationRepository& repository);

  // Opens a new dialog over the window of `context`.
  static QPointer<ModalRoute> show(QWidget* context, repository::ApplicationRepository& repository);
  QPointer<ModalRoute> open(QWidget* context);

  static const QString& title();  // "خروجی اکسل فایلها"
  bool showsContactsButton() const;
  const localdb::UserModel& user() const { return _user; }

  // The two exports; each keeps its dialog alive while it runs.
  static QCoro::Task<> exportFiles(std::shared_ptr<ExcelDialog> self);
  static QCoro::Task<> exportContacts(std::shared_ptr<ExcelDialog> self);

  // The header of a property type's sheet.
  QStringList header(std::int64_t propertyType) const;

 private:
  QWidget* build(QWidget* parent);

  repository::ApplicationRepository& _repository;
  localdb::UserModel _user;
};

// The vCard export of the whole phone book into one file.
class FOLVAN_APP_EXPORT VcfDialog : public ExportJob, public std::enable_shared_from_this<VcfDialog> {
 public:
  explicit VcfDialog(repository::ApplicationRepository& repository);

  static QPointer<ModalRoute> show(QWidget* context, repository::ApplicationRepository& repository);
  QPointer<ModalRoute> open(QWidget* context);

  static const QString& title();  // "خروجی vcf از دفترچه تلفن فولوان"
  static QCoro::Task<> exportContacts(std::shared_ptr<VcfDialog> self);

  // The role word of the contact's first type.
  static QString prefix(const localdb::Contact& contact);
  // The card text of one contact with its property word, revised at `revision`.
  static QString cardText(const localdb::Contact& contact, const QString& property, const QDateTime& revision);

  int pagesRead() const { return _pagesRead; }

 private:
  QWidget* build(QWidget* parent);

  repository::ApplicationRepository& _repository;
  int _pagesRead = 0;
};

}  // namespace app
