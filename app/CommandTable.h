#pragma once
// Commands by numeric id, shared by the menu bar, the toolbar and the accelerator keys.
//
// Every command passes its enable rule before it runs, whatever its source: the handler table
// (frame, then view, then application, the order in which a command is offered to them) gives
// each id its handler, its enable rule and, for the language commands, its check mark. A
// command that nobody handles is disabled. The QActions that stand for a command (its menu item,
// its toolbar button) all show the state its rules give; Refresh brings them up to date.
//
// User-interface thread only.

#include <QAction>
#include <QList>
#include <QPointer>
#include <functional>
#include <map>
#include <vector>

struct CommandHandler {
    std::function<void()> run;
    std::function<bool()> enabled;  // empty: always enabled
    std::function<bool()> checked;  // empty: the command carries no check mark
};

// Something that handles commands: the frame, the view, the application object.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // The handler of command `id`, or nullptr when this target does not handle it.
    virtual const CommandHandler* FindCommand(int id) const = 0;
};

class CCommandTable {
public:
    // Targets asked in this order; none may be null. They must outlive the table.
    explicit CCommandTable(std::vector<const ICommandTarget*> targets);

    // The first handler of `id` along the targets; nullptr when nobody handles it.
    const CommandHandler* Find(int id) const;

    // Makes `action` stand for command `id`: triggering it runs the command, and Refresh keeps
    // its enabled state and check mark.
    void Bind(int id, QAction* action);
    const QList<QPointer<QAction>>& Actions(int id) const;

    // Runs the command if it has a handler and its enable rule holds, then refreshes every
    // command's state. Returns whether it ran.
    bool Run(int id);

    // Asks every bound command's rules again and shows the answers on its actions.
    void Refresh();

private:
    std::vector<const ICommandTarget*> targets_;
    std::map<int, QList<QPointer<QAction>>> actions_;
};
