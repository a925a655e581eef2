#pragma once
// The COM numbers a port may have: COM1 to COM255, as the settings' Ports group, the fixed
// table and every front end number them.

inline constexpr int kLowestComNumber = 1;
inline constexpr int kHighestComNumber = 255;
