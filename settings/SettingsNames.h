#pragma once
// Where the program's settings live in the settings store (see RegKey.h), shared by every front
// end:
//
//   Dovrel.conf                [General]  PortOfMonitor   the port to connect to, "COM3"
//   Dovrel.conf                [Ports]    COM<n>=<path>   the device path of each COM number
//   Dovrel.conf                [Firmware] TrustedKey      the minisign public key firmware
//                                                         folders must be signed by
//   Dovrel.conf                [Firmware] Folder          the window's firmware folder
//   Dovrel.conf                [Station]  Folder, Log ... the station window's (StationSettings.h)
//   Dovrel/Velnor Update.conf  [Dovrel]   UI              language number: 1 English, else Chinese

inline constexpr char kSettingsOrganisation[] = "Dovrel";
inline constexpr char kSettingsApplication[] = "Velnor Update";
// Dovrel.conf: PortOfMonitor, and the Ports group as its sub-key.
inline constexpr char kCompanyKeyPath[] = "Software\\Dovrel";
// Dovrel/Velnor Update.conf: a profile section is a sub-key of it.
inline constexpr char kProfileKeyPath[] = "Software\\Dovrel\\Velnor Update";
inline constexpr char kPortsGroup[] = "Ports";
inline constexpr char kFirmwareGroup[] = "Firmware";
inline constexpr char kStationGroup[] = "Station";
inline constexpr char kTrustedKeyEntry[] = "TrustedKey";
inline constexpr char kFirmwareFolderEntry[] = "Folder";
