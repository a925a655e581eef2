/*
 * Translates between LineState and the kernel-facing termios, in both directions. DecodeTermios
 * stores the device's settings in deviceTermios, and ComposeTermios later starts from that copy,
 * so flags it does not touch survive a change of settings. One speed table serves the lookup by
 * number and the lookup by code.
 */
#include "serial/LineState.h"

#include <array>
#include <cerrno>

namespace {

struct SpeedRow {
    std::uint32_t bitsPerSecond;
    speed_t code;
};

constexpr std::array<SpeedRow, 30> kStandardSpeeds{{
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

// Leaves code as it was when the speed is not in the table.
bool FindStandardSpeed(std::uint32_t bitsPerSecond, speed_t& code) {
    for (const SpeedRow& row : kStandardSpeeds) {
        if (row.bitsPerSecond == bitsPerSecond) {
            code = row.code;
            return true;
        }
    }
    return false;
}

tcflag_t DataBitsFlag(std::uint8_t byteSize) {
    switch (byteSize) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        // Only 8 gets here from ComposeTermios, which turns away sizes outside 5..8 first.
        default:
            return CS8;
    }
}

}  // namespace

std::uint32_t StandardSpeedValue(speed_t code) {
    for (const SpeedRow& row : kStandardSpeeds) {
        if (row.code == code) {
            return row.bitsPerSecond;
        }
    }
    // B0 has no row either, so it also gives 0.
    return 0;
}

int ComposeTermios(const LineState& state, termios& settings, bool& customSpeed) {
    // All checks come before the first write, so after EINVAL both settings and customSpeed are as
    // the caller left them.
    if (state.baudRate == 0 || state.dataBits < 5 || state.dataBits > 8 ||
        state.parity > kParitySpace || state.stopBits > kTwoStopBits) {
        return EINVAL;
    }
    // The UART makes 1.5 stop bits out of "two" only at 5 data bits, and 2 stop bits only above.
    const bool fiveBits = state.dataBits == 5;
    if ((state.stopBits == kOne5StopBits && !fiveBits) ||
        (state.stopBits == kTwoStopBits && fiveBits)) {
        return EINVAL;
    }

    settings = state.deviceTermios;
    // Any of these left on would alter or act on binary data: ICRNL turns a received 0x0D into
    // 0x0A, and ISIG takes the interrupt character out of the input.
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag |= CLOCAL | CREAD;
    // The old size, parity and stop bits must go before new ones are OR-ed in; CS7 left under CS6,
    // for example, would still read as CS7.
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL | CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    settings.c_cflag |= DataBitsFlag(state.dataBits);
    switch (state.parity) {
        case kParityOdd:
            settings.c_cflag |= PARENB | PARODD;
            break;
        case kParityEven:
            settings.c_cflag |= PARENB;
            break;
        case kParityMark:
            settings.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case kParitySpace:
            settings.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // One flag stands for both longer stop settings; the data bits decide which the line gets, as
    // checked above.
    if (state.stopBits != kOneStopBit) {
        settings.c_cflag |= CSTOPB;
    }
    // Reads return at once with what is queued.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;

    speed_t code = B0;
    // 250000, for example, is not in the table: customSpeed becomes true and settings keeps the
    // speed bits of deviceTermios.
    customSpeed = !FindStandardSpeed(state.baudRate, code);
    if (!customSpeed) {
        cfsetispeed(&settings, code);
        cfsetospeed(&settings, code);
    }
    return 0;
}

void DecodeTermios(const termios& settings, LineState& state) {
    state.deviceTermios = settings;
    // CSIZE is a field of several bits, so its whole value is compared rather than single bits
    // tested.
    switch (settings.c_cflag & CSIZE) {
        case CS5:
            state.dataBits = 5;
            break;
        case CS6:
            state.dataBits = 6;
            break;
        case CS7:
            state.dataBits = 7;
            break;
        default:
            state.dataBits = 8;
            break;
    }
    const tcflag_t cflag = settings.c_cflag;
    if ((cflag & PARENB) == 0) {
        state.parity = kParityNone;
    } else if ((cflag & CMSPAR) != 0) {
        state.parity = (cflag & PARODD) != 0 ? kParityMark : kParitySpace;
    } else {
        state.parity = (cflag & PARODD) != 0 ? kParityOdd : kParityEven;
    }
    if ((cflag & CSTOPB) == 0) {
        state.stopBits = kOneStopBit;
    } else {
        // Needs dataBits from the switch above: CSTOPB with CS5 means 1.5 stop bits, with a larger
        // size 2.
        state.stopBits = state.dataBits == 5 ? kOne5StopBits : kTwoStopBits;
    }
}
