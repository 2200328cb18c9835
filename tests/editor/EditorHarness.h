#pragma once

// The editor test harness, shared by every editor test (widgets, pages, the whole editor).
//
// The test program (tests/editor/main.cpp) gives each process a temporary data folder
// ($XDG_CONFIG_HOME and $HOME point inside it before anything resolves them), an X error handler, a
// window manager on the display (openbox, started when none runs) and JUCE's GUI for the whole run.
// ctest runs it under xvfb-run, so every test has a display.
//
// What is here:
// - Message loop: pump for a time, or until a condition holds (with a time-out).
// - ShownWindow: shows any component in a real top-level desktop window, brings it to the front
//   and gives it keyboard focus (a popup menu shown while no JUCE window has focus closes at once).
//   Creating one also takes a lock shared by every editor test process on the display, held until
//   the process ends, so tests that show windows, move the real pointer or take screenshots never
//   run at the same time (ctest runs tests in parallel).
// - Synthetic mouse events (click, double click, right click, alt-click, wheel) delivered straight
//   to a component's handlers. They do not move the real pointer: juce::Button, drag-and-drop and
//   clicks into shown menus need real input (below).
// - Real X input through xdotool: pointer moves, clicks, drags (press, move in steps, release)
//   between two points of shown components, right clicks and keys. Points are given in a
//   component's own coordinates and converted to physical screen pixels.
// - Screenshots from the X server (ImageMagick's import), the whole screen or cropped to a shown
//   component, written to $BRIMVOLTER_SCREENSHOT_DIR when set, else to the build folder's
//   tests/editor/screenshots.
// - flattenMenu: a juce::PopupMenu as a plain list of rows (depth, text, id, ticked, enabled,
//   separator, section header, submenu) for table tests of menu builders, and the shown menu
//   windows on the desktop.
//
// Headless tests (painters on juce::Images, pure functions) need none of this beyond JUCE's GUI.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace test
{
//==============================================================================
// Files

// The process's temporary folder (the data folder lives in its "config" child).
juce::File getTestDataFolder();
// Where screenshots go; created on first use.
juce::File getScreenshotFolder();

//==============================================================================
// Opening web pages and folders

// Puts a stand-in for xdg-open first on PATH that records its arguments instead of starting a
// browser or a file browser. The test program does this for every process, so no test ever opens
// a real browser.
void installOpenerStandIn();
// Every opening recorded so far, in order, each as the arguments the stand-in got.
std::vector<juce::StringArray> getRecordedOpens();
void clearRecordedOpens();
// Waits until at least count openings are recorded (the opener runs as its own process).
bool waitForRecordedOpens (size_t count, int timeoutMilliseconds = 5000);

//==============================================================================
// Message loop

// Dispatches messages (timers, async calls, repaints, X events) for the given time.
void pump (int milliseconds);
// Dispatches messages until the condition holds or the time-out passes; returns the condition's
// last value.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 3000);

//==============================================================================
// A real top-level window

class ShownWindow
{
public:
    // Shows the component (not owned; it must outlive the window) at its current size, its top-left
    // corner at the given screen position, and waits until the window is on screen with focus.
    explicit ShownWindow (juce::Component& content, juce::Point<int> screenPosition = { 100, 100 });
    // The same, owning the component.
    explicit ShownWindow (std::unique_ptr<juce::Component> content, juce::Point<int> screenPosition = { 100, 100 });
    ~ShownWindow();

    juce::Component& getContent() noexcept { return *content; }
    juce::Component& getWindow() noexcept;

    // True once the window is on screen (mapped, placed by the window manager).
    bool isOnScreen() const;
    // True while this window (or one of its children) has keyboard focus.
    bool hasFocus() const;
    // Raises the window and gives it keyboard focus again; returns whether it has it.
    bool focus();

private:
    struct Frame;
    std::unique_ptr<juce::Component> owned;
    juce::Component* content = nullptr;
    std::unique_ptr<Frame> frame;
    void show (juce::Point<int> screenPosition);

    JUCE_DECLARE_NON_COPYABLE (ShownWindow)
};

//==============================================================================
// Synthetic mouse events, delivered straight to the component's handlers (position in the
// component's coordinates). They need no window.

struct MouseOptions
{
    juce::ModifierKeys modifiers {};    // extra keys and buttons; the left button when none is given
    int clicks = 1;                     // 2 for the second click of a double click
};

void mouseDown (juce::Component& component, juce::Point<float> position, MouseOptions options = {});
void mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, MouseOptions options = {});
void mouseUp (juce::Component& component, juce::Point<float> position, MouseOptions options = {});
// Down and up at one point.
void click (juce::Component& component, juce::Point<float> position, MouseOptions options = {});
void click (juce::Component& component);   // at its centre
// Down, up, then the second down and up with the double-click handler between them.
void doubleClick (juce::Component& component, juce::Point<float> position);
void rightClick (juce::Component& component, juce::Point<float> position);
void altClick (juce::Component& component, juce::Point<float> position);
// One wheel step; positive deltaY scrolls up (away from the user).
void wheel (juce::Component& component, juce::Point<float> position, float deltaY, float deltaX = 0.0f);

