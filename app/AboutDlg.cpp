#include "app/AboutDlg.h"

#include <QKeyEvent>

#include "app/DialogBuilder.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"

CAboutDlg::CAboutDlg(const CResourceModule& resources, QWidget* parent)
    : QDialog(parent, kDialogFrame) {
    created_ = BuildDialog(kIdAboutDialog, resources, *this).has_value();
}

int CAboutDlg::exec() {
    return created_ ? QDialog::exec() : QDialog::Rejected;
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
    // Without buttons there is no default button to take Enter: Enter closes the box, as Esc does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
