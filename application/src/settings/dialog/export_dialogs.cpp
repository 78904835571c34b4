/*
 * Exports the user's files and contacts as Excel workbooks, and the contacts as a vCard file, from
 * dialogs that show the progress. ExportJob carries the step (ready, working, done), the counters,
 * the path and the error; ExcelDialog and VcfDialog add their buttons and an export coroutine
 * each. A coroutine awaits count() per record, which redraws the dialog now and then, and it stops
 * when closing the dialog has cancelled the job. The result is written under a temporary name in
 * the target folder and moved to a free name, so an existing export is not replaced.
 */
#include "app/settings/dialog/export_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextOption>
#include <QVBoxLayout>
#include <qcoro/qcorotimer.h>

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "app/common/dialog/base_dialog.h"
#include "app/common/dialog/bottom_sheets.h"
#include "app/common/overlay/modal_route.h"
#include "app/common/util/file_util.h"
#include "app/common/util/utility.h"
#include "app/common/values/f_colors.h"
#include "app/common/values/material_colors.h"
#include "app/common/values/f_fonts.h"
#include "app/common/widget/f_button.h"
#include "app/common/widget/lottie_view.h"
#include "app/settings/dialog/vcard_formatter.h"
#include "local_database/entities/contact.h"
#include "local_database/entities/file.h"
#include "local_database/entities/form_card.h"
#include "local_database/util/date_utils.h"
#include "repository/account_repository.h"
#include "repository/application_repository.h"
#include "repository/contact_repository.h"
#include "repository/file_repository.h"
#include "repository/form_repository.h"

Q_LOGGING_CATEGORY(lcExport, "folvan.app.export")

namespace app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
// An absent value becomes an empty text, which the exports treat like an empty one.
QString qs(const std::optional<std::string>& text) { return QString::fromStdString(text.value_or(std::string())); }

// Trade codes 5 to 8 and 13 to 16 are requests: 5 is one, 9 is not. exportFiles() uses this to
// pick a feature's request title.
bool isRequest(std::int64_t trade) { return (trade >= 5 && trade <= 8) || (trade >= 13 && trade <= 16); }
// These inputs get neither a column nor a value. header() and exportFiles() both ask here, which
// keeps the two in step.
bool skipped(const localdb::FormInput& input) {
  const std::string key = input.key.value_or("");
  return key == "mobile_2" || key == "phone_2";
}

// Looks for "district" anywhere in the parent's key, while the city below must match its own key
// exactly.
bool isDistrictInput(const localdb::FormInput& input) {
  return input.parentKey.value_or("").find("district") != std::string::npos;
}
bool isCityInput(const localdb::FormInput& input) { return input.key.value_or("") == "city"; }

// The file's districts or its city, which are the file's own and not values of its form.
QString placeText(const localdb::FileModel& file, bool district) {
  // Each name is stored followed by the separator: the names, one blank between them.
  if (district)
    return qs(file.file()->districtNames).split(QStringLiteral("#,#,#,#"), Qt::SkipEmptyParts).join(QLatin1Char(' ')).trimmed();
  return qs(file.getCityName());
}

// The columns of a sheet that hold the districts and the city: the first titles the property's
// forms give them. A request's form names neither (its editor has a section for the districts and
// takes the user's city), yet its details show both, so its row fills them too.
struct PlaceColumns {
  // -1 means that the sheet has no such column.
  int district = -1;
  int city = -1;
};
// Goes through the cards in order and keeps the first title that is also a column of the sheet. A
// title missing from the map leaves the place open for a later input. The map must come from the
// same header as the rows, or the indexes point to other columns.
PlaceColumns placeColumns(std::vector<localdb::FormCard> cards, const std::map<QString, int>& column) {
  PlaceColumns out;
  for (localdb::FormCard& card : cards) {
    for (const localdb::FormInput& input : card.inputs) {
      int* target = isDistrictInput(input) ? &out.district : isCityInput(input) ? &out.city : nullptr;
      if (!target || *target >= 0) continue;
      const auto at = column.find(qs(input.getTitle(card.tradeType.value_or(0))));
      if (at != column.end()) *target = at->second;
    }
  }
  return out;
}

const QString kPreparing = QStringLiteral("در حال آماده سازی اطلاعات");

