#pragma once
// CMainFrame: the program's only top-level window, the front end of one update session. The
// session (update/session) owns the conversation with the receiver and runs it on its own
// thread; the frame posts the operator's commands to it and shows what it reports: the update
// view's message list and progress bar, message boxes, the caption, and the enable rules that
// follow from being connected or not.
//
// The window never waits for the line and the line never waits for the window: the session's
// events are queued to the user-interface thread, which takes them at most every 40 ms (the
// view's repaint interval); meanwhile the blocks sent are folded into the latest, so the queue
// stays small however fast blocks go. Boxes are modal but shown without a nested event loop: the
// conversation goes on while one is open, its lines appear and a box it raises comes over the
// first; only a step that goes on after its box (a failed speed change's transfer) waits until
// the window reports the box closed.
//
// The engine's events reach the view and the frame in the window's words through
// CFrontEndTranscript, which the headless front end shares (update/transcript/); the frame's side
// of that screen is MainFrameScreen.cpp.
//
// Its menu bar, toolbar and accelerator keys are built from the active resource module (id 128).
// Every command passes its enable rule whatever its source; the menu items and toolbar buttons
// show the rules' answers, refreshed after every command and every batch of events.
//
// Life: Create() builds the window and starts the session, which finds the ports and connects
// by itself; closing stops the session (the port is closed); destruction stops it first of all.
//
// Threads: OnSessionEvent is called on the session's thread; everything else runs on the
// user-interface thread.

#include <QMainWindow>
#include <QSize>
#include <map>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <deque>
#include <mutex>
#include <vector>

#include "app/CommandTable.h"
#include "app/WindowFirmware.h"
#include "update/transcript/FrontEndTranscript.h"
#include "update/session/UpdateSession.h"

class CResourceModule;
class CUpdateView;
class QToolBar;

class QEventLoop;

