#pragma once

#include <QList>
#include <QPointer>
#include <functional>

#include "app/common/widget/f_text_field.h"

namespace app {

struct FOLVAN_APP_EXPORT SuggestionModel {
  QString title;
  QString subtitle;
  QString value;
  bool operator==(const SuggestionModel&) const = default;
};

// A labelled one-line field that offers the suggestions whose title contains the text
// in a card under the field (85 pixels per option, at most 350). It cuts nothing: a length is
// its owner's to check on each change (a paste too long is refused whole, with a message).
class FOLVAN_APP_EXPORT FAutoComplete : public FTextField {
  Q_OBJECT
 public:
  explicit FAutoComplete(const QString& label = {}, QWidget* parent = nullptr);
  ~FAutoComplete() override;

  void setChangeAction(std::function<void(const QString&)> action) { _onChange = std::move(action); }
  void setSelectionAction(std::function<void(const SuggestionModel&)> action) { _onSelect = std::move(action); }
  void setSuggestions(QList<SuggestionModel> suggestions);
  // The options open under `below` rather than under the field: a field that follows this one
  // (the owner's mobile under the owner's name) stays in sight and takes its clicks. It must
  // share the field's window; nothing when it goes.
  void setPanelBelow(QWidget* below);

  // The suggestions offered for the current text, in list order.
  QList<SuggestionModel> options() const;
  // The options panel while it is open, else nothing.
  QWidget* optionsPanel() const;
  static int panelHeight(int optionCount);
  // Chooses an option as a tap on it does.
  void choose(const SuggestionModel& option);

  Look look() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshPanel();
  void closePanel();

  std::function<void(const QString&)> _onChange;
  std::function<void(const SuggestionModel&)> _onSelect;
  QList<SuggestionModel> _suggestions;
  QPointer<QWidget> _panel;
  QPointer<QWidget> _below;
};

}  // namespace app
