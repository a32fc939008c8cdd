#pragma once

#include "XmlParseError.h"

// Shows a failed open to the operator. The application's implementation puts
// error.message() in a modal warning box with an OK button titled ParseErrorTitle.
class ParseErrorReporter
{
public:
    static constexpr const char* ParseErrorTitle = "XML Parse Error";

    virtual ~ParseErrorReporter() = default;
    virtual void showParseError(const XmlParseError& error) = 0;
};