// The common body: the animation, a gap of 40, then what the step shows.
QWidget* frameBody(QWidget* parent, const ExportJob& job, QColor barFill, const QList<QWidget*>& readyButtons,
                   QWidget* doneButton, bool pretty = false) {
  // Builds the whole body anew for the job's present step; the dialog calls it again on each
  // rebuild. It takes over all buttons it is given: those for this step go into the layout, the
  // others are deleted at the end.
  auto* body = new QWidget(parent);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* animation = new LottieView(Utility::assetsRootFolder() + QStringLiteral("/lottie/anim_excel.json"),
                                   LottieView::Mode::loop);
  animation->setObjectName(QStringLiteral("exportAnimation"));
  animation->setFixedHeight(160);
  column->addWidget(animation);
  column->addSpacing(40);
  // Ready shows the start buttons and working the progress. After that, an error shows its text,
  // and a finished export shows the button that opens it.
  if (job.step() == ExportJob::ready) {
    for (QWidget* button : readyButtons) column->addWidget(button);
  } else if (job.step() == ExportJob::working) {
    auto* label = new QLabel(kPreparing);
    label->setObjectName(QStringLiteral("exportWorking"));
    label->setAlignment(Qt::AlignCenter);
    label->setFont(appFont(22));
    label->setStyleSheet(QStringLiteral("color:%1;").arg(FColors::cardTitle.name()));
    column->addWidget(label);
    column->addSpacing(20);
    auto* bar = new ExportProgressBar(barFill,
                                      pretty ? exportutil::prettyProgressText(job.handled(), job.expected())
                                             : exportutil::progressText(job.handled(), job.expected()),
                                      exportutil::fraction(job.handled(), job.expected()));
    bar->setObjectName(QStringLiteral("exportProgress"));
    column->addWidget(bar);
  } else if (job.error()) {
    column->addSpacing(20);
    auto* label = new QLabel(*job.error());
    label->setObjectName(QStringLiteral("exportError"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(appFont(18));
    // Red 700 by day, red 400 by night: each reads at 4.5:1 on its card.
    label->setStyleSheet(QStringLiteral("color:%1;").arg(materialColor(MaterialSwatch::red, FColors::nightMode ? 400 : 700).name()));
    column->addWidget(label);
  } else {
    column->addSpacing(20);
    column->addWidget(doneButton);
  }
  // A button placed in the layout has the body as its parent. One without a parent was not used in
  // this step and would leak, as the callers create their buttons for every step.
  for (QWidget* button : readyButtons)
    if (!button->parent()) delete button;
  if (doneButton && !doneButton->parent()) delete doneButton;
  return body;
}

void openExport(const QString& path, QWidget* context) { SavedFileOpener::open(path, context); }

FButton* wideButton(const QString& text, const char* name, std::optional<QColor> color) {
  auto* button = new FButton(text);
  button->setObjectName(QLatin1String(name));
  button->setBoxSize(0, 45);
  // Without a colour the button keeps its own default.
  if (color) button->setBackgroundColor(color);
  return button;
}

}  // namespace

// ---- names and progress ----

namespace exportutil {

// The slashes of the date become hyphens, since a slash would be read as a folder. Hour and minute
// are not padded: five past nine ends in "_9_5". Two exports in the same minute get the same name,
// which freePath() then tells apart.
QString fileName(const QString& prefix, const QDateTime& at, const QString& extension) {
  const QString date = qs(localdb::DateUtils::getDate(at.toMSecsSinceEpoch())).replace(QLatin1Char('/'), QLatin1Char('-'));
  return prefix + date + QLatin1Char('_') + QString::number(at.time().hour()) + QLatin1Char('_') +
         QString::number(at.time().minute()) + extension;
}

// Puts a number before the suffix while the name is taken: "a.xlsx", then "a (2).xlsx", then "a
// (3).xlsx". It only looks and reserves nothing, so the name can be taken before it is used;
// placeNew() deals with that.
QString freePath(const QString& folder, const QString& name) {
  const QFileInfo info(name);
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size());
  QString path = QDir(folder).filePath(name);
  for (int n = 2; QFileInfo::exists(path); ++n) path = QDir(folder).filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
  return path;
}

// Moves a finished file to a free name and returns the path it got, or nothing on failure. Both
// callers write the temporary file into the same folder, so the move stays within it. On failure
// the temporary file is left to the caller.
std::optional<QString> placeNew(const QString& written, const QString& folder, const QString& name) {
  // Qt's rename never replaces what stands at the target (it refuses), so a name taken between
  // the look and the move only sends this file on to the next number.
  for (int tries = 0; tries < 1000; ++tries) {
    // Looked up again in each round, because the last name may have been taken meanwhile.
    const QString path = freePath(folder, name);
    if (QFile::rename(written, path)) {
      // Written under a private temporary name (0600): the export is read as any document is.
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
      return path;
    }
    // The move failed although the name is still free, or the source is gone: another number would
    // not help. If the name now exists, the loop goes on.
    if (!QFileInfo::exists(path) || !QFileInfo::exists(written)) return std::nullopt;
  }
  return std::nullopt;
}

// Writes all the bytes to a temporary file and moves it into place, so a half-written export does
// not appear under the final name. The XXXXXX is replaced by Qt with characters that make the name
// unique.
std::optional<QString> writeNew(const QByteArray& bytes, const QString& folder, const QString& name) {
  QTemporaryFile file(QDir(folder).filePath(QStringLiteral(".") + name + QStringLiteral(".XXXXXX.part")));
  // A short write or a failed flush, as on a full disk, ends here; the temporary file is removed
  // with its object.
  if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) return std::nullopt;
  // The file is closed before it is moved.
  file.close();
  const std::optional<QString> placed = placeNew(file.fileName(), folder, name);
  // After the move the file has its final name, and the object no longer has anything to remove.
  if (placed) file.setAutoRemove(false);
  return placed;
}

