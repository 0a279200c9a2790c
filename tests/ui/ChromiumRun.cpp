/*
 * Runs one headless browser at a time and drives it through two pipes that carry JSON messages
 * ending in NUL bytes. Start spawns the process and keeps its pid and pipe ends, which the other
 * calls need. Every protocol call goes through Ask, which sends one message and reads until the
 * matching answer arrives, keeping unread bytes in m_pending. Page actions first go through
 * AttachToPage, whose session id they put in their messages. Stop ends the process and resets the
 * state, so Start can follow again.
 */
#include "ChromiumRun.h"

#include "StartedProcesses.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qvtest {
namespace {

// A pipe's two ends, both away from the descriptors the browser's protocol pipe takes (3, 4).
bool HighPipe(int ends[2]) {
  int raw[2];
  if (pipe(raw) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    // The copy gets the lowest free descriptor from 10 up and closes on exec. The browser
    // therefore inherits only the copies that Start places at 3 and 4, not these ends.
    ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
    close(raw[i]);
  }
  return ends[0] >= 0 && ends[1] >= 0;
}

void CloseFD(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// The text of a string member `"name":"..."` from `from` on (no escapes in the values read).
std::string Member(const std::string& json, const std::string& name, size_t from = 0) {
  const std::string key = "\"" + name + "\":\"";
  const size_t start = json.find(key, from);
  if (start == std::string::npos) return "";
  const size_t end = json.find('"', start + key.size());
  return end == std::string::npos ? "" : json.substr(start + key.size(), end - start - key.size());
}

// Shifts six bits in per character and takes a byte out whenever eight are ready. For "TWFu", T
// (19) and W (22) make 1238 with 12 bits; shifting right by 4 gives 77, 'M', and the 4 bits left
// start the next byte.
std::string DecodeBase64(const std::string& text) {
  std::string bytes;
  unsigned value = 0;
  int bits = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9') digit = c - '0' + 52;
    else if (c == '+') digit = 62;
    else if (c == '/') digit = 63;
    // Padding and line breaks carry no bits. The fewer than 8 bits left over at the end are
    // dropped.
    if (digit < 0) continue;
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((value >> bits) & 0xFF));
    }
  }
  return bytes;
}

}  // namespace

bool ChromiumRun::Start(const std::filesystem::path& program, const std::filesystem::path& home,
                        const std::string& url) {
  // Ends an earlier browser first, as its pid and pipe ends are overwritten below.
  Stop();
  const std::string profile = "--user-data-dir=" + (home / "chromium").string();
  const std::string log = (home / "chromium.log").string();
  const std::filesystem::path launcher = home / "chromium-launch.html";
  {
    // The inner block closes the stream, so the page is fully written before the browser is
    // spawned to read it.
    std::ofstream page(launcher, std::ios::trunc);
    page << "<!doctype html><meta charset=\"utf-8\"><script>location.replace(\"" << url
         << "\");</script>\n";
  }
  chmod(launcher.c_str(), 0600);
  std::vector<std::string> args = {program.string(), "--headless", "--no-sandbox",
                                   "--disable-gpu", "--remote-debugging-pipe",
                                   "--window-size=1280,1400", profile, launcher.string()};
  int toBrowser[2];
  int fromBrowser[2];
  if (!HighPipe(toBrowser) || !HighPipe(fromBrowser)) return false;
  // These pointers lead into the strings of args, which must stay unchanged until posix_spawn
  // returns.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child performs these actions in the order added: stdout must already be the log when
  // stderr is copied from it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // With --remote-debugging-pipe the browser reads commands from descriptor 3 and writes answers
  // and events to 4.
  posix_spawn_file_actions_adddup2(&actions, toBrowser[0], 3);
  posix_spawn_file_actions_adddup2(&actions, fromBrowser[1], 4);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group whose id is the child's own pid, which is why Pause and Stop can
  // signal -m_pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  m_pid = failed == 0 ? pid : 0;
  RecordProcessGroup(m_pid);
  // The browser has its own copies of these ends. If this process kept the writing one open, the
  // read in Ask would never see end of file after the browser exits.
  close(toBrowser[0]);
  close(fromBrowser[1]);
  m_toBrowser = toBrowser[1];
  m_fromBrowser = fromBrowser[0];
  m_pending.clear();
  return failed == 0;
}

