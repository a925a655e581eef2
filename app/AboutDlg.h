#pragma once
// CAboutDlg: the About box (template 100): the program icon, the logo, the maker, the web
// address, the version and the notice. No buttons: Esc, Enter and the close box close it. Run
// modally with exec(); it blocks the main window until it is closed.
//
// User-interface thread only.

#include <QDialog>

class CResourceModule;

class CAboutDlg final : public QDialog {
    Q_OBJECT

public:
    // Builds the box from template 100 of the module.
    CAboutDlg(const CResourceModule& resources, QWidget* parent);

    // Rejected at once, showing nothing, when the module lacks the template.
    int exec() override;
    bool IsCreated() const { return created_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool created_ = false;
};
