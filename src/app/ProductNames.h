#pragma once
// Fixed names set at start-up and used throughout the program.

inline constexpr const char* kProductName = "Quorvalen";
// The product name followed by the registered sign (U+00AE, in UTF-8).
inline constexpr const char* kProductNameTM = "Quorvalen\xC2\xAE";
inline constexpr const char* kSettingsKey = "Software\\Quorvalen";
inline constexpr const char* kRecentFileSection = "Recent File List";
inline constexpr const char* kLogFileName = "QVLog.txt";
inline constexpr const char* kJobFileFilter = "*.qv";
inline constexpr const char* kDiscStagingFolderName = "QVCDBurn";
inline constexpr const char* kExplorerClassName = "QuorvalenExplorerClass";
inline constexpr const char* kWizardClassName = "QuorvalenWizardClass";
inline constexpr const char* kProfilePlaceholder = "%USERPROFILE%";