//==============================================================================
// Real X input (xdotool). The component must be showing in a window on screen.

// A point of a component in physical screen pixels (what xdotool and the screenshots use).
juce::Point<int> toScreen (const juce::Component& component, juce::Point<float> position);
juce::Point<int> centreOnScreen (const juce::Component& component);
juce::Rectangle<int> boundsOnScreen (const juce::Component& component);

// Runs xdotool with the arguments, waits for it, then pumps the message loop so JUCE sees the
// events. Returns whether xdotool succeeded.
bool xdotool (const juce::StringArray& arguments);

void realMove (juce::Point<int> screenPoint);
// button: 1 left, 2 middle, 3 right.
void realClick (juce::Point<int> screenPoint, int button = 1);
void realClick (const juce::Component& component, int button = 1);   // at its centre
void realClick (const juce::Component& component, juce::Point<float> position, int button = 1);
void realRightClick (const juce::Component& component, juce::Point<float> position);
// Press at one point, move there in steps (each delivered before the next), release.
void realDrag (juce::Point<int> fromScreen, juce::Point<int> toScreen, int button = 1, int steps = 12);
void realDrag (const juce::Component& from, juce::Point<float> fromPosition,
               const juce::Component& to, juce::Point<float> toPosition, int steps = 12);
// A key or chord in xdotool's names ("Return", "Escape", "ctrl+z", "Down").
void realKey (const juce::String& keys);
// Types text into the focused control.
void realType (const juce::String& text);

//==============================================================================
// Screenshots from the X server

// Captures the screen (cropped to the area in physical screen pixels when one is given) into
// <screenshot folder>/<name>.png after pumping pending repaints. Returns the file (which does not
// exist when the capture failed).
juce::File captureScreen (const juce::String& name, std::optional<juce::Rectangle<int>> screenArea = std::nullopt);
// The component's screen bounds grown by the margin (menus and shadows that spill over it).
juce::File captureComponent (const juce::Component& component, const juce::String& name, int margin = 0);
// Reads a captured file back.
juce::Image loadImage (const juce::File& file);

//==============================================================================
// Menus

struct MenuRow
{
    int depth = 0;              // 0 for the top level, 1 inside a submenu, ...
    juce::String text;
    int id = 0;
    bool ticked = false;
    bool enabled = true;
    bool separator = false;
    bool sectionHeader = false;
    bool hasSubMenu = false;
    bool operator== (const MenuRow& other) const;
};

// Every item of the menu in order, submenus right after their own row.
std::vector<MenuRow> flattenMenu (const juce::PopupMenu& menu);
// The rows as text, one a line (for readable failure messages): depth as indentation, then
// "---" for separators, "[header]" for headers, text, "#id", "ticked", "disabled", ">".
juce::String describeMenu (const std::vector<MenuRow>& rows);

// The popup menu windows shown on the desktop, front-most last.
std::vector<juce::Component*> findShownMenuWindows();
// Waits for a menu window to show; null when none did within the time-out.
juce::Component::SafePointer<juce::Component> waitForMenuWindow (int timeoutMilliseconds = 3000);
// The shown menu's item rows (separators and headers included), top to bottom.
std::vector<juce::Component*> getMenuItemComponents (juce::Component& menuWindow);

// Opens a menu (open: a real click on a button, or a showMenuAsync call) and hands its window to
// use, which returns whether it got what it needed. JUCE 7 on X11 can close a menu by itself when
// the keyboard focus moves into it as the pointer highlights an item (its timer can see the focus
// gone between the two windows' focus events); use sees the menu pointer go null then, and returning
// false closes what is left and tries again, up to the given number of attempts (first giving the
// latest ShownWindow focus again when it lost it). Returns whether use succeeded. Open menus the
// way a user does, from a real click: a menu a test opens by code before any real input reached the
// window can close again at once.
bool withShownMenu (const std::function<void()>& open,
                    const std::function<bool (juce::Component::SafePointer<juce::Component>& menuWindow)>& use,
                    int attempts = 4);
// Closes every shown menu and pumps until they are gone.
void dismissMenus();

//==============================================================================
// Shows a window and opens menus from real clicks until one stays open (the test program does this
// once before the editor tests). Returns whether one did.
bool settleDisplay (int timeoutMilliseconds = 15000);

// Called by the test program's main before JUCE shuts down.
void releaseHarness();
} // namespace test
