#pragma once
// CUpdateView: the main frame's only view and the program's working surface — form 101 with the
// message list (1019), the progress bar (1042) and the fixed text naming the supported
// receivers. It handles the Update command (posted to the frame's session, where the update's
// transfer state lives); its two controls show the message list and progress bar the session
// reports.
//
// The form has a fixed working size of 320 × 350 pixels. The view scrolls it when the frame's
// client area is smaller (a toolbar docked at the side); the initial update shrinks the frame so
// the form just fits below the toolbar.
//
// User-interface thread only.

#include <QScrollArea>
#include <QSize>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>

#include "app/CommandTable.h"

class CMessageList;
class CResourceModule;
class QProgressBar;

// What the view asks of the window it sits in. The window hands these over at construction, so
// the view knows nothing of the window's class and the window alone knows both.
struct UpdateViewHost {
    // The Update command's enable rule, and the command itself.
    std::function<bool()> canUpdateFirmware;
    std::function<void()> updateFirmware;
    // Fits the window around a form of this size.
    std::function<void(QSize)> fitAround;
};

class CUpdateView final : public QScrollArea, public ICommandTarget {
    Q_OBJECT

public:
    static constexpr int kFormWidth = 320;
    static constexpr int kFormHeight = 350;

    // Builds form 101 from the module. IsCreated() tells whether the module had it.
    CUpdateView(UpdateViewHost host, const CResourceModule& resources, QWidget* parent);
    ~CUpdateView() override;

    bool IsCreated() const { return form_ != nullptr; }
    // Once the frame exists: asks it to fit itself around the form.
    void OnInitialUpdate();

    QWidget* Form() const { return form_; }
    CMessageList* MessageList() const { return messageList_; }
    QProgressBar* ProgressBar() const { return progressBar_; }

    // Command 32818 and its enable rule.
    void OnFirmwareUpdate();
    const CommandHandler* FindCommand(int id) const override;

    // The message list and the progress bar, as the update writes to them.
    void AppendLine(const QString& text);
    void DeleteLine(int index);
    void ReplaceLine(int index, const QString& text);
    int LineCount() const;
    void SetCurrentLine(int index);
    void SetProgressRange(std::uint32_t maximum);
    void SetProgressPosition(std::uint32_t position);
    // Repaints now what a transfer changed since the last repaint (before a picture is taken).
    void FlushRepaint();

private:
    // A transfer changes the list and the bar once per block, thousands of times a minute with
    // a fast receiver. The form repaints at most this often; the data changes at once.
    static constexpr std::chrono::milliseconds kRepaintInterval{40};
    void HoldRepaint();

    UpdateViewHost host_;
    std::map<int, CommandHandler> handlers_;
    QWidget* form_ = nullptr;
    CMessageList* messageList_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    // The progress bar counts in int; a 32-bit range is shifted down to fit.
    int progressShift_ = 0;
    std::uint32_t progressMaximum_ = 0;
    QTimer repaintTimer_;
};
