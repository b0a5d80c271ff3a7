// The tab control that hosts the pages, one shown at a time.
#pragma once

#include <QTabWidget>

namespace kestrova::gui {

class CPage;

class CTabDialog : public QTabWidget {
    Q_OBJECT
public:
    explicit CTabDialog(QWidget* parent = nullptr);

    // Appends a tab; the page becomes owned by the tab control. A negative image index: no icon.
    void AddTab(CPage* page, const QIcon& image, const QString& title);
    // Shows the page at index when valid; the index is stored as the shown index in every case.
    void SelectTab(int index);
    int ShownIndex() const { return m_shownIndex; }
    CPage* Page(int index) const;

private:
    void OnCurrentChanged(int index);

    int m_shownIndex = -1;
};

} // namespace kestrova::gui