bool ChromiumRun::Ask(int id, const std::string& message, std::string* answer,
                      std::string* error) {
  const std::string sent = message + '\0';
  if (write(m_toBrowser, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) {
    *error = "the protocol pipe does not take the message";
    return false;
  }
  // The comma belongs to the match: with id 1, an answer starting {"id":12, is not taken.
  const std::string mine = "{\"id\":" + std::to_string(id) + ",";
  for (;;) {
    // Takes complete messages off the front of m_pending. Events and answers with another id are
    // dropped, and a partial message stays until more bytes arrive.
    for (size_t end = m_pending.find('\0'); end != std::string::npos; end = m_pending.find('\0')) {
      std::string one = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      if (one.rfind(mine, 0) == 0) {
        *answer = std::move(one);
        return true;
      }
    }
    pollfd waiting{m_fromBrowser, POLLIN, 0};
    char buffer[65536];
    // The 30 seconds apply to each wait for more bytes, so a large answer arriving in pieces may
    // take longer in total. Timeout, poll error and end of file all end in the failure below.
    const ssize_t got = poll(&waiting, 1, 30000) == 1 ? read(m_fromBrowser, buffer, sizeof(buffer)) : -1;
    if (got <= 0) {
      *error = "no answer to " + message;
      return false;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
  }
}

bool ChromiumRun::OpenTab(const std::string& url, std::string* error) {
  if (m_pid <= 0) {
    *error = "no browser runs";
    return false;
  }
  std::string created;
  // The address goes into the JSON unescaped, so it must hold no quote or backslash.
  if (!Ask(4, R"({"id":4,"method":"Target.createTarget","params":{"url":")" + url + R"("}})",
           &created, error)) {
    return false;
  }
  // A protocol error is also an answer with this id, so Ask succeeds; the absent targetId reveals
  // it.
  if (Member(created, "targetId").empty()) {
    *error = "no tab opened: " + created.substr(0, 200);
    return false;
  }
  return true;
}

bool ChromiumRun::AttachToPage(const std::string& addressPart, std::string* session,
                               std::string* error) {
  if (m_pid <= 0) {
    *error = "no browser runs";
    return false;
  }
  std::string targets;
  if (!Ask(1, R"({"id":1,"method":"Target.getTargets"})", &targets, error)) return false;
  std::string target;
  for (size_t at = targets.find("\"targetId\""); at != std::string::npos && target.empty();
       at = targets.find("\"targetId\"", at + 1)) {
    // Cuts out one target's text, from its targetId to the next closing brace, so that type and
    // url are read from the same target as the id.
    const std::string info = targets.substr(at, targets.find('}', at) - at);
    // An empty addressPart is found at position 0 of any url, so the first page matches.
    if (info.find("\"type\":\"page\"") != std::string::npos &&
        Member(info, "url").find(addressPart) != std::string::npos) {
      target = Member(info, "targetId");
    }
  }
  std::string attached;
  if (target.empty()) {
    *error = "no page among " + targets;
    return false;
  }
  // With flatten, the session's messages travel over this same pipe, marked by a sessionId member.
  if (!Ask(2, R"({"id":2,"method":"Target.attachToTarget","params":{"targetId":")" + target +
                  R"(","flatten":true}})",
           &attached, error)) {
    return false;
  }
  *session = Member(attached, "sessionId");
  // A tab behind another commits no frame in headless mode, so a capture of it waits until
  // the protocol times out (the main page once the dialog's tab opened): brought to front
  // first.
  std::string front;
  return Ask(5, R"({"id":5,"sessionId":")" + *session + R"(","method":"Page.bringToFront"})",
             &front, error);
}

bool ChromiumRun::Screenshot(const std::filesystem::path& png, std::string* error,
                             const std::string& addressPart) {
  std::string session;
  if (!AttachToPage(addressPart, &session, error)) return false;
  std::string shot;
  if (!Ask(3, R"({"id":3,"sessionId":")" + session +
                  R"(","method":"Page.captureScreenshot","params":{"format":"png"}})",
           &shot, error)) {
    return false;
  }
  const std::string data = Member(shot, "data");
  if (data.empty()) {
    *error = "no picture in " + shot.substr(0, 200);
    return false;
  }
  // The stream creates the file but not its directories.
  std::filesystem::create_directories(png.parent_path());
  std::ofstream(png, std::ios::binary | std::ios::trunc) << DecodeBase64(data);
  return true;
}

bool ChromiumRun::DoubleClick(double x, double y, std::string* error,
                              const std::string& addressPart) {
  std::string session;
  if (!AttachToPage(addressPart, &session, error)) return false;
  // Reusing id 6 works because each Ask takes its answer before the next message goes out.
  const auto send = [&](const std::string& method, const std::string& params) {
    std::string answer;
    if (!Ask(6, R"({"id":6,"sessionId":")" + session + R"(","method":")" + method +
                    R"(","params":)" + params + "}",
             &answer, error)) {
      return false;
    }
    // Ask returns true for an error answer as well, so the text is searched for one.
    if (answer.find("\"error\"") != std::string::npos) {
      *error = method + " failed: " + answer.substr(0, 200);
      return false;
    }
    return true;
  };
  const std::string at = "\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y);
  // buttons is the mask of buttons held after the event: 1 while the left one is down, 0 once
  // released.
  const auto mouse = [&](const char* type, int buttons, int clicks) {
    return send("Input.dispatchMouseEvent",
                std::string("{\"type\":\"") + type + "\"," + at +
                    ",\"button\":\"left\",\"buttons\":" + std::to_string(buttons) +
                    ",\"clickCount\":" + std::to_string(clicks) + "}");
  };
  // The chain stops at the first failure, so the page's counter grows only after all five mouse
  // events were answered without error.
  return send("Input.dispatchMouseEvent", "{\"type\":\"mouseMoved\"," + at + "}") &&
         mouse("mousePressed", 1, 1) && mouse("mouseReleased", 0, 1) &&
         mouse("mousePressed", 1, 2) && mouse("mouseReleased", 0, 2) &&
         send("Runtime.evaluate",
              R"({"expression":"window.testDoubleClicks = (window.testDoubleClicks || 0) + 1"})");
}

void ChromiumRun::Pause() {
  if (m_pid > 0) kill(-m_pid, SIGSTOP);
}

// The pipe ends are closed before the pid check, because a failed spawn leaves them open with no
// pid. A paused browser needs no SIGCONT, since SIGKILL also ends stopped processes.
void ChromiumRun::Stop() {
  CloseFD(&m_toBrowser);
  CloseFD(&m_fromBrowser);
  // With a pid of 0, kill would signal the caller's own process group.
  if (m_pid <= 0) return;
  kill(-m_pid, SIGKILL);
  // A signal can interrupt the wait, which is then repeated so that the child is reaped.
  while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  ForgetProcessGroup(m_pid);
  m_pid = 0;
}

std::map<std::string, std::string> ParseReport(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first equals sign: "a=b=c" gives key "a" and value "b=c". Lines without one
    // are skipped, and a repeated key keeps its last value.
    const size_t equals = line.find('=');
    if (equals != std::string::npos) {
      values[line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return values;
}

}  // namespace qvtest
