#pragma once
// The program's icon, drawn here rather than shipped as a file: a package
// box seen from above a corner, on a rounded tile.

#include <QIcon>

namespace app {

QIcon appIcon();

}  // namespace app