// Shortens a text to at most limit UTF-16 units without splitting a visible character. If a pair
// of units fills positions 4 and 5 and the limit is 5, the cut falls at 4. The result can be empty
// when the first character alone is longer than the limit.
QString cutWhole(const QString& text, qsizetype limit) {
  if (text.size() <= limit) return text;
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
  characters.setPosition(limit);
  const qsizetype at = characters.isAtBoundary() ? limit : characters.toPreviousBoundary();
  // toPreviousBoundary() gives -1 when there is no earlier boundary.
  return text.left(std::max<qsizetype>(0, at));
}

// Makes a name that Excel accepts and that is not in the taken list. The caller must add each
// result to that list, as exportFiles() does.
QString sheetName(const QString& title, const QStringList& taken) {
  // Excel refuses []:*?/\ in a name, and a control character would break the workbook's XML.
  QString name;
  // Goes by whole code points, so that a character made of two units is kept or refused as one. A
  // refused one becomes a blank.
  for (const char32_t c : title.toUcs4()) {
    const bool refused = c < 0x20 || (c >= 0x7f && c <= 0x9f) || QChar::isNonCharacter(c) ||
                         (c < 0x10000 && QStringView(u"[]:*?/\\").contains(QChar(char16_t(c)))) || c == 0xfffd;
    name += refused ? QString(QLatin1Char(' ')) : QString::fromUcs4(&c, 1);
  }
  // Nor a leading or trailing apostrophe; the length is 31 UTF-16 units, cut between characters.
  const auto apostrophes = [](QString& text) {
    while (text.startsWith(QLatin1Char('\''))) text.remove(0, 1);
    while (text.endsWith(QLatin1Char('\''))) text.chop(1);
  };
  apostrophes(name);
  name = cutWhole(name, 31);
  // Once more, because the cut may have left an apostrophe at the end.
  apostrophes(name);
  if (name.trimmed().isEmpty()) name = QStringLiteral("-");
  // "History" is Excel's own sheet.
  const auto isTaken = [&taken](const QString& candidate) {
    // Excel takes names that differ only in case as the same, so the comparisons ignore it.
    return candidate.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0 ||
           std::any_of(taken.begin(), taken.end(), [&](const QString& t) { return t.compare(candidate, Qt::CaseInsensitive) == 0; });
  };
  QString candidate = name;
  for (int n = 2; isTaken(candidate); ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    // The number counts towards the 31 units: " (2)" takes 4, so 27 are left for the name.
    candidate = cutWhole(name, 31 - suffix.size()) + suffix;
  }
  return candidate;
}

// Prepares a text for a cell in three steps: NULs out, escape-like parts escaped, and the whole
// cut to the limit of a cell.
QString cellText(const QString& value) {
  // A NUL would end the C string the writer gets and drop the rest of the cell; it shows nothing.
  QString text = value;
  text.remove(QChar(0));
  // Readers take "_x0041_" as the escape of "A": a text holding one is escaped itself.
  static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
  // The underscore itself is escaped: "_x0041_" becomes "_x005F_x0041_", which is read back as the
  // original seven characters.
  const auto escaped = [](QString t) { return t.replace(escapeLike, QStringLiteral("_x005F_\\1")); };
  // A cell holds at most 32767 characters: a longer text ends with an ellipsis where it is cut.
  constexpr qsizetype kCell = 32767;
  QString out = escaped(text);
  // Cuts the plain text and escapes it afterwards, so that no escape is split. Each escape adds 6
  // units, so the result can still be too long; the limit then drops by the excess. With ten
  // escapes the first try is 60 over, and the second, at 32706, fits. A text of 40000 without
  // escapes fits at once, with 32766 units and the ellipsis.
  for (qsizetype limit = kCell - 1; out.size() > kCell && limit > 0;) {
    out = escaped(cutWhole(text, limit)) + QStringLiteral("…");
    limit -= std::max<qsizetype>(1, out.size() - kCell);
  }
  return out;
}

double fraction(std::int64_t handled, std::int64_t expected) {
  // Nothing expected counts as no progress, and it also keeps the division from a zero.
  if (expected <= 0) return 0;
  const double f = double(handled) / double(expected);
  if (std::isnan(f)) return 0;
  // More handled than expected still gives a full bar: 12 of 10 is 1.
  return std::clamp(f, 0.0, 1.0);
}

// Rounded down, so that 199 of 200 shows 99 % and not yet 100 %.
QString progressText(std::int64_t handled, std::int64_t expected) {
  return QString::number(int(std::floor(fraction(handled, expected) * 100))) + QStringLiteral(" %");
}

// Two decimals without trailing zeros: 1 of 3 gives "33.33 %", 1 of 2 gives "50 %". The zeros are
// cut only while there is a point, so the zeros of "100" stay.
QString prettyProgressText(std::int64_t handled, std::int64_t expected) {
  QString number = QString::number(fraction(handled, expected) * 100, 'f', 2);
  while (number.contains(QLatin1Char('.')) && (number.endsWith(QLatin1Char('0')) || number.endsWith(QLatin1Char('.')))) number.chop(1);
  return number + QStringLiteral(" %");
}

}  // namespace exportutil

