/*
 * Shows the wizard's page titles as a list that never selects: SetTitles rebuilds every item,
 * setting the active one in bold behind an arrow and indenting the rest, and sizes the list to fit
 * its widest title. A click, or Return, Enter or Space on the current row, emits pageRequested
 * with that row and leaves the move itself to whoever listens.
 */
#include "ui/wizard/WizardPageList.h"

#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>

CWizardPageList::CWizardPageList(QWidget* parent) : QListWidget(parent)
{
    setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_Hover);
    setSpacing(2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Half a line's height of inset at left, top and right, and none at the bottom.
    const int margin = fontMetrics().height() / 2;
    setViewportMargins(margin, margin, margin, 0);
    // The list is part of the sheet, not a field: the window colour.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    connect(this, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit pageRequested(row(item)); });
}

void CWizardPageList::SetTitles(const QStringList& titles, int active)
{
    clear();
    for (int index = 0; index < titles.size(); ++index) {
        auto* item = new QListWidgetItem(titles[index], this);
        QFont font = item->font();
        font.setBold(index == active);
        item->setFont(font);
        if (index == active)
            item->setText(QStringLiteral("\u25B6 ") + titles[index]);
        else
            item->setText(QStringLiteral("    ") + titles[index]);
    }
    // NoUpdate moves the current row, which the keys act on, to the active page without selecting
    // it; an out-of-range active leaves the current row as it was.
    if (active >= 0 && active < count())
        setCurrentRow(active, QItemSelectionModel::NoUpdate);
    // Width is measured in bold with the arrow on every title, so the list keeps its width when
    // the active page changes.
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int width = 0;
    for (const QString& title : titles)
        width = std::max(width, metrics.horizontalAdvance(QStringLiteral("\u25B6 ") + title));
    // Example: a widest title of 120 px, an average character of 7 px and a line of 16 px give 120
    // + 28 + 16 = 164.
    m_width = width + metrics.averageCharWidth() * 4 + fontMetrics().height();
    setMinimumWidth(m_width);
    updateGeometry();
}

QSize CWizardPageList::sizeHint() const
{
    return {m_width, QListWidget::sizeHint().height()};
}

void CWizardPageList::keyPressEvent(QKeyEvent* event)
{
    // Return on a title goes to its page; it is not the dialog's Next.
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        currentRow() >= 0) {
        event->accept();
        emit pageRequested(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}
