#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The name under which an attach stores its thumbnail. Two cameras both write DSC_0001.JPG: a
// second vehicle's photo must never replace the first one's.
//
// wanted: the name the picked file gives. own: the shown record's own photo name (empty when it
// has none). namedByOthers: the photo names of every other record. inFolder: whether the photo
// folder holds an entry of that name.
//
// wanted itself when nobody else's: no other record names it, and no entry of the folder has it
// unless it is the record's own photo (re-attaching replaces the record's own photo). Otherwise
// the first free name of stem-2.ext, stem-3.ext, ... (stem and extension as wanted spells them:
// "DSC_0001.JPG" gives "DSC_0001-2.JPG"), free meaning in neither the folder nor another record,
// or the record's own name. Names are compared ignoring letter case, as the web server's disk
// may. An empty result when no free name was found.
QString FreePhotoName(const QString& wanted,
                      const QString& own,
                      const QStringList& namedByOthers,
                      const std::function<bool(const QString&)>& inFolder);
