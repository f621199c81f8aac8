// The two pointers of a drag: the theme's where the pointer theme draws them, pictures of our own where it does not.
#pragma once

#include <Qt>

class QCursor;

namespace Cursors {

// Where a drop would be taken, and where it would not. Made on first use and kept for the
// life of the process; both always look different from each other and from the normal arrow.
const QCursor &accepting();
const QCursor &refusing();

// Whether the window system's pointer theme has a picture of its own for this shape. Without
// one, some systems show nothing special for it (X11 leaves the window's cursor unset, so the
// parent's arrow shows through). One source file per window system answers this.
bool themeDraws(Qt::CursorShape shape);

} // namespace Cursors
