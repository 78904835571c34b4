#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

#include "app/common/common_export.h"
#include "app/common/util/decimal_formatter.h"
#include "app/common/widget/f_auto_complete.h"
#include "local_database/entities/form_input.h"

class QLabel;
class QTimer;

namespace app {

class CircleIcon;
class FTextField;
class FileBloc;
struct FileState;

// What the keyboard's action key does in a form field: move on to the next field, or let go.
enum class TextInputAction { next, done };

// One input of the file editor's form. It shows the input's stored value the way a user reads
// it (money grouped and in words, counts and floors as phrases, a build year with its age, a due
// date in the Jalali calendar) and sends what is typed or picked to the editor's state holder;
// it never writes the file itself. Typing is reported once per pause of 120 ms, and only when
// the value, its digits made ASCII, differs from the last one sent.
class FOLVAN_APP_EXPORT FormInputView : public QWidget {
  Q_OBJECT
 public:
  enum class Kind { selection, name, mobile, plain };

  FormInputView(FileBloc& bloc, localdb::FormInput input, TextInputAction action, QWidget* parent = nullptr);
  ~FormInputView() override;

  // Shows the holder's current state; the owner calls it for every new state.
  void applyState();
  // Reports typing still waiting out its pause, at once.
  void flush();

  const localdb::FormInput& input() const { return _input; }
  Kind kind() const { return _kind; }
  bool hasSuggestions() const { return _suggestions; }
  FTextField* field() const { return _field; }
  QString text() const;
  QString priceWords() const { return _words; }
  // The label the input shows for the state's trade (offer or request).
  QString label() const;
  // What the field shows for a stored value.
  QString displayText(const std::string& value) const;
  // The chooser of a selection input, as a tap on the field opens it.
  void openChooser();
  // The small clear button of a selection input (shown while it has text), the customer-files
  // button of the mobile input (shown while the customer has other files).
  CircleIcon* clearButton() const { return _clear; }
  CircleIcon* customerFilesButton() const { return _customerFiles; }

  static constexpr int debounceMs = 120;
  static constexpr const char* wordsName = "formInputWords";
  // The line under the field that says why a typed or pasted text was refused.
  static constexpr const char* refusalName = "formInputRefusal";
  QString refusal() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildField();
  // Checks what the field now holds by its rule; a refusal puts back what it showed and says why.
  TypedCheck checkTyped(const QString& typed);
  void onTextChanged(const QString& text);
  void applyPasteRule(const TypedCheck& pasted);
  void setRefusal(const QString& message);
  void report();
  void setWords(const QString& words);
  void setFieldText(const QString& text);
  void clearValue();
  void applyOption(const QString& value);
  void openOptions();
  void openCities();
  void openDistricts();
  void openDueDate();
  void openCustomerFiles();
  void updateButtons();
  std::string normalised(const QString& text) const;
  bool wordsAllowed() const;
  const FileState& state() const;
  // The owner name's suggestions: the contacts the state offers now.
  void offerContacts();

  FileBloc& _bloc;
  localdb::FormInput _input;
  TextInputAction _action;
  Kind _kind = Kind::plain;
  bool _suggestions = false;
  FTextField* _field = nullptr;
  QList<SuggestionModel> _offered;
  QLabel* _wordsLine = nullptr;
  QLabel* _refusalLine = nullptr;
  TypedRule _rule = TypedRule::text;
  int _maxLength = 0;
  CircleIcon* _clear = nullptr;
  CircleIcon* _customerFiles = nullptr;
  QWidget* _gender = nullptr;
  QTimer* _debounce = nullptr;
  QString _lastText;
  std::string _lastReported;
  QString _words;
  QString _pending;  // the text the running debounce will report
};

}  // namespace app
