#pragma once

#include <QPointer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/sms_provider/sms_provider_bloc.h"
#include "app/sms_provider/sms_text.h"

class QLabel;
class QListView;
class QStackedWidget;
class QStringListModel;

namespace repository {
class ApplicationRepository;
}

namespace app {

class FButton;
class FInputView;
class FSearchBar;
class FTabView;
class ModalRoute;

// The text field of a template dialog. Its document cannot hold carriage returns, so a line
// break shown in it stands for CR LF once the text has been through the Enter rewrite (or came
// with CR LF); `text()` gives the text in that form.
class FOLVAN_APP_EXPORT SmsTextField : public QWidget {
  Q_OBJECT

 public:
  // `rewriteEnter`: the edit dialog's line-break rewrite runs after every change.
  SmsTextField(const QString& label, const QString& text, bool rewriteEnter, QWidget* parent = nullptr);

  QString text() const;
  // Puts "[label]" in place of the selection, the cursor after it; at the end of the text while
  // the field has never had the focus.
  void insertPlaceholder(const QString& label);
  FInputView* field() const { return field_; }
  int cursorPosition() const;

 private:
  void changed();

  FInputView* field_ = nullptr;
  bool crlf_ = false;
  bool focused_ = false;
  bool rewriting_ = false;
};

// The gathered numbers, searchable, each with a delete button; only the rows in view are drawn.
// Works on the dialog's own list, so a removal shows there at once.
class FOLVAN_APP_EXPORT MobileListScreen : public QWidget {
  Q_OBJECT

 public:
  static constexpr const char* kName = "mobileListScreen";
  static constexpr const char* kSearchName = "mobileListSearch";
  static constexpr const char* kListName = "mobileList";

  MobileListScreen(std::shared_ptr<SmsNumbers> numbers, std::function<void()> onRemoved, QWidget* parent = nullptr);

  // Opens it as a page over the whole window, above the dialog.
  static QPointer<ModalRoute> open(QWidget* context, std::shared_ptr<SmsNumbers> numbers,
                                   std::function<void()> onRemoved);

  const QStringList& filteredMobiles() const { return filteredMobiles_; }
  void filter(const QString& search);
  void deleteMobile(const QString& number);
  QListView* list() const { return list_; }
  // Where a row's delete button stands, in the list's viewport.
  QRect deleteRect(int row) const;

 QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::shared_ptr<SmsNumbers> numbers_;
  std::function<void()> onRemoved_;
  QStringList filteredMobiles_;
  QString search_;
  QStringListModel* model_ = nullptr;
  QListView* list_ = nullptr;
};

// The SMS panel's screen: the active panel, the buttons to add a template and to set the panel
// up, and the default and personal templates in two tabs; with the provider, template and
// bulk-send dialogs. It sends the state holder events and talks to no repository but the phone
// book (for the bulk send's groups).
class FOLVAN_APP_EXPORT SmsProviderView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 700;
  static constexpr const char* kActiveName = "smsActivePanel";
  static constexpr const char* kNewTemplateName = "smsNewTemplate";
  static constexpr const char* kSettingsName = "smsPanelSettings";
  static constexpr const char* kTabsName = "smsTabs";
  static constexpr const char* kDefaultListName = "smsDefaultTemplates";
  static constexpr const char* kPersonalListName = "smsPersonalTemplates";
  // The template lists' rows: the subject as the display text, the content as shown under it.
  static constexpr int kContentRole = Qt::UserRole + 1;
  // A row's buttons: edit on every row, delete and send on personal rows only.
  enum class TemplateButton { edit, remove, send };
  // Dialog parts.
  static constexpr const char* kProviderSearchName = "smsProviderSearch";
  static constexpr const char* kProviderRowName = "smsProviderRow";
  static constexpr const char* kTokenName = "smsProviderToken";
  static constexpr const char* kUserName = "smsProviderUserName";
  static constexpr const char* kPasswordName = "smsProviderPassword";
  static constexpr const char* kSenderName = "smsProviderSender";
  static constexpr const char* kSaveConfigName = "smsProviderSave";
  static constexpr const char* kSubjectName = "smsTemplateSubject";
  static constexpr const char* kTextName = "smsTemplateText";
  static constexpr const char* kSaveTemplateName = "smsTemplateSave";
  static constexpr const char* kPlaceholderName = "smsPlaceholder";
  static constexpr const char* kConfirmDeleteName = "smsConfirmDelete";
  static constexpr const char* kCancelDeleteName = "smsCancelDelete";
  static constexpr const char* kGroupName = "smsGroup";  // followed by the group's type
  static constexpr const char* kNumberEntryName = "smsNumberEntry";
  static constexpr const char* kCountName = "smsNumberCount";
  static constexpr const char* kShowNumbersName = "smsShowNumbers";
  static constexpr const char* kSendSmsName = "smsSend";

