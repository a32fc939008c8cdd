#pragma once

#include "PublishSettings.h"

// Where the publishing settings are kept.
class PublishSettingsStore
{
public:
    virtual ~PublishSettingsStore() = default;
    // The stored settings; the defaults of PublishSettings for whatever is not stored.
    virtual PublishSettings load() = 0;
    // Stores the settings. False when they could not be written.
    virtual bool save(const PublishSettings& settings) = 0;
};
