// Headless Chromium for the page tests: started on one address in a process group of its
// own (so that ending it by its pid ends its helpers too, and the test's end ends it however
// the test ends: StartedProcesses.h), its output in a log file; and the
// "key=value" lines a test script reports. The address may hold the run's token in its
// fragment: as the application does, the browser opens a launcher page (mode 0600) that
// sends it on, so no command line ever holds the address. The browser also listens for the
// DevTools protocol on a pipe, through which a test saves what the page shows as a PNG.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <sys/types.h>

namespace qvtest {

class ChromiumRun {
 public:
  ChromiumRun() = default;
  ~ChromiumRun() { Stop(); }
  ChromiumRun(const ChromiumRun&) = delete;
  ChromiumRun& operator=(const ChromiumRun&) = delete;

  // Opens `url` with its profile, its launcher page and its log in `home`; false when it
  // could not be started.
  bool Start(const std::filesystem::path& program, const std::filesystem::path& home,
             const std::string& url);
  // Kills the browser's process group and reaps it; nothing when none runs.
  void Stop();
  // Holds the whole browser still (SIGSTOP to its group) until Stop: its connections stay
  // open, and nothing of it answers, as a tab just closing that the application has not
  // yet seen go.
  void Pause();
  bool Started() const { return m_pid > 0; }
  // Opens `url` in a second tab of the same browser (over the protocol pipe, so the address
  // reaches no command line), as an application's second page opens; false, with the reason,
  // when the browser does not answer within 30 s.
  bool OpenTab(const std::string& url, std::string* error);
  // Saves what a page of the browser shows (its viewport) as a PNG file: the first page whose
  // address holds `addressPart` (any page when empty); false, with the reason, when there is
  // none or the browser does not answer within 30 s.
  bool Screenshot(const std::filesystem::path& png, std::string* error,
                  const std::string& addressPart = "");
  // A person's double click at (x, y) of that page's viewport (CSS pixels): the mouse pressed
  // and released twice through the browser's input, the second time with a click count of
  // 2, each event handled by the page before the next goes. The page's window.testDoubleClicks
  // then counts one more; false, with the reason, as above.
  bool DoubleClick(double x, double y, std::string* error, const std::string& addressPart = "");

 private:
  // Sends one protocol message and waits for the answer with its id.
  bool Ask(int id, const std::string& message, std::string* answer, std::string* error);
  // A session with the first page whose address holds `addressPart`, brought to front.
  bool AttachToPage(const std::string& addressPart, std::string* session, std::string* error);

  pid_t m_pid = 0;
  int m_toBrowser = -1;
  int m_fromBrowser = -1;
  std::string m_pending;
};

// What a script reported: its "key=value" lines.
std::map<std::string, std::string> ParseReport(const std::string& text);

}  // namespace qvtest
