#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>

#include <optional>

// A small INI file whose values are read and written literally: "key=value" takes
// everything after the first "=" (blanks around it aside), so "," ";" "\" "#" and
// "=" inside a value are plain characters. A value that must keep blanks at its ends,
// holds a control character or starts with a double quote is written between double
// quotes, where \" \\ \n \r \t stand for themselves. Lines starting with ";" or "#"
// are comments; groups are "[name]". Lines the program does not set are kept as they were.
class IniFile
{
public:
    // Reads the file at path. True when it was read or does not exist (then it is empty);
    // false when it exists but could not be read.
    bool load(const QString& path);
    // Reads the text of a file.
    void parse(const QByteArray& text);
    // The file's text.
    QByteArray text() const;
    // Writes text() to path through a temporary file and a rename, with the given permissions.
    // False when it could not be written; the file at path is then as it was.
    bool save(const QString& path, QFileDevice::Permissions permissions) const;

    // The value of key in group; nothing when it is not there.
    std::optional<QString> value(const QString& group, const QString& key) const;
    // The value as a yes/no: "no", "false", "0", "off" (any case) are false, an empty or
    // missing value is fallback, anything else is true.
    bool boolValue(const QString& group, const QString& key, bool fallback) const;
    // Sets key in group, adding the group and the key at its end when they are missing.
    void setValue(const QString& group, const QString& key, const QString& value);
    void setBoolValue(const QString& group, const QString& key, bool value);
    // Removes key from group.
    void remove(const QString& group, const QString& key);

    // How a value is written after "=", and how such a text reads back.
    static QString encodeValue(const QString& value);
    static QString decodeValue(const QString& text);

private:
    struct Line
    {
        QString group; // group the line belongs to
        QString key;   // empty: not an entry (a comment, blank line or group header)
        QString raw;   // the line as read or written
    };
    qsizetype find(const QString& group, const QString& key) const;

    QList<Line> m_lines;
};
