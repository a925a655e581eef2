#pragma once
// What a port that hands each frame to a writer thread has beside ITransport (the local
// terminal, SerialPort.h): a frame may still be on its way after SendBytes returned, or may not
// have gone out whole; replies that came before a frame was whole can be dropped.

#include <optional>

#include "serial/WriteFailure.h"

class IQueuedWrites {
public:
    virtual ~IQueuedWrites() = default;

    // True while the writer still holds part of a frame.
    virtual bool WriteInProgress() const = 0;
    // Readable once the writer holds nothing.
    virtual int WriteDoneDescriptor() const = 0;
    // The frame that did not go out whole; until cleared, no frame is sent.
    virtual std::optional<WriteFailure> LastWriteFailure() const = 0;
    virtual void ClearWriteFailure() = 0;
    // Replies that came before a frame was whole are dropped, not taken after it.
    virtual void SetDropEarlyInput(bool drop) = 0;
};
