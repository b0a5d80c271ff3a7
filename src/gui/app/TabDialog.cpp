/*
 * Hosts the pages as tabs and keeps a shown index; a user's tab switch reaches SelectTab through
 * OnCurrentChanged, and signal blocking keeps SelectTab's own setCurrentIndex from calling back
 * in.
 */
#include "app/TabDialog.h"

#include "app/Page.h"

namespace kestrova::gui {

CTabDialog::CTabDialog(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, &CTabDialog::OnCurrentChanged);
}

void CTabDialog::AddTab(CPage* page, const QIcon& image, const QString& title) {
    // Adding the first tab makes it current and emits currentChanged; blocking keeps that from
    // running SelectTab, so ShownIndex stays as it was.
    const QSignalBlocker quiet(this);
    addTab(page, image, title);
}

void CTabDialog::SelectTab(int index) {
    m_shownIndex = index;
    // Out of range, e.g. -1 or count(), the index is stored but the visible tab stays.
    if (index < 0 || index >= count()) {
        return;
    }
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
    currentWidget()->setFocus();
}

CPage* CTabDialog::Page(int index) const {
    return qobject_cast<CPage*>(widget(index));
}

void CTabDialog::OnCurrentChanged(int index) {
    if (index >= 0) {
        SelectTab(index);
    }
}

} // namespace kestrova::gui
