/*
 * Shows components in real windows on an X display and operates them from test code. JUCE's
 * messages are dispatched by hand through pump and pumpUntil, so painting, timers, focus changes
 * and menus make progress while one of these runs. Input takes two paths: the synthetic calls
 * invoke a component's mouse handlers directly, while the real ones turn local positions into
 * screen pixels and let xdotool move the pointer or press keys. The first ShownWindow takes a lock
 * on the display, which later windows share until releaseHarness gives it up, after the last
 * window and before JUCE shuts down.
 */
#include "EditorHarness.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace juce
{
// JUCE's own one-step dispatch (the library is built without modal loops, so the test program
// cannot call MessageManager::runDispatchLoopUntil).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace test
{
namespace
{
// Descriptor of the lock file, or -1 while no lock is held. The lock belongs to the open file, so
// the descriptor has to stay open for as long as windows are shown.
int displayLock = -1;
ShownWindow* latestWindow = nullptr; // the window menus are opened from

// Serialises every editor test process that shows windows on this display (see the header).
void lockDisplay()
{
    // One lock serves the whole process, so a second window passes straight through. After
    // releaseHarness the value is -1 again and the next window locks anew.
    if (displayLock >= 0)
        return;
    juce::String display (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "none");
    // Colons and slashes become underscores so that the display name is one file name part: ":0"
    // gives /tmp/brimvolter-editor-tests-display_0.lock, and an unset DISPLAY gives a name ending
    // in "none".
    display = display.replaceCharacters (":/", "__");
    const auto path = "/tmp/brimvolter-editor-tests-display" + display + ".lock";
    // O_CLOEXEC keeps the descriptor out of the programs started later; one that outlived this
    // process would otherwise go on holding the lock. The flock below blocks until another holder
    // lets go.
    displayLock = open (path.toRawUTF8(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (displayLock >= 0)
        flock (displayLock, LOCK_EX);
}

// The position is local to the component, which is both the event's target and its originator.
// Press time and event time are the same instant, so a handler that measures how long the button
// was held reads zero.
juce::MouseEvent makeEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                            int clicks, juce::Point<float> downPosition, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, modifiers, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &component, &component, now, downPosition, now, clicks, dragged);
}

// Adds the left button only when the caller named none: Alt alone becomes Alt plus left, while a
// right button stays as it is and does not gain a left one.
juce::ModifierKeys withButton (juce::ModifierKeys modifiers)
{
    if (! modifiers.isAnyMouseButtonDown())
        modifiers = modifiers.withFlags (juce::ModifierKeys::leftButtonModifier);
    return modifiers;
}

// Runs a program to its end and reports true only for exit code 0. No messages are dispatched
// during the wait, so whatever the program causes in our windows is handled at the next pump.
bool run (const juce::StringArray& arguments, int timeoutMilliseconds = 20000)
{
    juce::ChildProcess process;
    // With no stream flags the child's output is not collected, so it cannot stall on a full pipe
    // that nobody reads.
    if (! process.start (arguments, 0))
        return false;
    if (! process.waitForProcessToFinish (timeoutMilliseconds))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}
} // namespace

//==============================================================================
juce::File getTestDataFolder()
{
    if (const char* folder = std::getenv ("BRIMVOLTER_TEST_DATA_FOLDER"))
        return juce::File (juce::String::fromUTF8 (folder));
    return juce::File::getSpecialLocation (juce::File::tempDirectory);
}

juce::File getScreenshotFolder()
{
    juce::File folder;
    // A variable that is set but empty counts as unset here and falls back to the folder compiled
    // in.
    if (const char* custom = std::getenv ("BRIMVOLTER_SCREENSHOT_DIR"); custom != nullptr && *custom != 0)
        folder = juce::File (juce::String::fromUTF8 (custom));
    else
        folder = juce::File (BRIMVOLTER_EDITOR_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder;
}

//==============================================================================
namespace
{
juce::File getOpenerRecord() { return getTestDataFolder().getChildFile ("opener-record.txt"); }
constexpr juce::juce_wchar argumentEnd = 0x1f; // unit separator: never part of a path or an address
} // namespace

// Puts a script named xdg-open first in PATH, so an opening started from this process afterwards
// is written to the record file instead of reaching the desktop. Opening with the arguments a and
// b appends "a", 0x1f, "b", 0x1f and a newline; the \037 in the script is the octal form of
// argumentEnd, and the two must stay equal.
void installOpenerStandIn()
{
    const auto bin = getTestDataFolder().getChildFile ("bin");
    bin.createDirectory();
    const auto script = bin.getChildFile ("xdg-open");
    // One write per opening, a line of arguments each ended by the separator.
    script.replaceWithText ("#!/bin/sh\n"
                            "line=''\n"
                            "for a in \"$@\"; do line=\"$line$a$(printf '\\037')\"; done\n"
                            "printf '%s\\n' \"$line\" >> '" + getOpenerRecord().getFullPathName() + "'\n",
                            false, false, "\n");
    // The search through PATH passes over a file that is not executable, and would then find the
    // desktop's own opener.
    script.setExecutePermission (true);

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    // Installing twice leaves PATH with a single copy of the folder.
    if (! path.startsWith (bin.getFullPathName() + ":"))
        setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1);
}

// Gives one array of arguments per opening, oldest first. A missing record file reads as empty
// text and so as no openings, which is what clearRecordedOpens relies on.
std::vector<juce::StringArray> getRecordedOpens()
{
    std::vector<juce::StringArray> opens;
    // Only lines already ended: the opener may be writing the next one.
    const auto text = getOpenerRecord().loadFileAsString();
    juce::StringArray lines;
    // Text after the last newline is dropped: a record holding one ended line and half of another
    // yields one opening now and the second on a later call.
    if (text.containsChar ('\n'))
        lines.addTokens (text.upToLastOccurrenceOf ("\n", false, false), "\n", {});
    for (const auto& line : lines)
    {
        if (line.isEmpty())
            continue;
        juce::StringArray arguments;
        // The final separator is cut off before splitting, or each opening would gain an empty
        // last argument. Empty arguments between separators are kept, and the empty quote set
        // leaves quotation marks in an argument as plain characters.
        arguments.addTokens (line.upToLastOccurrenceOf (juce::String::charToString (argumentEnd), false, false),
                             juce::String::charToString (argumentEnd), {});
        opens.push_back (arguments);
    }
    return opens;
}

void clearRecordedOpens() { getOpenerRecord().deleteFile(); }

// The count is the total since the record was last cleared, not the number of new openings.
bool waitForRecordedOpens (size_t count, int timeoutMilliseconds)
{
    return pumpUntil ([count] { return getRecordedOpens().size() >= count; }, timeoutMilliseconds);
}

//==============================================================================
void pump (int milliseconds)
{
    // The loop tests its end after the work, so even pump (0) tries one message. It sleeps only
    // when the queue is empty; a single slow message handler can carry it past the end.
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

// Tests the condition before each message, so one that already holds returns at once with nothing
// dispatched. The condition runs many times and should be cheap and free of side effects.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    while (! condition())
    {
        // One last look at the deadline, since the message just handled or the sleep may have made
        // the condition true.
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return condition();
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

//==============================================================================
struct ShownWindow::Frame : juce::Component
{
    Frame() { setWantsKeyboardFocus (true); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        ++paints;
    }
    // Counts paint calls, so that show can tell that a picture was drawn after the window was
    // mapped.
    int paints = 0;
    void resized() override
    {
        // The content follows the frame's size, not the other way round: a test that resizes the
        // content itself must resize the window too. The check covers a frame that has no child
        // yet.
        if (auto* child = getChildComponent (0))
            child->setBounds (getLocalBounds());
    }
};

// The caller keeps ownership here, so the component has to outlive the window, whose destructor
// still detaches it.
ShownWindow::ShownWindow (juce::Component& c, juce::Point<int> screenPosition) : content (&c) { show (screenPosition); }

ShownWindow::ShownWindow (std::unique_ptr<juce::Component> c, juce::Point<int> screenPosition)
    : owned (std::move (c)), content (owned.get())
{
    show (screenPosition);
}

// The order matters: the display is locked before a window appears, and the content is added
// before the bounds are set so that the frame's resized lays it out. A size of zero is raised to 1
// by 1. The waits are bounded and their results ignored, so a caller that depends on visibility or
// focus must ask isOnScreen or hasFocus.
void ShownWindow::show (juce::Point<int> screenPosition)
{
    lockDisplay();
    latestWindow = this;
    frame = std::make_unique<Frame>();
    frame->setName ("Brimvolter test window");
    frame->setOpaque (true);
    frame->addAndMakeVisible (*content);
    frame->setBounds (juce::Rectangle<int> (screenPosition.x, screenPosition.y,
                                            juce::jmax (content->getWidth(), 1), juce::jmax (content->getHeight(), 1)));
    // Undecorated, so the window sits exactly where it is asked to.
    frame->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    frame->setVisible (true);
    pumpUntil ([this] { return isOnScreen(); }, 5000);
    focus();
    // A picture drawn before the window manager mapped the window is lost: draw it again now.
    frame->paints = 0;
    frame->repaint();
    // The counter was zeroed after the wait for mapping, so only a paint from here on ends this
    // wait.
    pumpUntil ([this] { return frame->paints > 0; }, 3000);
    pump (80);
}

ShownWindow::~ShownWindow()
{
    // Only the window that is still the latest clears the pointer; closing an older one leaves it
    // alone. An earlier window does not become the latest again.
    if (latestWindow == this)
        latestWindow = nullptr;
    // Menus go first, while the components they were opened from still exist.
    dismissMenus();
    if (frame != nullptr)
    {
        frame->removeFromDesktop();
        frame->removeChildComponent (content);
    }
    frame.reset();
    // Lets the messages that follow the removal be handled before the test goes on.
    pump (30);
}

juce::Component& ShownWindow::getWindow() noexcept { return *frame; }

bool ShownWindow::isOnScreen() const
{
    auto* peer = frame != nullptr ? frame->getPeer() : nullptr;
    return peer != nullptr && frame->isShowing() && ! peer->isMinimised();
}

// Asks the native window, not the component tree: it says nothing about which component inside
// receives the keys.
bool ShownWindow::hasFocus() const
{
    auto* peer = frame != nullptr ? frame->getPeer() : nullptr;
    return peer != nullptr && peer->isFocused();
}

// Each of up to four attempts waits 800 ms for toFront, up to 3 s for xdotool and 800 ms more, so
// a window manager that never gives way costs about 18 s before false comes back.
bool ShownWindow::focus()
{
    if (frame == nullptr)
        return false;
    // The window manager may refuse or undo a focus request it did not see coming from the user
    // (and does not hand out focus at all for a moment after it starts): ask again, then through it.
    for (int attempt = 0; attempt < 4 && ! hasFocus(); ++attempt)
    {
        frame->toFront (true);
        if (pumpUntil ([this] { return hasFocus(); }, 800))
            break;
        // On X11 the native handle is the window's id, which xdotool takes as a decimal number.
        // Its --sync can wait without end, hence the time limit of 3 s.
        if (auto* peer = frame->getPeer())
            run ({ "xdotool", "windowactivate", "--sync",
                   juce::String ((juce::int64) (juce::pointer_sized_uint) peer->getNativeHandle()) }, 3000);
        pumpUntil ([this] { return hasFocus(); }, 800);
    }
    // Passing true counts focus held by a child, so a text field that already has it keeps it
    // instead of losing it to the frame.
    if (! frame->hasKeyboardFocus (true))
        frame->grabKeyboardFocus();
    pump (20);
    // Read afresh after the pump, because the window manager may have taken the focus back
    // meanwhile.
    return hasFocus();
}

//==============================================================================
void mouseDown (juce::Component& component, juce::Point<float> position, MouseOptions options)
{
    // Calls the handler itself: there is no hit test, and mouse listeners added to the component
    // are not told. It therefore also works on components that are covered or off screen.
    component.mouseDown (makeEvent (component, position, withButton (options.modifiers), options.clicks, position, false));
}

void mouseDrag (juce::Component& component, juce::Point<float> from, juce::Point<float> to, MouseOptions options)
{
    // Sends one drag step and neither press nor release. The start becomes the event's down
    // position, so from (10, 10) to (10, 40) reads as a drag distance of 30.
    component.mouseDrag (makeEvent (component, to, withButton (options.modifiers), options.clicks, from, true));
}

void mouseUp (juce::Component& component, juce::Point<float> position, MouseOptions options)
{
    component.mouseUp (makeEvent (component, position, withButton (options.modifiers), options.clicks, position, false));
}

void click (juce::Component& component, juce::Point<float> position, MouseOptions options)
{
    // The component must still exist when its mouseDown returns, as the release goes to the same
    // reference.
    mouseDown (component, position, options);
    mouseUp (component, position, options);
}

void click (juce::Component& component) { click (component, component.getLocalBounds().toFloat().getCentre()); }

// Makes five handler calls in this order: down and up with click count 1, down with count 2,
// mouseDoubleClick, then up with count 2.
void doubleClick (juce::Component& component, juce::Point<float> position)
{
    click (component, position);
    MouseOptions second;
    second.clicks = 2;
    mouseDown (component, position, second);
    component.mouseDoubleClick (makeEvent (component, position, withButton ({}), 2, position, false));
    mouseUp (component, position, second);
}

void rightClick (juce::Component& component, juce::Point<float> position)
{
    click (component, position, { juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1 });
}

void altClick (juce::Component& component, juce::Point<float> position)
{
    click (component, position, { juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier), 1 });
}

void wheel (juce::Component& component, juce::Point<float> position, float deltaY, float deltaX)
{
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    // No button is held and the click count is 0. JUCE's default handler passes the wheel on to
    // the parent, so a component that ignores it may still scroll the one around it.
    component.mouseWheelMove (makeEvent (component, position, {}, 0, position, false), details);
}

//==============================================================================
juce::Point<int> toScreen (const juce::Component& component, juce::Point<float> position)
{
    const auto logical = component.localPointToGlobal (position);
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
    return physical.roundToInt();
}

juce::Point<int> centreOnScreen (const juce::Component& component)
{
    return toScreen (component, component.getLocalBounds().toFloat().getCentre());
}

// Converts both corners instead of scaling the size, so each edge lands on the pixel toScreen
// gives for it. At scale 1.5 a component at 0 and 101 wide ends at 151.5, rounded to 152.
juce::Rectangle<int> boundsOnScreen (const juce::Component& component)
{
    const auto topLeft = toScreen (component, { 0.0f, 0.0f });
    const auto bottomRight = toScreen (component, { (float) component.getWidth(), (float) component.getHeight() });
    return { topLeft, bottomRight };
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    const bool ok = run (command);
    // The program ran while this thread was blocked; this is where the input it produced gets
    // dispatched.
    pump (30);
    return ok;
}

void realMove (juce::Point<int> p)
{
    // No --sync: xdotool waits for ever when the pointer is already there.
    xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
}

// The click lands on whatever window is topmost at that point, so unlike click it needs the
// component visible and uncovered. Button 1 is the left one and 3 the right.
void realClick (juce::Point<int> p, int button)
{
    realMove (p);
    xdotool ({ "click", juce::String (button) });
    pump (50);
}

void realClick (const juce::Component& component, int button) { realClick (centreOnScreen (component), button); }

void realClick (const juce::Component& component, juce::Point<float> position, int button)
{
    realClick (toScreen (component, position), button);
}

void realRightClick (const juce::Component& component, juce::Point<float> position) { realClick (component, position, 3); }

void realDrag (juce::Point<int> from, juce::Point<int> to, int button, int steps)
{
    realMove (from);
    xdotool ({ "mousedown", juce::String (button) });
    // The press has to be handled before the pointer moves, so that the drag starts at the right
    // component.
    pump (40);
    // Zero or negative steps would leave the loop without a move, and the button would be released
    // where it was pressed.
    steps = juce::jmax (1, steps);
    for (int i = 1; i <= steps; ++i)
    {
        // Each point is computed from the start, so rounding does not add up: (0, 0) to (100, 40)
        // in 4 steps visits (25, 10), (50, 20), (75, 30) and ends exactly on (100, 40).
        const auto t = (float) i / (float) steps;
        const auto p = from.toFloat() + (to - from).toFloat() * t;
        realMove (p.roundToInt());
        pump (15);
    }
    xdotool ({ "mouseup", juce::String (button) });
    pump (60);
}

void realDrag (const juce::Component& from, juce::Point<float> fromPosition, const juce::Component& to,
               juce::Point<float> toPosition, int steps)
{
    realDrag (toScreen (from, fromPosition), toScreen (to, toPosition), 1, steps);
}

// Takes xdotool's key names, such as "ctrl+a". The keys go to the window that has the focus, so a
// ShownWindow must hold it first, as for realType.
void realKey (const juce::String& keys)
{
    xdotool ({ "key", keys });
    pump (30);
}

void realType (const juce::String& text)
{
    xdotool ({ "type", "--delay", "15", text });
    pump (30);
}

//==============================================================================
juce::File captureScreen (const juce::String& name, std::optional<juce::Rectangle<int>> area)
{
    // Every window drawn afresh now (an expose the window system sent may still be on its way),
    // then time for the pictures to reach the server.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing())
            c->repaint();
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        juce::ComponentPeer::getPeer (i)->performAnyPendingRepaintsNow();
    pump (120);
    auto file = getScreenshotFolder().getChildFile (juce::File::createLegalFileName (name) + ".png");
    // An old picture is removed first, so a failed capture leaves no file instead of a stale one.
    // The exit code is not passed on; callers see a failure by the missing file.
    file.deleteFile();
    juce::StringArray command { "import", "-window", "root" };
    // No area, or an empty one, captures the whole screen.
    if (area.has_value() && ! area->isEmpty())
    {
        command.add ("-crop");
        // Builds the crop geometry: 320 by 200 at (40, 60) becomes "320x200+40+60". The +repage
        // after it drops the canvas offset that cropping would otherwise leave in the image.
        command.add (juce::String (area->getWidth()) + "x" + juce::String (area->getHeight()) + "+"
                     + juce::String (area->getX()) + "+" + juce::String (area->getY()));
        command.add ("+repage");
    }
    command.add ("png:" + file.getFullPathName());
    run (command);
    return file;
}

// The margin is added on each side after the conversion to the screen, so it counts physical
// pixels.
juce::File captureComponent (const juce::Component& component, const juce::String& name, int margin)
{
    return captureScreen (name, boundsOnScreen (component).expanded (margin));
}

// A file that is missing or cannot be decoded gives an invalid image, to be checked with isValid.
juce::Image loadImage (const juce::File& file) { return juce::ImageFileFormat::loadFrom (file); }

//==============================================================================
bool MenuRow::operator== (const MenuRow& o) const
{
    // A field added to MenuRow has to be added here as well, or rows that differ only in it
    // compare equal.
    return depth == o.depth && text == o.text && id == o.id && ticked == o.ticked && enabled == o.enabled
           && separator == o.separator && sectionHeader == o.sectionHeader && hasSubMenu == o.hasSubMenu;
}

namespace
{
// Writes a parent's row first and then its submenu's rows one level deeper, so the submenu ends at
// the next row whose depth is not greater than the parent's.
void flattenInto (const juce::PopupMenu& menu, int depth, std::vector<MenuRow>& rows)
{
    // The iterator is told not to enter submenus itself; the recursion below does that, and
    // otherwise their items would be listed twice, once at the wrong depth.
    juce::PopupMenu::MenuItemIterator iterator (menu, false);
    while (iterator.next())
    {
        const auto& item = iterator.getItem();
        MenuRow row;
        row.depth = depth;
        row.text = item.text;
        row.id = item.itemID;
        row.ticked = item.isTicked;
        row.enabled = item.isEnabled;
        row.separator = item.isSeparator;
        row.sectionHeader = item.isSectionHeader;
        row.hasSubMenu = item.subMenu != nullptr;
        rows.push_back (row);
        if (item.subMenu != nullptr)
            flattenInto (*item.subMenu, depth + 1, rows);
    }
}
} // namespace

std::vector<MenuRow> flattenMenu (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    flattenInto (menu, 0, rows);
    return rows;
}

// Gives one line per row, for readable failure messages and comparisons: a ticked item "Saw" with
// id 12 at depth 1 reads "  Saw #12 ticked". An id of 0 is left out, and a separator shows only
// its dashes.
juce::String describeMenu (const std::vector<MenuRow>& rows)
{
    juce::String text;
    for (const auto& row : rows)
    {
        text << juce::String::repeatedString ("  ", row.depth);
        if (row.separator)
            text << "---";
        else
        {
            if (row.sectionHeader)
                text << "[header] ";
            text << row.text;
            if (row.id != 0)
                text << " #" << row.id;
            if (row.ticked)
                text << " ticked";
            if (! row.enabled)
                text << " disabled";
            if (row.hasSubMenu)
                text << " >";
        }
        text << "\n";
    }
    return text;
}

// JUCE gives its popup windows the name "menu", which is what they are recognised by here. An open
// submenu is a window of its own and is listed separately.
std::vector<juce::Component*> findShownMenuWindows()
{
    std::vector<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
            windows.push_back (c);
    return windows;
}

// Returns the last menu in the desktop's order, or null on timeout. The SafePointer turns null if
// the menu closes during a later pump, where a plain pointer would dangle.
juce::Component::SafePointer<juce::Component> waitForMenuWindow (int timeoutMilliseconds)
{
    pumpUntil ([] { return ! findShownMenuWindows().empty(); }, timeoutMilliseconds);
    const auto windows = findShownMenuWindows();
    return windows.empty() ? nullptr : windows.back();
}

std::vector<juce::Component*> getMenuItemComponents (juce::Component& menuWindow)
{
    std::vector<juce::Component*> items;
    for (auto* child : menuWindow.getChildren())
        if (child->isVisible() && child->getWidth() > 0 && child->getHeight() > 0)
            items.push_back (child);
    // Sorts from top to bottom; the stable sort keeps the child order for items at the same
    // height, as in a menu with columns.
    std::stable_sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}

// Both a menu that does not appear and a false from use lead to another attempt, so open and use
// must bear being run several times. On success the menu is left as use left it, perhaps still
// open.
bool withShownMenu (const std::function<void()>& open,
                    const std::function<bool (juce::Component::SafePointer<juce::Component>&)>& use, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        dismissMenus();
        // A menu opened while no window has focus closes at once.
        if (latestWindow != nullptr && ! latestWindow->hasFocus())
            latestWindow->focus();
        open();
        auto menu = waitForMenuWindow();
        if (menu == nullptr)
            continue;
        pump (60);

        // The menu may have closed during the pump above, so the pointer is tested again before
        // use receives it.
        if (menu != nullptr && use (menu))
            return true;
    }
    return false;
}

void dismissMenus()
{
    if (findShownMenuWindows().empty())
        return;
    juce::PopupMenu::dismissAllActiveMenus();
    // Dismissal finishes through later messages, so the windows are awaited; returning early could
    // make the next search find a menu that is on its way out.
    pumpUntil ([] { return findShownMenuWindows().empty(); }, 2000);
}

// Repeats a real click on a throwaway button until its menu stays open for 400 ms, which shows
// that clicks, focus and popups work on this display. The button is declared before the window and
// so outlives it.
bool settleDisplay (int timeoutMilliseconds)
{
    juce::TextButton button ("settle");
    button.setSize (160, 40);
    button.onClick = [&button] {
        juce::PopupMenu menu;
        menu.addItem (1, "One");
        menu.addItem (2, "Two");
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&button));
    };
    ShownWindow window (button, { 40, 40 });
    // The time starts once the window is up and is checked only between rounds, so a round under
    // way can run past it.
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;
    bool stayed = false;
    while (! stayed && juce::Time::getMillisecondCounterHiRes() < end)
    {
        // A single attempt per call leaves the repeating, the pause and the deadline to this loop.
        stayed = withShownMenu ([&] { realClick (button); },
                                [] (auto& menu) {
                                    pump (400);
                                    // The pointer has become null if the menu closed by itself
                                    // during those 400 ms.
                                    return menu != nullptr;
                                }, 1);
        if (! stayed)
            pump (300);
    }
    dismissMenus();
    return stayed;
}

void releaseHarness()
{
    dismissMenus();
    // A finished drag fades its image out on the desktop's animator; a fade still running when
    // JUCE shuts down frees its window after the display is closed, which crashes in Xlib.
    pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, 2000);
    // Stops whatever still runs after the 2 s wait; false leaves the components where they are
    // instead of jumping them to their final bounds.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
    if (displayLock >= 0)
    {
        flock (displayLock, LOCK_UN);
        close (displayLock);
        // Marks the lock as not held, so a window shown later takes it again instead of using a
        // closed descriptor.
        displayLock = -1;
    }
}
} // namespace test
