#pragma once
// Where "analyzer.xml" and the bookmark INI file live: beside the executable while its
// folder takes new files (a program unpacked anywhere), otherwise in the user's
// configuration folder (an installed program).

#include <QString>

// True when a file can be created in `folder` now (permissions, read-only mounts).
bool folderTakesFiles(const QString& folder);
// `executableFolder` when it takes files, else the user's configuration folder for this
// program, created when missing.
QString settingsFolder(const QString& executableFolder);
// `fileName` in the settings folder of the running executable.
QString settingsFilePath(const QString& fileName);
