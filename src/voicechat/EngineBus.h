#pragma once

#include <QString>

namespace qev::engine_bus {

// Where the engine's automation object is found on the session bus.
inline const QString kService = QStringLiteral("vorn.Qevarin.QEVQEVVC");
inline const QString kPath = QStringLiteral("/ZVC_Cls");
inline const QString kInterface = QStringLiteral("vorn.Qevarin.ZVC_Cls");
// The error a start answers with when the engine window cannot be loaded.
inline const QString kStartFailed = QStringLiteral("vorn.Qevarin.ZVC_Cls.Error.StartFailed");

// The identifiers the class was registered under as a component object on
// its first platform; kept so the two descriptions of the class can be
// matched. The bus names above are what this engine answers to.
inline constexpr const char* kLibraryId = "{E05A7241-81B6-4A6D-999B-ABB863090A0A}";
inline constexpr const char* kClassId = "{7610D62C-BDA5-4434-B95E-076A7E215C11}";
inline constexpr const char* kInterfaceId = "{AF95F96D-650B-43B7-ADF5-A9EA338B2FC0}";
inline constexpr const char* kEventInterfaceId = "{5110884D-201C-469D-A221-DF5078A9F381}";

} // namespace qev::engine_bus