  static const QString& title();  // "سامانه پیامکی"

  struct Group {
    const char* title;
    std::int64_t type;
  };
  static const std::array<Group, 6>& groups();

  SmsProviderView(repository::ApplicationRepository& repository, SmsProviderBloc& bloc, QWidget* parent = nullptr);

  // The dialogs, public for tests and the pictures.
  QPointer<ModalRoute> selectSmsProviderDialog();
  QPointer<ModalRoute> createSmsTemplateDialog();
  QPointer<ModalRoute> editSmsTemplateDialog(const api::Template& item);
  QPointer<ModalRoute> deleteSmsTemplateDialog(const QString& id);
  QPointer<ModalRoute> sendSmsDialog(const api::Template& item);
  QPointer<ModalRoute> showNumbers();

  // The provider dialog's marked and last tapped providers.
  std::int64_t markedProviderId() const { return markedProviderId_; }
  std::int64_t selectedProviderId() const { return selectedProviderId_; }
  const std::shared_ptr<SmsNumbers>& numbers() const { return numbers_; }
  FTabView* tabs() const { return tabs_; }
  // The lists of the two tabs: only the rows in view are drawn, no widget per template.
  QListView* templateList(bool personal) const { return personal ? personalList_ : defaultList_; }
  // Where a row's button stands, in its list's viewport; empty where the row has no such button.
  QRect templateButtonRect(bool personal, int row, TemplateButton button) const;
  // The providers the dialog's search lets pass, in list order.
  static std::vector<api::Providers> searchProviders(const std::vector<api::Providers>& providers,
                                                     const QString& search);
  // Adds a phone-book group's numbers (the button's action): read here, checked on a worker,
  // listed once the worker is done; phone-book numbers that are no mobile are left out with a
  // message.
  void addGroup(std::int64_t type);
  // How many groups have been gathered and listed so far.
  int groupsGathered() const { return groupsGathered_; }
  // The number entry submitted with Enter.
  void submitNumber();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void render(const SmsProviderState& state);
  QListView* makeTemplateList(const char* name, bool personal);
  void pressTemplateButton(bool personal, int row, TemplateButton button);
  QWidget* providerList(const std::function<void(const api::Providers&)>& tapped);
  QWidget* providerForm(const api::Providers& provider);
  void refreshCount();

  repository::ApplicationRepository& repository_;
  SmsProviderBloc& bloc_;
  QWidget* column_ = nullptr;
  QLabel* active_ = nullptr;
  FTabView* tabs_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QListView* defaultList_ = nullptr;
  QListView* personalList_ = nullptr;

  std::int64_t selectedProviderId_ = 0;
  std::int64_t markedProviderId_ = -1;

  // The bulk send: the numbers outlive the dialog, so does the entry's unsent text.
  std::shared_ptr<SmsNumbers> numbers_;
  QString entryText_;
  QPointer<FInputView> numberEntry_;
  QPointer<QLabel> count_;
  int groupsGathered_ = 0;
  QPointer<QWidget> showNumbers_;
};

// The page of route "sms_provider": a new SmsProviderBloc, loaded at once, under its view. A
// user below the manager level gets a refusal and the page closes.
class FOLVAN_APP_EXPORT SmsProviderPage : public QWidget {
  Q_OBJECT

 public:
  static const QString& deniedMessage();

  explicit SmsProviderPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~SmsProviderPage() override;

  SmsProviderBloc& bloc() const { return *bloc_; }
  SmsProviderView* view() const { return view_; }
  bool allowed() const { return allowed_; }

 private:
  void close();

  BlocPtr<SmsProviderBloc> bloc_;
  SmsProviderView* view_ = nullptr;
  bool allowed_ = false;
  bool closing_ = false;
};

}  // namespace app
