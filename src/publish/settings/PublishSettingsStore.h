#pragma once

#include "PublishSettings.h"

#include <functional>

// Where the publishing settings are kept.
class PublishSettingsStore
{
public:
    virtual ~PublishSettingsStore() = default;
    // The stored settings; the defaults of PublishSettings for whatever is not stored.
    virtual PublishSettings load() = 0;
    // Stores the settings. False when they could not be written.
    virtual bool save(const PublishSettings& settings) = 0;
    // For settings whose password load() could not give at once: looks it up where the store
    // keeps passwords apart, and calls found with it when there is one (later, through the
    // event loop, or at once). The default keeps nothing apart.
    virtual void findPassword(const PublishSettings& settings, std::function<void(const QString&)> found)
    {
        (void)settings;
        (void)found;
    }
};
