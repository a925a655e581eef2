#pragma once
// The commands front ends post to a session, and the wake-up descriptor (an eventfd) that tells
// the session's loop something is waiting for it: a command, or news from the serial reader.
//
// Post and Wake may be called from any thread and return at once. Next, Drain and Empty are the
// session thread's. Commands are taken in the order posted, except while a frame waits out its
// pause (see Next).

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

class CCommandQueue {
public:
    enum class Kind {
        Link,
        BreakConnection,
        SetPortNumber,
        Update,
        AwaitDeparture,
        BoxClosed,
        Sync,
        Stop
    };
    struct Command {
        Kind kind;
        std::int64_t value = 0;
    };

    CCommandQueue();
    ~CCommandQueue();
    CCommandQueue(const CCommandQueue&) = delete;
    CCommandQueue& operator=(const CCommandQueue&) = delete;

    // The eventfd the loop polls for its wake-ups; negative when none could be made, and then
    // CreateError is its errno (EMFILE, ENFILE).
    int WakeDescriptor() const { return wakeDescriptor_; }
    int CreateError() const { return createError_; }
    // An eventfd that turns readable once Stop is posted and stays so: the port's network
    // waits poll it, so a stop ends them at once. Negative when none could be made.
    int StopDescriptor() const { return stopDescriptor_; }

    void Post(Command command);
    // Wakes the loop without a command.
    void Wake();
    // Takes back the wake-ups, once the loop has woken.
    void Drain();

    bool Empty();
    // The next command to act on. While a frame waits out its pause (`frameWaiting`), only Stop
    // and a closed box are taken, ahead of the rest.
    std::optional<Command> Next(bool frameWaiting);

private:
    int wakeDescriptor_ = -1;
    int stopDescriptor_ = -1;
    int createError_ = 0;
    std::mutex mutex_;
    std::deque<Command> commands_;
};
