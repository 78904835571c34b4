#pragma once

// A click as the pointer gives it, for widget tests that must reach what a user reaches.

#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

// Clicks through the window to whatever lies under the middle of `widget`, scrolled into sight
// first as a user scrolls to what they click: an overlay over it, or a parent that takes the
// press, gets the click as it would from the pointer, which a click sent to the widget skips.
inline void clickThroughTheWindow(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
  for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(widget);
  QApplication::processEvents();
  QWidget* top = widget->window();
  QTest::mouseClick(top->windowHandle(), button, {}, widget->mapTo(top, widget->rect().center()));
}

}  // namespace testsupport
