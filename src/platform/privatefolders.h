#pragma once

#include <QString>

// Creates folderPath and every missing folder above it, each readable by the
// owner only (0700), for files that hold the user's account or keys. False,
// with a sentence for the user in *error, when one cannot be made.
bool CreatePrivateFolders(const QString& folderPath, QString* error);
