// The application's title, made from the executable's file name.
#pragma once

#include <QString>

// The file name without its directory, cut at its first dot, every character after the first in lower case.
QString titleFromPath(const QString &path);
QString applicationTitle();
