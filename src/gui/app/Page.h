// A tab page of the main window.
#pragma once

#include <QWidget>

namespace kestrova::gui {

class CKestrovaDlg;

class CPage : public QWidget {
    Q_OBJECT
public:
    explicit CPage(CKestrovaDlg& mainWindow, QWidget* parent = nullptr)
        : QWidget(parent), m_mainWindow(mainWindow) {}

    // The main window forwards its Enter and Escape handling to every page; neither closes or
    // hides a page.
    virtual void OnAccept() {}
    virtual void OnCancel() {}

protected:
    CKestrovaDlg& MainWindow() const { return m_mainWindow; }

private:
    CKestrovaDlg& m_mainWindow;
};

} // namespace kestrova::gui