// Writes one worksheet per entry and returns the path of the finished workbook, or nothing if any
// part of it failed. The names of the sheets must be valid and different, or the library refuses
// the sheet.
std::optional<QString> writeWorkbook(const std::vector<ExportSheet>& sheets, const QString& folder, const QString& name) {
  // Creates missing parent folders too, and gives up if the path is not a folder.
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) return std::nullopt;
  // A temporary name of its own: another export of the same minute (another program's too) may be
  // writing beside it.
  QTemporaryFile reserved(QDir(folder).filePath(QStringLiteral(".") + name + QStringLiteral(".XXXXXX.part")));
  if (!reserved.open()) return std::nullopt;
  const QString temporary = reserved.fileName();
  // The library opens the file by its name itself. The object stays alive to remove the file if a
  // later step fails.
  reserved.close();
  // The path is given in the file system's encoding, while the texts in the workbook are UTF-8.
  lxw_workbook* book = workbook_new(QFile::encodeName(temporary).constData());
  if (!book) return std::nullopt;
  bool ok = true;
  for (const ExportSheet& sheet : sheets) {
    lxw_worksheet* page = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
    if (!page) {
      ok = false;
      break;
    }
    // The first column stands at the right, as the Persian titles are read.
    worksheet_right_to_left(page);
    for (std::size_t r = 0; r < sheet.rows.size() && ok; ++r) {
      const QStringList& row = sheet.rows[r];
      for (int c = 0; c < row.size(); ++c) {
        // An empty cell is left out, but its column still counts, so the cells after it keep their
        // places.
        if (row[c].isEmpty()) continue;
        // Always a string, never a number or formula.
        if (worksheet_write_string(page, lxw_row_t(r), lxw_col_t(c), exportutil::cellText(row[c]).toUtf8().constData(), nullptr) !=
            LXW_NO_ERROR) {
          ok = false;
          break;
        }
      }
    }
    if (!ok) break;
  }
  // Closing is what writes the workbook and frees it, so it is done even when a cell or a sheet
  // has failed.
  const lxw_error closed = workbook_close(book);
  if (!ok || closed != LXW_NO_ERROR) {
    qCWarning(lcExport) << "workbook not written:" << lxw_strerror(closed);
    QFile::remove(temporary);
    return std::nullopt;
  }
  const std::optional<QString> path = exportutil::placeNew(temporary, folder, name);
  if (!path) return std::nullopt;  // the reservation removes what is left
  // The move has succeeded, so the reservation gives up its file.
  reserved.setAutoRemove(false);
  return path;
}

// ---- ExportProgressBar ----

ExportProgressBar::ExportProgressBar(QColor fill, QString text, double fraction, QWidget* parent)
    : QWidget(parent), _fill(std::move(fill)), _text(std::move(text)), _fraction(fraction) {
  setFixedHeight(25);
  setMinimumWidth(100);
}

// Paints the track, the filled part over it and the percentage in the middle.
void ExportProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF all = QRectF(rect());
  QPainterPath track;
  track.addRoundedRect(all, all.height() / 2, all.height() / 2);
  p.fillPath(track, FColors::secondaryBackground);
  // The bar fills from the start of the reading direction (the right).
  const qreal length = all.width() * _fraction;
  if (length > 0) {
    p.save();
    // The fill is a plain rectangle; the clip gives it the round ends of the track.
    p.setClipPath(track);
    // At a quarter of a width of 200 it covers 150 to 200.
    p.fillRect(QRectF(all.right() - length, all.top(), length, all.height()), _fill);
    p.restore();
  }
  const QFont font = appFont(18);
  p.setFont(font);
  const qreal textWidth = QFontMetricsF(font).horizontalAdvance(_text);
  // White only when the fill has passed the whole text. With a width of 200 and a text of 40, the
  // text lies from 80 to 120, and a fill from the right has covered it at a length of 120.
  p.setPen(length >= all.width() / 2 + textWidth / 2 ? QColor(Qt::white) : FColors::secondaryTextColor);
  // The number first, as the percentage is read.
  QTextOption option(Qt::AlignCenter);
  // Otherwise the percent sign could move to the other side of the number.
  option.setTextDirection(Qt::LeftToRight);
  p.drawText(all, _text, option);
}

// ---- ExportJob ----

const QString& ExportJob::noProgramTitle() { return SavedFileOpener::noProgramTitle(); }
const QString& ExportJob::openFolderText() { return SavedFileOpener::openFolderText(); }
const QString& ExportJob::folderCopiedText() { return SavedFileOpener::folderCopiedText(); }

const QString& ExportJob::failedText() {
  static const QString text = QStringLiteral("ذخیره فایل انجام نشد");
  return text;
}

// Called when the dialog is closed or destroyed, and harmless to repeat. The callback is dropped
// because there is no dialog left to rebuild; a running export sees the flag after its next
// count() and ends without writing.
void ExportJob::cancel() {
  _cancelled = true;
  _rebuild = nullptr;
}

QString ExportJob::savedText(const QString& path) {
  return FileUtil::savedAtText(path);
}

