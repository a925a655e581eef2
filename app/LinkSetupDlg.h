#pragma once
// CLinkSetupDlg: the Port dialog (template 134), in which the operator picks the port the next
// Link uses. It lists the ports found at start (the main frame's port names, in order), each COM
// name with its device path beside it ("COM4  /dev/ttyUSB3"), with the current port selected.
//
// OK gives the selected entry's port number (kept with the entry) to the main frame for the next
// Link; with no entry selected, the port stays as it was. Cancel, Esc and the close box change
// nothing. The new port is neither connected nor stored.
//
// User-interface thread only; run modally with exec().

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "serial/PortMap.h"
#include "serial/ports/PortReport.h"

class CResourceModule;
class QComboBox;

// What the dialog offers and whom it tells: the main frame fills it in from the session's events.
struct PortChoice {
    // The ports found at start, in order, and those that exist but could not be opened.
    std::vector<std::string> portNames;
    std::vector<PortReport> unavailable;
    // The port selected when the dialog opens.
    std::int32_t portNumber = 1;
    // Takes OK's port number for the next Link.
    std::function<void(std::int32_t)> choose;
    // What the port numbers name: the device path beside each port.
    CPortMap ports;
};

class CLinkSetupDlg final : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog from template 134 of the module.
    CLinkSetupDlg(const CResourceModule& resources, QWidget* parent);

    // Fills the list, then runs the dialog modally. Rejected at once, showing nothing, when the
    // module lacks the template or choice.choose is not set.
    int exec() override;
    // The OK step.
    void accept() override;

    bool IsCreated() const { return portList != nullptr; }

    // The port names the dialog lists and where its port number goes; set before exec().
    PortChoice choice;
    // The drop-down list, control 1013.
    QComboBox* portList = nullptr;
    // Position of the selected entry, -1 for none.
    int selection = -1;

private:
    void OnInitDialog();

    bool centred_ = false;
};

// The greyed entry of a port that exists but could not be opened: "COM33  /dev/ttyUSB0  no
// permission: <reason>" (a by-id link with its target).
QString UnavailableEntryText(const PortReport& report);

// The text the list shows for a port name "\\.\COM4": "COM4" and the device path `ports` gives
// it beside it.
QString PortEntryText(const std::string& portName, const CPortMap& ports);
