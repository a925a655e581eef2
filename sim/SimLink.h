#pragma once
// The --link symbolic link: a fixed name for the simulator's device, whose own name the kernel
// chooses. It lives as long as this object.
//
// An existing symbolic link at the path (one a killed simulator left behind) is replaced; any
// other file there is never touched and the construction fails. At the end the link is removed
// only while it still points to this simulator's device, so a newer simulator's link survives.
//
// Construction throws std::system_error. One thread only.

#include <string>

class CSimLink {
public:
    CSimLink(std::string path, std::string target);
    ~CSimLink();
    CSimLink(const CSimLink&) = delete;
    CSimLink& operator=(const CSimLink&) = delete;

private:
    std::string path_;
    std::string target_;
};
