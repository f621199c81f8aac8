// X11: whether the pointer theme has a picture for a shape, asked of libXcursor as Qt's X11 platform asks it.
#include "cursors.h"
#include "x11/connection.h"

#include <QGuiApplication>
#include <QLibrary>

#include <vector>

namespace {

// The names under which Qt's X11 platform looks a shape up in the theme, in its order. A shape
// that none of them finds falls back on the X server's cursor font, which has no drag pointer,
// and on Qt's built-in bitmaps, which have none either: the window is then left without a cursor
// of its own and shows its parent's, the plain arrow.
std::vector<const char *> themeNames(Qt::CursorShape shape)
{
    switch (shape) {
    case Qt::DragMoveCursor:
        return {"dnd-move", "move"};
    case Qt::ForbiddenCursor:
        return {"forbidden", "not-allowed", "crossed_circle", "circle", "03b6e0fcb3499374a867c041f52298f0"};
    default:
        return {};
    }
}

// libXcursor, loaded as Qt loads it: where Qt finds no library it uses no theme, and neither do we.
struct Xcursor {
    using GetTheme = char *(*)(void *display);
    using GetDefaultSize = int (*)(void *display);
    using LoadImage = void *(*)(const char *name, const char *theme, int size);
    using DestroyImage = void (*)(void *image);

    GetTheme getTheme = nullptr;
    GetDefaultSize getDefaultSize = nullptr;
    LoadImage loadImage = nullptr;
    DestroyImage destroyImage = nullptr;

    Xcursor()
    {
        QLibrary library(QStringLiteral("Xcursor"), 1);
        if (!library.load()) {
            library.setFileName(QStringLiteral("Xcursor"));
            if (!library.load())
                return;
        }
        getTheme = reinterpret_cast<GetTheme>(library.resolve("XcursorGetTheme"));
        getDefaultSize = reinterpret_cast<GetDefaultSize>(library.resolve("XcursorGetDefaultSize"));
        loadImage = reinterpret_cast<LoadImage>(library.resolve("XcursorLibraryLoadImage"));
        destroyImage = reinterpret_cast<DestroyImage>(library.resolve("XcursorImageDestroy"));
    }

    bool usable() const { return getTheme && getDefaultSize && loadImage && destroyImage; }
};

} // namespace

bool Cursors::themeDraws(Qt::CursorShape shape)
{
    // Another platform (Wayland, offscreen) draws its own shapes, even where it can reach an X display.
    QNativeInterface::QX11Application *native = x11::application();
    if (!native)
        return true;
    static const Xcursor xcursor;
    void *display = native->display();
    if (!xcursor.usable() || !display)
        return false;
    const char *theme = xcursor.getTheme(display);
    const int size = xcursor.getDefaultSize(display);
    for (const char *name : themeNames(shape)) {
        if (void *image = xcursor.loadImage(name, theme, size)) {
            xcursor.destroyImage(image);
            return true;
        }
    }
    return false;
}
