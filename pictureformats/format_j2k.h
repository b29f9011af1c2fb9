// JPEG 2000 (its codestream, bare or in its boxes): the size it declares and
// whether the file can hold its tiles and their packets, by our own code.
#pragma once

#include "pictureformats/formatshared.h"

#include <QSize>

namespace formatparts {

QSize J2kSize(filebound::Bytes& b);
bool J2kCannotHold(filebound::Bytes& b);

} // namespace formatparts