// Changes the step and rebuilds the dialog. An export must set its path or its error before it
// passes done, because both the message here and the rebuilt body read them.
void ExportJob::setStep(int step) {
  _step = step;
  // The user is told where the file went; a failure is told by the dialog itself.
  if (step == done && !_error && !_path.isEmpty()) Utility::showSnack(savedText(_path));
  changed();
}

void ExportJob::changed() const {
  // Without an open dialog there is no callback, and the job goes on without drawing.
  if (_rebuild) _rebuild();
}

// Counts one record. At the first and at each 25th it rebuilds the dialog and waits 16
// milliseconds, which lets the event loop paint the bar and handle a click on close. Pausing for
// each record would be slow: 1000 records make 41 pauses. The caller has to check cancelled()
// after awaiting it, as the dialog may have been closed in the pause.
QCoro::Task<> ExportJob::count() {
  ++_handled;
  if (_handled == 1 || _handled % 25 == 0) {
    changed();
    co_await QCoro::sleepFor(std::chrono::milliseconds(16));
  }
}

// ---- ExcelDialog ----

const QString& ExcelDialog::title() {
  static const QString text = QStringLiteral("خروجی اکسل فایلها");
  return text;
}

ExcelDialog::ExcelDialog(repository::ApplicationRepository& repository)
    : _repository(repository), _user(repository.accountRepository().getCurrentUserModel()) {
  documents = FileUtil::documentsDir();
}

// Shows the dialog of a job and ties the two together: the dialog gets the means to build its
// body, the job the means to rebuild it, and the end of the dialog cancels the job.
QPointer<ModalRoute> ExportJob::openDialog(QWidget* context, const std::shared_ptr<ExportJob>& self,
                                           const QString& title, const QString& icon,
                                           std::function<QWidget*(QWidget*)> build) {
  DialogInfo info;
  info.width = 550;
  info.title = title;
  info.icon = icon;
  // A job that was cancelled before can be opened again.
  self->_cancelled = false;
  // The builder holds the job by a shared pointer, which keeps it alive for as long as the dialog
  // keeps the builder.
  info.builder = [self, build = std::move(build)](QWidget* parent, const std::function<void()>& rebuild) -> QWidget* {
    // A body built after the cancelling must not bring the dropped callback back.
    if (!self->cancelled()) self->_rebuild = rebuild;
    return build(parent);
  };
  QPointer<ModalRoute> route = BaseDialog(info).show(context);
  if (route) {
    // The two connections below hold the job weakly, so they do not prolong its life.
    std::weak_ptr<ExportJob> weak = self;
    // Covers a route that is deleted without having been closed.
    QObject::connect(route, &QObject::destroyed, [weak] {
      if (auto job = weak.lock()) job->cancel();
    });
    QObject::connect(route, &ModalRoute::closed, route, [weak] {
      if (auto job = weak.lock()) job->cancel();
    });
  }
  return route;
}

bool ExcelDialog::showsContactsButton() const { return _user.isManagerLevel() || _user.canSeePhoneBook(); }

QPointer<ModalRoute> ExcelDialog::show(QWidget* context, repository::ApplicationRepository& repository) {
  // The job has to live in a shared pointer, because open() and build() call shared_from_this().
  return std::make_shared<ExcelDialog>(repository)->open(context);
}

QPointer<ModalRoute> ExcelDialog::open(QWidget* context) {
  return openDialog(context, shared_from_this(), title(), QStringLiteral("file-excel"),
                    [this](QWidget* parent) { return build(parent); });
}

QWidget* ExcelDialog::build(QWidget* parent) {
  // The buttons refer to the job weakly, so that a widget does not keep it alive.
  std::weak_ptr<ExcelDialog> weak = shared_from_this();
  QList<QWidget*> buttons;
  FButton* files = wideButton(title(), "excelFiles", std::nullopt);
  files->setTapAction([weak] {
    // Starts only from the ready step, so a second tap during an export does nothing. The
    // coroutine gets its own shared pointer, and the application as context lets it outlast the
    // button, which the first rebuild removes.
    if (auto self = weak.lock(); self && self->step() == ExportJob::ready) QCoro::connect(exportFiles(self), QCoreApplication::instance(), [] {});
  });
  buttons << files;
  // Without this right the button for the contacts is not offered at all.
  if (showsContactsButton()) {
    auto* gap = new QWidget;
    gap->setFixedHeight(10);
    buttons << gap;
    // Green 800 and, below, teal 700: the darkest shades white text reads on at 4.5:1 and more.
    FButton* contacts = wideButton(QStringLiteral("خروجی اکسل تلفن ها"), "excelContacts", materialColor(MaterialSwatch::green, 800));
    contacts->setTapAction([weak] {
      if (auto self = weak.lock(); self && self->step() == ExportJob::ready) QCoro::connect(exportContacts(self), QCoreApplication::instance(), [] {});
    });
    buttons << contacts;
  }
  FButton* show = wideButton(QStringLiteral("مشاهده فایل اکسل"), "excelOpen", materialColor(MaterialSwatch::teal, 700));
  show->setTapAction([weak, show] {
    // The path is read at the tap, since this button is also built in steps where there is no path
    // yet.
    if (auto self = weak.lock()) openExport(self->path(), show);
  });
  return frameBody(parent, *this, QColor(0x43A047), buttons, show);
}

