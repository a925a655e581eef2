/*
 * Lets the operator pick a port from a combo box and passes its number to a callback. The
 * constructor builds the controls from the dialog template and wires the two buttons; exec() goes
 * on only when the list exists and choice.choose is set, then fills the list and enters the modal
 * loop. Ports that can be chosen carry their number as item data and greyed entries carry none,
 * which is how accept() tells them apart. Since the list is filled from choice inside exec(),
 * choice has to be complete before that call.
 */
#include "app/LinkSetupDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/DialogBuilder.h"
#include "app/ResourceIds.h"
#include "app/ResourceModule.h"
#include "serial/DecimalText.h"
#include "serial/PortMap.h"
#include "update/transcript/EngineTexts.h"

namespace {

// Port names carry the device prefix "\\.\" in front of "COM<n>".
constexpr std::size_t kPortNamePrefixLength = 4;
// The number of a port entry starts at its fourth character, after "COM".
constexpr std::size_t kPortNumberPosition = 3;
constexpr char kPathSeparator[] = "  ";

// Zero means no port: the empty result makes OnInitDialog match nothing. Any other result must
// equal a stripped port name character for character, because the preselection compares the two as
// text.
std::string ComName(std::int32_t portNumber) {
    if (portNumber == 0) {
        return {};
    }
    char name[32];
    std::snprintf(name, sizeof name, kComCaptionFormat, portNumber);
    return name;
}

// Drops the first four characters without checking what they are. The size test matters because
// substr() throws when the start lies beyond the end of a shorter name.
std::string StripPrefix(const std::string& portName) {
    return portName.size() > kPortNamePrefixLength ? portName.substr(kPortNamePrefixLength)
                                                   : std::string();
}

// The number of a port name "\\.\COM4": 4; 0 when it has none.
std::int32_t PortNumberOf(const std::string& portName) {
    const std::string comName = StripPrefix(portName);
    if (comName.size() <= kPortNumberPosition) {
        return 0;
    }
    // For "COM12" the text from index 3 is "12", giving 12; text that doesn't start with a number
    // gives 0. The size test above keeps the start inside the name.
    return ReadLeadingDecimal(std::string_view(comName).substr(kPortNumberPosition)).value_or(0);
}

}  // namespace

QString PortEntryText(const std::string& portName, const CPortMap& ports) {
    QString text = QString::fromStdString(StripPrefix(portName));
    if (const auto path = ports.DevicePath(PortNumberOf(portName))) {
        text += QLatin1String(kPathSeparator) + QString::fromStdString(*path);
    }
    return text;
}

QString UnavailableEntryText(const PortReport& report) {
    QString text = QStringLiteral("COM%1").arg(report.comNumber) + QLatin1String(kPathSeparator) +
                   QString::fromStdString(report.device);
    // The link target is added only when it says something new, so a plain device path isn't
    // printed twice.
    if (report.resolvedDevice != report.device && !report.resolvedDevice.empty()) {
        text += QStringLiteral(" -> ") + QString::fromStdString(report.resolvedDevice);
    }
    const std::string_view status = PortStatusName(report.status);
    return text + QLatin1String(kPathSeparator) +
           QString::fromUtf8(status.data(), static_cast<qsizetype>(status.size())) +
           QStringLiteral(": ") + QString::fromStdString(report.reason);
}

CLinkSetupDlg::CLinkSetupDlg(const CResourceModule& resources, QWidget* parent)
    : QDialog(parent, kDialogFrame) {
    const auto dialog = BuildDialog(kIdPortDialog, resources, *this);
    // Leaves portList null, which makes IsCreated() false and exec() return Rejected.
    if (!dialog) {
        return;
    }
    centred_ = dialog->centred;
    portList = findChild<QComboBox*>(ControlName(kIdPortList));
    if (auto* ok = findChild<QPushButton*>(ControlName(kIdOk))) {
        connect(ok, &QPushButton::clicked, this, &CLinkSetupDlg::accept);
    }
    if (auto* cancel = findChild<QPushButton*>(ControlName(kIdCancel))) {
        connect(cancel, &QPushButton::clicked, this, &CLinkSetupDlg::reject);
    }
}

int CLinkSetupDlg::exec() {
    if (portList == nullptr || !choice.choose) {
        return QDialog::Rejected;
    }
    OnInitDialog();
    return QDialog::exec();
}

// Runs at every exec(), so entries of an earlier run are cleared first. That also keeps list
// positions equal to indexes into portNames, which the width measurement and `selection` rely on.
void CLinkSetupDlg::OnInitDialog() {
    const std::string current = ComName(choice.portNumber);
    selection = -1;
    portList->clear();
    int widest = 0;
    const std::vector<std::string>& names = choice.portNames;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        portList->addItem(PortEntryText(name, choice.ports),
                          QVariant::fromValue(PortNumberOf(name)));
        widest = std::max(widest, portList->fontMetrics().horizontalAdvance(
                                      portList->itemText(static_cast<int>(i))));
        // There is no early exit, so if a name occurs twice the last one is selected.
        if (!current.empty() && StripPrefix(name) == current) {
            selection = static_cast<int>(i);
        }
    }
    // The ports that exist but could not be opened follow, greyed, each with its reason, so that
    // the operator sees at once why a port is not there to choose.
    auto* model = qobject_cast<QStandardItemModel*>(portList->model());
    for (const PortReport& report : choice.unavailable) {
        const QString reason = QString::fromStdString(report.reason);
        const QString text = UnavailableEntryText(report);
        // Added without item data: accept() then finds no valid number here, even if the entry
        // could not be greyed below.
        portList->addItem(text);
        const int index = portList->count() - 1;
        portList->setItemData(index, reason, Qt::ToolTipRole);
        if (model != nullptr) {
            if (QStandardItem* item = model->item(index)) {
                item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            }
        }
        widest = std::max(widest, portList->fontMetrics().horizontalAdvance(text));
    }
    // Qt makes an entry current by itself when an empty combo box gets its first one; setting -1
    // undoes this when no name matched.
    portList->setCurrentIndex(selection);
    // The closed list is narrow; the opened list shows each device path whole.
    portList->view()->setMinimumWidth(
        widest + portList->style()->pixelMetric(QStyle::PM_ScrollBarExtent) * 2);
    if (centred_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect placed(QPoint(0, 0), size());
            placed.moveCenter(screen->availableGeometry().center());
            move(placed.topLeft());
        }
    }
}

void CLinkSetupDlg::accept() {
    selection = portList != nullptr ? portList->currentIndex() : -1;
    if (choice.choose && selection >= 0) {
        const QVariant number = portList->itemData(selection);
        // An entry without a number leaves the port as it was, yet the dialog still closes as
        // Accepted. `choose` runs before the dialog closes.
        if (number.isValid()) {
            choice.choose(number.toInt());
        }
    }
    QDialog::accept();
}