class CMainFrame final : public QMainWindow,
                         public ISessionListener,
                         public ICommandTarget,
                         private IFrontEndScreen {
    Q_OBJECT

public:
    // Outer size at creation; the view's initial update then shrinks the frame to fit its form.
    static constexpr int kCreationWidth = 350;
    static constexpr int kCreationHeight = 462;

    // `title`: the window title at creation (the document string's first field). The frame asks
    // `application` for the commands neither it nor its view handles. `ports`: what the COM
    // numbers name, from the settings' Ports group. `images`: what the updates send (the
    // settings' firmware folder is installed there); it must outlive the frame. `transports`:
    // makes each connection's transport; empty for the real ports of `ports`.
    CMainFrame(const CResourceModule& resources, const ICommandTarget& application,
               const QString& title, CPortMap ports, CImageSource& images,
               TransportMaker transports = {});
    ~CMainFrame() override;

    // Builds the window: the update view as client, the menu bar, accelerators, the toolbar;
    // then connects to the port, sets the three menu bitmaps and centres the window. False when
    // a window resource (menu, toolbar and its strip, form) cannot be created from the module.
    bool Create();

    CUpdateSession& Session() { return session_; }
    const CPortMap& Ports() const { return ports_; }
    CUpdateView* View() const { return view_; }
    QToolBar* ToolBar() const { return toolBar_; }
    CCommandTable& Commands() { return *commands_; }

    // Commands of the frame, posted to the session, which checks their enable rules.
    void OnLink();
    void OnBreakConnection();
    void OnSetup();
    void OnExit();
    void OnFirmwareUpdate();

    // The enable rules, as the session's last events show its state. Until the session has
    // reported how its connect at start went, nothing that depends on it is enabled.
    bool IsConnected() const { return connected_; }
    bool SessionStarted() const { return started_; }
    bool OnUpdateLink() const { return started_ && !connected_; }
    bool OnUpdateBreakConnection() const { return connected_; }
    bool OnUpdateSetup() const { return started_ && !connected_; }
    bool OnUpdateFirmwareUpdate() const { return connected_; }

    // What the Port dialog lists and selects: the ports found at start, the port to connect to.
    const std::vector<std::string>& PortNames() const { return portNames_; }
    std::int32_t PortNumber() const { return portNumber_; }
    // The ports found at start that exist but could not be opened, with the reason.
    const std::vector<PortReport>& UnavailablePorts() const { return unavailablePorts_; }
    // The Port dialog's OK: the next Link connects to this port, once the session has taken
    // it (PortNumber() follows the session's event).
    void SetPortNumber(std::int32_t portNumber);
    // Runs the event loop until the session has reported how its connect at start went, or
    // `limit` has passed; true when it has. Start-up shows the window after it. A box the
    // connect raises (a port whose settings cannot be applied) is the operator's: it is shown
    // at once, the wait goes on until it is closed and the connect's outcome has come, and the
    // limit counts from its closing.
    bool WaitForSessionStart(std::chrono::milliseconds limit);

    // Makes the frame just big enough for a client area of `formSize` below the menu bar and the
    // toolbar, but never bigger than it is. The top-left corner stays.
    void ShrinkToFit(QSize formSize);

    const CommandHandler* FindCommand(int id) const override;

    // ISessionListener: queues the event for the user-interface thread.
    void OnSessionEvent(const SessionEvent& event) override;
    // Applies every queued event now (tests, and before a picture is taken).
    void ApplySessionEvents();
    // How many of the session's events wait for the user-interface thread (tests).
    std::size_t SessionEventsWaiting() const;
    // Asks the session to answer once it has acted on every command posted so far; SyncedTo()
    // shows the answer when its event has been applied. Tests and the picture tool use it.
    std::uint64_t RequestSync();
    std::uint64_t SyncedTo() const { return syncedTo_; }

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CenterOnScreen();
    void RefreshCommands();
    void Apply(const SessionEvent& event);
    void TakeConnectOutcome(bool connected);

    // IFrontEndScreen: the engine's events in the window's words on the view and the frame.
    int LineCount() const override;
    void AppendLine(const std::string& text) override;
    void DeleteLine(int index) override;
    void ReplaceLine(int index, const std::string& text) override;
    void SetCurrentLine(int index) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgressPosition(std::uint32_t position) override;
    void ShowBox(const FrontEndBox& box) override;
    void SetCaption(const std::string& text) override;

    void StopSession();
    // The box saying why the configured firmware folder was refused.
    void ShowFirmwareRefusal(const std::string& problem);

    const CResourceModule& resources_;
    const ICommandTarget& application_;
    const CPortMap ports_;
    std::map<int, CommandHandler> handlers_;
    CUpdateView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::unique_ptr<CCommandTable> commands_;

    // The session's state as its events have shown it.
    bool connected_ = false;
    bool started_ = false;
    QEventLoop* startWait_ = nullptr;
    bool startBoxShown_ = false;    // a box came during the start-up wait
    QTimer* startLimit_ = nullptr;  // the wait's limit, started again when that box closes
    std::chrono::milliseconds startLimitLength_{0};
    std::vector<std::string> portNames_;
    std::vector<PortReport> unavailablePorts_;
    std::int32_t portNumber_ = 1;
    std::uint64_t syncRequested_ = 0;
    std::uint64_t syncedTo_ = 0;

    // The settings' firmware folder, checked before each Update is taken.
    CWindowFirmware firmware_;
    // The engine's events in the window's words, on this frame and its view.
    CFrontEndTranscript transcript_;

    // The window applies the session's news at most this often (the view's repaint interval).
    static constexpr std::chrono::milliseconds kEventInterval{40};
    QTimer applyTimer_;
    QElapsedTimer lastApplied_;

    // Events from the session thread, waiting for the user-interface thread.
    mutable std::mutex inboxMutex_;
    std::vector<SessionEvent> inbox_;
    bool drainPosted_ = false;

    // Last: its thread stops before anything it reports to goes.
    CUpdateSession session_;
};