// Gives the titles of a sheet in a fixed frame: three fixed columns, the agent's if there is one,
// the form's inputs, then features and description. exportFiles() relies on these places: 0 to 2,
// 3 for the agent, and the last two counted from the end.
QStringList ExcelDialog::header(std::int64_t propertyType) const {
  QStringList columns = {QStringLiteral("کد فایل"), QStringLiteral("تاریخ"), QStringLiteral("نوع معامله")};
  // Only a manager who has agents gets the column of who entered the file.
  if (_user.isManager() && _user.hasAgent()) columns << QStringLiteral("ثبت کننده");
  std::vector<localdb::FormCard> cards = repository::FormRepository(_repository.folvanDatabase()).getInputCards(propertyType);
  std::size_t longest = 0;
  for (localdb::FormCard& card : cards) longest = std::max(longest, card.inputs.size());
  // Takes the first input of every card, then the second of every card, and so on, so that like
  // inputs of different forms stand near each other. Cards with A, B and A, C give A, B, C.
  for (std::size_t i = 0; i < longest; ++i) {
    for (localdb::FormCard& card : cards) {
      if (i >= card.inputs.size()) continue;
      const localdb::FormInput& input = card.inputs[i];
      if (skipped(input)) continue;
      const QString title = qs(input.getTitle(card.tradeType.value_or(0)));
      // Inputs with the same title share a column, since the rows are filled by title.
      if (!columns.contains(title)) columns << title;
    }
  }
  columns << QStringLiteral("ویژگی ها") << QStringLiteral("توضیحات");
  return columns;
}

// Builds one sheet per property type and one row per file, then writes the workbook. The job is
// passed by value, so the coroutine keeps it alive across its pauses even when the dialog is gone.
QCoro::Task<> ExcelDialog::exportFiles(std::shared_ptr<ExcelDialog> self) {
  repository::FileRepository fileRepository = self->_repository.fileRepository();
  repository::FormRepository formRepository(self->_repository.folvanDatabase());
  self->_handled = 0;
  self->_error.reset();
  // Set before the step changes, so that the first bar is drawn with the right total.
  self->_expected = fileRepository.getMyFilesCount();
  self->setStep(working);
  // The name carries the time of the start, not of the end.
  const QString name = exportutil::fileName(QStringLiteral("files_"), self->now(), QStringLiteral(".xlsx"));
  std::vector<ExportSheet> sheets;
  QStringList taken;
  for (const localdb::FormToggle& type : formRepository.getPropertyTypes()) {
    const std::int64_t property = type.key.value_or(0);
    ExportSheet sheet;
    sheet.name = exportutil::sheetName(qs(type.title), taken);
    taken << sheet.name;
    const QStringList header = self->header(property);
    sheet.rows.push_back(header);
    std::map<QString, int> column;
    // Maps each title to its column; emplace keeps the first index if a title came twice.
    for (int c = 0; c < header.size(); ++c) column.emplace(header[c], c);
    // The agent's column is recognised by its title, as a form input may stand at index 3 when
    // there is none.
    const bool agentColumn = header.size() > 3 && header[3] == QStringLiteral("ثبت کننده");
    const PlaceColumns places = placeColumns(formRepository.getInputCards(property), column);
    for (const localdb::FileModel& file : fileRepository.getMyFiles(property)) {
      // Counted before anything is left out, so that files without a form still move the bar on.
      co_await self->count();
      if (self->cancelled()) co_return;
      const localdb::File& f = *file.file();
      std::vector<localdb::FormCard> cards = formRepository.findCards(file.tradeType(), f.propertyType);
      // Without a form for its trade and property the file gets no row.
      if (cards.empty()) continue;
      QStringList row;
      // One empty cell for each column, so that every index of the header is valid in the row.
      for (int c = 0; c < header.size(); ++c) row << QString();
      row[0] = qs(file.getAutoFileCode());
      row[1] = qs(localdb::DateUtils::getDate(f.date));
      row[2] = qs(file.getTradeName());
      if (agentColumn) {
        // No agent linked means that the manager entered the file. If the link's target cannot be
        // found, the cell stays empty.
        if (!f.agent.hasTarget()) {
          row[3] = QStringLiteral("مدیر");
        } else if (const auto agent = f.agent.target()) {
          row[3] = qs(agent->fullName);
        }
      }
      // The owner's and guard's contacts and the street address, where the user may see them.
      const bool address = self->_user.canSeeFileAddress(f);
      // Filled ahead of the inputs, because a request's form has none for these two.
      if (places.district >= 0) row[places.district] = placeText(file, true);
      if (places.city >= 0) row[places.city] = placeText(file, false);
      for (const localdb::FormInput& input : cards.front().inputs) {
        if (skipped(input)) continue;
        const std::string parent = input.parentKey.value_or("");
        QString value;
        if (isDistrictInput(input) || isCityInput(input)) {
          value = placeText(file, isDistrictInput(input));
        } else if ((parent == "customer" || parent == "guard") && !address) {
          // Leaves the cell empty; the column stays, as other files of the sheet may show it.
          continue;
        } else if (input.key.value_or("") == "address" && !address) {
          continue;
        } else {
          value = qs(file.getWithContacts(input));
        }
        const auto at = column.find(qs(input.getTitle(f.tradeType)));
        // An empty value does not overwrite what another input with the same title has written,
        // and a title without a column is dropped.
        if (value.isEmpty() || at == column.end()) continue;
        row[at->second] = value;
      }
      QStringList features;
      const bool request = isRequest(f.tradeType);
      // The first card holds the inputs handled above; the features come from the toggles and
      // counters of the cards after it.
      for (std::size_t k = 1; k < cards.size(); ++k) {
        for (const localdb::FormToggle& toggle : cards[k].toggles) {
          // Any stored value counts as the feature being present.
          if (!file.get(nullptr, &toggle).empty()) features << qs(request ? toggle.requestTitle : toggle.title);
          for (const localdb::FormToggle& attached : toggle.attachedToggles)
            if (!file.get(nullptr, &attached).empty()) features << qs(request ? attached.requestTitle : attached.title);
        }
        // A counter's value (the parking places) is written as the details page shows it.
        if (const auto stepper = cards[k].stepper.target()) {
          const QString count = qs(file.get(stepper.get())).trimmed();
          bool whole = false;
          // Only whole numbers above zero are listed: "2" gives the title and 2, while "0", an
          // empty text and "2.5" give nothing.
          if (count.toLongLong(&whole) > 0 && whole) features << qs(stepper->getTitle(f.tradeType)) + QLatin1Char(' ') + count;
        }
      }
      // The last two columns, in the order in which header() appends them.
      row[header.size() - 2] = features.join(QStringLiteral(" , "));
      row[header.size() - 1] = qs(file.getDescription());
      sheet.rows.push_back(row);
    }
    sheets.push_back(std::move(sheet));
  }
  // Closing the dialog leaves no file behind. From here on the export no longer pauses.
  if (self->cancelled()) co_return;
  const auto path = writeWorkbook(sheets, self->documents + QStringLiteral("/files"), name);
  if (path) {
    self->_path = *path;
  } else {
    self->_error = failedText();
  }
  self->setStep(done);
}

