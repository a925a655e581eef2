#include "update/session/CommandQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

void Signal(int descriptor) {
    const std::uint64_t one = 1;
    // A full counter (never in practice) still reads as readable.
    [[maybe_unused]] const ssize_t written = write(descriptor, &one, sizeof one);
}

}  // namespace

CCommandQueue::CCommandQueue()
    : wakeDescriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      stopDescriptor_(wakeDescriptor_ < 0 ? -1 : eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      createError_(wakeDescriptor_ < 0 || stopDescriptor_ < 0 ? errno : 0) {
    if (stopDescriptor_ < 0 && wakeDescriptor_ >= 0) {
        // Half a queue is none: the session cannot start without both.
        close(wakeDescriptor_);
        wakeDescriptor_ = -1;
    }
}

CCommandQueue::~CCommandQueue() {
    for (const int descriptor : {wakeDescriptor_, stopDescriptor_}) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
}

void CCommandQueue::Post(Command command) {
    {
        std::lock_guard hold(mutex_);
        commands_.push_back(command);
    }
    if (command.kind == Kind::Stop) {
        Signal(stopDescriptor_);
    }
    Wake();
}

void CCommandQueue::Wake() {
    Signal(wakeDescriptor_);
}

void CCommandQueue::Drain() {
    std::uint64_t wakes = 0;
    [[maybe_unused]] const ssize_t read = ::read(wakeDescriptor_, &wakes, sizeof wakes);
}

bool CCommandQueue::Empty() {
    std::lock_guard hold(mutex_);
    return commands_.empty();
}

std::optional<CCommandQueue::Command> CCommandQueue::Next(bool frameWaiting) {
    std::lock_guard hold(mutex_);
    if (commands_.empty()) {
        return std::nullopt;
    }
    // While a frame waits out its pause the engine is, as far as the line can tell, still inside
    // the step that sends it: the operator's commands come after it. Stop and a closed box (which
    // may be what the frame waits for) go ahead of them.
    auto next = commands_.begin();
    if (frameWaiting) {
        next = std::find_if(commands_.begin(), commands_.end(), [](const Command& c) {
            return c.kind == Kind::Stop || c.kind == Kind::BoxClosed;
        });
        if (next == commands_.end()) {
            return std::nullopt;
        }
    }
    const Command command = *next;
    commands_.erase(next);
    return command;
}
