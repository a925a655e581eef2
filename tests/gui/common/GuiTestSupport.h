#pragma once
// Shared by the window tests: the headless environment, pseudo-terminals to map COM numbers to,
// the settings the program reads, and a catcher for modal boxes and dialogs.
//
// Every test program calls VELNOR_GUI_TEST_MAIN, which points XDG_CONFIG_HOME at a fresh
// temporary folder and selects the offscreen platform before the QApplication exists. No test
// opens a real serial device: every COM number a test uses is mapped to its own pseudo-terminal.

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// A pseudo-terminal pair: the master stays open in the test; the program opens the slave.
class CTestPty {
public:
    CTestPty();
    ~CTestPty();
    CTestPty(const CTestPty&) = delete;
    CTestPty& operator=(const CTestPty&) = delete;

    const QString& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

private:
    int master_ = -1;
    QString slavePath_;
};

// The headless environment of one test program; created before the QApplication.
class CGuiTestEnvironment {
public:
    CGuiTestEnvironment();
    QString ConfigFolder() const { return configFolder_.path(); }

private:
    QTemporaryDir configFolder_;
};

// Settings, written as the operator's settings files hold them.
void ClearAllSettings();
void WritePorts(const std::map<int, QString>& ports);
void WriteMonitorPort(const QString& text);
void WriteLanguage(const QString& value);
// The stored language number as text; empty when nothing is stored.
QString StoredLanguage();

// What a modal window showed when the catcher closed it.
struct CaughtWindow {
    QString className;
    QString caption;
    QString text;  // a message box's text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool hadParent = false;
};

// Watches for modal windows while alive. Each one found is recorded and handed to the handler,
// which by default accepts it (a box's OK).
class CModalCatcher {
public:
    using Handler = std::function<void(QWidget* modal)>;
    explicit CModalCatcher(Handler handler = {});
    ~CModalCatcher();

    const std::vector<CaughtWindow>& Caught() const { return caught_; }
    std::vector<QString> Texts() const;

private:
    void Poll();

    Handler handler_;
    QTimer timer_;
    std::vector<CaughtWindow> caught_;
};

// Waits, running events, until `condition` holds or `timeout` passes; returns whether it holds.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

class CMainFrame;
// Waits until the frame's session has acted on every command posted so far and the window has
// applied what it reported; false when that takes more than a few seconds.
bool Settle(CMainFrame& frame);

// The folder the build puts the language library in.
QString BuildLibraryFolder();

class CFenroApp;
class CMainFrame;

// Runs the program's start-up as main() does. Refuses (nullptr, with a test failure) when the
// settings have no Ports group: without one the port map would probe the machine's real serial
// devices. Also nullptr when start-up fails.
std::unique_ptr<CFenroApp> StartApp();
std::unique_ptr<CFenroApp> StartApp(const std::vector<QString>& libraryFolders,
                                    const QString& builtInResourceRoot = QString());

// The state a command shows on every action that stands for it (menu item, toolbar button):
// "enabled", "disabled", or "mixed" when they disagree, "none" when nothing stands for it.
QString CommandState(CMainFrame& frame, int command);
// Whether every action of the command carries the check mark.
bool CommandChecked(CMainFrame& frame, int command);

#define VELNOR_GUI_TEST_MAIN(TestClass)         \
    int main(int argc, char* argv[]) {          \
        CGuiTestEnvironment environment;        \
        QApplication application(argc, argv);   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }
