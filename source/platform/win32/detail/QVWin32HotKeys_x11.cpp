// The X display's hot keys over Xlib: one connection of their own, its grabs on the root
// window and a reader thread. Xlib calls on the connection are serialised by the grabber's
// mutex; the reader waits for input with poll() outside it, and every other thread that
// talks to the connection wakes it afterwards, since Xlib may have queued events meanwhile.
#include "detail/QVWin32DisplayHotKeys.h"

#include "detail/QVWin32XErrors.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace qvwin32 {
namespace {

// The modifiers a combination is made of; the others (the locks) are ignored in a press.
constexpr unsigned int kCombinationMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

struct Connection {
  Display* display = nullptr;
  int fd = -1;
  int wake[2] = {-1, -1};
  unsigned int numLockMask = Mod2Mask;
  bool stop = false;  // under the grabber's mutex
  bool lost = false;  // the server went away; under the grabber's mutex
  std::thread reader;
};

struct HeldKey {
  uint64_t id;
  KeyCode keycode;
  unsigned int modifiers;
  std::function<void()> onPress;
};

// Xlib ends the process once a connection breaks: its process-wide handler does, and then
// the connection's exit handler. For the hot keys' connections both return instead: the
// reader stops, and the grabs are gone with the server. Other connections keep the
// handler they had.
std::mutex gOursMutex;  // a leaf: taken inside Xlib calls
std::vector<Display*> gOurs;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;

int OnIOError(Display* display) {
  {
    std::lock_guard<std::mutex> lock(gOursMutex);
    if (std::find(gOurs.begin(), gOurs.end(), display) != gOurs.end()) {
      return 0;
    }
  }
  return gPreviousIOErrorHandler ? gPreviousIOErrorHandler(display) : 0;
}

void NoteLostConnection(Display*, void* connection) {
  static_cast<Connection*>(connection)->lost = true;
}

void SetOurs(Display* display, bool ours) {
  static std::once_flag installed;
  std::call_once(installed, [] { gPreviousIOErrorHandler = XSetIOErrorHandler(OnIOError); });
  std::lock_guard<std::mutex> lock(gOursMutex);
  if (ours) {
    gOurs.push_back(display);
  } else {
    gOurs.erase(std::remove(gOurs.begin(), gOurs.end(), display), gOurs.end());
  }
}

// The modifier bit Num Lock sits on; Mod2 on nearly every keyboard map.
unsigned int NumLockMask(Display* display) {
  unsigned int mask = 0;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  for (int modifier = 0; map && numLock != 0 && modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[modifier * map->max_keypermod + i] == numLock) {
        mask = 1u << modifier;
      }
    }
  }
  if (map) {
    XFreeModifiermap(map);
  }
  return mask != 0 ? mask : Mod2Mask;
}

class Grabber {
 public:
  static Grabber& Get() {
    static Grabber* grabber = new Grabber;
    return *grabber;
  }

  DisplayGrabResult Grab(const DisplayKeyCombination& combination, std::function<void()> onPress,
                         uint64_t* grabId) {
    std::unique_lock<std::mutex> lock(m_mutex);
    DropLostLocked(lock);
    if (!m_connection && !OpenLocked()) {
      return DisplayGrabResult::kNoDisplay;
    }
    Display* display = m_connection->display;
    const KeySym keysym = XStringToKeysym(combination.keyName.c_str());
    const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (keycode == 0) {
      return DisplayGrabResult::kNoSuchKey;
    }
    const unsigned int modifiers = (combination.shift ? ShiftMask : 0) |
                                   (combination.control ? ControlMask : 0) |
                                   (combination.alt ? Mod1Mask : 0) |
                                   (combination.super ? Mod4Mask : 0);
    bool taken = false;
    {
      XErrorTrap trap;
      ForEachLockVariant(modifiers, [&](unsigned int variant) {
        XGrabKey(display, keycode, variant, DefaultRootWindow(display), True, GrabModeAsync,
                 GrabModeAsync);
      });
      XSync(display, False);
      taken = trap.Failed();
      if (taken) {
        // Some variants may have been ours; none stays.
        UngrabLocked(keycode, modifiers);
      }
    }
    WakeReader();
    if (m_connection->lost) {
      DropLostLocked(lock);
      return DisplayGrabResult::kNoDisplay;
    }
    if (taken) {
      CloseIfUnusedLocked(lock);
      return DisplayGrabResult::kTaken;
    }
    *grabId = m_nextId++;
    m_grabs.push_back(HeldKey{*grabId, keycode, modifiers, std::move(onPress)});
    return DisplayGrabResult::kGrabbed;
  }

  void Ungrab(uint64_t grabId) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto it = std::find_if(m_grabs.begin(), m_grabs.end(),
                                 [&](const HeldKey& grab) { return grab.id == grabId; });
    if (it == m_grabs.end()) {
      return;
    }
    const HeldKey grab = *it;
    m_grabs.erase(it);
    // Another grab of the same combination (none today) would keep the server's grab.
    const bool shared = std::any_of(m_grabs.begin(), m_grabs.end(), [&](const HeldKey& other) {
      return other.keycode == grab.keycode && other.modifiers == grab.modifiers;
    });
    if (!shared) {
      XErrorTrap trap;
      UngrabLocked(grab.keycode, grab.modifiers);
    }
    WakeReader();
    CloseIfUnusedLocked(lock);
  }

  void UngrabAll() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_connection) {
      XErrorTrap trap;
      for (const HeldKey& grab : m_grabs) {
        UngrabLocked(grab.keycode, grab.modifiers);
      }
    }
    m_grabs.clear();
    CloseIfUnusedLocked(lock);
  }

 private:
  template <typename Visit>
  void ForEachLockVariant(unsigned int modifiers, Visit visit) {
    const unsigned int numLock = m_connection->numLockMask;
    for (const unsigned int locks : {0u, static_cast<unsigned int>(LockMask), numLock,
                                     LockMask | numLock}) {
      visit(modifiers | locks);
    }
  }

  // Under the mutex and a trap: an ungrab of a combination not held answers no error.
  void UngrabLocked(KeyCode keycode, unsigned int modifiers) {
    Display* display = m_connection->display;
    if (m_connection->lost) {
      return;
    }
    ForEachLockVariant(modifiers, [&](unsigned int variant) {
      XUngrabKey(display, keycode, variant, DefaultRootWindow(display));
    });
    XSync(display, False);
  }

  bool OpenLocked() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
      return false;
    }
    auto connection = std::make_unique<Connection>();
    {
      XErrorTrap trap;
      connection->display = XOpenDisplay(name);
    }
    if (!connection->display) {
      return false;
    }
    if (pipe2(connection->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
      XErrorTrap trap;
      XCloseDisplay(connection->display);
      return false;
    }
    connection->fd = ConnectionNumber(connection->display);
    SetOurs(connection->display, true);
    XSetIOErrorExitHandler(connection->display, NoteLostConnection, connection.get());
    {
      XErrorTrap trap;
      connection->numLockMask = NumLockMask(connection->display);
      // A held key's repeats come as presses alone, as Windows repeats a held hot key.
      XkbSetDetectableAutoRepeat(connection->display, True, nullptr);
    }
    Connection* reading = connection.get();
    connection->reader = std::thread([this, reading] { Read(reading); });
    m_connection = std::move(connection);
    return true;
  }

  // A server that went away took its grabs with it.
  void DropLostLocked(std::unique_lock<std::mutex>& lock) {
    if (m_connection && m_connection->lost) {
      m_grabs.clear();
      CloseIfUnusedLocked(lock);
    }
  }

  // Without grabs the connection closes: the reader is stopped and joined outside the
  // mutex, which it takes itself.
  void CloseIfUnusedLocked(std::unique_lock<std::mutex>& lock) {
    if (!m_connection || !m_grabs.empty()) {
      return;
    }
    std::unique_ptr<Connection> closing = std::move(m_connection);
    closing->stop = true;
    Wake(*closing);
    lock.unlock();
    closing->reader.join();
    close(closing->wake[0]);
    close(closing->wake[1]);
    if (closing->lost) {
      // Xlib cannot close a broken connection (it waits for itself), so it is kept.
      lock.lock();
      m_broken.push_back(std::move(closing));
      return;
    }
    {
      XErrorTrap trap;
      XCloseDisplay(closing->display);
    }
    SetOurs(closing->display, false);
    lock.lock();
  }

  void WakeReader() {
    if (m_connection) {
      Wake(*m_connection);
    }
  }

  static void Wake(Connection& connection) {
    const char byte = 1;
    // A full pipe already wakes the reader.
    [[maybe_unused]] const ssize_t written = write(connection.wake[1], &byte, 1);
  }

  void Read(Connection* connection) {
    for (;;) {
      std::vector<std::function<void()>> presses;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (connection->stop || connection->lost) {
          return;
        }
        // No trap: reading events sends no request, and every request of ours was synced
        // inside one, so no error can come here (and the process-wide handler stays put
        // while the reader, woken at any time, runs).
        while (!connection->lost && XPending(connection->display) > 0) {
          XEvent event;
          XNextEvent(connection->display, &event);
          if (event.type != KeyPress) {
            continue;
          }
          const unsigned int modifiers = event.xkey.state & kCombinationMask;
          for (const HeldKey& grab : m_grabs) {
            if (grab.keycode == event.xkey.keycode && grab.modifiers == modifiers) {
              presses.push_back(grab.onPress);
            }
          }
        }
        if (connection->lost) {
          return;
        }
      }
      for (const auto& press : presses) {
        press();
      }
      pollfd fds[2] = {{connection->fd, POLLIN, 0}, {connection->wake[0], POLLIN, 0}};
      if (poll(fds, 2, -1) > 0 && (fds[1].revents & POLLIN)) {
        char bytes[64];
        while (read(connection->wake[0], bytes, sizeof(bytes)) > 0) {
        }
      }
    }
  }

  std::mutex m_mutex;
  std::unique_ptr<Connection> m_connection;
  std::vector<std::unique_ptr<Connection>> m_broken;
  std::vector<HeldKey> m_grabs;
  uint64_t m_nextId = 1;
};

}  // namespace

DisplayGrabResult DisplayGrabHotKey(const DisplayKeyCombination& combination,
                                    std::function<void()> onPress, uint64_t* grabId) {
  return Grabber::Get().Grab(combination, std::move(onPress), grabId);
}

void DisplayUngrabHotKey(uint64_t grabId) { Grabber::Get().Ungrab(grabId); }

void DisplayUngrabAllHotKeys() { Grabber::Get().UngrabAll(); }

}  // namespace qvwin32
