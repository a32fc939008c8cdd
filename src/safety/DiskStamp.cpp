#include "DiskStamp.h"

#include <QCryptographicHash>
#include <QFile>

DiskStamp DiskStamp::of(const QString& path)
{
    DiskStamp stamp;
    stamp.m_taken = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return stamp;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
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
