// Choosing a detail line in the preview: the report's answer to a chosen
// line (the split check moves the contract list to the line's contract).
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <cmath>
#include <exception>

#include "shell/ui/Glyphs.h"
#include "shell/ui/ReportPreviewWindow.h"

namespace shell::ui {

// Resolution of the page's picture: at 120 logical dots per inch and a zoom of 150 this is 96 *
// 1.25 * 1.5 = 180. DetailAt and the key handling turn millimetres into pixels with it, so it has
// to match what is drawn.
double ReportPreviewWindow::Dpi() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen != nullptr ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    const double dpi = 96.0 * scale * zoom_ / 100.0;
    // The engine draws a page no larger than kMaxBitmapPixels: a very
    // large page, or zoom, at the resolution it is drawn at.
    std::shared_ptr<const report::Page> page;
    try {
        page = PageCount() > 0 ? request_.report->GetPage(page_) : nullptr;
    } catch (const std::exception&) {
        // Drawing the page says what is wrong with it.
    }
    if (!page) {
        return dpi;
    }
    // Millimetres over 25.4 times dpi give pixels on each side. The area grows with the square of
    // the resolution, hence the root: a page four times over the limit is drawn at half the dpi.
    const double area = page->widthMm * page->heightMm * std::pow(dpi / 25.4, 2);
    return area > report::kMaxBitmapPixels ? dpi * std::sqrt(report::kMaxBitmapPixels / area) : dpi;
}

void ReportPreviewWindow::BuildChoice() {
    QAction* choose = AddAction("choose", "Ir al registro de la línea marcada (Intro)",
                                GlyphIcon(u"next", style()));
    connect(choose, &QAction::triggered, this, [this] {
        if (selected_.Found()) {
            ChooseDetail(selected_);
        }
    });
    // eventFilter tells the watched widgets apart by pointer: mouse presses come from the page
    // view, keys from the scroll area.
    pageView_->installEventFilter(this);
    // Enter on the page, not in the search box.
    area_->installEventFilter(this);
    area_->setFocusPolicy(Qt::StrongFocus);
}

// Takes a point in the view's coordinates and looks it up in page millimetres. At 96 dpi k is
// about 3.78; with a view 1000 wide and a picture 794 wide the margin is 103, so x = 481 is 100
// mm. The picture's size is taken in device-independent pixels because mouse positions are too.
report::DetailLine ReportPreviewWindow::DetailAt(const QPoint& point) const {
    const QPixmap pixmap = pageView_->pixmap();
    if (!request_.report || pixmap.isNull()) {
        return {};
    }
    // The page's picture sits in the middle of the view.
    const QSize margin = (pageView_->size() - pixmap.deviceIndependentSize().toSize()) / 2;
    const double k = Dpi() / 25.4;
    return report::DetailLineAt(*request_.report, page_, (point.x() - margin.width()) / k,
                                (point.y() - margin.height()) / k);
}

// A line that was not found clears the mark and disables the command. For a line on another page,
// page_ is set before the call, as the key handling does.
void ReportPreviewWindow::SelectDetail(const report::DetailLine& line) {
    selected_ = line;
    if (QAction* choose = Action("choose")) {
        choose->setEnabled(choose->isVisible() && selected_.Found());
    }
    Render();
}

// Closes the preview and returns true only when the callback accepts the line. If it declines, or
// throws a standard exception, the preview stays open.
bool ReportPreviewWindow::ChooseDetail(const report::DetailLine& line) {
    if (!request_.onChooseDetail || !line.Found()) {
        return false;
    }
    try {
        if (request_.onChooseDetail(line)) {
            accept();
            return true;
        }
    } catch (const std::exception& e) {
        ShowError(e);
    }
    return false;
}

bool ReportPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == area_ && event->type() == QEvent::KeyPress && request_.onChooseDetail) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && selected_.Found()) {
            ChooseDetail(selected_);
            return true;
        }
        // Up and Down mark the lines one by one, across pages.
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // Rows count from 0 on each page; a page without detail lines gives -1.
            auto lastRow = [this](int page) {
                int last = -1;
                while (report::DetailLineOf(*request_.report, page, last + 1).Found()) {
                    ++last;
                }
                return last;
            };
            int page = selected_.Found() ? selected_.page : page_;
            // Starts beside the marked line or, with none marked, at the first line of the shown
            // page for Down and its last for Up.
            int row = selected_.Found() ? selected_.row + step : (step > 0 ? 0 : lastRow(page));
            report::DetailLine line;
            // Up from row 0 of a page gives row -1, which is not found, so the search goes on at
            // the last line of the page before. Pages without lines are passed over. Past either
            // end of the report nothing is found and the mark stays where it was.
            while (page >= 0 && page < PageCount()) {
                line = row >= 0 ? report::DetailLineOf(*request_.report, page, row)
                                : report::DetailLine{};
                if (line.Found()) {
                    break;
                }
                page += step;
                row = step > 0 ? 0 : lastRow(page);
            }
            if (line.Found()) {
                page_ = line.page;
                SelectDetail(line);
                const double k = Dpi() / 25.4;
                // ensureVisible works on a point, so the line's height goes into the margin: 5 mm
                // at 96 dpi is 18 pixels, plus 20.
                area_->ensureVisible(0, static_cast<int>(line.rect.top * k), 0,
                                     static_cast<int>(line.rect.height * k) + 20);
            }
            // Taken even when the mark did not move, so the arrows do not scroll the area as well.
            return true;
        }
    }
    if (watched == pageView_ && request_.onChooseDetail &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // A click beside the lines clears the mark. A double click arrives after a plain
            // press, so its line is marked by then and is marked again before being chosen.
            const report::DetailLine line = DetailAt(mouse->position().toPoint());
            SelectDetail(line);
            area_->setFocus(Qt::MouseFocusReason);
            if (event->type() == QEvent::MouseButtonDblClick) {
                ChooseDetail(line);
            }
            return true;
        }
    }
    // Accepting the ShortcutOverride makes Qt deliver Escape as an ordinary key press instead of a
    // shortcut; the focus moves on that second event.
    if (watched == findText_ &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Escape leaves the find box for the page; a second one closes.
            if (event->type() == QEvent::KeyPress) {
                area_->setFocus(Qt::ShortcutFocusReason);
            }
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace shell::ui
