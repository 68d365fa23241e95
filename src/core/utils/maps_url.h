#pragma once

#include <QString>

namespace verta::utils {

// The address of a search for a place text on the maps web service: the service's base address
// for a blank text, else the base address with "?text=" and the trimmed text percent-encoded as a
// URI component (UTF-8; letters, digits and - _ . ! ~ * ' ( ) kept; a blank becomes %20).
QString yandexMapsSearchUrl(const QString &place);

} // namespace verta::utils
