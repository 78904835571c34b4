#pragma once

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/common_export.h"
#include "app/file/note/model/visit_note_message.h"
#include "local_database/models/file_model.h"

class QWidget;

namespace app {

class ModalRoute;

// "ثبت بازدید": the applicant's code (typed or picked from the related applicants), the kind
// of visit, its date and time and a description, handed to the page as one visit. It stores
// nothing and calls no server.
class FOLVAN_APP_EXPORT VisitNoteDialog {
 public:
  VisitNoteDialog(std::vector<localdb::FileModel> candidates, std::function<void(VisitNoteMessage)> onSubmit);

  // Starts from a clean form (empty code and description, now, a field visit, no candidate)
  // and opens the dialog.
  QPointer<ModalRoute> show(QWidget* context);

  // The visit "ثبت" sends for this form, or nothing when the code is blank. Persian and
  // Arabic-Indic digits count as digits; a picked candidate counts only while the digits are
  // its code.
  static std::optional<VisitNoteMessage> compose(const QString& code, const localdb::FileModel* candidate,
                                                 VisitNoteType type, const QString& description,
                                                 std::int64_t visitTimestamp);
  // "#<code>  •  <customer name or بدون نام>".
  static QString candidateText(const localdb::FileModel& file);
  // The same day at `hour`:`minute`, seconds and milliseconds 0; and another day at the time
  // of `timestamp`.
  static std::int64_t withTime(std::int64_t timestamp, int hour, int minute);
  static std::int64_t withDay(std::int64_t timestamp, std::int64_t day);

  static QString noCandidatesText();  // "متقاضی مرتبطی یافت نشد، ..."
  static QString blankCodeText();     // "لطفا کد فایل متقاضی را وارد کنید."

  static constexpr const char* codeName = "visitCode";
  static constexpr const char* candidatesName = "visitCandidates";
  static constexpr const char* noCandidatesName = "visitNoCandidates";
  static constexpr const char* chipName = "visitTypeChip";  // with the property "visitType"
  static constexpr const char* dateName = "visitDate";
  static constexpr const char* timeName = "visitTime";
  static constexpr const char* descriptionName = "visitDescription";
  static constexpr const char* submitName = "visitSubmit";

  struct State {
    std::vector<localdb::FileModel> candidates;
    std::function<void(VisitNoteMessage)> onSubmit;
    QString code;
    QString description;
    std::int64_t visitTimestamp = 0;
    VisitNoteType type = VisitNoteType::field;
    std::optional<std::size_t> candidate;
  };
  const State& state() const { return *_state; }

 private:
  std::shared_ptr<State> _state;
};

}  // namespace app