// Works like exportFiles(), with one sheet per role instead of one per property type.
QCoro::Task<> ExcelDialog::exportContacts(std::shared_ptr<ExcelDialog> self) {
  repository::ContactRepository contacts = self->_repository.contactRepository();
  self->_handled = 0;
  self->_error.reset();
  self->_expected = contacts.getMyContactsCount();
  self->setStep(working);
  const QString name = exportutil::fileName(QStringLiteral("contacts_"), self->now(), QStringLiteral(".xlsx"));
  // The sheet's title and the contact type searched for. The titles are used as they are, without
  // sheetName(), so a new one must keep Excel's rules and differ from the rest.
  const std::pair<const char*, std::int64_t> roles[] = {{"فروشندگان", 1}, {"موجرین", 2},   {"مستاجران", 6},
                                                        {"خریداران", 5},  {"نگهبانان", 17}, {"متفرقه", 18}};
  std::vector<ExportSheet> sheets;
  for (const auto& [title, type] : roles) {
    ExportSheet sheet;
    sheet.name = QString::fromUtf8(title);
    // The titles stand in the same order as the cells of each row below.
    sheet.rows.push_back({QStringLiteral("نام و نام خانوادگی"), QStringLiteral("تلفن همراه"), QStringLiteral("شماره ثابت"),
                          QStringLiteral("شماره همراه 2"), QStringLiteral("شماره ثابت 2"), QStringLiteral("شغل"),
                          QStringLiteral("آدرس")});
    // Each sheet holds what the phone book's column of that role lists (sellers and buyers
    // gather every owner and applicant code).
    for (const localdb::Contact& contact : contacts.searchContacts(std::nullopt, type)) {
      co_await self->count();
      if (self->cancelled()) co_return;
      const QStringList row = {qs(contact.fullName), qs(contact.mobile), qs(contact.phone), qs(contact.mobile2),
                               qs(contact.phone2),   qs(contact.job),    qs(contact.address)};
      // A contact with nothing but blanks gets no row, though it has been counted.
      if (std::all_of(row.begin(), row.end(), [](const QString& cell) { return cell.trimmed().isEmpty(); })) continue;
      sheet.rows.push_back(row);
    }
    sheets.push_back(std::move(sheet));
  }
  if (self->cancelled()) co_return;
  const auto path = writeWorkbook(sheets, self->documents + QStringLiteral("/files"), name);
  if (path) {
    self->_path = *path;
  } else {
    self->_error = failedText();
  }
  self->setStep(done);
}

// ---- VcfDialog ----

const QString& VcfDialog::title() {
  static const QString text = QStringLiteral("خروجی vcf از دفترچه تلفن فولوان");
  return text;
}

VcfDialog::VcfDialog(repository::ApplicationRepository& repository) : _repository(repository) {
  documents = FileUtil::documentsDir();
}

