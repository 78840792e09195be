// CreatePrivateFolders: folders that only the user may enter.
#pragma once

#include <QString>

// Creates folderPath and every missing folder above it, each readable by the
// owner only (0700), for files that hold the user's account or keys. The
// folders from ownRoot (folderPath or a folder above it) down to folderPath
// are the program's own: those that exist already are made 0700 too, when
// they are the user's and others may enter them. An empty ownRoot changes no
// existing folder. False, with a sentence for the user in *error, when one
// cannot be made.
bool CreatePrivateFolders(const QString& folderPath, QString* error, const QString& ownRoot = {});
