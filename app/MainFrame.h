#pragma once
// CMainFrame: the program's only top-level window. It owns the state that the conversation with
// the receiver shares (CMainFrameState) and forwards its events to it — the probe timer's ticks,
// the serial port's "bytes received" notification, the connection commands — and it is the
// screen that state writes to: the update view's message list and progress bar, modal message
// boxes, the caption and the probe timer.
//
// Its menu bar, toolbar and accelerator keys are built from the active resource module (id 128).
// Every command passes its enable rule whatever its source; the menu items and toolbar buttons
// show the rules' answers, refreshed after every command, notification, timer tick and box.
//
// Life: construction reads the stored port and probes the ports (nothing visible, cannot fail);
// Create() builds the window and connects by itself; closing disconnects; destruction disconnects
// first of all, so the serial threads are stopped before anything else is released.
//
// Threads: PostCommReceived may be called from the serial reader thread; everything else runs
// on the user-interface thread.

#include <QBasicTimer>
#include <QMainWindow>
#include <QSize>
#include <map>
#include <memory>
#include <string>

#include "app/CommandTable.h"
#include "serial/SerialOwner.h"
#include "update/MainFrameState.h"
#include "update/Screen.h"

class CResourceModule;
class CUpdateView;
class QToolBar;

class CMainFrame final : public QMainWindow,
                         public IScreen,
                         public ISerialOwner,
                         public ICommandTarget {
    Q_OBJECT

public:
    // Outer size at creation; the view's initial update then shrinks the frame to fit its form.
    static constexpr int kCreationWidth = 350;
    static constexpr int kCreationHeight = 462;
    static constexpr int kToolBarControlId = 59392;

    // `title`: the window title at creation (the document string's first field). The frame asks
    // `application` for the commands neither it nor its view handles.
    CMainFrame(const CResourceModule& resources, const ICommandTarget& application,
               const QString& title);
    ~CMainFrame() override;

    // Builds the window: the update view as client, the menu bar, accelerators, the toolbar;
    // then connects to the port, sets the three menu bitmaps and centres the window. False when
    // a window resource (menu, toolbar and its strip, form) cannot be created from the module.
    bool Create();

    CMainFrameState& State() { return state_; }
    CUpdateView* View() const { return view_; }
    QToolBar* ToolBar() const { return toolBar_; }
    CCommandTable& Commands() { return *commands_; }

    // Commands of the frame; each checks its enable rule before it acts.
    void OnLink();
    void OnBreakConnection();
    void OnSetup();
    void OnExit();

    // Makes the frame just big enough for a client area of `formSize` below the menu bar and the
    // toolbar, but never bigger than it is. The top-left corner stays.
    void ShrinkToFit(QSize formSize);

    const CommandHandler* FindCommand(int id) const override;

    // IScreen
    void AppendLine(const std::string& text) override;
    void DeleteLine(int index) override;
    int LineCount() const override;
    void SetCurrentLine(int index) override;
    void SetProgressRange(std::uint32_t maximum) override;
    void SetProgressPosition(std::uint32_t position) override;
    void ShowMessageBox(const std::string& text, const std::string& caption, BoxIcon icon) override;
    void SetCaption(const std::string& text) override;
    void StartTimer(int id, std::chrono::milliseconds period) override;
    void StopTimer(int id) override;

    // ISerialOwner
    void PostCommReceived(std::uint32_t byteCount, std::int32_t portNumber) override;
    void ShowCommFailure(const std::string& text) override;

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool CreateMenuBar();
    void CreateAccelerators();
    bool CreateToolBar();
    void SetMenuBitmap(int popup, int item, int bitmapId);
    void CenterOnScreen();
    void RefreshCommands();

    const CResourceModule& resources_;
    const ICommandTarget& application_;
    CMainFrameState state_;
    std::map<int, CommandHandler> handlers_;
    CUpdateView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    std::unique_ptr<CCommandTable> commands_;
    std::map<int, QBasicTimer> timers_;
};