// Opens the dialog for the vCard export, with the job in a shared pointer as open() needs it.
QPointer<ModalRoute> VcfDialog::show(QWidget* context, repository::ApplicationRepository& repository) {
  return std::make_shared<VcfDialog>(repository)->open(context);
}

QPointer<ModalRoute> VcfDialog::open(QWidget* context) {
  return openDialog(context, shared_from_this(), title(), QStringLiteral("account-arrow-right"),
                    [this](QWidget* parent) { return build(parent); });
}

QWidget* VcfDialog::build(QWidget* parent) {
  std::weak_ptr<VcfDialog> weak = shared_from_this();
  FButton* start = wideButton(QStringLiteral("شروع عملیات"), "vcfStart", std::nullopt);
  start->setTapAction([weak] {
    if (auto self = weak.lock(); self && self->step() == ExportJob::ready) QCoro::connect(exportContacts(self), QCoreApplication::instance(), [] {});
  });
  FButton* ok = wideButton(QStringLiteral("خُب!"), "vcfOpen", materialColor(MaterialSwatch::teal, 700));
  ok->setTapAction([weak, ok] {
    if (auto self = weak.lock()) openExport(self->path(), ok);
  });
  // Passes both kinds of button; frameBody() keeps those of the present step.
  return frameBody(parent, *this, FColors::colorPrimaryDark, {start}, ok, true);
}

// Names the role from the first type in the contact's list; further types are not looked at. A
// missing list, or a text that is no number, counts as 0 and gives an empty prefix.
QString VcfDialog::prefix(const localdb::Contact& contact) {
  std::int64_t type = 0;
  if (contact.typeList && !contact.typeList->empty()) type = qs(contact.typeList->front()).toLongLong();
  switch (type) {
    case 1:
      return QStringLiteral("فروشنده");
    case 5:
      return QStringLiteral("خریدار");
    case 2:
      return QStringLiteral("موجر");
    case 6:
      return QStringLiteral("مستاجر");
    case 17:
      return QStringLiteral("نگهبان");
    default:
      return {};
  }
}

// Turns one contact into the text of a card. The first word is the first name and the rest goes to
// the last name with the role, the property and a fixed ending: "A B C" gives "A" and "B C - role
// property - فولوان". So the origin of the contact can be seen in a phone's list.
QString VcfDialog::cardText(const localdb::Contact& contact, const QString& property, const QDateTime& revision) {
  VCard card;
  const QString fullName = qs(contact.fullName);
  const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Without a full name the formatted name is left unset.
  if (!fullName.isEmpty()) card.formattedName = fullName;
  card.firstName = words.isEmpty() ? QString() : words.first();
  card.lastName = QStringList(words.mid(1)).join(QLatin1Char(' ')) + QStringLiteral(" - ") + prefix(contact) +
                  QLatin1Char(' ') + property + QStringLiteral(" - فولوان");
  // The mobile numbers go in as cell phones and the fixed lines below as home phones; empty ones
  // are left out.
  for (const auto& phone : {contact.mobile, contact.mobile2})
    if (phone && !phone->empty()) card.cellPhones << qs(phone);
  for (const auto& phone : {contact.phone, contact.phone2})
    if (phone && !phone->empty()) card.homePhones << qs(phone);
  return VCardFormatter().getFormattedString(card, revision);
}

// Reads the contacts page by page, joins their cards in memory and writes the file at the end.
// Closing the dialog before that leaves nothing on disk.
QCoro::Task<> VcfDialog::exportContacts(std::shared_ptr<VcfDialog> self) {
  repository::ContactRepository contacts = self->_repository.contactRepository();
  self->_handled = 0;
  self->_pagesRead = 0;
  self->_error.reset();
  self->_expected = contacts.getMyContactsCount();
  self->setStep(working);
  // One moment for the file's name and for the revision of every card in it.
  const QDateTime started = self->now();
  const QString folder = self->documents + QStringLiteral("/folvan");
  const QString name = exportutil::fileName(QStringLiteral("contacts_"), started, QStringLiteral(".vcf"));
  QString text;
  constexpr std::int64_t kPage = 100;
  // Ends at the first page that is not full: 250 contacts are read as 100, 100 and 50. With
  // exactly 200 a third, empty page ends the loop.
  for (std::int64_t page = 0;; ++page) {
    const std::vector<localdb::Contact> read = contacts.getMyContacts(kPage, page);
    ++self->_pagesRead;
    for (const localdb::Contact& contact : read) {
      text += cardText(contact, qs(contacts.getContactProperty(contact)), started);
      // Counted after the card is added, so the number shown is that of the finished cards.
      co_await self->count();
      if (self->cancelled()) co_return;
    }
    if (std::int64_t(read.size()) < kPage) break;
  }
  std::optional<QString> written;
  // If the folder cannot be made, nothing is written and the result stays empty, which counts as a
  // failure below.
  if (QDir().mkpath(folder) && QFileInfo(folder).isDir()) written = exportutil::writeNew(text.toUtf8(), folder, name);
  if (written) {
    self->_path = *written;
  } else {
    self->_error = failedText();
  }
  // The path or the error is set by now, which setStep() needs to choose between the message and
  // the error text.
  self->setStep(done);
}

}  // namespace app
