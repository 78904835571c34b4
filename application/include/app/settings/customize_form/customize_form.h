#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app/bloc.h"
#include "app/common/common_export.h"
#include "local_database/entities/form_card.h"

class QVBoxLayout;

namespace repository {
class ApplicationRepository;
}

namespace app {

class TextController;

enum class FormStatus { open, normal, close };

struct FormState {
  FormStatus status = FormStatus::open;
  // The toggles are shared between `cards` and `showCards`: a mark made on either is the same.
  std::vector<localdb::FormCard> cards;
  std::vector<localdb::FormCard> showCards;
  QString search;  // the search field's text
};

struct FormEvent {};
struct FormInitialEvent : FormEvent {};
struct FormSearchEvent : FormEvent {
  QString text;
};
struct FormSubmitEvent : FormEvent {};

// The state holder of the form customisation: the cards with their toggles, the search, and the
// save of the marked (hidden) toggles to the server and the store.
class FOLVAN_APP_EXPORT FormBloc : public Bloc<FormState> {
 public:
  explicit FormBloc(repository::ApplicationRepository& repository);

  // {"key": K, "parent_key": P} per marked toggle of all cards, compact JSON.
  static std::string hiddenValue(const std::vector<localdb::FormCard>& cards);
  // Rows of a card: 4 toggles when it has at most four, none longer than 12 characters and
  // together at most 29; else 3.
  static int perRow(const localdb::FormCard& card);

 private:
  OwnedTask<> onSubmit();

  repository::ApplicationRepository& repository_;
};

class FOLVAN_APP_EXPORT FormCustomizeView : public QWidget {
  Q_OBJECT
 public:
  explicit FormCustomizeView(FormBloc& bloc, QWidget* parent = nullptr);

  static const QString& title();  // "شخصی سازی فرم ثبت فایل"
  static constexpr const char* searchName = "customizeFormSearch";
  static constexpr const char* saveName = "customizeFormSave";
  // Chips are named "formToggle_<parent key>_<key>".
  static QString toggleName(const localdb::FormToggle& toggle);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render(const FormState& state);

  FormBloc& bloc_;
  QWidget* content_ = nullptr;
  QVBoxLayout* cardsLayout_ = nullptr;
  const void* shownCards_ = nullptr;
  bool closing_ = false;
};

class FOLVAN_APP_EXPORT CustomizeForm : public QWidget {
  Q_OBJECT
 public:
  explicit CustomizeForm(repository::ApplicationRepository& repository, QWidget* parent = nullptr);
  ~CustomizeForm() override;

  FormBloc& bloc() const { return *bloc_; }
  FormCustomizeView* view() const { return view_; }

 private:
  BlocPtr<FormBloc> bloc_;
  FormCustomizeView* view_ = nullptr;
};

}  // namespace app
