/*
 * Puts the fields of a parse error into the text shown to the operator.
 */
#include "XmlParseError.h"

QString XmlParseError::message() const
{
    const QString crlf = QStringLiteral("\r\n");
    // No break follows reason, because libxml2's texts bring their own.
    return QStringLiteral("Error loading XML") + crlf + crlf + QString::number(errorCode) + crlf + reason +
           QStringLiteral("Line ") + QString::number(line) + QStringLiteral(", Position ") + QString::number(linepos) +
           crlf + crlf + srcText + crlf;
}
