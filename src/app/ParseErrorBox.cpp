/*
 * Passes a parse error's own message to the message box under one fixed title.
 */
#include "ParseErrorBox.h"

#include "MessageBox.h"

ParseErrorBox::ParseErrorBox(MessageBox& messages)
    : m_messages(messages)
{}

void ParseErrorBox::showParseError(const XmlParseError& error)
{
    m_messages.warning(QString::fromLatin1(ParseErrorReporter::ParseErrorTitle), error.message());
}
