#pragma once

#include <memory>

class CursorProbe;
class LinkOpener;
class SoundPlayer;
class SystemColors;

// The platform services a button uses. A service left empty gets the real one: the application
// palette as colour table, QSoundEffect for sounds, QDesktopServices for links, the screen's
// pointer for hover tracking. Services may be shared between buttons.
struct ButtonServices
{
    std::shared_ptr<const SystemColors> colors;
    std::shared_ptr<SoundPlayer> sounds;
    std::shared_ptr<LinkOpener> links;
    std::shared_ptr<const CursorProbe> cursor;
};
