#pragma once

#include <QList>
#include <QWidget>

#include <cstdint>
#include <vector>

#include "app/common/common_export.h"
#include "local_database/entities/form_card.h"

class QGridLayout;
class QVBoxLayout;

namespace app {

class FileBloc;
class FormInputView;
class FormStepperView;
class FormToggleView;

// One card of the file editor's form: either its text and choice inputs, or its title over a
// grid of option chips, each checked option with attachments followed by a bubble holding
// them; a counter closes the card when it has one. Built once per card; a new state of the
// holder only refreshes the values shown, so a field keeps its focus and text while typing.
class FOLVAN_APP_EXPORT FormCardView : public QWidget {
  Q_OBJECT
 public:
  FormCardView(FileBloc& bloc, localdb::FormCard card, QWidget* parent = nullptr);

  void applyState();

  const localdb::FormCard& card() const { return _card; }
  bool isToggleCard() const { return isToggleCard(_card); }
  static bool isToggleCard(const localdb::FormCard& card);
  // Chips in one row of the card's grid: 4 for the trade card and for four short titles.
  static int chipsPerRow(const localdb::FormCard& card);

  QList<FormToggleView*> chips() const;
  QList<FormInputView*> inputs() const;
  // The bubbles of the checked options with attachments, in grid order.
  QList<QWidget*> bubbles() const;
  FormStepperView* stepper() const { return _stepper; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();
  // Adds the rows of chips of `toggles`, each followed by the bubbles of its checked options.
  void addGrid(QVBoxLayout* column, const std::vector<std::shared_ptr<localdb::FormToggle>>& toggles, int perRow,
               bool withBubbles);
  QWidget* bubble(localdb::FormToggle& toggle, int place, int rowSize);
  FormToggleView* chip(const localdb::FormToggle& toggle, QWidget* parent);
  std::vector<std::int64_t> openAttachments() const;
  void refreshAttachments();

  FileBloc& _bloc;
  localdb::FormCard _card;
  QWidget* _content = nullptr;
  FormStepperView* _stepper = nullptr;
  std::vector<std::int64_t> _open;
};

}  // namespace app
