#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "app/common/widget/menu_model.h"
#include "local_database/models/user_model.h"

class QScrollArea;

namespace repository {
class ApplicationRepository;
}

namespace app {

class ModalRoute;

enum class SettingsStatus { open, normal };

struct SettingsState {
  SettingsStatus status = SettingsStatus::open;
  std::optional<localdb::UserModel> user;
};

struct SettingsEvent {};
struct SettingsInitialEvent : SettingsEvent {};

class FOLVAN_APP_EXPORT SettingsBloc : public Bloc<SettingsState> {
 public:
  explicit SettingsBloc(repository::ApplicationRepository& repository);

 private:
  repository::ApplicationRepository& repository_;
};

// The links of the hub and the about dialog: settings of the deployment.
struct FOLVAN_APP_EXPORT SettingsLinks {
  QUrl help;      // https://<site host>/help
  QUrl terms;     // --terms-url
  QUrl homePage;  // --home-page
  QUrl feedback;  // FOLVAN_FEEDBACK_URL, else https://<site host>/feedback
  QString supportEmail;     // FOLVAN_SUPPORT_EMAIL, else support@<site host>
  QUrl supportTelegram;     // FOLVAN_SUPPORT_TELEGRAM; empty: no icon
  QUrl newsTelegram;        // FOLVAN_NEWS_TELEGRAM; empty: no icon

  static SettingsLinks current();
};

// One card of menu rows.
struct SettingsSection {
  QString title;
  QList<MenuModel> rows;
};

// The hub: three cards of rows; a row's code runs its action.
class FOLVAN_APP_EXPORT SettingsView : public QWidget {
  Q_OBJECT
 public:
  SettingsView(SettingsBloc& bloc, repository::ApplicationRepository& repository, QWidget* parent = nullptr);

  // The sections for the user; rows needing manager level are left out without one.
  static std::vector<SettingsSection> sections(const std::optional<localdb::UserModel>& user);
  static QString invitationText(const QUrl& homePage);
  static const QString& title();  // "تنظیمات"

  // Runs the action of a row's code; an unknown code does nothing.
  void onMenuSelected(int code);
  void resetData();
  void resetAllData();

  // Rows are named "settingsRow<code>", cards "settingsSection<n>".
  static QString rowName(int code) { return QStringLiteral("settingsRow%1").arg(code); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render(const SettingsState& state);
  void contextMenu();
  void finishReset(bool resetOk);

  SettingsBloc& bloc_;
  repository::ApplicationRepository& repository_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  // The mode the cards and the scroll area's colours were made in.
  bool renderedNight_ = false;
};

// "درباره ما": the logo, the about text and the contact icons.
class FOLVAN_APP_EXPORT AboutUsDialog {
 public:
  static QPointer<ModalRoute> show(QWidget* context);
  static int bodyHeight(int windowHeight);
};

class FOLVAN_APP_EXPORT SettingsPage : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsPage(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~SettingsPage() override;

  SettingsBloc& bloc() const { return *bloc_; }
  SettingsView* view() const { return view_; }

 private:
  BlocPtr<SettingsBloc> bloc_;
  SettingsView* view_ = nullptr;
};

}  // namespace app
