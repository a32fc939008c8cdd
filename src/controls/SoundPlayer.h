#pragma once

class QString;

// Plays wave files in the background for the button's hover and click sounds.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;

    // Starts playing the wave file at path (relative paths resolve against the current folder, then
    // against the program's own folders) and returns at once. A missing or unplayable file, or a
    // machine without audio, plays nothing and reports nothing.
    virtual void Play(const QString& path) = 0;
};
