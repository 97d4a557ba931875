#include "shell/ui/HistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "host/QHistorial.h"
#include "shell/ui/PlainText.h"
#include "shell/ui/QtText.h"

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
            if (historial.columnas[static_cast<size_t>(c)].tipo == THistorial::Tipo::Numero) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            table_->setItem(r, c, item);
        }
    }
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_, 1);
    if (rows == 0) {
        layout->addWidget(
            new QLabel(QStringLiteral("No hay cambios guardados de este registro."), this));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 360);
}

}  // namespace shell::ui
