#pragma once
// The completion gate: after the last block of a two-part update, only the receiver's completion
// reply ends it. The gate is open while that reply is awaited; a board code closes it (a new
// receiver, or the same one started again).

class CCompletionGate final {
public:
    bool Waiting() const { return waiting_; }
    void Open() { waiting_ = true; }
    void Close() { waiting_ = false; }

private:
    bool waiting_ = false;
};
