// Resident memory on Linux: the resident pages of /proc/self/statm.
#include "resident.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

long long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}
