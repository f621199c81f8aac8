// The application's title, made from the executable's file name.
#include "title.h"

#include <QCoreApplication>
#include <QFileInfo>

// Makes a title from a path's file name: cut at its first dot, first character kept, the rest
// lower-cased.
QString titleFromPath(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    // A first character beyond the Basic Multilingual Plane takes two UTF-16 units, so both are
    // kept as they are.
    const qsizetype first = !name.isEmpty() && name.front().isHighSurrogate() ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString applicationTitle()
{
    return titleFromPath(QCoreApplication::applicationFilePath());
}
