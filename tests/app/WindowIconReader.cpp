/*
 * Finds a window by its class on an X display and copies the icon its window manager hints name
 * into plain pixel values. The Xlib functions are looked up at run time; the window tree is then
 * searched from the root, and the icon pixmap and its mask are fetched as images and unpacked row
 * by row. A connection of its own is opened for each call and closed once the images have been
 * read.
 */
#include "WindowIconReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <functional>

namespace {

// libX11 opened at run time, as the harness opens it (the suites link no X
// library of their own).
struct Xlib {
    // Stays the first member: the pointers below are initialized in declaration order, and Get
    // reads this handle.
    void* library = dlopen("libX11.so.6", RTLD_NOW);
    // F is a function type, so F* is the pointer to call. A missing library or symbol gives null,
    // which Ready turns into one check before use.
    template <class F> F* Get(const char* name) const {
        return library ? reinterpret_cast<F*>(dlsym(library, name)) : nullptr;
    }
    decltype(&XOpenDisplay) openDisplay = Get<decltype(XOpenDisplay)>("XOpenDisplay");
    decltype(&XCloseDisplay) closeDisplay = Get<decltype(XCloseDisplay)>("XCloseDisplay");
    decltype(&XQueryTree) queryTree = Get<decltype(XQueryTree)>("XQueryTree");
    decltype(&XGetClassHint) getClassHint = Get<decltype(XGetClassHint)>("XGetClassHint");
    decltype(&XGetWMHints) getWMHints = Get<decltype(XGetWMHints)>("XGetWMHints");
    decltype(&XGetGeometry) getGeometry = Get<decltype(XGetGeometry)>("XGetGeometry");
    decltype(&XGetImage) getImage = Get<decltype(XGetImage)>("XGetImage");
    decltype(&XFree) free = Get<decltype(XFree)>("XFree");
    bool Ready() const {
        return openDisplay && closeDisplay && queryTree && getClassHint && getWMHints && getGeometry && getImage &&
               free;
    }
};

// The bit shift of a colour mask's lowest bit, and its width.
int Shift(unsigned long mask) {
    int shift = 0;
    // The test for 0 keeps an empty mask from looping forever; it yields 0. A mask of FF0000
    // yields 16.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// Problems are reported as text in failure. When no window matches, failure stays empty and window
// is false, so callers need to look at both.
WindowIconPicture ReadWindowIcon(const char* displayName, const std::string& windowClass) {
    WindowIconPicture picture;
    const Xlib x;
    if (!x.Ready() || displayName == nullptr) {
        picture.failure = "libX11 or DISPLAY missing";
        return picture;
    }
    Display* display = x.openDisplay(displayName);
    if (display == nullptr) {
        picture.failure = std::string("cannot open the display ") + displayName;
        return picture;
    }
    // The window of the class, depth first from the root.
    Window found = 0;
    // A std::function, because the lambda calls itself by name through the reference capture.
    const std::function<void(Window)> search = [&](Window window) {
        XClassHint hint{};
        if (x.getClassHint(display, window, &hint) != 0) {
            // Compares the class, case included, and not the instance name, which is only
            // recorded.
            if (hint.res_class != nullptr && windowClass == hint.res_class) {
                found = window;
                picture.instanceName = hint.res_name != nullptr ? hint.res_name : "";
            }
            // Xlib allocated both strings, so they go back through XFree, whether or not they
            // matched.
            if (hint.res_name) x.free(hint.res_name);
            if (hint.res_class) x.free(hint.res_class);
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        // Once a window is found no further one is queried, so the first match in depth-first
        // order is kept.
        if (found == 0 && x.queryTree(display, window, &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) search(children[i]);
            if (children) x.free(children);
        }
    };
    search(DefaultRootWindow(display));
    picture.window = found != 0;
    XWMHints* hints = found != 0 ? x.getWMHints(display, found) : nullptr;
    if (hints != nullptr) {
        // A hint field means something only when its flag bit is set, so both are tested.
        picture.icon = (hints->flags & IconPixmapHint) != 0 && hints->icon_pixmap != 0;
        picture.mask = (hints->flags & IconMaskHint) != 0 && hints->icon_mask != 0;
        Window root = 0;
        int left = 0, top = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        if (picture.icon &&
            x.getGeometry(display, hints->icon_pixmap, &root, &left, &top, &width, &height, &border, &depth) != 0) {
            picture.width = int(width);
            picture.height = int(height);
            // A pixmap has no visual of its own, so the default visual's masks tell where its
            // colours lie.
            const Visual* visual = DefaultVisual(display, DefaultScreen(display));
            XImage* image = x.getImage(display, hints->icon_pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
            // The mask is read as a single plane over the icon's width and height, so the same x
            // and y address both images.
            XImage* mask =
                picture.mask ? x.getImage(display, hints->icon_mask, 0, 0, width, height, 1, XYPixmap) : nullptr;
            if (image != nullptr) {
                const int red = Shift(visual->red_mask), green = Shift(visual->green_mask),
                          blue = Shift(visual->blue_mask);
                for (unsigned y = 0; y < height; ++y)
                    for (unsigned xx = 0; xx < width; ++xx) {
                        const unsigned long pixel = XGetPixel(image, int(xx), int(y));
                        // Packs to RRGGBB. With masks FF0000, FF00 and FF, pixel C81E28 splits
                        // into C8, 1E and 28 and is put together again as C81E28. Channels are not
                        // scaled, so a 5-bit one stays within 0 to 31.
                        picture.pixels.push_back(std::uint32_t(((pixel & visual->red_mask) >> red) << 16 |
                                                               ((pixel & visual->green_mask) >> green) << 8 |
                                                               ((pixel & visual->blue_mask) >> blue)));
                        // Grows in step with pixels, one entry for each, but stays empty when
                        // there is no mask image.
                        if (mask != nullptr) picture.shown.push_back(XGetPixel(mask, int(xx), int(y)) ? 1 : 0);
                    }
                // XDestroyImage and XGetPixel are macros that call through the image itself, so
                // neither needs a pointer in the table above.
                XDestroyImage(image);
            } else {
                picture.failure = "the icon pixmap cannot be read";
            }
            if (mask != nullptr) XDestroyImage(mask);
        }
        x.free(hints);
    }
    x.closeDisplay(display);
    return picture;
}
