#pragma once
// CRegKey: the program's small key object over its per-user settings store.
//
// The store is QSettings in its native format (INI text under $XDG_CONFIG_HOME). A key path names
// an organisation, optionally an application and a section inside it, the way the settings have
// always been addressed:
//
//   Software\Dovrel                        QSettings("Dovrel"), file Dovrel.conf, group General
//   Software\Dovrel\Velnor Update          QSettings("Dovrel", "Velnor Update")
//   Software\Dovrel\Velnor Update\Dovrel   the same file, group "Dovrel"
//
// Used as a local object: created, opened, read, destroyed. User-interface thread only (QSettings
// objects are not shared between threads).

#include <cerrno>
#include <memory>
#include <string>

class QSettings;

// The root of every key the program opens: the current user's settings.
enum class RegRoot { CurrentUser };

// Status codes of OpenKey and ReadText: 0 on success, otherwise one of these errno values.
inline constexpr long kRegSuccess = 0;
inline constexpr long kRegBadPath = EINVAL;           // the path names no settings file
inline constexpr long kRegAccessDenied = EACCES;      // the settings file cannot be read
inline constexpr long kRegBadFormat = EIO;            // the settings file is not valid INI text
inline constexpr long kRegNotOpen = EBADF;            // ReadText without an open key
inline constexpr long kRegValueMissing = ENOENT;      // no such value
inline constexpr long kRegValueTooLarge = EOVERFLOW;  // the text does not fit the read buffer
inline constexpr long kRegValueNotText = EINVAL;      // the value is not a text

class CRegKey {
public:
    // ReadText reads through a buffer of this many bytes of UTF-16 text, terminating zero
    // included: a text of 99 characters fits, one of 100 does not.
    static constexpr std::size_t kReadBufferBytes = 200;

    CRegKey();
    virtual ~CRegKey();  // CloseKey

    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    // Stores the path in keyPath and opens the key, closing any key opened before. A key that
    // has never been written is opened all the same (it comes into being when written).
    long OpenKey(RegRoot root, const std::string& subKeyPath);

    // The value's text (UTF-8). On any failure, including a text too large for the read buffer,
    // the text is empty.
    long ReadText(const std::string& valueName, std::string& text);

    // Closes the key if one is open.
    void CloseKey();

    // The sub-key path last given to OpenKey.
    std::string keyPath;

private:
    std::unique_ptr<QSettings> key;
};
