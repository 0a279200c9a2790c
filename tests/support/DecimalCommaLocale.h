// A locale whose decimal point is ",", made for the running test (the Debian `locales`
// sources, compiled by localedef into the test's temporary folder) and set as the calling
// thread's locale while the object lives. Number texts of the system must read and write
// the same under it.
#pragma once

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <locale.h>

// The leak check's switches, present when the program links the sanitizers' run-time.
extern "C" {
__attribute__((weak)) void __lsan_disable();
__attribute__((weak)) void __lsan_enable();
}

namespace qvtest {

class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    const std::filesystem::path folder = CurrentTestFolders().temp / "locales";
    std::filesystem::create_directories(folder);
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() +
                                "' >/dev/null 2>&1";
    // localedef warns (exit 1) about details of some sources yet writes the locale.
    std::system(command.c_str());
    setenv("LOCPATH", folder.c_str(), 1);
    // glibc keeps (and never frees) its copy of LOCPATH's folder list.
    const bool leakChecked = __lsan_disable && __lsan_enable;
    if (leakChecked) __lsan_disable();
    m_locale = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
    if (leakChecked) __lsan_enable();
    unsetenv("LOCPATH");
    if (m_locale) {
      m_previous = uselocale(m_locale);
    }
  }
  ~DecimalCommaLocale() {
    if (m_locale) {
      uselocale(m_previous);
      freelocale(m_locale);
    }
  }
  DecimalCommaLocale(const DecimalCommaLocale&) = delete;
  DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

  // True when the locale is in force and really uses ",".
  bool IsActive() const { return m_locale && *localeconv()->decimal_point == ','; }

 private:
  locale_t m_locale = static_cast<locale_t>(0);
  locale_t m_previous = LC_GLOBAL_LOCALE;
};

}  // namespace qvtest
