/*
 * Routes a command id to the first target that answers for it and keeps the bound actions in step.
 * A triggered action calls Run, which looks the handler up afresh, tests its enable rule, runs it
 * and refreshes the whole table, so that one command's effect shows on the others' actions.
 */
#include "app/CommandTable.h"

#include <utility>

CCommandTable::CCommandTable(std::vector<const ICommandTarget*> targets)
    : targets_(std::move(targets)) {}

const CommandHandler* CCommandTable::Find(int id) const {
    for (const ICommandTarget* target : targets_) {
        if (const CommandHandler* handler = target->FindCommand(id)) {
            return handler;
        }
    }
    return nullptr;
}

void CCommandTable::Bind(int id, QAction* action) {
    actions_[id].append(QPointer<QAction>(action));
    // The action is the connection's context, so the connection ends with it; the table must still
    // exist whenever the action fires.
    QObject::connect(action, &QAction::triggered, action, [this, id] { Run(id); });
    Refresh();
}

const QList<QPointer<QAction>>& CCommandTable::Actions(int id) const {
    static const QList<QPointer<QAction>> kNone;
    const auto found = actions_.find(id);
    return found == actions_.end() ? kNone : found->second;
}

bool CCommandTable::Run(int id) {
    const CommandHandler* handler = Find(id);
    const bool ran =
        handler != nullptr && handler->run && (!handler->enabled || handler->enabled());
    if (ran) {
        handler->run();
    }
    // A refused command refreshes too: a click toggles a checkable action by itself, and this puts
    // the rule's answer back.
    Refresh();
    return ran;
}

void CCommandTable::Refresh() {
    for (auto& [id, actions] : actions_) {
        const CommandHandler* handler = Find(id);
        const bool enabled =
            handler != nullptr && handler->run && (!handler->enabled || handler->enabled());
        const bool checkable = handler != nullptr && static_cast<bool>(handler->checked);
        const bool checked = checkable && handler->checked();
        for (const QPointer<QAction>& action : actions) {
            if (action.isNull()) {
                continue;
            }
            action->setEnabled(enabled);
            action->setCheckable(checkable);
            action->setChecked(checked);
        }
    }
}
