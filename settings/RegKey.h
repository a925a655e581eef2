#pragma once
// CRegKey: the program's small key object over its per-user settings store. Every read and write
// of the store goes through it.
//
// The store is QSettings in its native format (INI text under $XDG_CONFIG_HOME), always built
// with an explicit organisation, so it needs no application object. A key path names an
// organisation, optionally an application and a section inside it, the way the settings have
// always been addressed:
//
//   Software\Dovrel                        QSettings("Dovrel"), file Dovrel.conf, group General
//   Software\Dovrel\Velnor Update          QSettings("Dovrel", "Velnor Update")
//   Software\Dovrel\Velnor Update\Dovrel   the same file, group "Dovrel"
//
// The groups inside an open key's file are its sub-keys, opened from it with
// OpenKey(parent, name): Software\Dovrel has the sub-key Ports, the group [Ports] of Dovrel.conf.
//
// Used as a local object: created, opened, read, destroyed, all on the thread that created it
// (QSettings objects are not shared between threads). Separate objects may live on separate
// threads.

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class QSettings;

// The root of every key the program opens: the current user's settings.
enum class RegRoot { CurrentUser };

// Status codes of CRegKey's operations: 0 on success, otherwise one of these errno values.
inline constexpr long kRegSuccess = 0;
inline constexpr long kRegBadPath = EINVAL;           // the path names no settings file or group
inline constexpr long kRegAccessDenied = EACCES;      // the settings file cannot be read or written
inline constexpr long kRegBadFormat = EIO;            // some of the file is not valid INI text
inline constexpr long kRegNotOpen = EBADF;            // no open key (or parent key)
inline constexpr long kRegValueMissing = ENOENT;      // no such value
inline constexpr long kRegValueTooLarge = EOVERFLOW;  // the text does not fit the read buffer
inline constexpr long kRegValueNotText = EINVAL;      // the value is not a text

class CRegKey {
public:
    // ReadText reads through a buffer of this many bytes of UTF-16 text by default, terminating
    // zero included: a text of 99 characters fits, one of 100 does not.
    static constexpr std::size_t kReadBufferBytes = 200;

    CRegKey();
    virtual ~CRegKey();  // CloseKey

    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Stores the path in keyPath and opens the key, closing any key opened before. A key that
    // has never been written is opened all the same (it comes into being when written).
    // kRegBadPath and kRegAccessDenied leave no key open. kRegBadFormat (some lines of the file
    // are not INI text and were passed over) leaves the key open with what could be read: the
    // caller decides whether that is good enough. The store reports it when it reads the file,
    // so only the first key opened on that file in this process sees it.
    long OpenKey(RegRoot root, const std::string& subKeyPath);

    // Opens the sub-key `subKeyName` of the open key `parent` (a group in the parent's file),
    // closing any key opened before; keyPath becomes the parent's path, a backslash and the
    // name. kRegNotOpen when the parent is not open, kRegBadPath for an empty name or one with
    // a slash or backslash; otherwise as the path form, a sub-key never written included.
    long OpenKey(const CRegKey& parent, const std::string& subKeyName);

    // The value's text (UTF-8), read through a buffer of `bufferBytes` bytes of UTF-16 text,
    // terminating zero included. On any failure, including a text too large for the buffer, the
    // text is empty.
    long ReadText(const std::string& valueName, std::string& text,
                  std::size_t bufferBytes = kReadBufferBytes);

    // Stores the text and writes the file at once. kRegAccessDenied when the file cannot be
    // written, kRegNotOpen without an open key, kRegValueMissing for an empty name or one with a
    // slash.
    long WriteText(const std::string& valueName, const std::string& text);

    // The names of the values directly in the key, in name order.
    long EnumValues(std::vector<std::string>& names) const;

    // The names of the sub-keys directly in the key, in name order. A group written in the file
    // with no value in it is listed too: the operator wrote it, even though the store itself
    // forgets empty groups.
    long EnumSubKeys(std::vector<std::string>& names) const;

    // The file the key's values are written to, known as soon as OpenKey has understood the path
    // (even when it then found the file unreadable); empty before, and after CloseKey.
    std::string FileName() const;
    // Why the last OpenKey refused the file with kRegAccessDenied before reading it (it is no
    // regular file, or far too large: SettingsFile.h); empty otherwise.
    const std::string& Refusal() const { return refusal; }

    // Closes the key if one is open.
    void CloseKey();

    // The sub-key path last given to OpenKey.
    std::string keyPath;

private:
    std::unique_ptr<QSettings> key;
    std::string fileName;
    std::string refusal;
};
