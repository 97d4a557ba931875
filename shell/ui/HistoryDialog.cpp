/*
 * Copies a THistorial into a table once, in the constructor, and can hand a chosen row back to the
 * history's own restore function. The table's row number is the index passed to that function, so
 * the rows must stay in the order of filas; nothing here turns sorting on. A restore that succeeds
 * accepts the dialog, while Close rejects it.
 */
#include "shell/ui/HistoryDialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "framework/QHistorial.h"
#include "platform/vcl/Services.h"
#include "shell/ui/PlainText.h"
#include "shell/ui/QtText.h"
#include "shell/ui/ReadableColours.h"

namespace shell::ui {

HistoryDialog::HistoryDialog(const THistorial& historial, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Historial de cambios"));
    auto* layout = new QVBoxLayout(this);
    auto* title = NewPlainLabel(ToQString(historial.titulo), this);  // names the employee
    title->setWordWrap(true);
    layout->addWidget(title);
    const int rows = static_cast<int>(historial.filas.size());
    const int columns = static_cast<int>(historial.columnas.size());
    table_ = new QTableWidget(rows, columns, this);
    table_->setAccessibleName(QStringLiteral("Cambios guardados"));
    table_->setAccessibleDescription(title->text());
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    QStringList titles;
    for (const THistorial::Columna& c : historial.columnas) {
        titles << ToQString(c.titulo);
    }
    table_->setHorizontalHeaderLabels(titles);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto* item = new QTableWidgetItem(
                ToQString(historial.Texto(static_cast<size_t>(r), static_cast<size_t>(c))));
            // Numbers line up at the right so that their digits can be compared down the column.
            if (historial.columnas[static_cast<size_t>(c)].tipo == THistorial::Tipo::Numero) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table_->setItem(r, c, item);
        }
    }
    // Runs after the cells are filled, since the widths are measured from their contents.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    // The empty table keeps its headings, and this line under it says why there are no rows.
    if (rows == 0) {
        layout->addWidget(
            new QLabel(QStringLiteral("No hay cambios guardados de este registro."), this));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Without a restore function or without rows the button is not made, and restore_ stays null.
    if (historial.restaurar && rows > 0) {
        // The split as it was after the chosen row's save, saved again.
        restore_ = buttons->addButton(QStringLiteral("&Restaurar este momento"),
                                      QDialogButtonBox::ActionRole);
        restore_->setToolTip(QStringLiteral(
            "Guarda la distribución como quedó después del cambio elegido, revisada como al "
            "guardar"));
        // Off until a row is chosen: currentRow() is -1 without a current cell, and cast to size_t
        // that would be a huge index.
        restore_->setEnabled(false);
        connect(table_, &QTableWidget::itemSelectionChanged, this,
                [this] { restore_->setEnabled(table_->currentRow() >= 0); });
        // The click comes after the constructor has returned, so the lambda keeps its own copy of
        // the function instead of relying on the historial reference.
        std::function<void(size_t)> restaurar = historial.restaurar;
        connect(restore_, &QPushButton::clicked, this, [this, restaurar] {
            try {
                // The dialog closes after the restore has returned. When it throws, accept() is
                // skipped, the message is shown and another row can be chosen.
                restaurar(static_cast<size_t>(table_->currentRow()));
                accept();
            } catch (const std::exception& e) {
                ShowPlainMessage(this, QMessageBox::Warning, QStringLiteral("rrhh"),
                                 ToQString(vcl::ExceptionMessage(e)));
            }
        });
    }
    layout->addWidget(buttons);
    // Wide enough for every column's title and values, as the screen allows.
    int width = table_->frameWidth() * 2 + table_->verticalScrollBar()->sizeHint().width() +
                layout->contentsMargins().left() + layout->contentsMargins().right();
    for (int c = 0; c < columns; ++c) {
        width += std::max(table_->columnWidth(c), table_->horizontalHeader()->sectionSizeHint(c));
    }
    // The screen's limit is applied last, so it wins over the minimum: columns needing 600 give
    // 720, but on a screen 700 wide the result is 684.
    width = std::max(width, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        width = std::min(width, screen->availableGeometry().width() - 16);
    }
    UseReadableColours(*this);
    resize(width, 360);
}

}  // namespace shell::ui
