#include "DiskStamp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

DiskStamp DiskStamp::of(const QString& path)
{
    DiskStamp stamp;
    stamp.m_taken = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return stamp;
    }
    // Only accidental change is in question here, not a forger: the fastest digest will do.
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file) || file.error() != QFile::NoError) {
        return stamp;
    }
    stamp.m_exists = true;
    stamp.m_size = file.size();
    stamp.m_digest = hash.result();
    return stamp;
}

bool DiskStamp::sameAs(const DiskStamp& other) const
{
    return m_taken && other.m_taken && m_exists == other.m_exists && m_size == other.m_size &&
           m_digest == other.m_digest;
}

bool DiskStamp::stillMatches(const QString& path) const
{
    if (!m_taken) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists() || !m_exists) {
        return info.exists() == m_exists;
    }
    if (info.size() != m_size) {
        return false;
    }
    // The modification time proves nothing: file times tick in steps of milliseconds or seconds, and another
    // program's write of the same size within one step would pass for no change.
    return sameAs(of(path));
}
