#pragma once

#include "ParseErrorReporter.h"

class MessageBox;

// Shows a catalog file that did not load in the "XML Parse Error" warning box.
class ParseErrorBox : public ParseErrorReporter
{
public:
    explicit ParseErrorBox(MessageBox& messages);
    void showParseError(const XmlParseError& error) override;

private:
    MessageBox& m_messages;
};
