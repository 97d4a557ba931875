// Helpers of the presentation tests.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace shell_ui_test {

// Runs `answer` on the next modal window, from inside the event loop that
// window runs; `answer` must close it.
inline void OnNextModal(std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Visits what a screen reader finds under `iface`, as it walks the tree:
// a table's cells are read through the table, a list of choices' items are
// its values, so neither is walked into.
inline void VisitAccessible(QAccessibleInterface* iface,
                            const std::function<void(QAccessibleInterface*)>& visit) {
    visit(iface);
    if (iface->tableInterface() != nullptr || iface->role() == QAccessible::ComboBox) {
        return;
    }
    for (int i = 0; i < iface->childCount(); ++i) {
        if (QAccessibleInterface* child = iface->child(i)) {
            VisitAccessible(child, visit);
        }
    }
}

}  // namespace shell_ui_test
